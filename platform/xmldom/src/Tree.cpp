/*
 * Holds one libxml2 document and frees it together with the nodes that were taken out of it. Link
 * and Unlink move nodes into and out of the tree, and the destructor tells by a null parent which
 * listed nodes it has to free itself. The free functions below step over children that may be
 * handed out, strip blank texts and clean up namespace declarations after a move; the last two
 * visit elements through ForEachElement.
 */
#include "Tree.h"

#include <algorithm>
#include <new>
#include <vector>

namespace pfxml {
namespace {

bool IsBlank(const xmlChar* s) {
    if (!s) return true;
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
    return true;
}

// Calls `f` on every element from `root` down, without recursion (a deep
// document must not exhaust the stack). `f` must not unlink nodes.
template <class F>
void ForEachElement(xmlNodePtr root, F f) {
    // A root that is not an element, the document node included, ends the walk at once without a
    // call of `f`.
    xmlNodePtr n = root;
    while (n) {
        if (n->type == XML_ELEMENT_NODE) f(n);
        xmlNodePtr down = n->type == XML_ELEMENT_NODE ? n->children : nullptr;
        if (down) {
            n = down;
            continue;
        }
        while (n && n != root && !n->next) n = n->parent;
        // Back at `root`, its subtree is done; going on to `next` from here would walk into the
        // siblings of `root`.
        if (!n || n == root) break;
        n = n->next;
    }
}

void Retarget(xmlNodePtr root, xmlNsPtr from, xmlNsPtr to) {
    ForEachElement(root, [&](xmlNodePtr e) {
        if (e->ns == from) e->ns = to;
        for (xmlAttrPtr a = e->properties; a; a = a->next)
            if (a->ns == from) a->ns = to;
    });
}

} // namespace

Tree::~Tree() {
    // Nodes without a parent are the roots of what is out of the tree; the
    // others are freed with their root or with the document. The document's
    // dictionary must outlive them, so it goes last.
    // Roots are collected (once each) before anything is freed, because
    // freeing a root frees listed nodes below it.
    std::sort(floating_.begin(), floating_.end());
    floating_.erase(std::unique(floating_.begin(), floating_.end()), floating_.end());
    floating_.erase(std::remove_if(floating_.begin(), floating_.end(),
                                   [](xmlNodePtr n) { return n->parent != nullptr; }),
                    floating_.end());
    for (xmlNodePtr n : floating_) xmlFreeNode(n);
    xmlFreeDoc(doc_);
}

std::shared_ptr<Tree> Tree::CreateEmpty() {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc) return nullptr;
    try {
        return std::make_shared<Tree>(doc);
    } catch (const std::bad_alloc&) {
        // The Tree was never constructed, so no destructor will free the document.
        xmlFreeDoc(doc);
        return nullptr;
    }
}

bool Tree::AddFloating(xmlNodePtr node) {
    if (!Reserve(1)) return false;
    floating_.push_back(node);
    return true;
}

bool Tree::Reserve(size_t n) {
    if (floating_.capacity() - floating_.size() >= n) return true;
    try {
        // At least doubling keeps single additions from reallocating each time: with 10 nodes
        // listed and n = 1 the new capacity is at least 20, not 11.
        floating_.reserve(std::max(floating_.size() + n, floating_.size() * 2));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void Tree::Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
    if (child->parent || child->prev || child->next) xmlUnlinkNode(child);
    // The pointers are set by hand because xmlAddChild may merge a text into its neighbour and
    // free it. A node that was floating stays on the list; its parent, set here, makes the
    // destructor pass it over.
    child->parent = parent;
    if (before) {
        child->next = before;
        child->prev = before->prev;
        if (before->prev) before->prev->next = child;
        else parent->children = child;
        before->prev = child;
    } else {
        child->next = nullptr;
        child->prev = parent->last;
        if (parent->last) parent->last->next = child;
        else parent->children = child;
        parent->last = child;
    }
}

bool Tree::Unlink(xmlNodePtr child) {
    // Listing comes first: if it fails, the child is still in its place, and no unlinked node is
    // left without an owner.
    if (!AddFloating(child)) return false;
    xmlUnlinkNode(child);
    return true;
}

bool IsDomNode(xmlNodePtr n) {
    if (!n) return false;
    switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DTD_NODE:
        return true;
    default:
        return false;
    }
}

xmlNodePtr FirstDomChild(xmlNodePtr n) {
    // In libxml2 the children pointer of an entity reference leads to the entity's declaration,
    // which is not content of this node.
    if (!n || n->type == XML_DTD_NODE || n->type == XML_ENTITY_REF_NODE) return nullptr;
    xmlNodePtr c = n->children;
    while (c && !IsDomNode(c)) c = c->next;
    return c;
}

xmlNodePtr LastDomChild(xmlNodePtr n) {
    if (!n || n->type == XML_DTD_NODE || n->type == XML_ENTITY_REF_NODE) return nullptr;
    xmlNodePtr c = n->last;
    while (c && !IsDomNode(c)) c = c->prev;
    return c;
}

void DropBlankTexts(xmlNodePtr root) {
    // Collected first and freed after the walk, which still needs the `next` pointers of the nodes
    // it passes. They are freed outright, not put on a floating list, so nothing may point at them
    // any more.
    std::vector<xmlNodePtr> blanks;
    ForEachElement(root, [&](xmlNodePtr e) {
        // The setting is inherited, so it is asked for each element: an inner xml:space="default"
        // makes blanks droppable again.
        if (xmlNodeGetSpacePreserve(e) == 1) return;
        for (xmlNodePtr c = e->children; c; c = c->next)
            if (c->type == XML_TEXT_NODE && IsBlank(c->content)) blanks.push_back(c);
    });
    for (xmlNodePtr b : blanks) {
        xmlUnlinkNode(b);
        xmlFreeNode(b);
    }
}

void TidyNamespaces(xmlDocPtr doc, xmlNodePtr node) {
    if (!node || node->type != XML_ELEMENT_NODE) return;
    xmlReconciliateNs(doc, node);
    ForEachElement(node, [&](xmlNodePtr e) {
        xmlNsPtr prev = nullptr;
        for (xmlNsPtr ns = e->nsDef; ns;) {
            xmlNsPtr next = ns->next;
            // The search starts at the parent, so it finds the declaration that `ns` hides. With
            // xmlns:a="u" on both, the inner one goes; with another URI on the outer one, it
            // stays.
            xmlNsPtr outer = e->parent ? xmlSearchNs(doc, e->parent, ns->prefix) : nullptr;
            if (outer && outer != ns && xmlStrEqual(outer->href, ns->href)) {
                if (prev) prev->next = next;
                else e->nsDef = next;
                ns->next = nullptr;
                // Elements and attributes hold bare pointers to `ns`, so they must be turned to
                // `outer` before it is freed.
                Retarget(e, ns, outer);
                xmlFreeNs(ns);
            } else {
                prev = ns;
            }
            ns = next;
        }
    });
}

std::string Text(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// The pointer is good only while `s` lives and is not changed.
const xmlChar* Xml(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

} // namespace pfxml
