#include "core/System.h"

#include "core/Debug.h"
#include "platform/CanvasClass.h"
#include "platform/FileSystem.h"
#include "platform/InOutError.h"
#include "platform/PathRule.h"
#include "platform/Seam.h"

#include <memory>

namespace {

// What the number and date helpers read of the user's locale, taken once.
struct TLocaleSettings {
    explicit TLocaleSettings(const QLocale& locale);

    QLocale Locale;
    UnicodeString DecimalSeparator;
    UnicodeString ThousandSeparator;
    UnicodeString ShortDateFormat;
};

// A separator is one character wherever a number is written or read; a locale that has a
// longer one gets the usual one instead.
UnicodeString OneCharacter(const UnicodeString& text, char16_t fallback) {
    return text.size() == 1 ? text : UnicodeString(QChar(fallback));
}

// Qt writes the month as "M"; the date patterns of TTimeValue write it as "m". Quoted text is
// copied as it stands.
UnicodeString ToDatePattern(const UnicodeString& qtPattern) {
    UnicodeString pattern = qtPattern;
    bool quoted = false;
    for (QChar& c : pattern) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c == u'M')
            c = u'm';
    }
    return pattern;
}

TLocaleSettings::TLocaleSettings(const QLocale& locale)
    : Locale(locale), DecimalSeparator(OneCharacter(locale.decimalPoint(), u'.')),
      ThousandSeparator(OneCharacter(locale.groupSeparator(), u',')),
      ShortDateFormat(ToDatePattern(locale.dateFormat(QLocale::ShortFormat))) {}

std::unique_ptr<TLocaleSettings> Captured;
std::unique_ptr<UnicodeString> StartupDirectory;
// Tests only: the installed locale, and the settings taken from it.
Platform::TSeam<const QLocale> OverrideLocale;
std::unique_ptr<TLocaleSettings> Override;

// The text after the last dot of the path, as it stands; empty when there is no dot or when
// that text has 6 characters or more.
UnicodeString ExtensionAsWritten(const UnicodeString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return UnicodeString();
    const UnicodeString extension = path.mid(dot + 1);
    return extension.size() >= 6 ? UnicodeString() : extension;
}

void CaptureLocale() {
    Captured = std::make_unique<TLocaleSettings>(QLocale::system());
}

void CaptureDirectory() {
    StartupDirectory = std::make_unique<UnicodeString>(Platform::CurrentDirectory());
}

const TLocaleSettings& Settings() {
    if (Override)
        return *Override;
    if (!Captured)
        CaptureLocale();
    return *Captured;
}

} // namespace

namespace RySystem {

void Initialize() {
    RyDebug::CreateTimerRegistry();
    CaptureLocale();
    CaptureDirectory();
}

void Finalize() {
    StartupDirectory.reset();
    Captured.reset();
    RyDebug::ReleaseTimerRegistry();
}

const QLocale& GetLocaleSettings() {
    return Settings().Locale;
}

const QLocale* SetLocaleOverride(const QLocale* locale) {
    Override = locale ? std::make_unique<TLocaleSettings>(*locale) : nullptr;
    return OverrideLocale.Set(locale);
}

bool IsDirect2DCanvas() {
    return Platform::DefaultCanvasClassName() == u"TCanvasD2D";
}

UnicodeString GetShortDateFormat() {
    return Settings().ShortDateFormat;
}

UnicodeString GetThousandSeparator() {
    return Settings().ThousandSeparator;
}

UnicodeString GetDecimalSeparator() {
    return Settings().DecimalSeparator;
}

bool DirExists(const UnicodeString& path) {
    return !path.isEmpty() && Platform::IsDirectoryEntry(path);
}

UnicodeString WithTrailingBackslash(const UnicodeString& path) {
    const QChar separator = Platform::PathRule().Separator;
    if (path.isEmpty() || path.back() == separator)
        return path;
    return path + separator;
}

UnicodeString GetStartupDirectory() {
    if (!StartupDirectory)
        CaptureDirectory();
    return WithTrailingBackslash(*StartupDirectory);
}

bool IsExistingFile(const UnicodeString& path) {
    return !path.isEmpty() && Platform::IsFileEntry(path);
}

void DeleteFileIfExists(const UnicodeString& path) {
    if (!IsExistingFile(path))
        return;
    // A file left in place must not pass for a deleted one: the export and the XML save write a
    // new file of the same name next and would otherwise change or keep the old one.
    if (const int error = Platform::RemoveFile(path))
        throw EInOutError::FromErrorCode(error);
}

UnicodeString ExtractDirectory(const UnicodeString& path) {
    if (path.isEmpty())
        return UnicodeString();
    const Platform::TPathRule rule = Platform::PathRule();
    const qsizetype blank = path.indexOf(u' ');
    const qsizetype firstSeparator = path.indexOf(rule.Separator);
    if (blank >= 0 && firstSeparator > blank)
        return UnicodeString();
    auto isDirectoryEnd = [&rule](QChar c) { return c == rule.Separator || (rule.DriveColon && c == u':'); };
    // i: the 1-based position of the last separator (or drive colon), 0 when there is none.
    qsizetype i = path.size();
    while (i > 0 && !isDirectoryEnd(path.at(i - 1)))
        --i;
    // The separator that ends the directory is dropped here and appended again below; one
    // that follows a drive colon or another separator belongs to the directory and is kept.
    if (i > 1 && path.at(i - 1) == rule.Separator && !isDirectoryEnd(path.at(i - 2)))
        --i;
    return WithTrailingBackslash(path.left(i));
}

UnicodeString ExtractFileTitle(const UnicodeString& path, bool keepExtension) {
    UnicodeString title = path.mid(ExtractDirectory(path).size());
    if (!keepExtension) {
        // The length as written: lower-casing can lengthen a letter (a capital I with a dot
        // becomes an i and a combining dot), and that length would cut into the name itself.
        const qsizetype n = ExtensionAsWritten(path).size();
        // The dot sits at the 1-based position length - n; an extension that reaches back into
        // the directory part leaves the title alone.
        const qsizetype dot = title.size() - n;
        if (n > 0 && dot >= 1)
            title.remove(dot - 1, n + 1);
    }
    return title;
}

UnicodeString ExtractExtension(const UnicodeString& path) {
    return Settings().Locale.toLower(ExtensionAsWritten(path));
}

TTimeValue GetFileDateTime(const UnicodeString& path) {
    const std::optional<Platform::TLocalDateTime> time = Platform::FileModificationTime(path);
    if (!time)
        return TTimeValue();
    return TTimeValue::FromDate(time->Year, time->Month, time->Day) +
           TTimeValue::FromTime(time->Hour, time->Minute, time->Second, time->Millisecond * 1000);
}

} // namespace RySystem
