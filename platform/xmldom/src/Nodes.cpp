#include "Nodes.h"

#include "TypedValue.h"

#include "com/ClassFactory.h"
#include "com/ComObject.h"

#include "base/Text.h"

#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <strings.h>

namespace pfxml {
namespace {

std::string FromBstr(BSTR s) { return Utf8FromBstr(s); }

std::string QualifiedName(xmlNodePtr n) {
    std::string name = Text(n->name);
    if (n->ns && n->ns->prefix) return Text(n->ns->prefix) + ":" + name;
    return name;
}

std::string QualifiedName(xmlAttrPtr a) {
    std::string name = Text(a->name);
    if (a->ns && a->ns->prefix) return Text(a->ns->prefix) + ":" + name;
    return name;
}

// The text of a node and everything below it.
std::string ContentOf(xmlNodePtr n) {
    if (n->type == XML_DTD_NODE) return {};
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = Text(c);
    xmlFree(c);
    return s;
}

bool IsTopLevelKind(xmlNodePtr n) {
    return n->type == XML_ELEMENT_NODE || n->type == XML_PI_NODE || n->type == XML_COMMENT_NODE;
}

bool IsDeclaration(xmlNodePtr n) {
    return n->type == XML_PI_NODE && n->name && strcasecmp(reinterpret_cast<const char*>(n->name), "xml") == 0;
}

// A node the walk may hand out: a DOM node whose ancestors are all elements
// or the document (not parsed entity content below a declaration record).
bool IsInDomTree(xmlNodePtr n) {
    if (!IsDomNode(n)) return false;
    for (xmlNodePtr p = n->parent; p; p = p->parent)
        if (p->type != XML_ELEMENT_NODE && p->type != XML_DOCUMENT_NODE) return false;
    return true;
}

xmlNodePtr NextDom(xmlNodePtr n) {
    xmlNodePtr s = n->next;
    while (s && !IsDomNode(s)) s = s->next;
    return s;
}

xmlNodePtr PrevDom(xmlNodePtr n) {
    xmlNodePtr s = n->prev;
    while (s && !IsDomNode(s)) s = s->prev;
    return s;
}

// Siblings and parents exist only for nodes in a tree of this module's kind.
bool Walkable(xmlNodePtr n) { return n->type != XML_DOCUMENT_NODE && IsInDomTree(n); }

xmlAttrPtr FindAttribute(xmlNodePtr e, const std::string& name) {
    for (xmlAttrPtr a = e->properties; a; a = a->next)
        if (QualifiedName(a) == name) return a;
    return nullptr;
}

// The declaration "xmlns" or "xmlns:p" on `e` that `name` names, if any;
// `isDeclaration` tells whether the name is of that form at all.
xmlNsPtr FindDeclaration(xmlNodePtr e, const std::string& name, bool* isDeclaration) {
    std::string prefix;
    if (name == "xmlns") {
        *isDeclaration = true;
    } else if (name.compare(0, 6, "xmlns:") == 0) {
        *isDeclaration = true;
        prefix = name.substr(6);
    } else {
        *isDeclaration = false;
        return nullptr;
    }
    for (xmlNsPtr ns = e->nsDef; ns; ns = ns->next) {
        std::string p = Text(ns->prefix);
        if (p == prefix) return ns;
    }
    return nullptr;
}

// The data type named by the element's "dt:dt" attribute.
DataType DataTypeOf(xmlNodePtr n, std::string* name) {
    if (n->type != XML_ELEMENT_NODE) return DataType::None;
    xmlChar* v = xmlGetNsProp(n, BAD_CAST "dt", BAD_CAST kDataTypesNamespace);
    if (!v) return DataType::None;
    std::string s = Text(v);
    xmlFree(v);
    if (name) *name = s;
    return DataTypeFromName(s);
}

// Replaces an element's children by one text (none for an empty text).
HRESULT SetElementText(const NodeRef& ref, const std::string& text) {
    xmlNodePtr e = ref.node;
    xmlNodePtr t = nullptr;
    if (!text.empty()) {
        t = xmlNewDocText(ref.tree->doc(), Xml(text));
        if (!t) return E_OUTOFMEMORY;
        if (!ref.tree->AddFloating(t)) {
            xmlFreeNode(t);
            return E_OUTOFMEMORY;
        }
    }
    size_t count = 0;
    for (xmlNodePtr c = e->children; c; c = c->next) ++count;
    if (!ref.tree->Reserve(count)) return E_OUTOFMEMORY;
    while (e->children) ref.tree->Unlink(e->children);
    if (t) ref.tree->Link(e, t, nullptr);
    return S_OK;
}

bool IsValidComment(const std::string& s) {
    return s.find("--") == std::string::npos && (s.empty() || s.back() != '-');
}

HRESULT CheckContentText(xmlNodePtr n, const std::string& text) {
    if (!IsValidXmlText(text)) return Fail(E_INVALIDARG, "The text holds a character XML does not allow.");
    if (n->type == XML_COMMENT_NODE && !IsValidComment(text))
        return Fail(E_INVALIDARG, "A comment cannot hold \"--\" or end with \"-\".");
    if (n->type == XML_PI_NODE && text.find("?>") != std::string::npos)
        return Fail(E_INVALIDARG, "An instruction cannot hold \"?>\".");
    if (n->type == XML_CDATA_SECTION_NODE && text.find("]]>") != std::string::npos)
        return Fail(E_INVALIDARG, "A CDATA section cannot hold \"]]>\".");
    return S_OK;
}

HRESULT SetNodeText(const NodeRef& ref, const std::string& text) {
    xmlNodePtr n = ref.node;
    switch (n->type) {
    case XML_ELEMENT_NODE:
        if (!IsValidXmlText(text)) return Fail(E_INVALIDARG, "The text holds a character XML does not allow.");
        return SetElementText(ref, text);
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
        HRESULT hr = CheckContentText(n, text);
        if (FAILED(hr)) return hr;
        xmlNodeSetContent(n, Xml(text));
        return S_OK;
    }
    default:
        return Fail(E_FAIL, "The text of this kind of node cannot be set.");
    }
}

class NodeList final : public ComObject<NoLateBinding<IXMLDOMNodeList>> {
public:
    NodeList(std::shared_ptr<Tree> tree, std::vector<xmlNodePtr> nodes)
        : tree_(std::move(tree)), nodes_(std::move(nodes)) {
        XmlDomModule().Lock();
    }
    ~NodeList() override { XmlDomModule().Unlock(); }

    HRESULT get_length(int32_t* length) override {
        if (!length) return E_POINTER;
        *length = int32_t(nodes_.size());
        return S_OK;
    }
    HRESULT get_item(int32_t index, IXMLDOMNode** node) override {
        if (!node) return E_POINTER;
        *node = nullptr;
        if (index < 0 || size_t(index) >= nodes_.size()) return S_FALSE;
        return Safely([&] { return HandOut(tree_, nodes_[size_t(index)], node); });
    }

private:
    std::shared_ptr<Tree> tree_;
    std::vector<xmlNodePtr> nodes_;
};

class ParseErrorObject final : public ComObject<NoLateBinding<IXMLDOMParseError>> {
public:
    explicit ParseErrorObject(ParseFailure f) : f_(std::move(f)) { XmlDomModule().Lock(); }
    ~ParseErrorObject() override { XmlDomModule().Unlock(); }

    HRESULT get_errorCode(int32_t* code) override {
        if (!code) return E_POINTER;
        *code = f_.code;
        return S_OK;
    }
    HRESULT get_reason(BSTR* reason) override { return OutText(f_.reason, reason); }
    HRESULT get_url(BSTR* url) override { return OutText(f_.url, url); }
    HRESULT get_line(int32_t* line) override {
        if (!line) return E_POINTER;
        *line = f_.line;
        return S_OK;
    }
    HRESULT get_linepos(int32_t* pos) override {
        if (!pos) return E_POINTER;
        *pos = f_.linepos;
        return S_OK;
    }

private:
    ParseFailure f_;
};

// Selects with an XPath expression from `ref`; only nodes of the tree kind
// are kept.
HRESULT Select(const NodeRef& ref, BSTR path, std::vector<xmlNodePtr>* found, bool firstOnly) {
    std::string expr = FromBstr(path);
    if (expr.empty()) return Fail(E_INVALIDARG, "The selection path is empty.");
    PrepareParser();
    xmlXPathContextPtr ctx = xmlXPathNewContext(ref.tree->doc());
    if (!ctx) return E_OUTOFMEMORY;
    ctx->node = ref.node;
    ctx->error = [](void*, xmlErrorPtr) {};
    xmlXPathObjectPtr result = xmlXPathEvalExpression(Xml(expr), ctx);
    HRESULT hr = S_OK;
    if (!result) {
        hr = Fail(E_INVALIDARG, "The selection path is not valid: " + expr);
    } else if (result->type != XPATH_NODESET) {
        hr = Fail(E_INVALIDARG, "The selection path does not select nodes: " + expr);
    } else if (result->nodesetval) {
        try {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                xmlNodePtr n = result->nodesetval->nodeTab[i];
                if (!IsInDomTree(n)) continue;
                found->push_back(n);
                if (firstOnly) break;
            }
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    return hr;
}

} // namespace

HRESULT Fail(HRESULT hr, const std::string& description) {
    return ReportError(hr, description, "XmlDom");
}

HRESULT OutText(const std::string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringUtf8(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

bool IsValidXmlText(const std::string& text) {
    std::u16string w = pfbase::Utf8ToUtf16(text);
    for (size_t i = 0; i < w.size(); ++i) {
        char16_t c = w[i];
        if (c >= 0xD800 && c <= 0xDBFF) {   // a pair is a character above U+FFFF
            if (i + 1 >= w.size() || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF) return false;
            ++i;
            continue;
        }
        if (c < 0x20 ? !(c == 0x9 || c == 0xA || c == 0xD) : (c >= 0xDC00 && c <= 0xDFFF) || c >= 0xFFFE)
            return false;
    }
    return true;
}

bool IsValidName(const std::string& name) {
    return !name.empty() && xmlValidateQName(Xml(name), 0) == 0;
}

HRESULT HandOut(const std::shared_ptr<Tree>& tree, xmlNodePtr node, IXMLDOMNode** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!node) return S_FALSE;
    if (node->type == XML_DOCUMENT_NODE && tree->owner()) {
        auto* doc = static_cast<IXMLDOMDocument*>(tree->owner());
        doc->AddRef();
        *out = doc;
        return S_OK;
    }
    NodeRef ref{tree, node};
    IXMLDOMNode* made = nullptr;
    switch (node->type) {
    case XML_ELEMENT_NODE:
        made = NewObject<ElementObject>(ref);
        break;
    case XML_PI_NODE:
        made = NewObject<InstructionObject>(ref);
        break;
    default:
        made = NewObject<PlainNodeObject>(ref);
        break;
    }
    if (!made) return E_OUTOFMEMORY;
    made->AddRef();
    *out = made;
    return S_OK;
}

bool NodeOf(IUnknown* object, NodeRef* ref) {
    if (!object) return false;
    ComPtr<INodeAccess> access = ComPtr<INodeAccess>::QueryFrom(object);
    if (!access) return false;
    *ref = access->Ref();
    return ref->node != nullptr;
}

HRESULT NewNodeList(const std::shared_ptr<Tree>& tree, std::vector<xmlNodePtr> nodes,
                    IXMLDOMNodeList** list) {
    if (!list) return E_POINTER;
    *list = nullptr;
    NodeList* l = NewObject<NodeList>(tree, std::move(nodes));
    if (!l) return E_OUTOFMEMORY;
    l->AddRef();
    *list = l;
    return S_OK;
}

HRESULT NewParseError(const ParseFailure& failure, IXMLDOMParseError** error) {
    if (!error) return E_POINTER;
    *error = nullptr;
    ParseErrorObject* e = NewObject<ParseErrorObject>(failure);
    if (!e) return E_OUTOFMEMORY;
    e->AddRef();
    *error = e;
    return S_OK;
}

HRESULT InsertNode(const NodeRef& parent, const NodeRef& child, xmlNodePtr before,
                   xmlNodePtr replacing) {
    xmlNodePtr p = parent.node;
    xmlNodePtr c = child.node;
    if (child.tree != parent.tree) return Fail(E_INVALIDARG, "The node belongs to another document.");
    if (c->type == XML_DOCUMENT_NODE || c->type == XML_DTD_NODE || !IsDomNode(c))
        return Fail(E_INVALIDARG, "This kind of node cannot be moved.");
    if (!IsInDomTree(c) || !IsInDomTree(p)) return Fail(E_INVALIDARG, "This node cannot be changed.");
    if (p->type != XML_ELEMENT_NODE && p->type != XML_DOCUMENT_NODE)
        return Fail(E_FAIL, "This kind of node cannot have children.");
    for (xmlNodePtr a = p; a; a = a->parent)
        if (a == c) return Fail(E_INVALIDARG, "A node cannot be inserted below itself.");
    if (before && (before->parent != p || !IsDomNode(before)))
        return Fail(E_INVALIDARG, "The reference node is not a child of this node.");
    if (before == c) return S_OK;

    if (p->type == XML_DOCUMENT_NODE) {
        if (!IsTopLevelKind(c))
            return Fail(E_FAIL, "Only elements, comments and instructions can be at the top of a document.");
        if (c->type == XML_ELEMENT_NODE) {
            for (xmlNodePtr s = p->children; s; s = s->next)
                if (s->type == XML_ELEMENT_NODE && s != c && s != replacing)
                    return Fail(E_FAIL, "A document can have only one top-level element.");
        }
        xmlNodePtr first = FirstDomChild(p);
        if (first == c) first = NextDom(c);
        if (IsDeclaration(c) && before != first)
            return Fail(E_FAIL, "The XML declaration must be the first node of the document.");
        if (IsDeclaration(c) && first && IsDeclaration(first))
            return Fail(E_FAIL, "A document has only one XML declaration.");
        if (!IsDeclaration(c) && first && IsDeclaration(first) && before == first)
            return Fail(E_FAIL, "Nothing can come before the XML declaration.");
    } else if (IsDeclaration(c)) {
        return Fail(E_FAIL, "The XML declaration must be the first node of the document.");
    }

    if (replacing && !parent.tree->Reserve(1)) return E_OUTOFMEMORY;
    parent.tree->Link(p, c, before);
    if (replacing && replacing != c) parent.tree->Unlink(replacing);
    TidyNamespaces(parent.tree->doc(), c);
    return S_OK;
}

HRESULT SerializeNode(const NodeRef& ref, std::string* xml) {
    xmlBufferPtr buf = xmlBufferCreate();
    if (!buf) return E_OUTOFMEMORY;
    // The declaration is a node of its own here: the saver adds none.
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buf, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    if (!save) {
        xmlBufferFree(buf);
        return E_OUTOFMEMORY;
    }
    long written = ref.node->type == XML_DOCUMENT_NODE ? xmlSaveDoc(save, ref.tree->doc())
                                                       : xmlSaveTree(save, ref.node);
    int closed = xmlSaveClose(save);
    HRESULT hr = S_OK;
    if (written < 0 || closed < 0) {
        hr = Fail(E_FAIL, "The node cannot be written as XML.");
    } else {
        try {
            *xml = std::string(reinterpret_cast<const char*>(xmlBufferContent(buf)),
                               size_t(xmlBufferLength(buf)));
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    xmlBufferFree(buf);
    return hr;
}

// ---- NodeImpl ----

template <class I>
NodeImpl<I>::NodeImpl(NodeRef ref) : ref_(std::move(ref)) {
    XmlDomModule().Lock();
}

template <class I>
NodeImpl<I>::~NodeImpl() {
    XmlDomModule().Unlock();
}

template <class I>
HRESULT NodeImpl<I>::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IXMLDOMNode) {
        *object = static_cast<IXMLDOMNode*>(static_cast<I*>(this));
    } else if (iid == I::kIid) {
        *object = static_cast<I*>(this);
    } else if (iid == INodeAccess::kIid) {
        *object = static_cast<INodeAccess*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

template <class I>
HRESULT NodeImpl<I>::get_nodeType(DOMNodeType* type) {
    if (!type) return E_POINTER;
    switch (ref_.node->type) {
    case XML_ELEMENT_NODE: *type = NODE_ELEMENT; break;
    case XML_TEXT_NODE: *type = NODE_TEXT; break;
    case XML_CDATA_SECTION_NODE: *type = NODE_CDATA_SECTION; break;
    case XML_ENTITY_REF_NODE: *type = NODE_ENTITY_REFERENCE; break;
    case XML_PI_NODE: *type = NODE_PROCESSING_INSTRUCTION; break;
    case XML_COMMENT_NODE: *type = NODE_COMMENT; break;
    case XML_DOCUMENT_NODE: *type = NODE_DOCUMENT; break;
    case XML_DTD_NODE: *type = NODE_DOCUMENT_TYPE; break;
    default: *type = NODE_INVALID; break;
    }
    return S_OK;
}

template <class I>
HRESULT NodeImpl<I>::get_nodeName(BSTR* name) {
    return Safely([&] {
        xmlNodePtr n = ref_.node;
        switch (n->type) {
        case XML_ELEMENT_NODE: return OutText(QualifiedName(n), name);
        case XML_TEXT_NODE: return OutText("#text", name);
        case XML_CDATA_SECTION_NODE: return OutText("#cdata-section", name);
        case XML_COMMENT_NODE: return OutText("#comment", name);
        case XML_DOCUMENT_NODE: return OutText("#document", name);
        default: return OutText(Text(n->name), name);
        }
    });
}

template <class I>
HRESULT NodeImpl<I>::get_baseName(BSTR* name) {
    return Safely([&] {
        xmlNodePtr n = ref_.node;
        switch (n->type) {
        case XML_ELEMENT_NODE:
        case XML_PI_NODE:
        case XML_ENTITY_REF_NODE:
        case XML_DTD_NODE: return OutText(Text(n->name), name);
        default: return OutText("", name);
        }
    });
}

template <class I>
HRESULT NodeImpl<I>::get_parentNode(IXMLDOMNode** node) {
    return Safely([&] {
        xmlNodePtr n = ref_.node;
        return HandOut(ref_.tree, Walkable(n) ? n->parent : nullptr, node);
    });
}

template <class I>
HRESULT NodeImpl<I>::get_firstChild(IXMLDOMNode** node) {
    return Safely([&] { return HandOut(ref_.tree, FirstDomChild(ref_.node), node); });
}

template <class I>
HRESULT NodeImpl<I>::get_lastChild(IXMLDOMNode** node) {
    return Safely([&] { return HandOut(ref_.tree, LastDomChild(ref_.node), node); });
}

template <class I>
HRESULT NodeImpl<I>::get_previousSibling(IXMLDOMNode** node) {
    return Safely([&] {
        xmlNodePtr n = ref_.node;
        return HandOut(ref_.tree, Walkable(n) ? PrevDom(n) : nullptr, node);
    });
}

template <class I>
HRESULT NodeImpl<I>::get_nextSibling(IXMLDOMNode** node) {
    return Safely([&] {
        xmlNodePtr n = ref_.node;
        return HandOut(ref_.tree, Walkable(n) ? NextDom(n) : nullptr, node);
    });
}

template <class I>
HRESULT NodeImpl<I>::get_childNodes(IXMLDOMNodeList** list) {
    return Safely([&] {
        std::vector<xmlNodePtr> nodes;
        for (xmlNodePtr c = FirstDomChild(ref_.node); c; c = NextDom(c)) nodes.push_back(c);
        return NewNodeList(ref_.tree, std::move(nodes), list);
    });
}

template <class I>
HRESULT NodeImpl<I>::hasChildNodes(VARIANT_BOOL* has) {
    if (!has) return E_POINTER;
    bool any = FirstDomChild(ref_.node) != nullptr;
    *has = any ? VARIANT_TRUE : VARIANT_FALSE;
    return any ? S_OK : S_FALSE;
}

template <class I>
HRESULT NodeImpl<I>::get_text(BSTR* text) {
    return Safely([&] { return OutText(ContentOf(ref_.node), text); });
}

template <class I>
HRESULT NodeImpl<I>::put_text(BSTR text) {
    return Safely([&] { return SetNodeText(ref_, FromBstr(text)); });
}

template <class I>
HRESULT NodeImpl<I>::get_xml(BSTR* xml) {
    return Safely([&] {
        if (!xml) return E_POINTER;
        std::string s;
        HRESULT hr = SerializeNode(ref_, &s);
        if (FAILED(hr)) {
            *xml = nullptr;
            return hr;
        }
        return OutText(s, xml);
    });
}

template <class I>
HRESULT NodeImpl<I>::get_dataType(VARIANT* type) {
    return Safely([&] {
        if (!type) return E_POINTER;
        VariantInit(type);
        std::string name;
        if (DataTypeOf(ref_.node, &name) == DataType::None) {
            type->vt = VT_NULL;
            return S_FALSE;
        }
        BSTR s = SysAllocStringUtf8(name);
        if (!s) return E_OUTOFMEMORY;
        type->vt = VT_BSTR;
        type->bstrVal = s;
        return S_OK;
    });
}

template <class I>
HRESULT NodeImpl<I>::put_dataType(BSTR type) {
    return Safely([&] {
        xmlNodePtr n = ref_.node;
        std::string name = FromBstr(type);
        if (n->type != XML_ELEMENT_NODE) return Fail(E_FAIL, "Only an element can have a data type.");
        DataType dt = DataTypeFromName(name);
        if (dt == DataType::Unknown) return Fail(E_FAIL, "The data type '" + name + "' is not supported.");
        std::string text = ContentOf(n);
        if (!text.empty()) {
            Variant probe;
            std::string why;
            HRESULT hr = TextToTyped(dt, text, probe.put(), &why);
            if (hr == E_OUTOFMEMORY) return hr;
            if (FAILED(hr)) return Fail(hr, why);
        }
        xmlNsPtr ns = xmlSearchNsByHref(ref_.tree->doc(), n, BAD_CAST kDataTypesNamespace);
        if (!ns) ns = xmlNewNs(n, BAD_CAST kDataTypesNamespace, BAD_CAST "dt");
        if (!ns) return Fail(E_FAIL, "The prefix \"dt\" is bound to another namespace here.");
        if (!xmlSetNsProp(n, ns, BAD_CAST "dt", Xml(name))) return E_OUTOFMEMORY;
        return S_OK;
    });
}

template <class I>
HRESULT NodeImpl<I>::get_nodeTypedValue(VARIANT* value) {
    return Safely([&] {
        if (!value) return E_POINTER;
        VariantInit(value);
        std::string why;
        HRESULT hr = TextToTyped(DataTypeOf(ref_.node, nullptr), ContentOf(ref_.node), value, &why);
        if (FAILED(hr) && hr != E_OUTOFMEMORY) return Fail(hr, why);
        return hr;
    });
}

template <class I>
HRESULT NodeImpl<I>::put_nodeTypedValue(VARIANT value) {
    return Safely([&] {
        std::string text, why;
        HRESULT hr = TypedToText(DataTypeOf(ref_.node, nullptr), value, &text, &why);
        if (hr == E_OUTOFMEMORY) return hr;
        if (FAILED(hr)) return Fail(hr, why);
        return SetNodeText(ref_, text);
    });
}

template <class I>
HRESULT NodeImpl<I>::appendChild(IXMLDOMNode* child, IXMLDOMNode** result) {
    return Safely([&] {
        if (result) *result = nullptr;
        NodeRef c;
        if (!NodeOf(child, &c)) return Fail(E_INVALIDARG, "No node of this document was given.");
        HRESULT hr = InsertNode(ref_, c, nullptr, nullptr);
        if (SUCCEEDED(hr) && result) {
            child->AddRef();
            *result = child;
        }
        return hr;
    });
}

template <class I>
HRESULT NodeImpl<I>::insertBefore(IXMLDOMNode* child, VARIANT reference, IXMLDOMNode** result) {
    return Safely([&] {
        if (result) *result = nullptr;
        NodeRef c;
        if (!NodeOf(child, &c)) return Fail(E_INVALIDARG, "No node of this document was given.");
        Variant ref;
        HRESULT hr = VariantCopyInd(ref.put(), &reference);
        if (FAILED(hr)) return Fail(E_INVALIDARG, "The reference node is not valid.");
        xmlNodePtr before = nullptr;
        if (ref.vt() == VT_DISPATCH || ref.vt() == VT_UNKNOWN) {
            if (ref->punkVal) {
                NodeRef r;
                if (!NodeOf(ref->punkVal, &r) || r.tree != ref_.tree)
                    return Fail(E_INVALIDARG, "The reference node is not a child of this node.");
                before = r.node;
            }
        } else if (ref.vt() != VT_EMPTY && ref.vt() != VT_NULL) {
            return Fail(E_INVALIDARG, "The reference node is not valid.");
        }
        hr = InsertNode(ref_, c, before, nullptr);
        if (SUCCEEDED(hr) && result) {
            child->AddRef();
            *result = child;
        }
        return hr;
    });
}

template <class I>
HRESULT NodeImpl<I>::removeChild(IXMLDOMNode* child, IXMLDOMNode** result) {
    return Safely([&] {
        if (result) *result = nullptr;
        NodeRef c;
        if (!NodeOf(child, &c) || c.tree != ref_.tree || c.node->parent != ref_.node ||
            !IsDomNode(c.node))
            return Fail(E_INVALIDARG, "The node is not a child of this node.");
        if (!IsInDomTree(ref_.node)) return Fail(E_INVALIDARG, "This node cannot be changed.");
        if (!ref_.tree->Unlink(c.node)) return E_OUTOFMEMORY;
        if (result) {
            child->AddRef();
            *result = child;
        }
        return S_OK;
    });
}

template <class I>
HRESULT NodeImpl<I>::selectSingleNode(BSTR path, IXMLDOMNode** node) {
    return Safely([&] {
        if (!node) return E_POINTER;
        *node = nullptr;
        std::vector<xmlNodePtr> found;
        HRESULT hr = Select(ref_, path, &found, true);
        if (FAILED(hr)) return hr;
        return HandOut(ref_.tree, found.empty() ? nullptr : found[0], node);
    });
}

template <class I>
HRESULT NodeImpl<I>::selectNodes(BSTR path, IXMLDOMNodeList** list) {
    return Safely([&] {
        if (!list) return E_POINTER;
        *list = nullptr;
        std::vector<xmlNodePtr> found;
        HRESULT hr = Select(ref_, path, &found, false);
        if (FAILED(hr)) return hr;
        return NewNodeList(ref_.tree, std::move(found), list);
    });
}

template class NodeImpl<IXMLDOMNode>;
template class NodeImpl<IXMLDOMElement>;
template class NodeImpl<IXMLDOMProcessingInstruction>;
template class NodeImpl<IXMLDOMDocument>;

// ---- elements and instructions ----

HRESULT ElementObject::get_tagName(BSTR* name) {
    return Safely([&] { return OutText(QualifiedName(ref_.node), name); });
}

HRESULT ElementObject::getAttribute(BSTR name, VARIANT* value) {
    return Safely([&] {
        if (!value) return E_POINTER;
        VariantInit(value);
        std::string n = FromBstr(name);
        if (n.empty()) return Fail(E_INVALIDARG, "No attribute name was given.");
        std::string text;
        bool isDeclaration = false;
        xmlNsPtr ns = FindDeclaration(ref_.node, n, &isDeclaration);
        if (isDeclaration) {
            if (!ns) {
                value->vt = VT_NULL;
                return S_FALSE;
            }
            text = Text(ns->href);
        } else {
            xmlAttrPtr a = FindAttribute(ref_.node, n);
            if (!a) {
                value->vt = VT_NULL;
                return S_FALSE;
            }
            text = ContentOf(reinterpret_cast<xmlNodePtr>(a));
        }
        BSTR s = SysAllocStringUtf8(text);
        if (!s) return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        value->bstrVal = s;
        return S_OK;
    });
}

HRESULT ElementObject::setAttribute(BSTR name, VARIANT value) {
    return Safely([&] {
        std::string n = FromBstr(name);
        if (!IsValidName(n)) return Fail(E_FAIL, "'" + n + "' is not a valid attribute name.");
        Variant v;
        HRESULT hr = VariantChangeType(v.put(), &value, 0, VT_BSTR);
        if (hr == E_OUTOFMEMORY) return hr;
        if (FAILED(hr)) return Fail(E_INVALIDARG, "The value cannot be written as an attribute.");
        std::string text = v.text();
        if (!IsValidXmlText(text)) return Fail(E_INVALIDARG, "The value holds a character XML does not allow.");
        xmlNodePtr e = ref_.node;
        bool isDeclaration = false;
        xmlNsPtr ns = FindDeclaration(e, n, &isDeclaration);
        if (isDeclaration) {
            if (ns) {
                xmlChar* href = xmlStrdup(Xml(text));
                if (!href) return E_OUTOFMEMORY;
                xmlFree(const_cast<xmlChar*>(ns->href));
                ns->href = href;
                return S_OK;
            }
            std::string prefix = n == "xmlns" ? std::string() : n.substr(6);
            if (prefix == "xml" || prefix == "xmlns")
                return Fail(E_FAIL, "The prefix '" + prefix + "' cannot be declared.");
            if (!xmlNewNs(e, Xml(text), prefix.empty() ? nullptr : Xml(prefix))) return E_OUTOFMEMORY;
            return S_OK;
        }
        if (!xmlSetProp(e, Xml(n), Xml(text))) return E_OUTOFMEMORY;
        return S_OK;
    });
}

HRESULT ElementObject::removeAttribute(BSTR name) {
    return Safely([&] {
        std::string n = FromBstr(name);
        bool isDeclaration = false;
        FindDeclaration(ref_.node, n, &isDeclaration);
        if (isDeclaration) return Fail(E_FAIL, "A namespace declaration cannot be removed.");
        xmlAttrPtr a = FindAttribute(ref_.node, n);
        if (!a) return S_FALSE;
        xmlRemoveProp(a);
        return S_OK;
    });
}

HRESULT InstructionObject::get_target(BSTR* target) {
    return Safely([&] { return OutText(Text(ref_.node->name), target); });
}

HRESULT InstructionObject::get_data(BSTR* data) {
    return Safely([&] { return OutText(Text(ref_.node->content), data); });
}

} // namespace pfxml
