#pragma once

#include "core/Ptr.h"
#include "core/TimeValue.h"
#include "file/CustomFile.h"
#include "file/XmlEncoder.h"
#include "file/XmlNode.h"

#include <QStringList>

namespace RyFile {

// One XML file held in memory as a tree of nodes and written back whole after every change
// made outside a batch (a batch writes once, at its end). The file is read again whenever its
// modification date differs from the one seen at the last load or save.
//
// The dialect is our own small one: a declaration, one element per line indented by TABs,
// CR LF line ends, "<n/>" for an empty element, CDATA written as is, names unencoded.
class TXml : public TCustomFile {
public:
    // A document over the file at path; without an encoder, UTF-8 (TXmlUtf8Encoder). Nothing
    // is read yet: the root starts empty, named after the file's lower-case title, so that a
    // file that does not exist yet reads as an empty document until the first save makes it.
    explicit TXml(const UnicodeString& path, Ry::TPtr<TXmlEncoder> encoder = {});
    ~TXml() override;

    UnicodeString ClassName() const override;
    UnicodeString FileName() const override;
    bool IsUpdating() const override;
    // Loads, then opens the batch. A failed load throws and opens nothing.
    bool BeginUpdate() override;
    // Saves, then closes the batch; a failed save throws and leaves the batch open.
    void EndUpdate() override;
    // Reloads (failures swallowed) and closes the batch. With the file unchanged on disk the
    // tree keeps the batch's changes and the next save writes them.
    void CancelUpdate() override;

    // Reads the file again when its date changed, then notifies both observables. Failure:
    // RyFile::Exception "<name.ext> : load failed", with the previous tree and counts kept.
    void Load();
    // Writes the file when the tree changed since the last load or save. Failure:
    // RyFile::Exception "<name.ext> : save failed"; the previous file stays as it was.
    void Save();
    // A change of the tree: counts it and saves unless a batch is open.
    void Modified();
    int ModificationCount() const { return FModificationCount; }
    // Loads first unless a batch is open. Never null.
    TXmlNode* GetRoot();

    // The line of a list read from the file (0-based); "" outside the list.
    static UnicodeString LineAt(const QStringList& lines, int index);

private:
    friend class TXmlNode;

    // Modified for a node's constructor and destructor, which must not throw: a failed save is
    // logged and left for the next change, Save or EndUpdate to report.
    void ModifiedQuietly() noexcept;
    UnicodeString Title() const;

    UnicodeString FilePath;
    Ry::TPtr<TXmlNode> Root;
    Ry::TPtr<TXmlEncoder> Encoder;
    TTimeValue FileDate;
    int FModificationCount = 0;
    int SavedCount = 0;
    bool Updating = false;
};

} // namespace RyFile
