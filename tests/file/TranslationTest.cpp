/*
 * Tests TTranslation, which answers a request for a section, a key and a default text from an XML
 * document or with the default. Without a document, each request gets its default unchanged. In
 * lookup mode the document is read and never written, and requests for missing sections still
 * count as sections. In learning mode each default is written to the document under its section
 * and key, returned with a leading underscore, and the document is sorted when the translation is
 * destroyed.
 */
#include "file/Translation.h"

#include "DebugCapture.h"
#include "QtPrinters.h"
#include "file/Xml.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using RyTranslation::TTranslation;

// Returns an empty array when the file cannot be opened, so a missing file shows up as a content
// mismatch.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Wraps a new TXml over the path in the pointer type that SetFile takes.
Ry::TPtr<RyFile::TXml> Document(const QString& path) {
    return Ry::TPtr<RyFile::TXml>(new RyFile::TXml(path));
}

TEST(Translation, WithoutDocumentEveryRequestGetsItsDefaultExactly) {
    // Instance hands back the same object on each call, and it starts in lookup mode.
    TTranslation& instance = TTranslation::Instance();
    EXPECT_EQ(&instance, &TTranslation::Instance());
    EXPECT_EQ(instance.GetMode(), TTranslation::tmLookup);
    // Includes an empty and a space-padded default, both of which must come back unchanged.
    for (const QString& text :
         {QStringLiteral("Erreur sur le champ %s"), QString(), QStringLiteral(" _x ")}) {
        EXPECT_EQ(RyTranslation::Translate(QStringLiteral("Database"), QStringLiteral("FieldError"), text),
                  text);
        EXPECT_EQ(RyTranslation::Translate(QString(), QString(), text), text);
    }
    EXPECT_EQ(instance.SectionCount(), 0);

    // A separate instance in learning mode with no document returns the default without the
    // underscore and records no section.
    TTranslation learning;
    learning.SetMode(TTranslation::tmLearning);
    EXPECT_EQ(learning.Translate(QStringLiteral("Database"), QStringLiteral("x"), QStringLiteral("y")),
              QStringLiteral("y"));
    EXPECT_EQ(learning.SectionCount(), 0);
}

TEST(Translation, LooksUpTheDocument) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("english.xml"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The stored entry holds an escaped ampersand, which the lookup returns decoded.
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<english>\r\n\t<Translation>\r\n"
                   "\t\t<Database>\r\n\t\t\t<FieldError>Field error &amp; more</FieldError>\r\n"
                   "\t\t</Database>\r\n\t</Translation>\r\n</english>\r\n");
    }
    const QByteArray before = ReadFile(path);
    TTranslation translation;
    translation.SetFile(Document(path));
    EXPECT_EQ(translation.Translate(QStringLiteral("Database"), QStringLiteral("FieldError"),
                                    QStringLiteral("Erreur de champ")),
              QStringLiteral("Field error & more"));
    // A key missing from a known section gets its default.
    EXPECT_EQ(translation.Translate(QStringLiteral("Database"), QStringLiteral("InsertRecordError"),
                                    QStringLiteral("Erreur d'insertion")),
              QStringLiteral("Erreur d'insertion"));
    EXPECT_EQ(
        translation.Translate(QStringLiteral("database"), QStringLiteral("FieldError"), QStringLiteral("d")),
        QStringLiteral("d"));
    EXPECT_EQ(translation.SectionCount(), 2); // sections differ by letter case

    // Set to a value that is neither named mode, a request still returns its default, adds a
    // section and leaves the document unchanged.
    translation.SetMode(7);
    EXPECT_EQ(
        translation.Translate(QStringLiteral("Other"), QStringLiteral("FieldError"), QStringLiteral("d")),
        QStringLiteral("d"));
    EXPECT_EQ(translation.SectionCount(), 3);
    EXPECT_EQ(ReadFile(path), before); // looking up writes nothing

    // Clearing the document drops every recorded section.
    translation.SetFile({});
    EXPECT_EQ(translation.SectionCount(), 0);
}

// Debug output is captured before the scope, because the conflict line is read after the
// translation is destroyed.
TEST(Translation, LearningStoresEachDefaultAndSortsTheDocumentAtTheEnd) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Learned.xml"));
    TDebugCapture debug;
    {
        TTranslation translation;
        translation.SetFile(Document(path));
        translation.SetMode(TTranslation::tmLearning);
        // The default's angle brackets are returned as given but stored escaped in the document.
        EXPECT_EQ(translation.Translate(QStringLiteral("Database"), QStringLiteral("UpdateRecordError"),
                                        QStringLiteral("Erreur <mise à jour>")),
                  QStringLiteral("_Erreur <mise à jour>"));
        // A second default for the same key replaces the first in the document and is reported as
        // a conflict.
        EXPECT_EQ(translation.Translate(QStringLiteral("Database"), QStringLiteral("FieldError"),
                                        QStringLiteral("premier")),
                  QStringLiteral("_premier"));
        EXPECT_EQ(translation.Translate(QStringLiteral("Database"), QStringLiteral("FieldError"),
                                        QStringLiteral("second")),
                  QStringLiteral("_second"));
        EXPECT_EQ(translation.Translate(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")),
                  QStringLiteral("_c"));
        // While the translation lives, the document is already written, with sections and keys in
        // request order and the root element here named after the file's base name in lower case.
        EXPECT_EQ(ReadFile(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<learned>\r\n"
                                             "\t<Translation>\r\n\t\t<Database>\r\n"
                                             "\t\t\t<UpdateRecordError>Erreur &lt;mise \xc3\xa0 jour&gt;"
                                             "</UpdateRecordError>\r\n"
                                             "\t\t\t<FieldError>second</FieldError>\r\n\t\t</Database>\r\n"
                                             "\t\t<A>\r\n\t\t\t<b>c</b>\r\n\t\t</A>\r\n"
                                             "\t</Translation>\r\n</learned>\r\n"));
    }
    EXPECT_EQ(debug.Lines(),
              QStringList{QStringLiteral("TTranslation|Database/FieldError|premier != second")});
    // After destruction, sections and keys are in alphabetical order: A before Database,
    // FieldError before UpdateRecordError.
    EXPECT_EQ(ReadFile(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<learned>\r\n"
                                         "\t<Translation>\r\n\t\t<A>\r\n\t\t\t<b>c</b>\r\n\t\t</A>\r\n"
                                         "\t\t<Database>\r\n\t\t\t<FieldError>second</FieldError>\r\n"
                                         "\t\t\t<UpdateRecordError>Erreur &lt;mise \xc3\xa0 jour&gt;"
                                         "</UpdateRecordError>\r\n\t\t</Database>\r\n"
                                         "\t</Translation>\r\n</learned>\r\n"));
}

} // namespace
