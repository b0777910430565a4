#pragma once
// Calls into the platform's XML document, written for the error scope: a
// call that fails throws the COM error (with the error information the
// document left) that the scope turns into a record, and texts come back as
// UTF-8. Called only inside an operation's scope.
#include "xmldom/XmlDom.h"

#include "com/Bstr.h"
#include "com/Variant.h"

#include <cstdint>
#include <string>

namespace kbxml {

using pfcom::ComPtr;
using pfxml::IXMLDOMDocument;
using pfxml::IXMLDOMElement;
using pfxml::IXMLDOMNode;
using pfxml::IXMLDOMNodeList;

// Throws the COM error of a failed call.
void Check(pfcom::HRESULT hr);
// Throws a COM error of the module itself, with `description` as its text.
[[noreturn]] void Refuse(pfcom::HRESULT hr, const char* description);

// A new automation string; std::bad_alloc when it cannot be made.
pfcom::Bstr NewBstr(const std::string& utf8);

// A new "Microsoft.XMLDOM" document; the creation's result when it fails.
pfcom::HRESULT CreateDocument(ComPtr<IXMLDOMDocument>* doc);

// The node a handle stands for; a handle that is no node of the document
// class is refused.
ComPtr<IXMLDOMNode> NodeOfHandle(pfcom::IDispatch* handle);
// The node as an element; refused for any other kind of node.
ComPtr<IXMLDOMElement> ElementOf(IXMLDOMNode* node);

// The document element; null when the document has none.
ComPtr<IXMLDOMElement> DocumentElement(IXMLDOMDocument* doc);

std::string NodeName(IXMLDOMNode* node);
std::string BaseName(IXMLDOMNode* node);
std::string NodeText(IXMLDOMNode* node);
std::string NodeXml(IXMLDOMNode* node);
bool IsComment(IXMLDOMNode* node);
bool IsElement(IXMLDOMNode* node);

// The first node `path` selects from `from`; null when none.
ComPtr<IXMLDOMNode> SelectSingle(IXMLDOMNode* from, const std::string& path);
// Everything `path` selects from `from`, in document order.
ComPtr<IXMLDOMNodeList> SelectAll(IXMLDOMNode* from, const std::string& path);
int32_t Length(IXMLDOMNodeList* list);
// Item `index`; null outside 0 .. length - 1.
ComPtr<IXMLDOMNode> Item(IXMLDOMNodeList* list, int32_t index);
// Element number `index` among the elements of `list` (other nodes are not
// counted); null when there is none.
ComPtr<IXMLDOMNode> ElementItem(IXMLDOMNodeList* list, int32_t index);
// The element children of `node`.
ComPtr<IXMLDOMNodeList> Children(IXMLDOMNode* node);
int32_t ElementCount(IXMLDOMNodeList* list);

// The data-type name for a value's type, null when the value gets none. The
// document class looks through a value passed by reference and types
// booleans; the tag class does neither.
struct TypeRules {
    bool lookThroughReferences;
    bool booleans;
};
constexpr TypeRules kXmlXTypes{true, true};
constexpr TypeRules kXmlDomTagTypes{false, false};
const char* DataTypeOfValue(const pfcom::VARIANT& value, TypeRules rules);

// Stores `value` in `element` as a typed value: sets the data type, then
// the typed value; a real's text then has every comma replaced by a full
// stop, so it always reads with a decimal point whatever the locale. A value
// without a data type stores nothing.
void StoreTypedValue(IXMLDOMNode* element, const pfcom::VARIANT& value, TypeRules rules);

// Refuses (with the module's own error) a value whose typed text the parser
// could not read back: a real that is not finite, a date outside the years
// its text carries. A file holding such a text would fail every later
// reader, so it is refused before anything is written. Values without a
// data type pass.
void RefuseUnreadableValue(IXMLDOMDocument* doc, const pfcom::VARIANT& value, TypeRules rules);
// False for a text (a string, or one by reference) that UTF-8 cannot carry:
// a lone surrogate would come back as a replacement character. True for
// every other value.
bool TextReadsBack(const pfcom::VARIANT& value);
// The refusal of RefuseUnreadableValue for a value of the data type `type`.
[[noreturn]] void RefuseUnreadable(const char* type);

ComPtr<IXMLDOMElement> NewElement(IXMLDOMDocument* doc, const std::string& name);
void SetAttributeText(IXMLDOMElement* element, const char* name, const std::string& text);

// Replaces the document's content by a declaration "xml" with
// `declaration` as its data and an element `rootName` declaring the
// data-types namespace as "dt"; returns that element.
ComPtr<IXMLDOMElement> StartDocument(IXMLDOMDocument* doc, const std::string& rootName, const char* declaration);

// A borrowed VT_BSTR value of `text` (which the caller keeps alive).
pfcom::VARIANT TextValue(pfcom::BSTR text);

} // namespace kbxml
