/*
 * Keeps one process-wide translator: an XML document plus one parameter section per translation
 * section name, each made on its first request and kept in Sections. Translate reads a text from
 * its section, or in learning mode writes the program's own text into it. SetFile drops every
 * section before replacing the document. The destructor, in learning mode, sorts the document's
 * root children within one transaction.
 */
#include "file/Translation.h"

#include "core/Debug.h"
#include "file/Parameters.h"
#include "file/Transaction.h"
#include "file/Xml.h"
#include "platform/Exception.h"

namespace RyTranslation {

TTranslation& TTranslation::Instance() {
    // Deliberately never deleted: texts may be asked for until the very end of the process.
    static TTranslation* const instance = new TTranslation;
    return *instance;
}

TTranslation::TTranslation() = default;

TTranslation::~TTranslation() {
    // The sections go first, as in SetFile, so none outlives its hold on the document being
    // sorted.
    Sections.clear();
    if (Mode == tmLearning && File.Get()) {
        // A destructor must not throw: a document that cannot be saved keeps its old file.
        try {
            RyFile::TTransaction transaction(File.Get());
            transaction.Start();
            File->GetRoot()->SortChildren();
            transaction.Commit();
        } catch (const ::Exception& e) {
            DebugError(QStringLiteral("TTranslation"), QStringLiteral("~TTranslation"), e.Message());
        }
    }
}

void TTranslation::SetFile(Ry::TPtr<RyFile::TXml> file) {
    // The sections watch the old document: they go before it does.
    Sections.clear();
    File = file;
}

void TTranslation::SetMode(int mode) {
    Mode = mode;
}

UnicodeString TTranslation::Translate(const UnicodeString& section, const UnicodeString& ident,
                                      const UnicodeString& defaultText) {
    if (!File.Get())
        return defaultText;
    auto found = Sections.find(section);
    if (found == Sections.end()) {
        // First request for this section: it is made and bound to the current document, then
        // reused by every later request.
        found = Sections
                    .emplace(section, Ry::TPtr<RyFile::TParameters>(
                                          new RyFile::TParameters(QStringLiteral("Translation"), section)))
                    .first;
        found->second->SetFile(File.Get(), RyFile::TParameters::cmOnLoad);
    }
    RyFile::TParameters& parameters = *found->second;
    switch (Mode) {
    case tmLookup:
        return parameters.ReadValue(ident, defaultText);
    case tmLearning: {
        const UnicodeString stored = parameters.ReadValue(ident, defaultText);
        // The document already holds a different text for this ident; the program's text replaces
        // it.
        if (stored != defaultText)
            DebugWarning(QStringLiteral("TTranslation"), section + u'/' + ident,
                         stored + QStringLiteral(" != ") + defaultText);
        parameters.SetValue(ident, defaultText);
        // For "Open" the caller gets "_Open", while the document keeps "Open".
        return u'_' + defaultText;
    }
    default:
        return defaultText;
    }
}

UnicodeString Translate(const UnicodeString& section, const UnicodeString& ident,
                        const UnicodeString& defaultText) {
    return TTranslation::Instance().Translate(section, ident, defaultText);
}

} // namespace RyTranslation
