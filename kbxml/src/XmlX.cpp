/*
 * Implements a scriptable object that hands out the nodes of one XML document as dispatch handles,
 * and also drives one HTTP request object. Initialize must create doc_ before the document members
 * do anything, and HttpOpen must create http_ before the other HTTP members do; the two halves
 * share no state. Most members first set a neutral result, test their arguments, then run a body
 * that replaces the result on success. Failures inside a body are shown to the user, so the client
 * sees just the neutral result.
 */
#include "XmlX.h"

#include "Module.h"
#include "OperationScope.h"

#include "kbxml/KBXml.h"

#include "classlib/OleException.h"
#include "com/Runtime.h"

#include <string>

namespace kbxml {

using namespace pfcom;

namespace {

// Success is answered as the 2-byte integer 1, not as the automation boolean, whose true value is
// -1. Clients that compare with 1 depend on this.
constexpr int16_t kFalse = 0;
constexpr int16_t kTrue = 1;

// SysStringLen gives 0 for a null string too, so null and empty arguments are treated alike.
bool IsEmptyText(BSTR s) { return SysStringLen(s) == 0; }

// A text result the member has not set: the null string.
void SetNullText(DispatchCall& c) {
    // The slot is cleared first so that a string it already holds is freed rather than
    // overwritten.
    VariantClear(c.result());
    c.result()->vt = VT_BSTR;
    c.result()->bstrVal = nullptr;
}

// Turns the failure into an exception, so that a body can use it like Check.
void SetTextOrThrow(DispatchCall& c, const std::string& text) {
    if (!c.SetText(text)) throw std::bad_alloc();
}

// "An error occured when load the '%s' file." with the path; the module's
// own string, so the module state must be switched in.
std::string LoadFailedMessage(const std::string& path) {
    std::string text;
    // If the string cannot be loaded, the bare path still tells the user which file was meant.
    if (!AfxLoadString(kIdsLoadFailed, &text)) return path;
    // The path is inserted by replacing text, not used as a printf argument or format, so percent
    // signs in a file name come out unchanged.
    std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

// The HTTP request's members as the class library's dispatch driver calls
// them: an exception the member raised becomes a dispatch exception, any
// other failure an OLE exception.
[[noreturn]] void ThrowDispatchException(EXCEPINFO& e) {
    // Declared outside the try block so that the handler can delete an exception object that was
    // created but only partly filled. Deleting null is harmless when creation itself failed.
    COleDispatchException* x = nullptr;
    try {
        std::string description = Utf8FromBstr(e.bstrDescription);
        x = NewObject<COleDispatchException>(description.c_str(), e.dwHelpContext, e.wCode);
        if (!x) throw std::bad_alloc();
        x->source = Utf8FromBstr(e.bstrSource);
        x->helpFile = Utf8FromBstr(e.bstrHelpFile);
    } catch (const std::bad_alloc&) {
        delete x;
        // The strings in `e` belong to this function. They must be freed here as well, because
        // AfxThrowMemoryException does not return.
        ClearExcepInfo(&e);
        AfxThrowMemoryException();
    }
    // The texts have been copied into the exception by now, so the originals can be freed before
    // the throw. The exception is thrown by pointer, as the class library does, and whoever
    // catches it disposes of it.
    ClearExcepInfo(&e);
    throw x;
}

} // namespace

// The handlers read their arguments by position, so the type list of a row and its handler must be
// changed together.
const DispatchMember<CXmlX> CXmlX::kMembers[] = {
    {"Initialize", &CXmlX::Initialize, {}},
    {"Load", &CXmlX::Load, {VT_BSTR}},
    {"LoadXml", &CXmlX::LoadXml, {VT_BSTR}},
    {"Save", &CXmlX::Save, {VT_BSTR}},
    {"SetRoot", &CXmlX::SetRoot, {VT_BSTR}},
    {"GetRoot", &CXmlX::GetRoot, {}},
    {"AppendTag", &CXmlX::AppendTag, {VT_DISPATCH, VT_BSTR, VT_VARIANT}},
    {"GetTagValue", &CXmlX::GetTagValue, {VT_DISPATCH}},
    {"SetTagAttribute", &CXmlX::SetTagAttribute, {VT_DISPATCH, VT_BSTR, VT_VARIANT}},
    {"GetTagAttribute", &CXmlX::GetTagAttribute, {VT_DISPATCH, VT_BSTR}},
    {"GetNextTagSibling", &CXmlX::GetNextTagSibling, {VT_DISPATCH}},
    {"GetPreviousTagSibling", &CXmlX::GetPreviousTagSibling, {VT_DISPATCH}},
    {"GetFirstTagChild", &CXmlX::GetFirstTagChild, {VT_DISPATCH}},
    {"GetTagParent", &CXmlX::GetTagParent, {VT_DISPATCH}},
    {"GetXml", &CXmlX::GetXml, {}},
    {"GetTagName", &CXmlX::GetTagName, {VT_DISPATCH}},
    {"FindTag", &CXmlX::FindTag, {VT_BSTR}},
    {"HttpOpen", &CXmlX::HttpOpen, {VT_BSTR, VT_BSTR, VT_I2, VT_BSTR, VT_BSTR}},
    {"HttpSetRequestHeader", &CXmlX::HttpSetRequestHeader, {VT_BSTR, VT_BSTR}},
    {"HttpSend", &CXmlX::HttpSend, {VT_VARIANT}},
    {"HttpResponseText", &CXmlX::HttpResponseText, {}},
    {"IsTagComment", &CXmlX::IsTagComment, {VT_DISPATCH}},
};
// Checks the number of rows against the last id, not their order; a new member goes at the end
// together with its id.
static_assert(std::size(CXmlX::kMembers) == kXmlXIsTagComment, "one row per member, in dispatch-id order");

CXmlX::CXmlX() : DispatchServer(kIidXmlX, &KBXmlModule()) {}

CXmlX::~CXmlX() = default;

// Answers TRUE only for the call that creates the document. A second call answers FALSE and keeps
// the existing document.
HRESULT CXmlX::Initialize(Call& c) {
    c.SetI2(kFalse);
    if (doc_) return S_OK;
    // A document that cannot be created is answered with FALSE alone.
    ComPtr<IXMLDOMDocument> doc;
    if (FAILED(CreateDocument(&doc))) return S_OK;
    doc_ = doc;
    c.SetI2(kTrue);
    return S_OK;
}

// Unlike the other members it collects errors itself instead of using KBXML_OPERATION, because it
// adds a record after the body has failed. It also answers FALSE for a file the parser rejects,
// where LoadXml answers TRUE for rejected text.
HRESULT CXmlX::Load(Call& c) {
    c.SetI2(kFalse);
    if (!doc_ || IsEmptyText(c.bstr(0))) return S_OK;
    // Its own scope: the records of whatever failed get the load message on
    // top before they are shown.
    classlib::ModuleStateScope state(ModuleAnchor());
    // KBXML_OPERATION would do this and the state switch above; both are repeated here because the
    // macro is not used.
    ClearThreadErrorInfo();
    CKbException* errors = CKbException::Create();
    CollectKbErrors(errors, kSource, "CXmlX::Load", __FILE__, __LINE__, [&] {
        VARIANT_BOOL loaded = VARIANT_FALSE;
        Check(doc_->load(TextValue(c.bstr(0)), &loaded));
        // The call can succeed while the file is missing or malformed. The flag, not the result
        // code, tells whether there is a document.
        if (loaded != VARIANT_FALSE) {
            c.SetI2(kTrue);
            return;
        }
        ComPtr<pfxml::IXMLDOMParseError> parseError;
        Check(doc_->get_parseError(parseError.put()));
        // Without a parse error object there is no reason to report, so the answer is FALSE with
        // no message.
        if (!parseError) return;
        Bstr reason;
        Check(parseError->get_reason(reason.put()));
        // Thrown inside the collecting scope, so the parser's reason becomes a record like that of
        // a failed call.
        ThrowKbException(1, reason.utf8().c_str(), kSource, "CXmlX::Load", 0, nullptr);
    });
    if (!errors) return S_OK;
    if (errors->GetErrorCount() > 0) {
        try {
            std::string message = LoadFailedMessage(c.text(0));
            // The message goes in after the parser's reason, which makes it the newest record, and
            // LogNewest then logs just this one.
            if (errors->AddError(1, message.c_str(), kSource, "CXmlX::Load", 0, nullptr))
                errors->LogNewest(__FILE__, __LINE__);
        } catch (const std::bad_alloc&) {
            // The records there are still go to the box.
        }
        errors->ShowErrors(pfbase::kMbOk, nullptr);
    }
    // The collector is owned here and has to be deleted whether or not it holds errors.
    errors->Delete();
    return S_OK;
}

HRESULT CXmlX::LoadXml(Call& c) {
    c.SetI2(kFalse);
    if (!doc_ || IsEmptyText(c.bstr(0))) return S_OK;
    KBXML_OPERATION("CXmlX::LoadXml", [&] {
        // Text the parser rejects still answers TRUE: only a failing call
        // is an error.
        VARIANT_BOOL parsed = VARIANT_FALSE;
        Check(doc_->loadXML(c.bstr(0), &parsed));
        c.SetI2(kTrue);
    });
    return S_OK;
}

// TRUE is set after Check, so a failing save leaves the FALSE set at the start.
HRESULT CXmlX::Save(Call& c) {
    c.SetI2(kFalse);
    if (!doc_ || IsEmptyText(c.bstr(0))) return S_OK;
    KBXML_OPERATION("CXmlX::Save", [&] {
        Check(doc_->save(TextValue(c.bstr(0))));
        c.SetI2(kTrue);
    });
    return S_OK;
}

// Starts the document anew, so previous content is replaced. The answer is a handle to the new
// root, or a null handle if anything failed.
HRESULT CXmlX::SetRoot(Call& c) {
    c.SetDispatch(nullptr);
    if (!doc_ || IsEmptyText(c.bstr(0))) return S_OK;
    KBXML_OPERATION("CXmlX::SetRoot", [&] {
        c.SetDispatch(StartDocument(doc_.get(), c.text(0), "version='1.0' encoding='UTF-8'").get());
    });
    return S_OK;
}

HRESULT CXmlX::GetRoot(Call& c) {
    c.SetDispatch(nullptr);
    if (!doc_) return S_OK;
    KBXML_OPERATION("CXmlX::GetRoot", [&] { c.SetDispatch(DocumentElement(doc_.get()).get()); });
    return S_OK;
}

// The parent is given by handle, so no path is needed and the client can pass the returned element
// as the next parent.
HRESULT CXmlX::AppendTag(Call& c) {
    c.SetDispatch(nullptr);
    if (!doc_ || !c.dispatch(0) || IsEmptyText(c.bstr(1))) return S_OK;
    KBXML_OPERATION("CXmlX::AppendTag", [&] {
        ComPtr<IXMLDOMNode> parent = NodeOfHandle(c.dispatch(0));
        // Checked before an element is created, so a refused value leaves the document unchanged.
        RefuseUnreadableValue(doc_.get(), c.arg(2), kXmlXTypes);
        ComPtr<IXMLDOMElement> element;
        Check(doc_->createElement(c.bstr(1), element.put()));
        // The value is stored while the element is still outside the tree. If storing fails, the
        // element is simply released and the document shows nothing of it.
        StoreTypedValue(element.get(), c.arg(2), kXmlXTypes);
        Check(parent->appendChild(element.get(), nullptr));
        c.SetDispatch(element.get());
    });
    return S_OK;
}

// Sets no result of its own on the early return or on failure; the slot stays as the dispatch
// layer prepared it.
HRESULT CXmlX::GetTagValue(Call& c) {
    if (!doc_ || !c.dispatch(0)) return S_OK;
    KBXML_OPERATION("CXmlX::GetTagValue", [&] {
        ComPtr<IXMLDOMNode> node = NodeOfHandle(c.dispatch(0));
        Variant value;
        Check(node->get_nodeTypedValue(value.put()));
        *c.result() = value.detach();
    });
    return S_OK;
}

HRESULT CXmlX::SetTagAttribute(Call& c) {
    c.SetI2(kFalse);
    if (!doc_ || !c.dispatch(0) || IsEmptyText(c.bstr(1))) return S_OK;
    KBXML_OPERATION("CXmlX::SetTagAttribute", [&] {
        Variant value;
        // Scripts often pass variables by reference. The copy follows the reference, so the test
        // below also catches a reference to a null value.
        Check(VariantCopyInd(value.put(), &c.arg(2)));
        // A null value is refused quietly: the attribute keeps its old value and the answer is
        // FALSE.
        if (value.vt() == VT_NULL) return;
        ComPtr<IXMLDOMElement> element = ElementOf(NodeOfHandle(c.dispatch(0)).get());
        Check(element->setAttribute(c.bstr(1), *value));
        c.SetI2(kTrue);
    });
    return S_OK;
}

HRESULT CXmlX::GetTagAttribute(Call& c) {
    if (!doc_ || !c.dispatch(0) || IsEmptyText(c.bstr(1))) return S_OK;
    KBXML_OPERATION("CXmlX::GetTagAttribute", [&] {
        ComPtr<IXMLDOMElement> element = ElementOf(NodeOfHandle(c.dispatch(0)).get());
        // A missing attribute answers the null value, not an empty one.
        Variant value;
        Check(element->getAttribute(c.bstr(1), value.put()));
        *c.result() = value.detach();
    });
    return S_OK;
}

// Shared by the four navigation members; `step` is the node method that makes the move. The line
// is a parameter, and RunOperation is called directly, so that an error names the calling member
// and not this function. When there is no node in that direction, `next` stays null and so does
// the handle.
HRESULT CXmlX::Walk(Call& c, const char* function, int line, Step step) {
    c.SetDispatch(nullptr);
    if (!doc_ || !c.dispatch(0)) return S_OK;
    RunOperation(function, __FILE__, line, [&] {
        ComPtr<IXMLDOMNode> node = NodeOfHandle(c.dispatch(0));
        ComPtr<IXMLDOMNode> next;
        Check((node.get()->*step)(next.put()));
        c.SetDispatch(next.get());
    });
    return S_OK;
}

// Moves over nodes of any kind, so the answer may be a comment or a text node. IsTagComment lets a
// client tell comments apart before it asks for a tag name.
HRESULT CXmlX::GetNextTagSibling(Call& c) {
    return Walk(c, "CXmlX::GetNextTagSibling", __LINE__, &IXMLDOMNode::get_nextSibling);
}

HRESULT CXmlX::GetPreviousTagSibling(Call& c) {
    return Walk(c, "CXmlX::GetPreviousTagSibling", __LINE__, &IXMLDOMNode::get_previousSibling);
}

// Like the sibling members it does not skip comments or text.
HRESULT CXmlX::GetFirstTagChild(Call& c) {
    return Walk(c, "CXmlX::GetFirstTagChild", __LINE__, &IXMLDOMNode::get_firstChild);
}

// The parent of the root element is the document node itself, so climbing goes one step beyond the
// root before it ends in a null handle.
HRESULT CXmlX::GetTagParent(Call& c) {
    return Walk(c, "CXmlX::GetTagParent", __LINE__, &IXMLDOMNode::get_parentNode);
}

HRESULT CXmlX::GetXml(Call& c) {
    SetNullText(c);
    if (!doc_) return S_OK;
    KBXML_OPERATION("CXmlX::GetXml", [&] { SetTextOrThrow(c, NodeXml(doc_.get())); });
    return S_OK;
}

// Gives a null text without a document, an empty text for a null handle and otherwise the tag name
// with its prefix.
HRESULT CXmlX::GetTagName(Call& c) {
    SetNullText(c);
    if (!doc_) return S_OK;
    if (!c.dispatch(0)) return c.SetText(std::string()) ? S_OK : E_OUTOFMEMORY;
    KBXML_OPERATION("CXmlX::GetTagName", [&] {
        ComPtr<IXMLDOMElement> element = ElementOf(NodeOfHandle(c.dispatch(0)).get());
        Bstr name;
        Check(element->get_tagName(name.put()));
        // The null text is replaced only once the name has been read, so a failure above leaves it
        // in place. detach then passes the string to the result without a copy.
        VariantClear(c.result());
        c.result()->vt = VT_BSTR;
        c.result()->bstrVal = name.detach();
    });
    return S_OK;
}

// The selection starts at the root element, not at the document. For <a><b/></a> the path "b"
// finds the child, while "a" finds nothing. The first match is returned.
HRESULT CXmlX::FindTag(Call& c) {
    c.SetDispatch(nullptr);
    if (!doc_ || IsEmptyText(c.bstr(0))) return S_OK;
    KBXML_OPERATION("CXmlX::FindTag", [&] {
        ComPtr<IXMLDOMElement> root = DocumentElement(doc_.get());
        if (!root) return;
        ComPtr<IXMLDOMNode> found;
        Check(root->selectSingleNode(c.bstr(0), found.put()));
        c.SetDispatch(found.get());
    });
    return S_OK;
}

// Calls the request object by name: the name is turned into a dispatch id, then the id is invoked
// with `flags` choosing method or property. http_ must be set. Failures leave as exceptions, so it
// has to be called from an operation body.
void CXmlX::CallHttp(const char16_t* name, uint16_t flags, const VARIANT* args, size_t count,
                     VARIANT* result) {
    // Names travel as automation strings.
    Bstr member = Bstr::Adopt(SysAllocString(name));
    if (!member.get()) throw std::bad_alloc();
    OLECHAR* names[] = {member.get()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = http_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) AfxThrowOleException(hr);
    EXCEPINFO excep{};
    hr = DispatchInvoke(http_.get(), id, flags, args, count, result, &excep);
    // This call takes over the strings in `excep` and does not return; on the other paths the next
    // line frees them.
    if (hr == DISP_E_EXCEPTION) ThrowDispatchException(excep);
    ClearExcepInfo(&excep);
    if (FAILED(hr)) AfxThrowOleException(hr);
}

// A repeated call answers FALSE and leaves the first request untouched.
HRESULT CXmlX::HttpOpen(Call& c) {
    c.SetI2(kFalse);
    // One request object per document object, opened once.
    if (http_) return S_OK;
    ComPtr<IDispatch> request;
    // If the component cannot be created, the answer is FALSE without a message box, as in
    // Initialize.
    if (FAILED(CreateInstanceByProgID("Microsoft.XMLHTTP", IID_IDispatch, request.putVoid()))) return S_OK;
    http_ = request;
    KBXML_OPERATION("CXmlX::HttpOpen", [&] {
        VARIANT async;
        VariantInit(&async);
        async.vt = VT_I2;
        async.iVal = c.i2(2);
        // The order is that of the request's open method: method, address, asynchronous flag, user
        // and password. The array holds plain copies whose strings still belong to the call, so
        // nothing here is cleared.
        const VARIANT args[] = {c.arg(0), c.arg(1), async, c.arg(3), c.arg(4)};
        CallHttp(u"open", DISPATCH_METHOD, args, std::size(args), nullptr);
        c.SetI2(kTrue);
    });
    return S_OK;
}

// Has no result. The request accepts headers after open and before send, so clients must call in
// that order.
HRESULT CXmlX::HttpSetRequestHeader(Call& c) {
    if (!http_) return S_OK;
    KBXML_OPERATION("CXmlX::HttpSetRequestHeader", [&] {
        const VARIANT args[] = {c.arg(0), c.arg(1)};
        CallHttp(u"setRequestHeader", DISPATCH_METHOD, args, std::size(args), nullptr);
    });
    return S_OK;
}

HRESULT CXmlX::HttpSend(Call& c) {
    if (!http_) return S_OK;
    KBXML_OPERATION("CXmlX::HttpSend", [&] {
        const VARIANT args[] = {c.arg(0)};
        CallHttp(u"send", DISPATCH_METHOD, args, std::size(args), nullptr);
    });
    return S_OK;
}

// The empty text is set first, so a client gets a text even if no request was opened or reading it
// fails.
HRESULT CXmlX::HttpResponseText(Call& c) {
    if (!c.SetText(std::string())) return E_OUTOFMEMORY;
    if (!http_) return S_OK;
    KBXML_OPERATION("CXmlX::HttpResponseText", [&] {
        Variant text;
        CallHttp(u"responseText", DISPATCH_PROPERTYGET, nullptr, 0, text.put());
        // Converted in place, so the client gets a string whatever type the property had. This
        // comes before the result is cleared, which keeps the empty text if the conversion fails.
        Check(VariantChangeType(text.get(), text.get(), 0, VT_BSTR));
        VariantClear(c.result());
        *c.result() = text.detach();
    });
    return S_OK;
}

// Answers a 4-byte 0 or 1, unlike the 2-byte results of the other yes-or-no members. A null handle
// or a failure counts as 0.
HRESULT CXmlX::IsTagComment(Call& c) {
    c.SetI4(0);
    if (!doc_ || !c.dispatch(0)) return S_OK;
    KBXML_OPERATION("CXmlX::IsTagComment", [&] {
        if (IsComment(NodeOfHandle(c.dispatch(0)).get())) c.SetI4(1);
    });
    return S_OK;
}

} // namespace kbxml
