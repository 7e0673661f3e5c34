/*
 * Tests the XML layer: the entity encoding and decoding of TXmlUtf8Encoder, TXmlNode parsing,
 * lookup and writing, and TXml documents bound to a file in DocumentFixture's temporary folder.
 * Dump renders a subtree through TXmlNode::WriteNode, so the parse tests compare against the
 * writer's own layout, with lines joined by a vertical bar. The document tests follow a file's
 * life. The first access loads it, and each effective change outside a BeginUpdate/EndUpdate batch
 * saves it at once, while a batch saves only at its end. A changed date on disk triggers a reload
 * and a notification. Failed loads or saves raise errors while the tree in memory stays as last
 * read.
 */
#include "file/Xml.h"

#include "DebugCapture.h"
#include "DocumentTestSupport.h"
#include "FileSizeLimit.h"
#include "QtPrinters.h"
#include "core/Observer.h"
#include "file/FileException.h"
#include "file/Transaction.h"
#include "file/XmlUtf8Encoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>

namespace {

using RyFile::TXml;
using RyFile::TXmlNode;

// One encoder serves every Dump and Parse call below.
const RyFile::TXmlUtf8Encoder Utf8;

// The element as our writer puts it, lines joined by "|": names, attributes, texts and CDATA
// all show.
QString Dump(const TXmlNode* node) {
    QStringList lines;
    // Depth 0 means no indentation at the top level; children get one tab per level, as the
    // expected trees show.
    TXmlNode::WriteNode(node, lines, Utf8, 0);
    return lines.join(u'|');
}

using XmlFixture = DocumentFixture;

TEST(XmlEncoder, EncodesTheFiveAndDecodesInOnePass) {
    EXPECT_EQ(Utf8.Encode(QStringLiteral("a&b<c>d\"e'f é")),
              QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&apos;f é"));
    struct Case {
        const char16_t* encoded;
        const char16_t* decoded;
    };
    for (const Case& c : {
             // Decoding is a single pass: the & produced from &amp; does not start a new
             // reference, so &amp;lt; gives &lt; and not <.
             Case{u"&amp;lt;", u"&lt;"},
             Case{u"&lt;&gt;&quot;&apos;&amp;", u"<>\"'&"},
             Case{u"&#65;&#x42;&#X43;&#233;&#x1F600;", u"ABCé\U0001F600"},
             // Malformed or unknown references stay as written.
             Case{u"& &; &#; &#x; &nbsp; &#65 &#xG1; &#0; &#xD800; &#1114112; &#x110000;",
                  u"& &; &#; &#x; &nbsp; &#65 &#xG1; &#0; &#xD800; &#1114112; &#x110000;"},
             Case{u"&&amp;;", u"&&;"},
             Case{u"&#00000000065;", u"&#00000000065;"},
         }) {
        EXPECT_EQ(Utf8.Decode(QString::fromUtf16(c.encoded)), QString::fromUtf16(c.decoded))
            << QString::fromUtf16(c.encoded).toStdString();
    }
    // Encoding and then decoding gives back the original text, references included.
    for (const QString& text :
         {QStringLiteral("<&>\"'"), QStringLiteral("&amp;&#65;"), QStringLiteral("plain")})
        EXPECT_EQ(Utf8.Decode(Utf8.Encode(text)), text);
}

TEST(XmlNode, ParseReadsTheDialect) {
    struct Case {
        const char* input;
        const char* tree;
    };
    // The reader keeps only elements, attributes, trimmed texts and CDATA. Text beside child
    // elements is dropped, and declarations, comments and line breaks between elements vanish. An
    // element with no end tag still keeps its attributes, and input with no element leaves
    // nothing.
    for (const Case& c : {
             // Extra spaces between attributes and around = are not kept; the writer puts a single
             // space before each attribute.
             Case{R"(<r a="1"  b ="x y"/>)", R"(<r a="1" b="x y"/>)"},
             Case{"<a><a><b>t</b></a></a>", "<a>|\t<a>|\t\t<b>t</b>|\t</a>|</a>"},
             Case{"<r>lost<c>1</c>between<d/>after</r>", "<r>|\t<c>1</c>|\t<d/>|</r>"},
             Case{"<r> \t x  y \r\n </r>", "<r>x  y</r>"},
             Case{"<r><![CDATA[ a < b ]]></r>", "<r><![CDATA[ a < b ]]></r>"},
             Case{"<r><![CDATA[]]></r>", "<r><![CDATA[]]></r>"},
             Case{R"(<r k="v">no end tag)", R"(<r k="v"/>)"},
             Case{"<?xml version=\"1.0\"?>\r\n<!-- note -->\r\n<r>\r\n\t<c/>\r\n</r>", "<r>|\t<c/>|</r>"},
             Case{R"(<r t="&lt;&amp;&quot;">&amp;lt;</r>)", R"(<r t="&lt;&amp;&quot;">&amp;lt;</r>)"},
             Case{"no element", ""},
         }) {
        // Parse fills this unnamed, parentless node, and its dump shows only the parsed tree.
        TXmlNode top(nullptr);
        QString text = QString::fromUtf8(c.input);
        TXmlNode::Parse(&top, nullptr, text, Utf8);
        EXPECT_EQ(Dump(&top), QString::fromUtf8(c.tree)) << c.input;
    }
}

TEST(XmlNode, FindChildCountsExactNames) {
    TXmlNode root(nullptr, QStringLiteral("r"));
    TXmlNode* const first = new TXmlNode(&root, QStringLiteral("c"));
    new TXmlNode(&root, QStringLiteral("d"));
    TXmlNode* const second = new TXmlNode(&root, QStringLiteral("c"));
    // The index counts matches of one exact name, starting from 1. Index 0, an index beyond the
    // number of matches and a name that differs only in case all find nothing.
    EXPECT_EQ(root.FindChild(QStringLiteral("c"), 1), first);
    EXPECT_EQ(root.FindChild(QStringLiteral("c"), 2), second);
    EXPECT_EQ(root.FindChild(QStringLiteral("c"), 3), nullptr);
    EXPECT_EQ(root.FindChild(QStringLiteral("c"), 0), nullptr);
    EXPECT_EQ(root.FindChild(QStringLiteral("C"), 1), nullptr);
    // GetChildren fills the list and returns it, so Count can be chained.
    Ry::TList<TXmlNode*> children;
    EXPECT_EQ(root.GetChildren(children).Count(), 3);
    // Deleting a child detaches it from its parent, and the second c becomes match 1.
    delete first;
    EXPECT_EQ(root.GetChildren(children).Count(), 2);
    EXPECT_EQ(root.FindChild(QStringLiteral("c"), 1), second);
}

TEST_F(XmlFixture, SavedFileIsOurLayoutAndReadsBackAlsoWithAnotherReader) {
    const QString path = PathOf(QStringLiteral("Texts.xml"));
    const QString special = QStringLiteral("a < b & c > d \"q\" 'a' é");
    {
        TXml document(path);
        RyFile::TTransaction transaction(&document);
        transaction.Start();
        TXmlNode* const root = document.GetRoot();
        root->SetAttribute(QStringLiteral("lang"), special);
        (new TXmlNode(root, QStringLiteral("text")))->SetText(special, false);
        (new TXmlNode(root, QStringLiteral("cdata")))->SetText(QStringLiteral(" x <y> & z "), true);
        new TXmlNode(root, QStringLiteral("empty"));
        TXmlNode* const both = new TXmlNode(root, QStringLiteral("both"));
        both->SetText(QStringLiteral("  kept text  "), false);
        // A child under a node that has text is not written anywhere: both keeps only its text in
        // the file.
        new TXmlNode(both, QStringLiteral("lost"));
        transaction.Commit();
    }
    // The layout is a UTF-8 declaration, CRLF line ends and one tab per level. All five special
    // characters are encoded in attributes and texts, é is raw UTF-8, and CDATA is left untouched.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<texts lang=\"a &lt; b &amp; c &gt; d &quot;q&quot; &apos;a&apos; \xc3\xa9\">\r\n"
        "\t<text>a &lt; b &amp; c &gt; d &quot;q&quot; &apos;a&apos; \xc3\xa9</text>\r\n"
        "\t<cdata><![CDATA[ x <y> & z ]]></cdata>\r\n"
        "\t<empty/>\r\n"
        "\t<both>  kept text  </both>\r\n"
        "</texts>\r\n";
    EXPECT_EQ(ReadFile(path), expected);

    // An XML reader of its own (Qt's) agrees on every value.
    QXmlStreamReader reader(ReadFile(path));
    QStringList seen;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Only texts carries lang, so it gives the @ entry. Every other element gives its text,
        // which readElementText reads up to the end tag.
        const auto attribute = reader.attributes().value(QStringLiteral("lang"));
        if (!attribute.isNull())
            seen << reader.name().toString() + u'@' + attribute.toString();
        if (reader.name() != u"texts")
            seen << reader.name().toString() + u'=' + reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("texts@") + special, QStringLiteral("text=") + special,
                                 QStringLiteral("cdata= x <y> & z "), QStringLiteral("empty="),
                                 QStringLiteral("both=  kept text  ")}));

    // Ours reads it back: texts trimmed, CDATA as it was, a text's children gone.
    TXml reread(path);
    // Sections 1 to 6 between CRLFs are the tree without the declaration. The reread text of both
    // comes back trimmed.
    const QString tree = QString::fromUtf8(expected).section(QStringLiteral("\r\n"), 1, 6);
    EXPECT_EQ(Dump(reread.GetRoot()),
              QString(tree)
                  .replace(QStringLiteral("\r\n"), QStringLiteral("|"))
                  .replace(QStringLiteral("  kept text  "), QStringLiteral("kept text")));
}

TEST_F(XmlFixture, ReadsByteOrderMarkAndLineFeeds) {
    const QString path = PathOf(QStringLiteral("bom.xml"));
    // The byte order mark is skipped, and LF-only line ends are read the same as CRLF.
    WriteFile(path, "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<Root>\n\t<a>\xc3\xa9</a>\n</Root>");
    TXml document(path);
    EXPECT_EQ(Dump(document.GetRoot()), QStringLiteral("<Root>|\t<a>é</a>|</Root>"));
}

TEST_F(XmlFixture, MissingOrElementlessFileGivesEmptyRootNamedAfterFile) {
    const QString missing = PathOf(QStringLiteral("Missing.Xml"));
    TXml document(missing);
    ASSERT_NE(document.GetRoot(), nullptr);
    // The root takes the file's base name in lower case: Missing.Xml gives missing, and Notes.XML
    // below gives notes.
    EXPECT_EQ(document.GetRoot()->GetName(), QStringLiteral("missing"));
    // Loading does not create a missing file; the first change below writes it.
    EXPECT_FALSE(QFile::exists(missing));
    new TXmlNode(document.GetRoot(), QStringLiteral("first"));
    EXPECT_EQ(ReadFile(missing), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<missing>\r\n"
                                            "\t<first/>\r\n</missing>\r\n"));

    const QString commentOnly = PathOf(QStringLiteral("Notes.XML"));
    WriteFile(commentOnly, "<?xml version=\"1.0\"?>\r\n<!-- nothing here -->\r\n");
    TXml notes(commentOnly);
    EXPECT_EQ(Dump(notes.GetRoot()), QStringLiteral("<notes/>"));
}

TEST_F(XmlFixture, EffectiveChangesOnlyAreCountedAndSaved) {
    const QString path = PathOf(QStringLiteral("doc.xml"));
    TXml document(path);
    TXmlNode* const root = document.GetRoot();
    TXmlNode* const child = new TXmlNode(root, QStringLiteral("c"));
    child->SetText(QStringLiteral("t"), false);
    child->SetAttribute(QStringLiteral("k"), QStringLiteral("v"));
    const int count = document.ModificationCount();
    // With the file gone, any save made by the calls below would recreate it, so its absence
    // proves that none happened.
    QFile::remove(path); // a save would bring it back

    child->SetText(QStringLiteral("t"), false);
    child->SetName(QStringLiteral("c"));
    child->SetAttribute(QStringLiteral("k"), QStringLiteral("v"));
    // Setting the same text, name and attribute again, and sorting children that are already in
    // order, count as no change.
    root->SortChildren();
    EXPECT_EQ(document.ModificationCount(), count);
    EXPECT_FALSE(QFile::exists(path));

    child->SetText(QStringLiteral("t"), true); // the flag alone is a change
    EXPECT_EQ(document.ModificationCount(), count + 1);
    // An effective change outside a batch saves at once, which brings the file back.
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(XmlFixture, OutsideABatchEveryChangeSavesInsideOnlyTheEnd) {
    const QString path = PathOf(QStringLiteral("doc.xml"));
    TXml document(path);
    new TXmlNode(document.GetRoot(), QStringLiteral("a"));
    EXPECT_TRUE(ReadFile(path).contains("<a/>"));
    new TXmlNode(document.GetRoot(), QStringLiteral("b"));
    EXPECT_TRUE(ReadFile(path).contains("<b/>"));

    ASSERT_TRUE(document.BeginUpdate());
    // A second BeginUpdate inside a running batch returns false.
    EXPECT_FALSE(document.BeginUpdate());
    new TXmlNode(document.GetRoot(), QStringLiteral("c"));
    new TXmlNode(document.GetRoot(), QStringLiteral("d"));
    EXPECT_FALSE(ReadFile(path).contains("<c/>"));
    document.EndUpdate();
    // EndUpdate writes both children in one save, in the order they were added.
    EXPECT_TRUE(ReadFile(path).contains("\t<c/>\r\n\t<d/>"));
}

TEST_F(XmlFixture, CancelledBatchKeepsItsChangesForTheNextSave) {
    const QString path = PathOf(QStringLiteral("doc.xml"));
    TXml document(path);
    new TXmlNode(document.GetRoot(), QStringLiteral("a"));
    ASSERT_TRUE(document.BeginUpdate());
    new TXmlNode(document.GetRoot(), QStringLiteral("b"));
    // CancelUpdate ends the batch without saving, yet the tree keeps b, and the next Save writes
    // it.
    document.CancelUpdate();
    EXPECT_FALSE(document.IsUpdating());
    EXPECT_NE(document.GetRoot()->FindChild(QStringLiteral("b"), 1), nullptr);
    EXPECT_FALSE(ReadFile(path).contains("<b/>"));
    document.Save();
    EXPECT_TRUE(ReadFile(path).contains("<b/>"));
}

TEST_F(XmlFixture, SortChildrenOrdersByCodeUnitAndMarksOnlyWhenMoved) {
    TXml document(PathOf(QStringLiteral("doc.xml")));
    TXmlNode* const root = document.GetRoot();
    for (const char* name : {"b", "a", "B"}) {
        TXmlNode* const node = new TXmlNode(root, QString::fromUtf8(name));
        new TXmlNode(node, QStringLiteral("z"));
        new TXmlNode(node, QStringLiteral("y"));
    }
    int count = document.ModificationCount();
    // Names compare by UTF-16 code unit, so B (0x42) comes before a (0x61) and b (0x62). Every
    // level is sorted, which turns z, y into y, z.
    root->SortChildren();
    EXPECT_EQ(Dump(root),
              QStringLiteral("<doc>|\t<B>|\t\t<y/>|\t\t<z/>|\t</B>|\t<a>|\t\t<y/>|\t\t<z/>|\t</a>|"
                             "\t<b>|\t\t<y/>|\t\t<z/>|\t</b>|</doc>"));
    EXPECT_EQ(document.ModificationCount(), count + 4); // the root and each of its three children
    count = document.ModificationCount();
    // A second sort moves nothing, so it counts nothing.
    root->SortChildren();
    EXPECT_EQ(document.ModificationCount(), count);
}

TEST_F(XmlFixture, UnchangedFileIsNotReloadedAndChangedOneIs) {
    const QString path = PathOf(QStringLiteral("doc.xml"));
    WriteFile(path, "<doc><a>1</a></doc>");
    TXml document(path);
    int notified = 0;
    // The observer counts each notification from ExternUpdateObservable, which the test expects
    // once for each load from disk.
    struct TCount : Ry::TObserver {
        TCount(Ry::TObservable* o, int& n) : TObserver(o), N(n) {}
        void OnNotify() override { ++N; }
        int& N;
    } counter(&document.ExternUpdateObservable(), notified);

    TXmlNode* const a = document.GetRoot()->FindChild(QStringLiteral("a"), 1);
    ASSERT_NE(a, nullptr);
    // The first access loads the file and notifies once. A second access to an unchanged file
    // neither reloads nor notifies.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(document.GetRoot()->FindChild(QStringLiteral("a"), 1), a);
    EXPECT_EQ(notified, 1);

    // Another program writes the file: the next access sees it.
    WriteFile(path, "<doc><a>2</a></doc>");
    // The new date tells the document that the file has changed since it was read.
    MoveDate(path, 10);
    TXmlNode* const reread = document.GetRoot()->FindChild(QStringLiteral("a"), 1);
    EXPECT_EQ(reread->GetText(), QStringLiteral("2"));
    EXPECT_EQ(notified, 2);

    QFile::remove(path);
    // With the file gone, GetRoot and BeginUpdate both throw the load error, and no batch is left
    // open.
    EXPECT_EQ(ErrorOf([&] { document.GetRoot(); }), QStringLiteral("doc.xml : load failed"));
    EXPECT_EQ(ErrorOf([&] { document.BeginUpdate(); }), QStringLiteral("doc.xml : load failed"));
    EXPECT_FALSE(document.IsUpdating());
    EXPECT_EQ(reread->GetText(), QStringLiteral("2")); // the tree is still the last one read
}

TEST_F(XmlFixture, DeepNestingFailsToLoadAndKeepsTheTree) {
    const QString path = PathOf(QStringLiteral("deep.xml"));
    WriteFile(path, "<deep><a>1</a></deep>");
    TXml document(path);
    TXmlNode* const a = document.GetRoot()->FindChild(QStringLiteral("a"), 1);
    ASSERT_NE(a, nullptr);

    // A file twice MaxDepth levels deep is refused as a whole. The tree read before stays, so a
    // still points at a live node.
    const int tooDeep = 2 * TXmlNode::MaxDepth;
    WriteFile(path, QByteArray("<n>").repeated(tooDeep) + QByteArray("</n>").repeated(tooDeep));
    MoveDate(path, 10);
    EXPECT_EQ(ErrorOf([&] { document.Load(); }), QStringLiteral("deep.xml : load failed"));
    EXPECT_EQ(a->GetText(), QStringLiteral("1")); // the tree is still the last one read

    // As deep as the reader goes still loads.
    const int deepest = TXmlNode::MaxDepth + 1;
    // MaxDepth + 1 nested elements loads. The date moves again so that this rewrite is seen as a
    // change.
    WriteFile(path, QByteArray("<n>").repeated(deepest) + QByteArray("</n>").repeated(deepest));
    MoveDate(path, 20);
    EXPECT_EQ(ErrorOf([&] { document.Load(); }), QString());
}

TEST_F(XmlFixture, FailedSaveKeepsTheOldFile) {
    const QString path = PathOf(QStringLiteral("doc.xml"));
    TXml document(path);
    new TXmlNode(document.GetRoot(), QStringLiteral("a"));
    const QByteArray saved = ReadFile(path);
    ASSERT_FALSE(saved.isEmpty());
    {
        // The size limit admits only a file as large as the one already saved. The save of a
        // 5000-character text therefore fails, and the old file must stay the same byte for byte.
        TFileSizeLimit full(static_cast<rlim_t>(saved.size()));
        EXPECT_EQ(ErrorOf([&] { document.GetRoot()->SetText(QString(5000, u'x'), false); }),
                  QStringLiteral("doc.xml : save failed"));
    }
    EXPECT_EQ(ReadFile(path), saved);
    // Once the limit's scope ends, a plain Save writes the text that the failed save could not.
    document.Save();
    EXPECT_TRUE(ReadFile(path).contains(QByteArray(5000, 'x')));
}

TEST_F(XmlFixture, NodeChangesWhileTheFileCannotBeSavedNeverThrowAndAreSavedLater) {
    QDir(Folder.path()).mkdir(QStringLiteral("sub"));
    const QString path = PathOf(QStringLiteral("sub/doc.xml"));
    TXml document(path);
    TXmlNode* const keep = new TXmlNode(document.GetRoot(), QStringLiteral("keep"));
    TXmlNode* const gone = new TXmlNode(document.GetRoot(), QStringLiteral("gone"));
    // Removing the folder makes every save fail from here on.
    ASSERT_TRUE(QDir(PathOf(QStringLiteral("sub"))).removeRecursively());

    TDebugCapture debug;
    const int count = document.ModificationCount();
    // Node changes do not throw. Each one is counted and applied to the tree, and its failed save
    // goes to the debug output, one line per change.
    delete gone;
    TXmlNode* const added = new TXmlNode(keep, QStringLiteral("added"));
    EXPECT_EQ(keep->FindChild(QStringLiteral("added"), 1), added);
    EXPECT_EQ(document.ModificationCount(), count + 2);
    EXPECT_EQ(debug.Lines(), (QStringList{QStringLiteral("TXml|Modified|doc.xml : save failed"),
                                          QStringLiteral("TXml|Modified|doc.xml : save failed")}));
    // An explicit Save, by contrast, throws the save error.
    EXPECT_EQ(ErrorOf([&] { document.Save(); }), QStringLiteral("doc.xml : save failed"));

    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("sub")));
    // Once the folder exists again, Save writes the tree with both changes: gone is removed, and
    // added sits under keep.
    document.Save();
    EXPECT_EQ(ReadFile(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<doc>\r\n\t<keep>\r\n"
                                         "\t\t<added/>\r\n\t</keep>\r\n</doc>\r\n"));
}

} // namespace
