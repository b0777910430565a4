#include "Document.h"

#include "base/Path.h"

#include <libxml/xmlsave.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace pfxml {
namespace {

VARIANT_BOOL Flag(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

HRESULT GetFlag(bool flag, VARIANT_BOOL* v) {
    if (!v) return E_POINTER;
    *v = Flag(flag);
    return S_OK;
}

HRESULT PutFlag(bool* flag, VARIANT_BOOL v) {
    *flag = v != VARIANT_FALSE;
    return S_OK;
}

// The path a source or destination value names; false for anything that is
// no text.
bool PathOf(const VARIANT& v, std::string* path) {
    Variant plain;
    if (FAILED(VariantCopyInd(plain.put(), &v)) || plain.vt() != VT_BSTR) return false;
    *path = plain.text();
    return true;
}

// The encoding the document's declaration names ("UTF-8" without one).
std::string DeclaredEncoding(xmlDocPtr doc) {
    xmlNodePtr first = FirstDomChild(reinterpret_cast<xmlNodePtr>(doc));
    if (!first || first->type != XML_PI_NODE || !xmlStrEqual(first->name, BAD_CAST "xml"))
        return "UTF-8";
    std::string data = Text(first->content);
    size_t at = data.find("encoding");
    if (at == std::string::npos) return "UTF-8";
    at = data.find_first_of("\"'", at);
    if (at == std::string::npos) return "UTF-8";
    size_t end = data.find(data[at], at + 1);
    if (end == std::string::npos) return "UTF-8";
    return data.substr(at + 1, end - at - 1);
}

} // namespace

DocumentObject::DocumentObject(std::shared_ptr<Tree> tree) : NodeImpl(NodeRef{}) { SetTree(std::move(tree)); }

DocumentObject::~DocumentObject() {
    if (ref_.tree) ref_.tree->setOwner(nullptr);
}

HRESULT DocumentObject::Create(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return Safely([&] {
        PrepareParser();
        std::shared_ptr<Tree> tree = Tree::CreateEmpty();
        if (!tree) return E_OUTOFMEMORY;
        DocumentObject* d = NewObject<DocumentObject>(std::move(tree));
        if (!d) return E_OUTOFMEMORY;
        d->AddRef();
        HRESULT hr = d->QueryInterface(iid, object);
        d->Release();
        return hr;
    });
}

void DocumentObject::SetTree(std::shared_ptr<Tree> tree) {
    if (ref_.tree) ref_.tree->setOwner(nullptr);
    tree->setOwner(static_cast<IXMLDOMDocument*>(this));
    ref_.node = tree->docNode();
    ref_.tree = std::move(tree);
}

HRESULT DocumentObject::Replace(std::shared_ptr<Tree> loaded, const ParseFailure& failure,
                                VARIANT_BOOL* result) {
    // A failed load leaves an empty document, as callers that look for the
    // document element after a load expect.
    if (!loaded) loaded = Tree::CreateEmpty();
    if (!loaded) return E_OUTOFMEMORY;
    SetTree(std::move(loaded));
    lastError_ = failure;
    bool ok = failure.code == 0;
    if (result) *result = Flag(ok);
    return ok ? S_OK : S_FALSE;
}

HRESULT DocumentObject::get_documentElement(IXMLDOMElement** element) {
    return Safely([&] {
        if (!element) return E_POINTER;
        *element = nullptr;
        ComPtr<IXMLDOMNode> node;
        HRESULT hr = HandOut(ref_.tree, xmlDocGetRootElement(ref_.tree->doc()), node.put());
        if (hr != S_OK) return hr;
        return node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element));
    });
}

HRESULT DocumentObject::putref_documentElement(IXMLDOMElement* element) {
    return Safely([&] {
        NodeRef e;
        if (!NodeOf(element, &e) || e.node->type != XML_ELEMENT_NODE)
            return Fail(E_INVALIDARG, "No element of this document was given.");
        xmlNodePtr old = xmlDocGetRootElement(ref_.tree->doc());
        return InsertNode(ref_, e, old, old);
    });
}

HRESULT DocumentObject::NewNode(xmlNodePtr made, IXMLDOMNode** out) {
    if (!made) return E_OUTOFMEMORY;
    if (!ref_.tree->AddFloating(made)) {
        xmlFreeNode(made);
        return E_OUTOFMEMORY;
    }
    return HandOut(ref_.tree, made, out);
}

HRESULT DocumentObject::createElement(BSTR name, IXMLDOMElement** element) {
    return Safely([&] {
        if (!element) return E_POINTER;
        *element = nullptr;
        std::string n = Utf8FromBstr(name);
        if (!IsValidName(n)) return Fail(E_FAIL, "'" + n + "' is not a valid element name.");
        ComPtr<IXMLDOMNode> node;
        HRESULT hr = NewNode(xmlNewDocNode(ref_.tree->doc(), nullptr, Xml(n), nullptr), node.put());
        if (FAILED(hr)) return hr;
        return node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element));
    });
}

HRESULT DocumentObject::createTextNode(BSTR text, IXMLDOMNode** node) {
    return Safely([&] {
        if (!node) return E_POINTER;
        *node = nullptr;
        std::string t = Utf8FromBstr(text);
        if (!IsValidXmlText(t)) return Fail(E_INVALIDARG, "The text holds a character XML does not allow.");
        return NewNode(xmlNewDocText(ref_.tree->doc(), Xml(t)), node);
    });
}

HRESULT DocumentObject::createComment(BSTR text, IXMLDOMNode** node) {
    return Safely([&] {
        if (!node) return E_POINTER;
        *node = nullptr;
        std::string t = Utf8FromBstr(text);
        if (!IsValidXmlText(t) || t.find("--") != std::string::npos || (!t.empty() && t.back() == '-'))
            return Fail(E_INVALIDARG, "A comment cannot hold \"--\", end with \"-\" or hold characters XML does not allow.");
        return NewNode(xmlNewDocComment(ref_.tree->doc(), Xml(t)), node);
    });
}

HRESULT DocumentObject::createProcessingInstruction(BSTR target, BSTR data,
                                                    IXMLDOMProcessingInstruction** pi) {
    return Safely([&] {
        if (!pi) return E_POINTER;
        *pi = nullptr;
        std::string t = Utf8FromBstr(target);
        std::string d = Utf8FromBstr(data);
        if (t.empty() || xmlValidateNCName(Xml(t), 0) != 0)
            return Fail(E_FAIL, "'" + t + "' is not a valid instruction target.");
        if (!IsValidXmlText(d) || d.find("?>") != std::string::npos)
            return Fail(E_INVALIDARG, "An instruction cannot hold \"?>\" or characters XML does not allow.");
        ComPtr<IXMLDOMNode> node;
        HRESULT hr = NewNode(xmlNewDocPI(ref_.tree->doc(), Xml(t), Xml(d)), node.put());
        if (FAILED(hr)) return hr;
        return node->QueryInterface(IID_IXMLDOMProcessingInstruction, reinterpret_cast<void**>(pi));
    });
}

HRESULT DocumentObject::createNode(VARIANT type, BSTR name, BSTR namespaceUri, IXMLDOMNode** node) {
    return Safely([&] {
        if (!node) return E_POINTER;
        *node = nullptr;
        Variant t;
        if (FAILED(VariantChangeType(t.put(), &type, 0, VT_I4))) return Fail(E_INVALIDARG, "Unknown node type.");
        std::string n = Utf8FromBstr(name);
        std::string uri = Utf8FromBstr(namespaceUri);
        xmlDocPtr doc = ref_.tree->doc();
        switch (t->lVal) {
        case NODE_ELEMENT: {
            if (!IsValidName(n)) return Fail(E_FAIL, "'" + n + "' is not a valid element name.");
            if (uri.empty()) return NewNode(xmlNewDocNode(doc, nullptr, Xml(n), nullptr), node);
            size_t colon = n.find(':');
            std::string prefix = colon == std::string::npos ? std::string() : n.substr(0, colon);
            std::string local = colon == std::string::npos ? n : n.substr(colon + 1);
            xmlNodePtr e = xmlNewDocNode(doc, nullptr, Xml(local), nullptr);
            if (!e) return E_OUTOFMEMORY;
            xmlNsPtr ns = xmlNewNs(e, Xml(uri), prefix.empty() ? nullptr : Xml(prefix));
            if (!ns) {
                xmlFreeNode(e);
                return Fail(E_FAIL, "The namespace cannot be declared.");
            }
            xmlSetNs(e, ns);
            return NewNode(e, node);
        }
        case NODE_TEXT: return NewNode(xmlNewDocText(doc, BAD_CAST ""), node);
        case NODE_COMMENT: return NewNode(xmlNewDocComment(doc, BAD_CAST ""), node);
        case NODE_PROCESSING_INSTRUCTION:
            if (n.empty() || xmlValidateNCName(Xml(n), 0) != 0)
                return Fail(E_FAIL, "'" + n + "' is not a valid instruction target.");
            return NewNode(xmlNewDocPI(doc, Xml(n), BAD_CAST ""), node);
        default:
            return Fail(E_INVALIDARG, "Nodes of this type cannot be created.");
        }
    });
}

HRESULT DocumentObject::load(VARIANT source, VARIANT_BOOL* loaded) {
    return Safely([&] {
        if (loaded) *loaded = VARIANT_FALSE;
        std::string path;
        if (!PathOf(source, &path)) return Fail(E_INVALIDARG, "The source must be a file path.");
        ParseFailure failure;
        std::shared_ptr<Tree> tree = ParseFile(path, &failure);
        return Replace(std::move(tree), failure, loaded);
    });
}

HRESULT DocumentObject::loadXML(BSTR xml, VARIANT_BOOL* loaded) {
    return Safely([&] {
        if (loaded) *loaded = VARIANT_FALSE;
        ParseFailure failure;
        std::shared_ptr<Tree> tree = ParseText(Utf8FromBstr(xml), &failure);
        return Replace(std::move(tree), failure, loaded);
    });
}

HRESULT DocumentObject::save(VARIANT destination) {
    return Safely([&] {
        std::string path;
        if (!PathOf(destination, &path) || path.empty())
            return Fail(E_INVALIDARG, "The destination must be a file path.");
        if (LooksLikeUrl(path)) return Fail(E_ACCESSDENIED, "Saving to a URL is not allowed: " + path);
        PrepareParser();
        std::string file = pfbase::ResolvePath(path);
        std::string encoding = DeclaredEncoding(ref_.tree->doc());

        // Written beside the target and renamed over it, so the old file
        // stays whole until the new one is.
        std::string temp = file + ".XXXXXX";
        int fd = ::mkstemp(temp.data());
        if (fd < 0) return Fail(E_ACCESSDENIED, "The file cannot be written: " + path);
        struct stat st;
        ::fchmod(fd, ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
        xmlSaveCtxtPtr save = xmlSaveToFd(fd, encoding.c_str(), XML_SAVE_FORMAT | XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
        if (!save) {
            ::close(fd);
            ::unlink(temp.c_str());
            return Fail(E_FAIL, "The encoding '" + encoding + "' is not supported.");
        }
        long written = xmlSaveDoc(save, ref_.tree->doc());
        int closed = xmlSaveClose(save);
        bool ok = written >= 0 && closed >= 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok || std::rename(temp.c_str(), file.c_str()) != 0) {
            ::unlink(temp.c_str());
            return Fail(E_FAIL, "The file cannot be written: " + path);
        }
        return S_OK;
    });
}

HRESULT DocumentObject::get_parseError(IXMLDOMParseError** error) {
    return Safely([&] { return NewParseError(lastError_, error); });
}

HRESULT DocumentObject::get_async(VARIANT_BOOL* v) { return GetFlag(async_, v); }
HRESULT DocumentObject::put_async(VARIANT_BOOL v) { return PutFlag(&async_, v); }
HRESULT DocumentObject::get_validateOnParse(VARIANT_BOOL* v) { return GetFlag(validateOnParse_, v); }
HRESULT DocumentObject::put_validateOnParse(VARIANT_BOOL v) { return PutFlag(&validateOnParse_, v); }
HRESULT DocumentObject::get_resolveExternals(VARIANT_BOOL* v) { return GetFlag(resolveExternals_, v); }
HRESULT DocumentObject::put_resolveExternals(VARIANT_BOOL v) { return PutFlag(&resolveExternals_, v); }

} // namespace pfxml
