#pragma once

#include "core/List.h"
#include "core/Ptr.h"
#include "core/TimeValue.h"
#include "file/CustomFile.h"

#include <QStringList>
#include <cstdint>

namespace RyFile {

// An ini text file held in memory as lines: "[section]" lines and "ident=value" lines, the
// rest kept as it stands. Outside a batch every read first reloads a file whose date changed
// on disk, and every change is saved at once. Line indexes here are 0-based, -1 for none.
//
// Read as UTF-8 (a byte-order mark honoured, LF or CR LF), written as UTF-8 with LF.
class TIni : public TCustomFile {
public:
    // Nothing is read yet: a file that does not exist reads as empty until the first save.
    explicit TIni(const UnicodeString& path);
    // Nothing is saved.
    ~TIni() override;

    UnicodeString ClassName() const override;
    UnicodeString FileName() const override;
    bool IsUpdating() const override;
    // Brings the lines up to date, then opens the batch.
    bool BeginUpdate() override;
    // Saves, then closes the batch; a failed save throws and leaves the batch open.
    void EndUpdate() override;
    // Closes the batch and reloads a file changed on disk (failures swallowed).
    void CancelUpdate() override;

    // Throws RyFile::Exception "<name.ext> : load failed".
    void Load();
    // Throws RyFile::Exception "<name.ext> : save failed"; the previous file stays.
    void Save();
    // The time of day, in microseconds, of the file date seen at the last load or save.
    std::int64_t FileDate() const;

    UnicodeString SectionOfLine(int line) const;
    UnicodeString IdentOfLine(int line) const;
    UnicodeString ValueOfLine(int line) const;
    // -1 when there is none, and for the empty name.
    int FindSection(const UnicodeString& section) const;
    // Empties the list, then appends the section's idents in file order, duplicates included.
    void ReadSection(const UnicodeString& section, Ry::TList<UnicodeString>& list);
    // An empty section or ident gives the empty text, not the default.
    UnicodeString Read(const UnicodeString& section, const UnicodeString& ident,
                       const UnicodeString& defaultValue);
    // false when the value is refused (an empty section or ident, a value of several lines):
    // nothing changed. true when the value is stored, also when it was already.
    bool Write(const UnicodeString& section, const UnicodeString& ident, const UnicodeString& value);

private:
    UnicodeString Title() const;
    void LoadUnlessBatch();
    // The line at index; "" outside the lines.
    UnicodeString Line(int line) const;

    UnicodeString FilePath;
    Ry::TPtr<QStringList> Lines;
    std::int32_t ChangeCount = 0;
    std::int32_t SavedCount = 0;
    bool Batch = false;
    TTimeValue FFileDate;
};

} // namespace RyFile
