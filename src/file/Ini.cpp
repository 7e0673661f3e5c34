/*
 * Keeps an ini file's lines in memory, loading them again whenever the file's modification time
 * differs from the one last loaded or saved, and writing all of them back after each change, or
 * once when a batch ends. Reads and writes find the section's header line, then scan its
 * ident=value lines up to the next header. Inside a batch nothing is loaded, so changes gather in
 * memory. ChangeCount against SavedCount tells whether anything is left to save.
 */
#include "file/Ini.h"

#include "core/Debug.h"
#include "core/RyString.h"
#include "core/System.h"
#include "file/FileException.h"
#include "file/TextFile.h"

namespace RyFile {

namespace {

const UnicodeString ClassText = QStringLiteral("TIni");

} // namespace

TIni::TIni(const UnicodeString& path) : FilePath(path), Lines(new QStringList) {}

TIni::~TIni() = default;

UnicodeString TIni::ClassName() const {
    return ClassText;
}

UnicodeString TIni::FileName() const {
    return FilePath;
}

bool TIni::IsUpdating() const {
    return Batch;
}

bool TIni::BeginUpdate() {
    // A nested begin returns false and changes nothing.
    if (Batch)
        return false;
    // Loaded once at the start, so the batch works on the file's current lines.
    Load();
    Batch = true;
    return true;
}

void TIni::EndUpdate() {
    if (!Batch)
        return;
    // Batch is cleared only after Save; when Save throws, the batch stays open.
    Save();
    Batch = false;
}

void TIni::CancelUpdate() {
    if (!Batch)
        return;
    // Cleared before the load, so a failing load still ends the batch.
    Batch = false;
    try {
        Load();
    } catch (...) {
        // The next access tries the load again.
    }
}

UnicodeString TIni::Title() const {
    return RySystem::ExtractFileTitle(FilePath, true);
}

void TIni::Load() {
    const TTimeValue date = RySystem::GetFileDateTime(FilePath);
    // Equal times mean the lines in memory are current; any other time, older too, reloads.
    if (date == FFileDate)
        return;
    try {
        RyDebug::TElapsedTime timing(ClassText, QStringLiteral("Load ") + Title());
        const QStringList lines = ReadTextLines(FilePath, QStringConverter::Utf8);
        *Lines = lines;
        FFileDate = date;
    } catch (...) {
        const UnicodeString message = Title() + QStringLiteral(" : load failed");
        DebugWarning(ClassText, QStringLiteral("Load"), message);
        throw Exception(message);
    }
    // The reload replaced any unsaved change.
    SavedCount = ChangeCount;
    // Told only when lines were really read from the file.
    ChangeObservable().Notify();
    ExternUpdateObservable().Notify();
}

void TIni::Save() {
    // Nothing changed since the last load or save: the file is not written.
    if (SavedCount == ChangeCount)
        return;
    try {
        RyDebug::TElapsedTime timing(ClassText, QStringLiteral("Save ") + Title());
        QByteArray bytes;
        for (const UnicodeString& line : *Lines)
            bytes += RyString::ToAnsiString(line) + '\n';
        ReplaceFile(FilePath, bytes);
        // The written file's own time is kept, so the next Load does not read back what was just
        // saved.
        FFileDate = RySystem::GetFileDateTime(FilePath);
    } catch (...) {
        const UnicodeString message = Title() + QStringLiteral(" : save failed");
        DebugWarning(ClassText, QStringLiteral("Save"), message);
        throw Exception(message);
    }
    SavedCount = ChangeCount;
}

std::int64_t TIni::FileDate() const {
    return FFileDate.TimeOfDay().Value();
}

UnicodeString TIni::Line(int line) const {
    // An index outside the lines gives an empty text.
    return line >= 0 && line < Lines->size() ? Lines->at(line) : UnicodeString();
}

UnicodeString TIni::SectionOfLine(int line) const {
    const UnicodeString text = Line(line);
    if (!text.startsWith(u'['))
        return {};
    const qsizetype end = text.indexOf(u']');
    // "[Main]" has its ']' at 5, giving mid(1, 4) = "Main"; a '[' without ']' gives nothing.
    return end < 0 ? UnicodeString() : text.mid(1, end - 1);
}

UnicodeString TIni::IdentOfLine(int line) const {
    const UnicodeString text = Line(line);
    if (text.startsWith(u'['))
        return {};
    const qsizetype equals = text.indexOf(u'=');
    // No trimming: "Port = 80" gives the ident "Port ".
    return equals < 0 ? UnicodeString() : text.left(equals);
}

UnicodeString TIni::ValueOfLine(int line) const {
    const UnicodeString text = Line(line);
    if (text.startsWith(u'['))
        return {};
    const qsizetype equals = text.indexOf(u'=');
    return equals < 0 ? UnicodeString() : text.mid(equals + 1);
}

int TIni::FindSection(const UnicodeString& section) const {
    if (section.isEmpty())
        return -1;
    // The first matching header wins; a later header of the same name is never searched.
    for (int i = 0; i < Lines->size(); ++i)
        if (SectionOfLine(i) == section)
            return i;
    return -1;
}

void TIni::LoadUnlessBatch() {
    if (!Batch)
        Load();
}

void TIni::ReadSection(const UnicodeString& section, Ry::TList<UnicodeString>& list) {
    LoadUnlessBatch();
    list.Clear();
    const int start = FindSection(section);
    if (start < 0)
        return;
    // Lines without an ident, such as empty lines, are skipped.
    for (int i = start + 1; i < Lines->size() && SectionOfLine(i).isEmpty(); ++i) {
        const UnicodeString ident = IdentOfLine(i);
        if (!ident.isEmpty())
            list.Add(ident);
    }
}

UnicodeString TIni::Read(const UnicodeString& section, const UnicodeString& ident,
                         const UnicodeString& defaultValue) {
    // An empty section or ident gives an empty text, not the default.
    if (section.isEmpty() || ident.isEmpty()) {
        DebugWarning(ClassText, QStringLiteral("Read"),
                     QStringLiteral("section=") + section + QStringLiteral(", ident=") + ident);
        return {};
    }
    LoadUnlessBatch();
    const int start = FindSection(section);
    if (start < 0)
        return defaultValue;
    for (int i = start + 1; i < Lines->size() && SectionOfLine(i).isEmpty(); ++i)
        if (IdentOfLine(i) == ident)
            return ValueOfLine(i);
    return defaultValue;
}

bool TIni::Write(const UnicodeString& section, const UnicodeString& ident, const UnicodeString& value) {
    if (section.isEmpty() || ident.isEmpty()) {
        DebugWarning(ClassText, QStringLiteral("Write"),
                     QStringLiteral("section=") + section + QStringLiteral(", ident=") + ident);
        return false;
    }
    // A value with a line break would be read back as lines of its own.
    if (RyString::CountLines(value) >= 2) {
        DebugWarning(ClassText, QStringLiteral("Write"), QStringLiteral("several line for") + value);
        return false;
    }
    LoadUnlessBatch();
    const UnicodeString valueLine = ident + u'=' + value;
    const int start = FindSection(section);
    if (start < 0) {
        // An empty line parts the new section from what stands above it.
        if (!Lines->isEmpty())
            Lines->append(UnicodeString());
        Lines->append(u'[' + section + u']');
        Lines->append(valueLine);
    } else {
        int stop = start + 1;
        // Stops at the ident's line or at the next header, whichever comes first.
        for (; stop < Lines->size() && SectionOfLine(stop).isEmpty(); ++stop)
            if (IdentOfLine(stop) == ident)
                break;
        if (stop < Lines->size() && IdentOfLine(stop) == ident) {
            // An unchanged value counts no change and saves nothing.
            if (ValueOfLine(stop) == value)
                return true;
            (*Lines)[stop] = valueLine;
        } else {
            // After the section's last non-empty line, above the empty lines that part it from
            // the next section.
            int insertAt = stop;
            // With "[A]", "a=1", "", "[B]", stop is 3 and insertAt moves back to 2, after "a=1".
            while (insertAt > start + 1 && Line(insertAt - 1).isEmpty())
                --insertAt;
            Lines->insert(insertAt, valueLine);
        }
    }
    // Counted in a batch too; only outside one is it saved at once.
    ++ChangeCount;
    if (!Batch)
        Save();
    return true;
}

} // namespace RyFile
