/*
 * Implements a scriptable object around one XML document held in doc_. Attach creates that
 * document, and the other operations return their initial result while it is missing. An operation
 * runs its body through KBXML_OPERATION, so a failed Check leaves the body as an exception and the
 * result variable declared outside it is what the caller gets. The Call... methods at the end
 * unpack dispatch arguments and forward to the same operations. Typed records pass through
 * RecordOf when written and RecordValue when read, and these two must agree on type names and
 * number formats.
 */
#include "XmlDomTag.h"

#include "Module.h"
#include "OperationScope.h"

#include "kbxml/KBXml.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace kbxml {

using namespace pfcom;

namespace {

// Record texts are the files' own: numbers are read and written in the C
// locale whatever locale the calling thread uses.
locale_t CLocale() {
    // A function static is created once, on first use, and is thread-safe to initialise. It is
    // kept until the process ends because the conversions below use it on each call.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The C library's decimal conversions: leading blanks skipped, reading stops
// at the first character that does not fit, no number gives 0; the value is
// then cut to the record's type as the C library's int conversions cut it.
long ReadInteger(const std::string& text) { return ::strtol_l(text.c_str(), nullptr, 10, CLocale()); }
// With a thread locale whose decimal sign is a comma, plain strtod would read "2.5" as 2; the
// explicit C locale keeps the point.
double ReadReal(const std::string& text) { return ::strtod_l(text.c_str(), nullptr, CLocale()); }

// Exponent form with as few digits as read back to the same double (15
// digits after the point, as records were once written, lose the last bit
// of some values: 0.1 + 0.2 read back as 0.29999999999999999). The readers
// take both forms.
std::string ExponentText(double value) {
    // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
    // 64 is ample and the conversion's error code is not looked at. to_chars writes no terminating
    // zero, hence the string is built from the end pointer. 1.5 becomes "1.5e+00", and 0.1 + 0.2
    // becomes "3.0000000000000004e-01".
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return std::string(buf, r.ptr);
}

// The record's data type and value text for a value; false for a type no
// record holds (nothing is written then).
bool RecordOf(const VARIANT& value, const char** type, std::string* text) {
    // The type must match exactly, so a by-reference variant falls to the default as well. The
    // casts to int make to_string print a number: a byte of 65 gives "65", not "A". A new type
    // needs a case here and a matching line in RecordValue, or it could be written but not read.
    switch (value.vt) {
    case VT_BSTR: *type = "string"; *text = Utf8FromBstr(value.bstrVal); return true;
    case VT_UI1: *type = "byte"; *text = std::to_string(int(value.bVal)); return true;
    case VT_I2: *type = "short"; *text = std::to_string(int(value.iVal)); return true;
    case VT_I4: *type = "long"; *text = std::to_string(value.lVal); return true;
    case VT_R8: *type = "double"; *text = ExponentText(value.dblVal); return true;
    default: return false;
    }
}

// Type names are compared exactly, case included, and an unknown name gives an empty value rather
// than an error. Integers are narrowed by the cast: "300" read as a byte gives 44, and "40000"
// read as a short gives -25536. "12abc" read as a long gives 12.
Variant RecordValue(const std::string& type, const std::string& text) {
    if (type == "string") return Variant::Text(text);
    if (type == "byte") return Variant::UI1(static_cast<uint8_t>(ReadInteger(text)));
    if (type == "short") return Variant::I2(static_cast<int16_t>(ReadInteger(text)));
    if (type == "long") return Variant::I4(static_cast<int32_t>(ReadInteger(text)));
    if (type == "double") return Variant::R8(ReadReal(text));
    return Variant();
}

// Tells a missing attribute from an empty one: a missing one sets `present` to false, while
// DataType="" sets it to true and returns an empty text. `present` is always written to, so it
// must not be null. Throws on a failed call, so it belongs inside an operation body.
std::string AttributeText(IXMLDOMElement* element, const char* name, bool* present) {
    Bstr n = NewBstr(name);
    Variant v;
    Check(element->getAttribute(n.get(), v.put()));
    *present = v.vt() != VT_NULL && v.vt() != VT_EMPTY;
    return *present ? v.text() : std::string();
}

// Setting the text of an element replaces its whole content, child elements included, so this is
// meant for leaf elements such as "Value".
void SetText(IXMLDOMNode* node, const std::string& text) {
    Bstr t = NewBstr(text);
    Check(node->put_text(t.get()));
}

// The text result of a dispatch member; E_OUTOFMEMORY when it cannot be
// handed out.
HRESULT SetTextResult(DispatchCall& c, const std::string& text) {
    // This is the one failure the dispatch members pass to the client as a code, because here the
    // operation has already ended and its error scope is gone.
    return c.SetText(text) ? S_OK : E_OUTOFMEMORY;
}

} // namespace

// Each row gives the member's name, its handler and the types of its arguments. The handlers read
// arguments by position and type, for instance c.text(0) and c.i4(1), so a changed type list must
// be matched in the handler.
const DispatchMember<CXmlDomTag> CXmlDomTag::kMembers[] = {
    {"Attach", &CXmlDomTag::CallAttach, {VT_BSTR}},
    {"Detach", &CXmlDomTag::CallDetach, {}},
    {"Load", &CXmlDomTag::CallLoad, {VT_BSTR}},
    {"AppendTag", &CXmlDomTag::CallAppendTag, {VT_BSTR, VT_BSTR, VT_VARIANT}},
    {"GetXml", &CXmlDomTag::CallGetXml, {}},
    {"Save", &CXmlDomTag::CallSave, {VT_BSTR}},
    {"GetRoot", &CXmlDomTag::CallGetRoot, {}},
    {"GetRootChildCount", &CXmlDomTag::CallGetRootChildCount, {}},
    {"GetRootChild", &CXmlDomTag::CallGetRootChild, {VT_I4}},
    {"GetNodeChildCount", &CXmlDomTag::CallGetNodeChildCount, {VT_BSTR, VT_I4}},
    {"GetNodeChild", &CXmlDomTag::CallGetNodeChild, {VT_BSTR, VT_I4, VT_I4}},
    {"LoadXml", &CXmlDomTag::CallLoadXml, {VT_BSTR}},
    {"GetNodeChildValue", &CXmlDomTag::CallGetNodeChildValue, {VT_BSTR, VT_I4, VT_I4}},
};
// This compares the number of rows with the last dispatch id only. Two swapped rows still compile,
// so the order has to be kept by hand when a member is added.
static_assert(std::size(CXmlDomTag::kMembers) == kXmlDomTagGetNodeChildValue,
              "one row per member, in dispatch-id order");

CXmlDomTag::CXmlDomTag() : DispatchServer(kIidXmlDomTag, &KBXmlModule()) {}

CXmlDomTag::CXmlDomTag(ServerModule* module) : DispatchServer(kIidXmlDomTag, module) {}

CXmlDomTag::~CXmlDomTag() = default;

// ---- operations ----

void CXmlDomTag::Attach(const std::string& path) noexcept {
    // An attached object ignores every later Attach, whatever its path.
    if (doc_) return;
    // The new document stays in a local until its three settings have succeeded. If one fails,
    // doc_ is still null and a later Attach can try again.
    KBXML_OPERATION("CXmlDomTag::Attach", [&] {
        ComPtr<IXMLDOMDocument> doc;
        Check(CreateDocument(&doc));
        // Loading synchronously means the content is there when load returns, so the next
        // operation can select from it at once.
        Check(doc->put_async(VARIANT_FALSE));
        // Documents are checked for well-formedness but not against a DTD or schema.
        Check(doc->put_validateOnParse(VARIANT_FALSE));
        // External entities and DTDs named by a document are not fetched.
        Check(doc->put_resolveExternals(VARIANT_FALSE));
        // From here the object counts as attached, even if the load below fails. The document then
        // exists but may be empty, and Load or LoadXml can still fill it.
        doc_ = doc;
        // An empty path is the way to attach without a file, for a document that AppendTag or
        // LoadXml will build. The return leaves the lambda, not Attach itself.
        if (path.empty()) return;
        Bstr p = NewBstr(path);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        Check(doc_->load(TextValue(p.get()), &loaded));
    });
}

// Drops the document without saving it, so unsaved changes are lost. A later Attach starts with a
// new document.
void CXmlDomTag::Detach() noexcept { doc_.reset(); }

// Reuses the document object made by Attach, along with its parser settings, and replaces its
// content.
void CXmlDomTag::Load(const std::string& path) noexcept {
    if (!doc_) return;
    KBXML_OPERATION("CXmlDomTag::Load", [&] {
        Bstr p = NewBstr(path);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        // Check sees the call's result code. The `loaded` flag is received because the interface
        // requires it, and its value is not used.
        Check(doc_->load(TextValue(p.get()), &loaded));
    });
}

// Takes the XML itself rather than a path, and otherwise behaves as Load does.
void CXmlDomTag::LoadXml(const std::string& text) noexcept {
    if (!doc_) return;
    KBXML_OPERATION("CXmlDomTag::LoadXml", [&] {
        Bstr t = NewBstr(text);
        VARIANT_BOOL parsed = VARIANT_FALSE;
        Check(doc_->loadXML(t.get(), &parsed));
    });
}

// An empty path is ignored silently, before the error scope is entered, so no message box appears.
void CXmlDomTag::Save(const std::string& path) noexcept {
    if (!doc_ || path.empty()) return;
    KBXML_OPERATION("CXmlDomTag::Save", [&] {
        Bstr p = NewBstr(path);
        Check(doc_->save(TextValue(p.get())));
    });
}

// Works in two modes. With an empty parent path the document is started anew with this element as
// root; otherwise the element is added as the last child of the last node the path selects. If the
// path selects nothing, nothing is added and no error is shown.
void CXmlDomTag::AppendTag(const std::string& name, const std::string& parentPath, const VARIANT& value) noexcept {
    if (!doc_) return;
    KBXML_OPERATION("CXmlDomTag::AppendTag", [&] {
        // This comes before StartDocument on purpose: a value that is refused must not cost the
        // client the document it already has.
        RefuseUnreadableValue(doc_.get(), value, kXmlDomTagTypes);
        if (parentPath.empty()) {
            // A new document with `name` as its root.
            ComPtr<IXMLDOMElement> root = StartDocument(doc_.get(), name, "version='1.0'");
            StoreTypedValue(root.get(), value, kXmlDomTagTypes);
            return;
        }
        // With three matches n is 3 and item 2 becomes the parent. A client can therefore append a
        // row and then its cells by the same path, since the newest row is the last match.
        ComPtr<IXMLDOMNodeList> matches = SelectAll(doc_.get(), parentPath);
        const int32_t n = Length(matches.get());
        if (n == 0) return;
        ComPtr<IXMLDOMNode> parent = Item(matches.get(), n - 1);
        Bstr elementName = NewBstr(name);
        Bstr noNamespace = NewBstr("");
        ComPtr<IXMLDOMNode> element;
        // The node type travels as a variant. The empty namespace puts the element in no
        // namespace.
        Check(doc_->createNode(*Variant::I4(pfxml::NODE_ELEMENT), elementName.get(), noNamespace.get(),
                               element.put()));
        Check(parent->appendChild(element.get(), nullptr));
        StoreTypedValue(element.get(), value, kXmlDomTagTypes);
    });
}

// The text is declared outside the body because errors do not leave the operation. If NodeXml
// throws, the assignment never happens and the empty text is returned.
std::string CXmlDomTag::GetXml() noexcept {
    std::string xml;
    if (!doc_) return xml;
    KBXML_OPERATION("CXmlDomTag::GetXml", [&] { xml = NodeXml(doc_.get()); });
    return xml;
}

// Returns the tag name as written, prefix included. For a root <a:list> this is "a:list", while
// NamedRoot compares the base name "list".
std::string CXmlDomTag::GetRoot() noexcept {
    std::string name;
    if (!doc_) return name;
    KBXML_OPERATION("CXmlDomTag::GetRoot", [&] {
        ComPtr<IXMLDOMElement> root = DocumentElement(doc_.get());
        if (!root) return;
        Bstr tag;
        Check(root->get_tagName(tag.put()));
        name = tag.utf8();
    });
    return name;
}

// Counts child elements, leaving out text and comments. <r>x<a/><!-- c --><b/></r> gives 2.
int32_t CXmlDomTag::GetRootChildCount() noexcept {
    int32_t count = 0;
    if (!doc_) return count;
    KBXML_OPERATION("CXmlDomTag::GetRootChildCount", [&] {
        ComPtr<IXMLDOMElement> root = DocumentElement(doc_.get());
        if (root) count = ElementCount(Children(root.get()).get());
    });
    return count;
}

// Uses the same element numbering as GetRootChildCount, so valid indexes run from 0 to that count
// less one.
std::string CXmlDomTag::GetRootChild(int32_t index) noexcept {
    std::string name;
    if (!doc_) return name;
    KBXML_OPERATION("CXmlDomTag::GetRootChild", [&] {
        ComPtr<IXMLDOMElement> root = DocumentElement(doc_.get());
        if (!root) return;
        ComPtr<IXMLDOMNode> child = ElementItem(Children(root.get()).get(), index);
        if (child) name = NodeName(child.get());
    });
    return name;
}

// Both indexes number elements only. It has no check for doc_ and lets exceptions through, so it
// must be called from an operation body after doc_ was tested. The node lists are temporaries that
// live to the end of their statement, long enough for ElementItem to use the raw pointer.
ComPtr<IXMLDOMNode> CXmlDomTag::NodeChild(const std::string& path, int32_t index, int32_t childIndex) {
    ComPtr<IXMLDOMNode> element = ElementItem(SelectAll(doc_.get(), path).get(), index);
    if (!element) return {};
    return ElementItem(Children(element.get()).get(), childIndex);
}

// The index picks one element among the matches of the path, and the count is of that element's
// children, not of the matches. GetTagCount gives the number of matches.
int32_t CXmlDomTag::GetNodeChildCount(const std::string& path, int32_t index) noexcept {
    int32_t count = 0;
    if (!doc_) return count;
    KBXML_OPERATION("CXmlDomTag::GetNodeChildCount", [&] {
        ComPtr<IXMLDOMNode> element = ElementItem(SelectAll(doc_.get(), path).get(), index);
        if (element) count = ElementCount(Children(element.get()).get());
    });
    return count;
}

std::string CXmlDomTag::GetNodeChild(const std::string& path, int32_t index, int32_t childIndex) noexcept {
    std::string name;
    if (!doc_) return name;
    KBXML_OPERATION("CXmlDomTag::GetNodeChild", [&] {
        ComPtr<IXMLDOMNode> child = NodeChild(path, index, childIndex);
        if (child) name = NodeName(child.get());
    });
    return name;
}

// Unlike the name from GetNodeChild, this is the parser's typed value, so an element that carries
// a data type answers in that type. It does not look at "DataType" records; GetTagData does that.
Variant CXmlDomTag::GetNodeChildValue(const std::string& path, int32_t index, int32_t childIndex) noexcept {
    Variant value;
    if (!doc_) return value;
    KBXML_OPERATION("CXmlDomTag::GetNodeChildValue", [&] {
        ComPtr<IXMLDOMNode> child = NodeChild(path, index, childIndex);
        if (child) Check(child->get_nodeTypedValue(value.put()));
    });
    return value;
}

// Needs doc_ to be set and may throw, like NodeChild.
ComPtr<IXMLDOMElement> CXmlDomTag::NamedRoot(const std::string& rootName) {
    ComPtr<IXMLDOMElement> root = DocumentElement(doc_.get());
    // Compared exactly: a root name differing only in case is another name.
    if (!root || BaseName(root.get()) != rootName) return {};
    return root;
}

// The path is relative to the root, whose name is given separately. With path "Items", tag "Count"
// and index 1, "Items/Count" is selected from the root and its second match is the record,
// whichever parent it sits under.
Variant CXmlDomTag::GetTagData(const std::string& rootName, const std::string& path, const std::string& tag,
                               int32_t index) noexcept {
    Variant value;
    if (!doc_) return value;
    KBXML_OPERATION("CXmlDomTag::GetTagData", [&] {
        ComPtr<IXMLDOMElement> root = NamedRoot(rootName);
        if (!root) return;
        ComPtr<IXMLDOMNode> record = Item(SelectAll(root.get(), path + "/" + tag).get(), index);
        if (!record) return;
        bool typed = false;
        std::string type = AttributeText(ElementOf(record.get()).get(), "DataType", &typed);
        ComPtr<IXMLDOMNode> text = SelectSingle(record.get(), "Value");
        // A record needs both parts. Without the attribute or the "Value" child the result stays
        // empty, with no message.
        if (!typed || !text) return;
        value = RecordValue(type, NodeText(text.get()));
    });
    return value;
}

// With an empty path the whole document is returned and the index is ignored.
std::string CXmlDomTag::GetDataString(const std::string& path, int32_t index) noexcept {
    std::string text;
    if (!doc_) return text;
    KBXML_OPERATION("CXmlDomTag::GetDataString", [&] {
        if (path.empty()) {
            text = NodeXml(doc_.get());
            return;
        }
        // Indexes here follow the same list that GetTagCount measures, so 0 up to that count less
        // one are valid.
        ComPtr<IXMLDOMNode> match = Item(SelectAll(doc_.get(), path).get(), index);
        if (match) text = NodeXml(match.get());
    });
    return text;
}

// An empty path answers 0 without a selection, whereas GetDataString takes it to mean the whole
// document.
int32_t CXmlDomTag::GetTagCount(const std::string& path) noexcept {
    int32_t count = 0;
    if (!doc_ || path.empty()) return count;
    KBXML_OPERATION("CXmlDomTag::GetTagCount", [&] { count = Length(SelectAll(doc_.get(), path).get()); });
    return count;
}

// When appending, the path selects the parents, the last match gets the new record and `index` is
// unused. When replacing, the path and tag select records and `index` picks one of them.
void CXmlDomTag::SetTagData(const std::string& rootName, const std::string& path, const std::string& tag,
                            const VARIANT* value, int32_t index, bool append) noexcept {
    if (!doc_ || !value) return;
    KBXML_OPERATION("CXmlDomTag::SetTagData", [&] {
        const char* type = nullptr;
        std::string text;
        // Reals of 4 bytes, booleans and every other type are not written.
        if (!RecordOf(*value, &type, &text)) return;
        // A text that would come back altered is refused before anything
        // is written, as AppendTag refuses it.
        if (!TextReadsBack(*value)) RefuseUnreadable(type);
        ComPtr<IXMLDOMElement> root = NamedRoot(rootName);
        if (!root) return;
        ComPtr<IXMLDOMNodeList> matches = SelectAll(root.get(), append ? path : path + "/" + tag);
        if (append) {
            const int32_t n = Length(matches.get());
            if (n == 0) return;
            ComPtr<IXMLDOMNode> parent = Item(matches.get(), n - 1);
            // The record is built completely before it is joined to the tree. If a step fails, the
            // document is left as it was and not with half a record.
            ComPtr<IXMLDOMElement> record = NewElement(doc_.get(), tag);
            SetAttributeText(record.get(), "DataType", type);
            ComPtr<IXMLDOMElement> valueElement = NewElement(doc_.get(), "Value");
            SetText(valueElement.get(), text);
            Check(record->appendChild(valueElement.get(), nullptr));
            Check(parent->appendChild(record.get(), nullptr));
            return;
        }
        ComPtr<IXMLDOMNode> record = Item(matches.get(), index);
        if (!record) return;
        // Only what the record has is replaced; nothing missing is created.
        ComPtr<IXMLDOMElement> element = ElementOf(record.get());
        // The attribute and the "Value" child are handled independently. Writing the double 2.5
        // over a "long" record changes DataType to "double" and the text to "2.5e+00", so type and
        // text stay in step.
        bool typed = false;
        // Only the presence flag is wanted; the old type name is dropped.
        AttributeText(element.get(), "DataType", &typed);
        if (typed) SetAttributeText(element.get(), "DataType", type);
        ComPtr<IXMLDOMNode> valueElement = SelectSingle(record.get(), "Value");
        if (valueElement) SetText(valueElement.get(), text);
    });
}

// ---- dispatch members ----

HRESULT CXmlDomTag::CallAttach(Call& c) {
    // S_OK is returned whatever happened, because a failure has already been shown by the
    // operation. The other Call... methods without a text result do the same.
    Attach(c.text(0));
    return S_OK;
}

HRESULT CXmlDomTag::CallDetach(Call&) {
    Detach();
    return S_OK;
}

HRESULT CXmlDomTag::CallLoad(Call& c) {
    Load(c.text(0));
    return S_OK;
}

HRESULT CXmlDomTag::CallAppendTag(Call& c) {
    // The third argument is passed on as the raw variant, since its type decides how the value is
    // stored.
    AppendTag(c.text(0), c.text(1), c.arg(2));
    return S_OK;
}

HRESULT CXmlDomTag::CallGetXml(Call& c) { return SetTextResult(c, GetXml()); }

HRESULT CXmlDomTag::CallSave(Call& c) {
    Save(c.text(0));
    return S_OK;
}

HRESULT CXmlDomTag::CallGetRoot(Call& c) { return SetTextResult(c, GetRoot()); }

HRESULT CXmlDomTag::CallGetRootChildCount(Call& c) {
    c.SetI4(GetRootChildCount());
    return S_OK;
}

HRESULT CXmlDomTag::CallGetRootChild(Call& c) { return SetTextResult(c, GetRootChild(c.i4(0))); }

HRESULT CXmlDomTag::CallGetNodeChildCount(Call& c) {
    c.SetI4(GetNodeChildCount(c.text(0), c.i4(1)));
    return S_OK;
}

HRESULT CXmlDomTag::CallGetNodeChild(Call& c) { return SetTextResult(c, GetNodeChild(c.text(0), c.i4(1), c.i4(2))); }

HRESULT CXmlDomTag::CallLoadXml(Call& c) {
    LoadXml(c.text(0));
    return S_OK;
}

// detach hands ownership to the result slot; otherwise the temporary would free the value on its
// way out.
HRESULT CXmlDomTag::CallGetNodeChildValue(Call& c) {
    *c.result() = GetNodeChildValue(c.text(0), c.i4(1), c.i4(2)).detach();
    return S_OK;
}

} // namespace kbxml
