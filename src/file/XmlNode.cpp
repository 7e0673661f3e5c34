/*
 * Turns text into an element tree and back, and carries each change of the tree up to its
 * document. A node is linked to its parent by its constructor and unlinked by its destructor. Each
 * effective change walks the Parent links to the root's Owner, which saves unless a batch is open.
 * Parse wraps the text in a TScanner that moves a start index instead of cutting the string, and
 * ParseAt recurses once per nesting level. WriteNode is the reverse: one line per element,
 * indented by depth.
 */
#include "file/XmlNode.h"

#include "core/Debug.h"
#include "core/RyString.h"
#include "file/FileException.h"
#include "file/Xml.h"
#include "file/XmlEncoder.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace RyFile {

// The working text of Parse and how much of it has been read: reading moves the start
// forward instead of cutting the text, so a long file is not copied once per element.
class TXmlNode::TScanner {
public:
    explicit TScanner(const UnicodeString& text) : Text(text) {}

    qsizetype Remaining() const { return Text.size() - Start; }
    // The character at the 1-based position of the unread text; none past its end.
    QChar At(qsizetype position) const {
        // Positions are 1-based from Start. For example, with Start 10, position 2 reads Text[11].
        // Past the end a null QChar is returned, which equals none of the characters the parser
        // tests for.
        const qsizetype index = Start + position - 1;
        return index < Text.size() ? Text[index] : QChar();
    }
    // The 1-based position in the unread text of the first occurrence, 0 when there is none.
    qsizetype Find(QStringView what) const {
        const qsizetype index = Text.indexOf(what, Start);
        return index < 0 ? 0 : index - Start + 1;
    }
    qsizetype Find(QChar what) const {
        const qsizetype index = Text.indexOf(what, Start);
        return index < 0 ? 0 : index - Start + 1;
    }
    // Find, among the characters before position end only.
    qsizetype FindBefore(QChar what, qsizetype end) const {
        // mid takes end - 1 characters from Start, that is positions 1 to end - 1. With end = gt,
        // a blank after the tag's '>' is never found.
        const qsizetype index = QStringView(Text).mid(Start, end - 1).indexOf(what);
        return index < 0 ? 0 : index + 1;
    }
    // The characters from 1-based position first up to, not including, position end.
    UnicodeString Between(qsizetype first, qsizetype end) const {
        return end > first ? Text.mid(Start + first - 1, end - first) : UnicodeString();
    }
    // A negative count drops nothing, and a count past the end stops at the end, so Remaining
    // never goes below zero.
    void Drop(qsizetype count) { Start = std::min(Text.size(), Start + std::max<qsizetype>(count, 0)); }
    qsizetype Consumed() const { return Start; }

private:
    // Only a reference is held: the text must outlive the scanner, as the local string in Parse
    // does.
    const UnicodeString& Text;
    qsizetype Start = 0;
};

TXmlNode::TXmlNode(TXmlNode* parent) : Parent(parent) {
    if (Parent) {
        Parent->Children.Add(this);
        Parent->MarkModifiedQuietly();
    }
}

TXmlNode::TXmlNode(TXmlNode* parent, const UnicodeString& name) : Parent(parent), Name(name) {
    if (Parent) {
        Parent->Children.Add(this);
        Parent->MarkModifiedQuietly();
    }
}

TXmlNode::~TXmlNode() {
    if (Parent) {
        // The search runs from the end, where a newly added node sits. break stops at the single
        // entry that points to this node.
        for (int i = Parent->Children.Count(); i >= 1; --i) {
            if (Parent->Children[i] == this) {
                Parent->Children.Delete(i);
                break;
            }
        }
        Parent->MarkModifiedQuietly();
    }
    // A child being deleted with its parent has nothing to report to it.
    for (int i = Children.Count(); i >= 1; --i) {
        TXmlNode* const child = Children[i];
        // With Parent cleared, the child's destructor neither searches this node's list while it
        // is being emptied nor reports back to it.
        child->Parent = nullptr;
        delete child;
    }
}

TXml* TXmlNode::Document() const {
    const TXmlNode* node = this;
    while (node->Parent)
        node = node->Parent;
    // Only a root given an Owner by TXml yields a document. Nodes of any other parentless tree
    // report to nothing.
    return node->Owner;
}

void TXmlNode::MarkModified() {
    if (TXml* const document = Document())
        document->Modified();
}

void TXmlNode::MarkModifiedQuietly() noexcept {
    if (TXml* const document = Document())
        document->ModifiedQuietly();
}

bool TXmlNode::Parse(TXmlNode* top, TXmlNode* parent, UnicodeString& text, const TXmlEncoder& encoder) {
    TScanner scanner(text);
    bool result = false;
    try {
        result = ParseAt(top, parent, scanner, encoder, 0);
    } catch (...) {
        // On both the normal and the throwing path, what the scanner consumed is cut from text, so
        // the caller sees the same front of the text either way.
        text.remove(0, scanner.Consumed());
        throw;
    }
    text.remove(0, scanner.Consumed());
    return result;
}

bool TXmlNode::ParseAt(TXmlNode* top, TXmlNode* parent, TScanner& t, const TXmlEncoder& encoder, int depth) {
    // Each level of nesting is one level of this recursion.
    if (depth > MaxDepth)
        throw Exception(QStringLiteral("elements nested deeper than %1").arg(MaxDepth));

    // The start of the next tag, skipping the declaration, comments and other "<?" and "<!".
    const auto toNextTag = [&t]() {
        const qsizetype lt = t.Find(u'<');
        if (lt == 0)
            return false;
        t.Drop(lt - 1);
        return t.Remaining() >= 2;
    };
    // An end tag '</' ahead means the parent's content is over. false ends the parent's loop,
    // which then drops only the '</'. The remaining 'name>' is passed by the next search for '<'.
    if (!toNextTag() || t.At(2) == u'/')
        return false;
    // Each '<?' or '<!' is passed by dropping its first two characters and seeking the next '<'.
    while (t.At(2) == u'?' || t.At(2) == u'!') {
        t.Drop(2);
        if (!toNextTag() || t.At(2) == u'/')
            return false;
    }

    qsizetype gt = t.Find(u'>');
    if (gt == 0)
        return false;
    // For an empty element gt is moved back onto the '/'. Example: '<ab/>' gives gt 5, then 4, and
    // no blank before it, so sp is 4 and the name is Between(2, 4), which is 'ab'.
    if (t.At(gt - 1) == u'/')
        --gt;
    // Only a blank before gt counts, so the search stops there.
    qsizetype sp = t.FindBefore(u' ', gt);
    if (sp == 0)
        sp = gt;

    // The outermost call fills top itself. Deeper calls create children, which their constructor
    // appends to parent.
    TXmlNode* const element = parent ? new TXmlNode(parent) : top;
    element->Name = t.Between(2, std::min(gt, sp));

    if (sp < gt) {
        static const UnicodeString nameEnd = QStringLiteral("=\"");
        UnicodeString a = t.Between(sp + 1, gt);
        // Each round takes a name before '="' and a value up to the next '"'. Example: 'id="1"
        // x="b"' gives id = 1, then ' x' trimmed to x = b. The round after that finds an empty
        // name and stops.
        for (;;) {
            const qsizetype d = a.indexOf(nameEnd);
            const UnicodeString n = d < 0 ? a : a.left(d);
            const UnicodeString name = RyString::TrimControls(n);
            if (name.isEmpty())
                break;
            a.remove(0, n.size() + nameEnd.size());
            const qsizetype q = a.indexOf(u'"');
            const UnicodeString v = q < 0 ? a : a.left(q);
            a.remove(0, v.size() + 1);
            element->SetAttribute(name, encoder.Decode(v));
        }
    }

    // Afterwards position 1 is the '/' of an empty element or the '>' that closes the start tag.
    t.Drop(gt - 1);
    if (t.At(1) == u'/')
        return true; // an empty element; its "/>" is skipped by the next search for "<"

    // lt is the next '<' after the start tag and ct the first end tag with this element's name.
    // When they coincide, the content is plain text between the '>' at position 1 and ct.
    const qsizetype lt = t.Find(u'<');
    const qsizetype ct = t.Find(QStringLiteral("</") + element->Name + u'>');
    // With no such end tag ahead, the element keeps its name and attributes, but false is returned
    // as if none was read.
    if (ct == 0)
        return false;
    if (lt == ct) {
        element->Text = encoder.Decode(RyString::TrimBlanks(t.Between(2, ct)));
        // This drops through the '<' and '/' of the end tag; the name and '>' are skipped by the
        // next search for '<'.
        t.Drop(ct + 2);
        return true;
    }
    static const UnicodeString cdataStart = QStringLiteral("<![CDATA[");
    const UnicodeString stretch = t.Between(lt, ct);
    if (stretch.startsWith(cdataStart)) {
        element->Cdata = true;
        const qsizetype end = stretch.indexOf(u"]]>", cdataStart.size());
        // A CDATA section without ']]>' before the end tag leaves the text empty. The section's
        // content is never decoded.
        element->Text = end < 0 ? UnicodeString() : stretch.mid(cdataStart.size(), end - cdataStart.size());
        t.Drop(ct + 2);
        return true;
    }
    // Each call reads one child, until a call meets this element's end tag '</' and returns false;
    // Drop(2) then passes that '</'.
    while (ParseAt(top, element, t, encoder, depth + 1)) {
    }
    t.Drop(2);
    return true;
}

void TXmlNode::WriteNode(const TXmlNode* node, QStringList& lines, const TXmlEncoder& encoder, int depth) {
    // A node with an empty name is left out, together with its whole subtree.
    if (node->Name.isEmpty())
        return;
    const UnicodeString indent(depth, u'\t');
    UnicodeString line = indent + u'<' + node->Name;
    for (int i = 1; i <= node->Attributes.Count(); ++i) {
        const TAttribute& attribute = *node->Attributes.GetRef(i);
        line += u' ' + attribute.Name + QStringLiteral("=\"") + encoder.Encode(attribute.Value) + u'"';
    }
    // No CDATA, no text and no children: one self-closing line, for example TAB then '<a x="1"/>'.
    if (!node->Cdata && node->Text.isEmpty() && node->Children.Count() == 0) {
        lines << line + QStringLiteral("/>");
        return;
    }
    line += u'>';
    // Text or CDATA takes the place of children: such a node writes its text on the start line and
    // writes none of its children.
    if (node->Cdata) {
        line += QStringLiteral("<![CDATA[") + node->Text + QStringLiteral("]]>");
    } else if (!node->Text.isEmpty()) {
        line += encoder.Encode(node->Text);
    } else {
        // The start tag gets its own line. The children's lines follow one TAB deeper, then the
        // end tag at this node's indent.
        lines << line;
        for (int i = 1; i <= node->Children.Count(); ++i)
            WriteNode(node->Children[i], lines, encoder, depth + 1);
        line = indent;
    }
    lines << line + QStringLiteral("</") + node->Name + u'>';
}

bool TXmlNode::SortOwnChildren() {
    std::vector<TXmlNode*> sorted;
    sorted.reserve(static_cast<std::size_t>(Children.Count()));
    for (int i = 1; i <= Children.Count(); ++i)
        sorted.push_back(Children[i]);
    // Stability keeps children of equal names in document order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TXmlNode* a, const TXmlNode* b) { return a->Name < b->Name; });
    bool moved = false;
    for (int i = 1; i <= Children.Count(); ++i) {
        // Only positions holding a different node are overwritten, so a list that is already
        // sorted reports no move.
        if (Children[i] != sorted[static_cast<std::size_t>(i - 1)]) {
            Children.Set(i, sorted[static_cast<std::size_t>(i - 1)]);
            moved = true;
        }
    }
    return moved;
}

void TXmlNode::SortChildren() {
    // Each node whose children moved reports on its own, so outside a batch one sort can save
    // several times.
    const bool moved = SortOwnChildren();
    for (int i = 1; i <= Children.Count(); ++i)
        Children[i]->SortChildren();
    if (moved)
        MarkModified();
}

void TXmlNode::SetName(const UnicodeString& name) {
    // Equal values return early here and in the other setters, so a set that changes nothing never
    // saves.
    if (Name == name)
        return;
    Name = name;
    MarkModified();
}

void TXmlNode::SetText(const UnicodeString& text, bool cdata) {
    if (Text == text && Cdata == cdata)
        return;
    Text = text;
    Cdata = cdata;
    MarkModified();
}

// An existing attribute of this name is updated where it stands, keeping its place in the written
// order. A new name is appended last.
void TXmlNode::SetAttribute(const UnicodeString& name, const UnicodeString& value) {
    for (int i = 1; i <= Attributes.Count(); ++i) {
        TAttribute& attribute = *Attributes.GetRef(i);
        if (attribute.Name != name)
            continue;
        if (attribute.Value == value)
            return;
        attribute.Value = value;
        MarkModified();
        return;
    }
    Attributes.Add(Ry::TPtr<TAttribute>(new TAttribute{name, value}));
    MarkModified();
}

void TXmlNode::AddChild(TXmlNode* child) {
    Children.Add(child);
    MarkModified();
}

TXmlNode* TXmlNode::FindChild(const UnicodeString& name, int n) const {
    if (n < 1)
        return nullptr;
    for (int i = 1; i <= Children.Count(); ++i) {
        TXmlNode* const child = Children[i];
        // n is counted down only on matching names. For example, n = 2 returns the second child
        // with this name.
        if (child->Name == name && --n == 0)
            return child;
    }
    return nullptr;
}

Ry::TList<TXmlNode*>& TXmlNode::GetChildren(Ry::TList<TXmlNode*>& list) const {
    // The list is replaced, not appended to, and the nodes still belong to this node.
    list = Children;
    return list;
}

} // namespace RyFile
