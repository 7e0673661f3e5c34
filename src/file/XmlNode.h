#pragma once

#include "core/List.h"
#include "core/Ptr.h"
#include "platform/UnicodeString.h"

#include <QStringList>

namespace RyFile {

class TXml;
class TXmlEncoder;

// One element of an XML document: a name, attributes, and either a text, a CDATA text or
// child elements. A node enters its parent's children through its constructor and leaves them
// through its destructor; every node owns (and deletes) its children. Every effective change
// is reported up to the document, which saves the file unless a batch is open.
class TXmlNode {
public:
    struct TAttribute {
        UnicodeString Name;
        // Held decoded; encoded only when written.
        UnicodeString Value;
    };

    // Documents nest elements far less deep than this; a file nested deeper fails to load
    // instead of running the reader out of stack.
    static constexpr int MaxDepth = 1000;

    // With a parent, the node appends itself to the parent's children. Neither constructor
    // throws once the node is appended: a failed save of the document is left for the next
    // change, Save or EndUpdate to report (the node stays in the tree, the document unsaved).
    explicit TXmlNode(TXmlNode* parent);
    TXmlNode(TXmlNode* parent, const UnicodeString& name);
    TXmlNode(const TXmlNode&) = delete;
    TXmlNode& operator=(const TXmlNode&) = delete;
    // Leaves the parent's children and deletes the subtree. It never throws: a save that fails
    // here leaves the document unsaved and goes to the debug log.
    virtual ~TXmlNode();

    // Reports a change up to the document; a failed save throws RyFile::Exception.
    void MarkModified();

    // Reads one element from the front of text and removes what it read. Without a parent the
    // element is top itself; with one, a new child of parent. false: no element was completed
    // (an end tag comes next, or the text holds no further element). Throws RyFile::Exception
    // when elements nest deeper than MaxDepth.
    static bool Parse(TXmlNode* top, TXmlNode* parent, UnicodeString& text, const TXmlEncoder& encoder);
    // Appends the lines of the node and its subtree, depth TABs in.
    static void WriteNode(const TXmlNode* node, QStringList& lines, const TXmlEncoder& encoder, int depth);

    // Ordinal order of the names, stable, recursively.
    void SortChildren();
    void SetName(const UnicodeString& name);
    void SetText(const UnicodeString& text, bool cdata);
    void SetAttribute(const UnicodeString& name, const UnicodeString& value);
    // Appends child (whose parent is already this node) and reports the change.
    void AddChild(TXmlNode* child);

    UnicodeString GetName() const { return Name; }
    UnicodeString GetText() const { return Text; }
    // The n-th child (1-based) of exactly that name; null when there are fewer or n < 1.
    TXmlNode* FindChild(const UnicodeString& name, int n) const;
    // A non-owning copy of the children, in document order.
    Ry::TList<TXmlNode*>& GetChildren(Ry::TList<TXmlNode*>& list) const;

private:
    friend class TXml;
    class TScanner;

    // The document that receives the changes of the tree, followed up from any node.
    TXml* Document() const;
    // MarkModified for the constructor and the destructor: a failed save is logged, not thrown.
    void MarkModifiedQuietly() noexcept;
    static bool ParseAt(TXmlNode* top, TXmlNode* parent, TScanner& scanner, const TXmlEncoder& encoder,
                        int depth);
    // Sorts this node's children only; true when any moved.
    bool SortOwnChildren();

    TXml* Owner = nullptr;
    TXmlNode* Parent;
    Ry::TList<TXmlNode*> Children;
    UnicodeString Name;
    UnicodeString Text;
    bool Cdata = false;
    Ry::TList<Ry::TPtr<TAttribute>> Attributes;
};

} // namespace RyFile
