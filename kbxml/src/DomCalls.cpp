/*
 * Wraps the XML document's calls so that a failed result becomes a thrown COM error and texts come
 * back as UTF-8. Nearly all helpers pass their results through Check, while conditions the module
 * itself rejects go through Refuse. On top of these, typed values are written in two stages:
 * RefuseUnreadableValue tries the value on a detached element, and StoreTypedValue does the actual
 * write. A caller that wants the document untouched by a bad value must run the first before the
 * second. No state is kept between calls.
 */
#include "DomCalls.h"

#include "Module.h"

#include "classlib/ComError.h"
#include "com/ErrorInfo.h"
#include "com/Runtime.h"
#include "base/Text.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kbxml {

using namespace pfcom;
using pfxml::DOMNodeType;

namespace {

// Takes the string by reference because the call producing hr fills it in the same argument list;
// by the time the body runs, the text is there. The result is checked before the text is read.
std::string TakeText(HRESULT hr, Bstr& text) {
    Check(hr);
    return text.utf8();
}

} // namespace

void Check(HRESULT hr) {
    // Success codes other than S_OK, such as S_FALSE, pass, so a caller may go on with a null
    // output pointer and has to test for it.
    if (FAILED(hr)) ComIssueError(hr);
}

void Refuse(HRESULT hr, const char* description) {
    // The description must be reported before the throw, so that the error raised next can carry
    // it.
    ReportError(hr, description, kSource);
    ComIssueError(hr);
}

Bstr NewBstr(const std::string& utf8) {
    Bstr s(utf8);
    // A null string here means the allocation failed; without the test it would travel on to the
    // parser as a missing argument.
    if (!s.get()) throw std::bad_alloc();
    return s;
}

HRESULT CreateDocument(ComPtr<IXMLDOMDocument>* doc) {
    // Hands the result back instead of throwing, unlike the other helpers, so the caller decides
    // what a failed creation means.
    return CreateInstanceByProgID("Microsoft.XMLDOM", pfxml::IID_IXMLDOMDocument, doc->putVoid());
}

ComPtr<IXMLDOMNode> NodeOfHandle(IDispatch* handle) {
    ComPtr<IXMLDOMNode> node = ComPtr<IXMLDOMNode>::QueryFrom(handle);
    if (!node) Refuse(E_NOINTERFACE, "The handle is not a node of an XML document.");
    return node;
}

ComPtr<IXMLDOMElement> ElementOf(IXMLDOMNode* node) {
    ComPtr<IXMLDOMElement> element = ComPtr<IXMLDOMElement>::QueryFrom(node);
    if (!element) Refuse(E_NOINTERFACE, "The node is not an element.");
    return element;
}

ComPtr<IXMLDOMElement> DocumentElement(IXMLDOMDocument* doc) {
    ComPtr<IXMLDOMElement> root;
    Check(doc->get_documentElement(root.put()));
    return root;
}

std::string NodeName(IXMLDOMNode* node) {
    Bstr s;
    return TakeText(node->get_nodeName(s.put()), s);
}

std::string BaseName(IXMLDOMNode* node) {
    Bstr s;
    return TakeText(node->get_baseName(s.put()), s);
}

std::string NodeText(IXMLDOMNode* node) {
    Bstr s;
    return TakeText(node->get_text(s.put()), s);
}

std::string NodeXml(IXMLDOMNode* node) {
    Bstr s;
    return TakeText(node->get_xml(s.put()), s);
}

namespace {

DOMNodeType TypeOf(IXMLDOMNode* node) {
    DOMNodeType type = pfxml::NODE_INVALID;
    Check(node->get_nodeType(&type));
    return type;
}

} // namespace

bool IsComment(IXMLDOMNode* node) { return TypeOf(node) == pfxml::NODE_COMMENT; }
bool IsElement(IXMLDOMNode* node) { return TypeOf(node) == pfxml::NODE_ELEMENT; }

ComPtr<IXMLDOMNode> SelectSingle(IXMLDOMNode* from, const std::string& path) {
    Bstr p = NewBstr(path);
    ComPtr<IXMLDOMNode> node;
    Check(from->selectSingleNode(p.get(), node.put()));
    return node;
}

ComPtr<IXMLDOMNodeList> SelectAll(IXMLDOMNode* from, const std::string& path) {
    Bstr p = NewBstr(path);
    ComPtr<IXMLDOMNodeList> list;
    Check(from->selectNodes(p.get(), list.put()));
    return list;
}

int32_t Length(IXMLDOMNodeList* list) {
    int32_t n = 0;
    Check(list->get_length(&n));
    return n;
}

ComPtr<IXMLDOMNode> Item(IXMLDOMNodeList* list, int32_t index) {
    ComPtr<IXMLDOMNode> node;
    // Negative indexes are answered here and never reach the parser.
    if (index < 0) return node;
    Check(list->get_item(index, node.put()));
    return node;
}

// Walks the list from the front on each call, so fetching the elements one after another takes
// quadratic time. Valid indexes run from 0 to ElementCount - 1.
ComPtr<IXMLDOMNode> ElementItem(IXMLDOMNodeList* list, int32_t index) {
    if (index < 0) return {};
    const int32_t n = Length(list);
    int32_t seen = 0;
    for (int32_t i = 0; i < n; ++i) {
        ComPtr<IXMLDOMNode> node = Item(list, i);
        if (!node || !IsElement(node.get())) continue;
        // seen counts the elements already passed. In a list of element, comment, element, index 1
        // skips the comment and returns the node at position 2.
        if (seen++ == index) return node;
    }
    return {};
}

ComPtr<IXMLDOMNodeList> Children(IXMLDOMNode* node) {
    ComPtr<IXMLDOMNodeList> list;
    Check(node->get_childNodes(list.put()));
    return list;
}

int32_t ElementCount(IXMLDOMNodeList* list) {
    const int32_t n = Length(list);
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        ComPtr<IXMLDOMNode> node = Item(list, i);
        if (node && IsElement(node.get())) ++count;
    }
    return count;
}

const char* DataTypeOfValue(const VARIANT& value, TypeRules rules) {
    VARTYPE vt = value.vt;
    if (rules.lookThroughReferences) {
        // The inner type must be fetched before the reference bit is masked off; otherwise
        // VT_VARIANT would remain and match no case. A reference to a variant that itself holds
        // VT_BYREF | VT_I4 thus ends as "i4", and a null reference as VT_EMPTY, which has no data
        // type.
        if (vt == (VT_BYREF | VT_VARIANT)) vt = value.pvarVal ? value.pvarVal->vt : VARTYPE(VT_EMPTY);
        vt = VARTYPE(vt & ~VT_BYREF);
    }
    switch (vt) {
    // Signed bytes share the 16-bit name, so the stored type does not tell the two apart.
    case VT_I1:
    case VT_I2: return "i2";
    case VT_I4: return "i4";
    case VT_R4: return "r4";
    case VT_R8: return "r8";
    case VT_DATE: return "dateTime";
    case VT_BSTR: return "string";
    case VT_BOOL: return rules.booleans ? "boolean" : nullptr;
    case VT_UI1: return "ui1";
    case VT_UI2: return "ui2";
    case VT_UI4: return "ui4";
    case VT_ARRAY | VT_I1:
    case VT_ARRAY | VT_UI1: return "bin.base64";
    // Under rules that do not look through references, by-reference types end here as well and get
    // no data type.
    default: return nullptr;
    }
}

void StoreTypedValue(IXMLDOMNode* element, const VARIANT& value, TypeRules rules) {
    const char* type = DataTypeOfValue(value, rules);
    if (!type) return;
    Bstr name = NewBstr(type);
    // The data type goes first, since it governs how the typed value is turned into text.
    Check(element->put_dataType(name.get()));
    Check(element->put_nodeTypedValue(value));
    const std::string t = type;
    if (t != "r4" && t != "r8") return;
    std::string text = NodeText(element);
    // Only reals are rewritten, so commas in strings stay. "1,5" becomes "1.5"; a text without a
    // comma is left as it was written.
    if (text.find(',') == std::string::npos) return;
    std::replace(text.begin(), text.end(), ',', '.');
    Bstr fixed = NewBstr(text);
    Check(element->put_text(fixed.get()));
}

namespace {

// The value a typed element would hold, through the references the rules
// look through.
const VARIANT& PlainValue(const VARIANT& value, TypeRules rules) {
    // Unwraps one level only; a reference to a plain real or string inside is handled by the
    // checks that receive the result.
    if (rules.lookThroughReferences && value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return *value.pvarVal;
    return value;
}

// A real the XML data types have a number for. They have none for NaN or
// the infinities, so even where this parser would take its own "nan" back,
// other readers of the file would not.
bool IsFiniteReal(const VARIANT& value) {
    switch (value.vt) {
    case VT_R8: return std::isfinite(value.dblVal);
    case VT_R4: return std::isfinite(value.fltVal);
    // A null pointer has no number to judge and passes this test.
    case VT_BYREF | VT_R8: return !value.pdblVal || std::isfinite(*value.pdblVal);
    case VT_BYREF | VT_R4: return !value.pfltVal || std::isfinite(*value.pfltVal);
    default: return true;
    }
}

} // namespace

bool TextReadsBack(const VARIANT& value) {
    BSTR s = value.vt == VT_BSTR ? value.bstrVal : (value.vt == (VT_BYREF | VT_BSTR) && value.pbstrVal ? *value.pbstrVal : nullptr);
    if (!s) return true;
    // The length comes from the string itself, so embedded null characters take part in the
    // comparison. A lone 0xD800 comes back as 0xFFFD, differs from the original and gives false.
    const std::u16string_view text(s, SysStringLen(s));
    return pfbase::Utf8ToUtf16(pfbase::Utf16ToUtf8(text)) == text;
}

void RefuseUnreadable(const char* type) {
    const std::string why =
        std::string("The value has no text of the data type '") + type + "' that reads back; nothing is written.";
    Refuse(DISP_E_OVERFLOW, why.c_str());
}

void RefuseUnreadableValue(IXMLDOMDocument* doc, const VARIANT& value, TypeRules rules) {
    const char* type = DataTypeOfValue(value, rules);
    // Nothing would be stored for such a value, so there is nothing to refuse.
    if (!type) return;
    const VARIANT& plain = PlainValue(value, rules);
    // These two tests come before the probe because the parser might accept such values: its own
    // "nan" may read back, and a replacement character is still a valid string.
    if (!IsFiniteReal(plain) || !TextReadsBack(plain)) RefuseUnreadable(type);
    // The text is made and read again on an element outside the document,
    // by the parser's own conversions, so what passes here is what a reader
    // of the file gets back (a date beyond the years its text carries has
    // an empty text, which reads as no date).
    ComPtr<IXMLDOMElement> probe = NewElement(doc, "probe");
    // The probe is never appended, so the document's content stays as it was. An error thrown
    // while storing also leaves before the caller writes anything.
    StoreTypedValue(probe.get(), value, rules);
    Variant back;
    if (FAILED(probe->get_nodeTypedValue(back.put()))) RefuseUnreadable(type);
}

ComPtr<IXMLDOMElement> NewElement(IXMLDOMDocument* doc, const std::string& name) {
    Bstr n = NewBstr(name);
    ComPtr<IXMLDOMElement> e;
    Check(doc->createElement(n.get(), e.put()));
    return e;
}

void SetAttributeText(IXMLDOMElement* element, const char* name, const std::string& text) {
    Bstr n = NewBstr(name);
    Bstr t = NewBstr(text);
    // The value only borrows the string, so t has to live until the call returns.
    Check(element->setAttribute(n.get(), TextValue(t.get())));
}

ComPtr<IXMLDOMElement> StartDocument(IXMLDOMDocument* doc, const std::string& rootName, const char* declaration) {
    // Parsing an empty text leaves an empty document.
    Bstr empty = NewBstr("");
    VARIANT_BOOL parsed = VARIANT_FALSE;
    // Only the call's result is checked; the parsed flag is not consulted, as an empty text is no
    // well-formed document.
    Check(doc->loadXML(empty.get(), &parsed));
    Bstr target = NewBstr("xml");
    Bstr data = NewBstr(declaration);
    ComPtr<pfxml::IXMLDOMProcessingInstruction> instruction;
    Check(doc->createProcessingInstruction(target.get(), data.get(), instruction.put()));
    // The declaration is appended before the root exists, because an XML declaration must come
    // first in the text.
    Check(doc->appendChild(instruction.get(), nullptr));
    ComPtr<IXMLDOMElement> root = NewElement(doc, rootName);
    // Declares the "dt" prefix at the root, putting it in scope for data-type attributes on the
    // elements below.
    SetAttributeText(root.get(), "xmlns:dt", pfxml::kDataTypesNamespace);
    Check(doc->putref_documentElement(root.get()));
    return root;
}

// Do not clear the returned value: that would free a string its owner frees again.
VARIANT TextValue(BSTR text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
}

} // namespace kbxml
