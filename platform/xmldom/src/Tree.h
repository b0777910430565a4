#pragma once
// One parsed or built document content and every node ever made in it.
//
// Node objects point into the content, so nothing of it is freed while the
// Tree lives: a node taken out of the tree (removed, replaced, or made and
// never inserted) is kept on the floating list and freed with the Tree. A
// document that loads new content gets a new Tree; node objects of the old
// content keep the old Tree alive through their shared pointer.
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

namespace pfxml {

class Tree {
public:
    // Takes ownership of `doc` (never null).
    explicit Tree(xmlDocPtr doc) : doc_(doc) {}
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // An empty document; null when the allocation fails.
    static std::shared_ptr<Tree> CreateEmpty();

    xmlDocPtr doc() const { return doc_; }
    xmlNodePtr docNode() const { return reinterpret_cast<xmlNodePtr>(doc_); }

    // Records a node made for this Tree and not yet in it, so that it is
    // freed with the Tree. false when the list cannot grow: the caller then
    // frees the node, which nobody else has seen yet.
    bool AddFloating(xmlNodePtr node);

    // Links `child` under `parent` before `before` (null: at the end),
    // taking it from wherever it was. The caller has checked that this is a
    // valid place. Adjacent texts are never merged, so every node object
    // keeps its node.
    void Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);
    // Takes `child` out of its tree onto the floating list; false, and
    // nothing changed, when the list cannot grow. After Reserve(n), the next
    // n calls cannot fail.
    bool Unlink(xmlNodePtr child);
    bool Reserve(size_t n);

    // The document object showing this content, while there is one. It
    // clears this when it ends or loads other content.
    void* owner() const { return owner_; }
    void setOwner(void* owner) { owner_ = owner; }

private:
    xmlDocPtr doc_;
    // Nodes that were out of the tree at some time (a node may be listed
    // more than once); those still without a parent at the end are freed
    // with everything below them.
    std::vector<xmlNodePtr> floating_;
    void* owner_ = nullptr;
};

// Node kinds whose links may be followed: elements, texts, comments,
// instructions, entity references, the document type and the document. The
// parser's declaration records (below a document type or an entity
// reference) are not nodes of this kind and are never handed out.
bool IsDomNode(xmlNodePtr node);
// The children of `node` that may be walked (none below a document type or an
// entity reference).
xmlNodePtr FirstDomChild(xmlNodePtr node);
xmlNodePtr LastDomChild(xmlNodePtr node);

// Drops text nodes made only of blanks, except below xml:space="preserve".
void DropBlankTexts(xmlNodePtr root);

// After `node` moved below a new parent: namespace references that point
// outside are declared again where needed, and declarations on the moved
// elements that repeat one already in scope are dropped.
void TidyNamespaces(xmlDocPtr doc, xmlNodePtr node);

// libxml2 text as a string ("" for null).
std::string Text(const xmlChar* s);
const xmlChar* Xml(const std::string& s);

} // namespace pfxml
