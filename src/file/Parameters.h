#pragma once

#include "core/List.h"
#include "core/Observer.h"
#include "core/Ptr.h"
#include "file/CustomFile.h"

#include <cstdint>
#include <map>

namespace RyFile {

class TDb;
class TIni;
class TXml;
class TXmlNode;

// The named text values of one section of a settings store. The store is a database table
// (one row per section and ident), an ini document or an XML document. Values are cached by
// the cache mode, writes are grouped in batches, and on a database the version follows the
// section's change counter ("TPARAMETERS.COMMON"), through which another connection's write
// reaches this object at the database's next change watch.
class TParameters : public TCustomFile {
public:
    enum TCacheMode : int {
        cmNone = 0,   // every read asks the store
        cmOnLoad = 1, // the first read of an ident asks the store, the answer is kept
        cmFull = 2,   // the whole section is kept (database only)
        cmMemory = 3, // the cache alone, the store is never touched
    };

    // A section's name is cut to this many characters.
    static constexpr int MaxSectionLength = 31;
    // SetFile's attempts to make sure the table exists; the n-th failure sleeps n * 20 ms.
    static constexpr int AttachTries = 10;
    static constexpr int AttachSleepStep = 20;

    TParameters(const UnicodeString& tableName, const UnicodeString& section);
    // An open batch is not ended.
    ~TParameters() override;

    UnicodeString ClassName() const override;
    UnicodeString FileName() const override;
    bool IsUpdating() const override;
    bool BeginUpdate() override;
    // A database batch that changed anything raises the section's counter once.
    void EndUpdate() override;
    void CancelUpdate() override;
    // false only when a cmFull reload failed.
    bool OnExternUpdate() override;

    // The value straight from the store, past the cache.
    virtual UnicodeString GetValue(const UnicodeString& ident, const UnicodeString& defaultValue);
    // Attaches to a store (null detaches) and starts over: version 0, empty cache. On a
    // database the table is made when missing, with up to AttachTries attempts (one only when
    // a lock is held through the whole busy wait); after the last the section goes on without
    // it and the first statement that needs it fails.
    virtual void SetFile(TCustomFile* file, int mode);
    virtual UnicodeString TableName() const;
    virtual UnicodeString Section() const;
    virtual int Mode() const;
    virtual int Version() const;
    // Appends the idents of the section (an ini store empties the list first).
    virtual void GetParamList(Ry::TList<UnicodeString>& list);
    // The value through the cache.
    virtual UnicodeString ReadValue(const UnicodeString& ident, const UnicodeString& defaultValue);
    virtual void CopyFrom(TParameters& source);
    virtual void SetValue(const UnicodeString& ident, const UnicodeString& value);

    // "1" and "0" only; anything else gives the default.
    bool GetValueAsBool(const UnicodeString& ident, bool defaultValue);
    // The strict decimal form only; anything else, the empty text included, gives the default.
    std::int32_t GetValueAsInt(const UnicodeString& ident, std::int32_t defaultValue);
    std::int64_t GetValueAsInt64(const UnicodeString& ident, std::int64_t defaultValue);
    void SetValueAsBool(const UnicodeString& ident, bool value);
    void SetValueAsInt(const UnicodeString& ident, std::int32_t value);
    void SetValueAsInt64(const UnicodeString& ident, std::int64_t value);
    void Delete(const UnicodeString& ident);

    // What this program shows of an ident, as it loaded it (or last stored it): a value that
    // still equals it was left as it was by the user of this program. With loaded, the text the
    // section held when it was read: a value shown otherwise (held to what a control can show)
    // is a correction, stored in its place by StoreChanged while the section still holds it.
    void Hold(const UnicodeString& ident, const UnicodeString& value, const UnicodeString& loaded = {});
    // The value differs from what this program holds of the ident, or a correction of it waits;
    // an ident never held counts as changed.
    bool Changed(const UnicodeString& ident, const UnicodeString& value) const;
    // Stores a changed value (above) unless the section holds it already, read past the cache
    // in the same batch (an absent ident reads as the empty text); the value is then held once
    // the batch ends. A value this program left as it loaded it is never written, so another
    // program's newer one stays, and a file that cannot be read or written is not touched for it.
    void StoreChanged(const UnicodeString& ident, const UnicodeString& value);

private:
    // The idents' statements, each literal quoted.
    UnicodeString WhereIdent(const UnicodeString& ident) const;
    UnicodeString WhereSection() const;
    // The table, section and ident elements of the XML store; null where one is missing.
    TXmlNode* XmlSection(TXml& xml) const;
    void SetValueInDb(TDb& db, const UnicodeString& ident, const UnicodeString& value);
    void SetValueInXml(TXml& xml, const UnicodeString& ident, const UnicodeString& value);
    void SetValueInIni(TIni& ini, const UnicodeString& ident, const UnicodeString& value);
    void Cache(const UnicodeString& ident, const UnicodeString& value);
    void NotifyUnlessBatch();
    void MakeTable(TDb& db);
    // The database the section is stored in, null for another store. Another file that took the
    // place of the database's own at its path (data.db removed and made anew while the program
    // ran) is followed first, and gets the table there, as SetFile made it: the section's
    // statements never meet a file without it.
    TDb* FollowedDatabase();
    int ExternalVersion() const;

    TCustomFile* File = nullptr;
    UnicodeString FTableName;
    UnicodeString FSection;
    UnicodeString FullName;
    std::int32_t FVersion = 0;
    // The database's file generation the table was made or found in.
    int FileGeneration = 0;
    std::int32_t BatchStart = -1;
    bool FileBatchOpened = false;
    int FMode = cmNone;
    std::map<UnicodeString, UnicodeString> Values;
    std::map<UnicodeString, UnicodeString> Held;
    // Held by the open batch: kept once it ends, dropped when it is cancelled.
    std::map<UnicodeString, UnicodeString> BatchHeld;
    // The text each correction replaces, as loaded.
    std::map<UnicodeString, UnicodeString> Corrections;
    Ry::TPtr<Ry::TObserver> ExternUpdateObserver;
};

} // namespace RyFile
