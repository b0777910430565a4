#pragma once
// The objects behind the document interfaces: one node object per handed-out
// reference to a node (two references to one node may be two objects), node
// lists and parse error reports. All live in this module and lock it while
// they exist.
#include "Parser.h"
#include "Tree.h"

#include "xmldom/XmlDom.h"

#include "com/ErrorInfo.h"
#include "com/RefCount.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace pfcom {
class ServerModule;
}

namespace pfxml {

using namespace pfcom;

// The module's lock count (Module.cpp).
ServerModule& XmlDomModule();

// A node of a content, keeping the content alive.
struct NodeRef {
    std::shared_ptr<Tree> tree;
    xmlNodePtr node = nullptr;
};

// How the module recognises its own node objects among interfaces a client
// passes in. The reference it hands out is counted like any other.
struct INodeAccess : IUnknown {
    static constexpr IID kIid = {0x2BB86286, 0x1807, 0x4DE5,
                                 {0x8E, 0x17, 0x54, 0xBA, 0xDD, 0xF5, 0x65, 0x27}};
    virtual const NodeRef& Ref() const = 0;

protected:
    ~INodeAccess() = default;
};

// Runs `f`, turning what it throws into a result: nothing unwinds into the
// client.
template <class F>
HRESULT Safely(F f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Sets the thread's error information (source "XmlDom") and returns `hr`.
HRESULT Fail(HRESULT hr, const std::string& description);

// Late binding is not offered by these objects: every DOM member is called
// through the interfaces.
template <class I>
class NoLateBinding : public I {
public:
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (!count) return E_INVALIDARG;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(const IID&, OLECHAR**, uint32_t count, LCID, DISPID* ids) override {
        if (ids)
            for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, const IID&, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   uint32_t*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// Every node interface over one NodeRef. I is IXMLDOMNode or an interface
// derived from it.
template <class I>
class NodeImpl : public NoLateBinding<I>, public INodeAccess {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override { return refs_.AddRef(); }
    uint32_t Release() override {
        uint32_t n = refs_.Release();
        if (n == 0) delete this;
        return n;
    }
    const NodeRef& Ref() const override { return ref_; }

    HRESULT get_nodeType(DOMNodeType* type) override;
    HRESULT get_nodeName(BSTR* name) override;
    HRESULT get_baseName(BSTR* name) override;
    HRESULT get_parentNode(IXMLDOMNode** node) override;
    HRESULT get_firstChild(IXMLDOMNode** node) override;
    HRESULT get_lastChild(IXMLDOMNode** node) override;
    HRESULT get_previousSibling(IXMLDOMNode** node) override;
    HRESULT get_nextSibling(IXMLDOMNode** node) override;
    HRESULT get_childNodes(IXMLDOMNodeList** list) override;
    HRESULT hasChildNodes(VARIANT_BOOL* has) override;
    HRESULT get_text(BSTR* text) override;
    HRESULT put_text(BSTR text) override;
    HRESULT get_xml(BSTR* xml) override;
    HRESULT get_dataType(VARIANT* type) override;
    HRESULT put_dataType(BSTR type) override;
    HRESULT get_nodeTypedValue(VARIANT* value) override;
    HRESULT put_nodeTypedValue(VARIANT value) override;
    HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** result) override;
    HRESULT insertBefore(IXMLDOMNode* child, VARIANT reference, IXMLDOMNode** result) override;
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** result) override;
    HRESULT selectSingleNode(BSTR path, IXMLDOMNode** node) override;
    HRESULT selectNodes(BSTR path, IXMLDOMNodeList** list) override;

protected:
    explicit NodeImpl(NodeRef ref);
    virtual ~NodeImpl();

    NodeRef ref_;

private:
    RefCount refs_;
};

class ElementObject final : public NodeImpl<IXMLDOMElement> {
public:
    explicit ElementObject(NodeRef ref) : NodeImpl(std::move(ref)) {}

    HRESULT get_tagName(BSTR* name) override;
    HRESULT getAttribute(BSTR name, VARIANT* value) override;
    HRESULT setAttribute(BSTR name, VARIANT value) override;
    HRESULT removeAttribute(BSTR name) override;
};

class InstructionObject final : public NodeImpl<IXMLDOMProcessingInstruction> {
public:
    explicit InstructionObject(NodeRef ref) : NodeImpl(std::move(ref)) {}

    HRESULT get_target(BSTR* target) override;
    HRESULT get_data(BSTR* data) override;
};

class PlainNodeObject final : public NodeImpl<IXMLDOMNode> {
public:
    explicit PlainNodeObject(NodeRef ref) : NodeImpl(std::move(ref)) {}
};

// A new reference to an object for `node` (null gives S_FALSE and null).
HRESULT HandOut(const std::shared_ptr<Tree>& tree, xmlNodePtr node, IXMLDOMNode** out);

// The node behind a client's interface; false for an object of another kind.
bool NodeOf(IUnknown* object, NodeRef* ref);

HRESULT NewNodeList(const std::shared_ptr<Tree>& tree, std::vector<xmlNodePtr> nodes,
                    IXMLDOMNodeList** list);
HRESULT NewParseError(const ParseFailure& failure, IXMLDOMParseError** error);

// Helpers shared with the document object.
HRESULT OutText(const std::string& text, BSTR* out);
bool IsValidXmlText(const std::string& text);
bool IsValidName(const std::string& name);
// Checks and performs moving `child` below `parent` before `before` (null:
// at the end). `replacing` is a top-level element that the move replaces
// (the document element), or null.
HRESULT InsertNode(const NodeRef& parent, const NodeRef& child, xmlNodePtr before,
                   xmlNodePtr replacing);
// The text of a typed or untyped element, as an automation string.
HRESULT SerializeNode(const NodeRef& ref, std::string* xml);

} // namespace pfxml
