#pragma once
// The platform's XML document, class "Microsoft.XMLDOM" (CLSID_DOMDocument),
// created through the component layer and used through these interfaces.
// Only the members the XML module and the data source use exist.
//
// Documents come from outside and are handled as outside input: they are
// parsed without network access, without substituting entities and without
// loading a DTD or any other external file; a URL given as a path is refused;
// a document deeper or larger than the parser's default limits does not
// load. Whitespace-only text between elements is dropped while loading, so
// a walk meets elements, comments and text content only.
//
// Node objects are references into a document's content: a node stays usable
// while the caller holds it, also after its document loaded other content.
// A document and its nodes belong to the thread that uses them; they are not
// locked. Text arguments and results are automation strings.
#include "com/Dispatch.h"
#include "com/Runtime.h"

#include <cstdint>

namespace pfxml {

using pfcom::BSTR;
using pfcom::HRESULT;
using pfcom::IID;
using pfcom::VARIANT;
using pfcom::VARIANT_BOOL;

enum DOMNodeType : int32_t {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

// The namespace of the typed-value attribute "dt:dt".
constexpr const char* kDataTypesNamespace = "urn:schemas-microsoft-com:datatypes";

// Error codes of the parse error object. A parser error is XMLDOM_E_PARSE
// plus the parser's own code (0 .. 0xFFF).
constexpr HRESULT XMLDOM_E_NOTFOUND = pfcom::MakeHResult(0x800C0006);   // file cannot be opened
constexpr HRESULT XMLDOM_E_URL = pfcom::MakeHResult(0x800C0011);        // a URL was given
constexpr HRESULT XMLDOM_E_PARSE = pfcom::MakeHResult(0xC00CE000);      // + the parser's code

struct IXMLDOMNodeList;
struct IXMLDOMDocument;

// Every node. Navigation answers S_FALSE and null when there is no such
// node; a node handed out is a new reference the caller releases, a node
// passed in is only borrowed.
struct IXMLDOMNode : pfcom::IDispatch {
    static constexpr IID kIid = {0x96BE44C9, 0x1A13, 0x49D9,
                                 {0x8E, 0x0A, 0x66, 0x51, 0x1C, 0x3A, 0xF4, 0xF4}};

    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    // "#text", "#comment", "#cdata-section", "#document", an element's
    // qualified name, a processing instruction's target.
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    // The name without its prefix.
    virtual HRESULT get_baseName(BSTR* name) = 0;

    virtual HRESULT get_parentNode(IXMLDOMNode** node) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** node) = 0;
    virtual HRESULT get_lastChild(IXMLDOMNode** node) = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** node) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** node) = 0;
    virtual HRESULT get_childNodes(IXMLDOMNodeList** list) = 0;
    virtual HRESULT hasChildNodes(VARIANT_BOOL* has) = 0;

    // The text of the node and everything below it. Setting it on an
    // element replaces all its children by one text.
    virtual HRESULT get_text(BSTR* text) = 0;
    virtual HRESULT put_text(BSTR text) = 0;
    // The node as XML text.
    virtual HRESULT get_xml(BSTR* xml) = 0;

    // Typed values: the element's attribute "dt:dt" of kDataTypesNamespace
    // names the type ("i2", "i4", "r4", "r8", "dateTime", "string",
    // "boolean", "ui1", "ui2", "ui4", "bin.base64"). get_dataType gives
    // VT_NULL for an untyped node. Setting a type the current text does not
    // fit, or a name not in the list, fails and changes nothing.
    virtual HRESULT get_dataType(VARIANT* type) = 0;
    virtual HRESULT put_dataType(BSTR type) = 0;
    // The text read by the data type (the text as a string when untyped);
    // setting converts the value to the type and writes its text, numbers
    // always with a decimal point, whatever the locale.
    virtual HRESULT get_nodeTypedValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeTypedValue(VARIANT value) = 0;

    // Moves `child` (a node of the same document) to the end of this node's
    // children, or before `reference` (a child of this node given as a
    // VT_DISPATCH or VT_UNKNOWN; empty or null appends). `result` may be null.
    virtual HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** result) = 0;
    virtual HRESULT insertBefore(IXMLDOMNode* child, VARIANT reference, IXMLDOMNode** result) = 0;
    virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** result) = 0;

    // XPath selections from this node ("Defs/Mode", "/Root/Item[2]").
    virtual HRESULT selectSingleNode(BSTR path, IXMLDOMNode** node) = 0;
    virtual HRESULT selectNodes(BSTR path, IXMLDOMNodeList** list) = 0;

protected:
    ~IXMLDOMNode() = default;
};

struct IXMLDOMElement : IXMLDOMNode {
    static constexpr IID kIid = {0x703BB9DE, 0xF5FE, 0x4BC8,
                                 {0xB3, 0xE3, 0x10, 0xA6, 0xBF, 0x35, 0xCD, 0xD2}};

    virtual HRESULT get_tagName(BSTR* name) = 0;
    // VT_NULL and S_FALSE for a missing attribute. Namespace declarations
    // ("xmlns:dt") are attributes too.
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
    // The value is written as its text; a null value is refused.
    virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT removeAttribute(BSTR name) = 0;

protected:
    ~IXMLDOMElement() = default;
};

struct IXMLDOMProcessingInstruction : IXMLDOMNode {
    static constexpr IID kIid = {0xA7EB52AA, 0xCE77, 0x476C,
                                 {0x93, 0xE9, 0x41, 0x3B, 0x97, 0x3B, 0xAE, 0x6F}};

    virtual HRESULT get_target(BSTR* target) = 0;
    virtual HRESULT get_data(BSTR* data) = 0;

protected:
    ~IXMLDOMProcessingInstruction() = default;
};

struct IXMLDOMNodeList : pfcom::IDispatch {
    static constexpr IID kIid = {0x259D7991, 0x3182, 0x48C4,
                                 {0x92, 0xC3, 0x08, 0x06, 0x76, 0x68, 0x5D, 0x66}};

    virtual HRESULT get_length(int32_t* length) = 0;
    // S_FALSE and null outside 0 .. length - 1.
    virtual HRESULT get_item(int32_t index, IXMLDOMNode** node) = 0;

protected:
    ~IXMLDOMNodeList() = default;
};

// What the last load or parse found wrong; errorCode 0 and empty texts after
// a success.
struct IXMLDOMParseError : pfcom::IDispatch {
    static constexpr IID kIid = {0xD02FE75F, 0x61B3, 0x4AF7,
                                 {0xA3, 0x00, 0x59, 0x2E, 0x0D, 0x35, 0x48, 0x38}};

    virtual HRESULT get_errorCode(int32_t* code) = 0;
    virtual HRESULT get_reason(BSTR* reason) = 0;
    virtual HRESULT get_url(BSTR* url) = 0;
    virtual HRESULT get_line(int32_t* line) = 0;
    virtual HRESULT get_linepos(int32_t* position) = 0;

protected:
    ~IXMLDOMParseError() = default;
};

struct IXMLDOMDocument : IXMLDOMNode {
    static constexpr IID kIid = {0xF62E9790, 0xB51C, 0x4AE4,
                                 {0xA0, 0x18, 0x9F, 0x62, 0x14, 0xFA, 0x65, 0x8C}};

    // S_FALSE and null when the document has no element.
    virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
    // Replaces the document element, or adds one.
    virtual HRESULT putref_documentElement(IXMLDOMElement* element) = 0;

    // New nodes of this document, not yet in its tree. Names must be XML
    // names; comment and instruction texts must not end them early.
    virtual HRESULT createElement(BSTR name, IXMLDOMElement** element) = 0;
    virtual HRESULT createTextNode(BSTR text, IXMLDOMNode** node) = 0;
    virtual HRESULT createComment(BSTR text, IXMLDOMNode** node) = 0;
    virtual HRESULT createProcessingInstruction(BSTR target, BSTR data,
                                                IXMLDOMProcessingInstruction** node) = 0;
    // `type` is a DOMNodeType number (element, text, comment or processing
    // instruction); an element gets `namespaceUri` when it is not empty.
    virtual HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceUri, IXMLDOMNode** node) = 0;

    // Replaces the content by the file named by `source` (a string). S_OK
    // and VARIANT_TRUE when it loaded; otherwise S_FALSE, VARIANT_FALSE, an
    // empty document and the reason in the parse error object.
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* loaded) = 0;
    // The same for a text.
    virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) = 0;
    // Writes the document to the file named by `destination`, in the
    // encoding its declaration names (UTF-8 without one). The file is
    // replaced only once the whole document is written.
    virtual HRESULT save(VARIANT destination) = 0;
    virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;

    // Kept as set (all TRUE at first). Loading is always complete when load
    // returns, and no DTD or external file is ever read, whatever they say.
    virtual HRESULT get_async(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_async(VARIANT_BOOL value) = 0;
    virtual HRESULT get_validateOnParse(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_validateOnParse(VARIANT_BOOL value) = 0;
    virtual HRESULT get_resolveExternals(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_resolveExternals(VARIANT_BOOL value) = 0;

protected:
    ~IXMLDOMDocument() = default;
};

constexpr IID IID_IXMLDOMNode = IXMLDOMNode::kIid;
constexpr IID IID_IXMLDOMElement = IXMLDOMElement::kIid;
constexpr IID IID_IXMLDOMDocument = IXMLDOMDocument::kIid;
constexpr IID IID_IXMLDOMNodeList = IXMLDOMNodeList::kIid;
constexpr IID IID_IXMLDOMParseError = IXMLDOMParseError::kIid;
constexpr IID IID_IXMLDOMProcessingInstruction = IXMLDOMProcessingInstruction::kIid;

} // namespace pfxml
