/*
 * Keeps an in-memory element tree of one XML file in step with the file on disk. Load parses the
 * file again only when its modification date differs from FileDate. Save writes the whole tree
 * only when FModificationCount has moved past SavedCount. Changes to nodes reach Modified or
 * ModifiedQuietly, which save at once unless a batch is open. BeginUpdate and EndUpdate enclose a
 * batch, so that many changes cost one write.
 */
#include "file/Xml.h"

#include "core/Debug.h"
#include "core/System.h"
#include "file/FileException.h"
#include "file/TextFile.h"
#include "file/XmlUtf8Encoder.h"

#include <QStringEncoder>
#include <QStringList>

namespace RyFile {

namespace {

// Used both to rejoin the lines read for parsing and to end each written line, so a saved file
// always has CR LF line ends.
const UnicodeString LineEnd = QStringLiteral("\r\n");

} // namespace

TXml::TXml(const UnicodeString& path, Ry::TPtr<TXmlEncoder> encoder)
    : FilePath(path), Encoder(encoder.Get() ? encoder : Ry::TPtr<TXmlEncoder>(new TXmlUtf8Encoder)) {
    Root = Ry::TPtr<TXmlNode>(new TXmlNode(nullptr, RySystem::ExtractFileTitle(path, false).toLower()));
    Root->Owner = this;
}

TXml::~TXml() {
    Encoder = {};
    Root = {};
}

UnicodeString TXml::ClassName() const {
    return QStringLiteral("TXml");
}

UnicodeString TXml::FileName() const {
    return FilePath;
}

bool TXml::IsUpdating() const {
    return Updating;
}

bool TXml::BeginUpdate() {
    if (Updating)
        return false;
    // The load comes before Updating is set because GetRoot stops reloading inside a batch, so the
    // tree must be current first. A throwing load leaves the batch unopened.
    Load();
    Updating = true;
    return true;
}

void TXml::EndUpdate() {
    if (!Updating)
        return;
    // Updating is still true while Save runs, so a throwing save leaves the batch open and the
    // changes counted.
    Save();
    Updating = false;
}

void TXml::CancelUpdate() {
    if (!Updating)
        return;
    try {
        // Load reads nothing when the date still equals FileDate, which is why the batch's edits
        // survive a cancel when no one else wrote the file.
        Load();
    } catch (...) {
        // The batch ends whatever the file holds now; the next access tries the load again.
    }
    Updating = false;
}

UnicodeString TXml::Title() const {
    return RySystem::ExtractFileTitle(FilePath, true);
}

UnicodeString TXml::LineAt(const QStringList& lines, int index) {
    return index >= 0 && index < lines.size() ? lines[index] : UnicodeString();
}

void TXml::Load() {
    const TTimeValue date = RySystem::GetFileDateTime(FilePath);
    if (date == FileDate)
        return;
    try {
        const QStringList lines = ReadTextLines(FilePath, Encoder->GetEncoding());
        UnicodeString text;
        for (int i = 0; i < lines.size(); ++i)
            text += LineAt(lines, i) + LineEnd;
        // The new tree replaces the old one only once it is complete: a file that cannot be
        // read leaves the tree, its nodes and the counts as they were.
        Ry::TPtr<TXmlNode> root(new TXmlNode(nullptr));
        TXmlNode::Parse(root.Get(), nullptr, text, *Encoder);
        // An empty name (nothing parsed) falls back to the name the constructor gives.
        if (root->Name.isEmpty())
            root->Name = RySystem::ExtractFileTitle(FilePath, false).toLower();
        // Until Owner is set, the nodes built by Parse report their changes to no document, so
        // building the tree causes no save.
        root->Owner = this;
        Root = root;
        FileDate = date;
        // The load counts as a change for ModificationCount readers, but SavedCount is then
        // matched to it, so nothing is left to save.
        ++FModificationCount;
        SavedCount = FModificationCount;
    } catch (...) {
        throw Exception(Title() + QStringLiteral(" : load failed"));
    }
    ChangeObservable().Notify();
    ExternUpdateObservable().Notify();
}

void TXml::Save() {
    // Without a change since the last load or save, the file is not touched.
    if (SavedCount == FModificationCount)
        return;
    try {
        QStringList lines;
        lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"") + Encoder->GetEncodingName() +
                     QStringLiteral("\"?>");
        TXmlNode::WriteNode(Root.Get(), lines, *Encoder, 0);
        QStringEncoder encoder(Encoder->GetEncoding());
        QByteArray bytes;
        for (const UnicodeString& line : lines)
            bytes += encoder.encode(line + LineEnd);
        ReplaceFile(FilePath, bytes);
        // The date is read after the write, so the next Load treats this object's own write as
        // unchanged and does not reparse it.
        FileDate = RySystem::GetFileDateTime(FilePath);
        SavedCount = FModificationCount;
    } catch (...) {
        throw Exception(Title() + QStringLiteral(" : save failed"));
    }
}

void TXml::Modified() {
    // The count rises inside a batch too, which is what makes EndUpdate's Save find SavedCount
    // behind and write.
    ++FModificationCount;
    if (!Updating)
        Save();
}

void TXml::ModifiedQuietly() noexcept {
    ++FModificationCount;
    if (Updating)
        return;
    try {
        Save();
    } catch (const Exception& e) {
        DebugError(ClassName(), QStringLiteral("Modified"), e.Message());
    } catch (...) {
        DebugError(ClassName(), QStringLiteral("Modified"), Title() + QStringLiteral(" : save failed"));
    }
}

TXmlNode* TXml::GetRoot() {
    // Inside a batch no reload happens, so an outside change to the file cannot overwrite the
    // batch's edits.
    if (!Updating)
        Load();
    return Root.Get();
}

} // namespace RyFile
