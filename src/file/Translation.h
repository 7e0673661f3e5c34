#pragma once

#include "core/Ptr.h"
#include "platform/UnicodeString.h"

#include <map>

namespace RyFile {
class TParameters;
class TXml;
} // namespace RyFile

namespace RyTranslation {

// Turns a text of the program, named by a section and an ident, into its translation kept in
// an XML document (one parameter section per translation section, on the table
// "Translation"). Every request carries the program's own text, which comes back when there
// is no document or no translation. In learning mode every requested text is collected into
// the document instead.
class TTranslation {
public:
    enum TMode : int {
        tmLookup = 0,
        tmLearning = 1,
    };

    // The one instance, made on first use and never deleted.
    static TTranslation& Instance();

    TTranslation();
    TTranslation(const TTranslation&) = delete;
    TTranslation& operator=(const TTranslation&) = delete;
    // In learning mode the document's elements are sorted by name and saved once.
    ~TTranslation();

    // The document to translate from (an empty pointer: none). The sections made for the
    // previous document go with it.
    void SetFile(Ry::TPtr<RyFile::TXml> file);
    // tmLookup, tmLearning; any other mode answers every request with its default.
    void SetMode(int mode);
    int GetMode() const { return Mode; }
    // The number of translation sections met so far.
    int SectionCount() const { return static_cast<int>(Sections.size()); }

    // Without a document: defaultText exactly. Failures of the document pass through.
    UnicodeString Translate(const UnicodeString& section, const UnicodeString& ident,
                            const UnicodeString& defaultText);

private:
    Ry::TPtr<RyFile::TXml> File;
    int Mode = tmLookup;
    // Ordinal, case-sensitive order of the section names.
    std::map<UnicodeString, Ry::TPtr<RyFile::TParameters>> Sections;
};

// The lookup the rest of the library uses: TTranslation::Instance().Translate(...).
UnicodeString Translate(const UnicodeString& section, const UnicodeString& ident,
                        const UnicodeString& defaultText);

} // namespace RyTranslation
