#pragma once
// KBXml (KBXml.so): the XML module. An in-process automation server with two
// creatable classes, reached through the component layer by ProgID and
// driven by dispatch id:
//   "KBXml.XmlX"      - one XML document whose nodes the caller holds as
//                       handles (automation references it releases);
//   "KBXml.XmlDomTag" - one XML document addressed by selection paths and
//                       indexes, with the "DataType"/"Value" record
//                       convention;
// plus the flat XmlDomTag exports, which all work on one module-global
// XmlDomTag object.
//
// No operation lets an error reach its caller: errors end as one message box
// shown by the module, and the operation returns its initial result.
//
// Threads: an object belongs to the thread of the client that created it.
// The flat exports share one document without a lock; callers must not use
// them from two threads at once.
#include "com/Guid.h"
#include "com/Variant.h"

#include <cstdint>

#define KBXML_EXPORT extern "C" __attribute__((visibility("default")))

namespace kbxml {

constexpr const char* kXmlXProgId = "KBXml.XmlX";
constexpr const char* kXmlDomTagProgId = "KBXml.XmlDomTag";

constexpr pfcom::CLSID kClsidXmlX = {0x708207E4, 0xEACB, 0x11D4,
                                     {0xB5, 0x41, 0x00, 0x01, 0x02, 0x0A, 0x68, 0x75}};
constexpr pfcom::IID kIidXmlX = {0x708207E3, 0xEACB, 0x11D4,
                                 {0xB5, 0x41, 0x00, 0x01, 0x02, 0x0A, 0x68, 0x75}};
constexpr pfcom::CLSID kClsidXmlDomTag = {0x88427EF4, 0x9DBC, 0x11D4,
                                          {0xB4, 0xE6, 0x00, 0x01, 0x02, 0x0A, 0x68, 0x75}};
constexpr pfcom::IID kIidXmlDomTag = {0x88427EF3, 0x9DBC, 0x11D4,
                                      {0xB4, 0xE6, 0x00, 0x01, 0x02, 0x0A, 0x68, 0x75}};
// The type library unregistration removes (never registered by the module).
constexpr pfcom::GUID kTypeLibId = kIidXmlX;
constexpr uint16_t kTypeLibMajor = 1;
constexpr uint16_t kTypeLibMinor = 0;

// Members of "KBXml.XmlX". Results: "short" is VT_I2 1 or 0; a handle is a
// VT_DISPATCH (null for none) the caller releases; a text is a VT_BSTR the
// caller frees (a null string where the member has no document); a value is
// any VARIANT the caller owns. Handle arguments are VT_DISPATCH, borrowed.
enum XmlXMember : int32_t {
    kXmlXInitialize = 1,            // () -> short
    kXmlXLoad = 2,                  // (path) -> short
    kXmlXLoadXml = 3,               // (text) -> short
    kXmlXSave = 4,                  // (path) -> short
    kXmlXSetRoot = 5,               // (name) -> handle
    kXmlXGetRoot = 6,               // () -> handle
    kXmlXAppendTag = 7,             // (parent, name, value) -> handle
    kXmlXGetTagValue = 8,           // (handle) -> value
    kXmlXSetTagAttribute = 9,       // (handle, name, value) -> short
    kXmlXGetTagAttribute = 10,      // (handle, name) -> value
    kXmlXGetNextTagSibling = 11,    // (handle) -> handle
    kXmlXGetPreviousTagSibling = 12,
    kXmlXGetFirstTagChild = 13,
    kXmlXGetTagParent = 14,
    kXmlXGetXml = 15,               // () -> text
    kXmlXGetTagName = 16,           // (handle) -> text
    kXmlXFindTag = 17,              // (path) -> handle
    kXmlXHttpOpen = 18,             // (method, URL, async as VT_I2, user, password) -> short
    kXmlXHttpSetRequestHeader = 19, // (name, value)
    kXmlXHttpSend = 20,             // (body value)
    kXmlXHttpResponseText = 21,     // () -> text
    kXmlXIsTagComment = 22,         // (handle) -> VT_I4 1 or 0
};

// Members of "KBXml.XmlDomTag". Texts are VT_BSTR, counts VT_I4, indexes
// VT_I4 counted from 0.
enum XmlDomTagMember : int32_t {
    kXmlDomTagAttach = 1,            // (path)
    kXmlDomTagDetach = 2,            // ()
    kXmlDomTagLoad = 3,              // (path)
    kXmlDomTagAppendTag = 4,         // (name, parent path, value)
    kXmlDomTagGetXml = 5,            // () -> text
    kXmlDomTagSave = 6,              // (path)
    kXmlDomTagGetRoot = 7,           // () -> text
    kXmlDomTagGetRootChildCount = 8, // () -> count
    kXmlDomTagGetRootChild = 9,      // (index) -> text
    kXmlDomTagGetNodeChildCount = 10,// (path, index) -> count
    kXmlDomTagGetNodeChild = 11,     // (path, index, child index) -> text
    kXmlDomTagLoadXml = 12,          // (text)
    kXmlDomTagGetNodeChildValue = 13,// (path, index, child index) -> value
};

} // namespace kbxml

// The flat exports, all on the module-global XmlDomTag object. The narrow
// forms take UTF-8 texts, the "W" forms UTF-16; a null text is an empty one.
// Indexes count from 0; a flag is 0 or not 0.

// Attaches a new document when none is attached, and loads `path` into it
// when it is not empty. Ignored while a document is attached.
KBXML_EXPORT void XmlDomTagAttach(const char* path);
KBXML_EXPORT void XmlDomTagAttachW(const char16_t* path);
// Releases the document.
KBXML_EXPORT void XmlDomTagDetach();
KBXML_EXPORT void XmlDomTagLoadXml(const char* text);
KBXML_EXPORT void XmlDomTagLoadXmlW(const char16_t* text);
KBXML_EXPORT void XmlDomTagSave(const char* path);
KBXML_EXPORT void XmlDomTagSaveW(const char16_t* path);
// The value of the record `tag` number `index` below `path` when the root
// element is named `rootName` (exactly); VT_EMPTY otherwise. The caller owns
// the value and clears it (pfcom::VariantClear).
KBXML_EXPORT pfcom::VARIANT XmlDomTagGetTagData(const char* rootName, const char* path, const char* tag,
                                                int32_t index);
KBXML_EXPORT pfcom::VARIANT XmlDomTagGetTagDataW(const char16_t* rootName, const char16_t* path,
                                                 const char16_t* tag, int32_t index);
// The XML text of the whole document (empty `path`) or of match number
// `index` of `path`. Returns the size it needs with its terminator: bytes of
// UTF-8 for the narrow form, UTF-16 units for the wide one. With a buffer of
// `bufferSize` bytes (units), copies as much of the text as fits, cut on a
// character boundary and terminated; a null buffer only asks for the size.
KBXML_EXPORT int32_t XmlDomTagGetDataString(const char* path, char* buffer, int32_t bufferSize, int32_t index);
KBXML_EXPORT int32_t XmlDomTagGetDataStringW(const char16_t* path, char16_t* buffer, int32_t bufferSize,
                                             int32_t index);
// The number of nodes `path` selects from the document; 0 for an empty path.
KBXML_EXPORT int32_t XmlDomTagGetTagCount(const char* path);
KBXML_EXPORT int32_t XmlDomTagGetTagCountW(const char16_t* path);
// Writes a string, 8-bit unsigned, 16-bit, 32-bit or 8-byte real `value`
// (borrowed; null or any other type writes nothing) as the record `tag`:
// appended below the last match of `path` when `append` is set, else into
// the existing record number `index` below `path`.
KBXML_EXPORT void XmlDomTagSetTagData(const char* rootName, const char* path, const char* tag,
                                      const pfcom::VARIANT* value, int32_t index, int32_t append);
KBXML_EXPORT void XmlDomTagSetTagDataW(const char16_t* rootName, const char16_t* path, const char16_t* tag,
                                       const pfcom::VARIANT* value, int32_t index, int32_t append);
// Appends an empty element `name` below the last match of `parentPath`; an
// empty parent path starts a new document with `name` as its root.
KBXML_EXPORT void XmlDomTagAppendTag(const char* name, const char* parentPath);
KBXML_EXPORT void XmlDomTagAppendTagW(const char16_t* name, const char16_t* parentPath);
