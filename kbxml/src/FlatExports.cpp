// The flat exports: each converts its texts (the narrow forms from UTF-8,
// the wide ones from UTF-16) and calls the same operation of the
// module-global object. Nothing is locked: callers of one process share the
// object and must not call from two threads at once.
#include "Module.h"
#include "XmlDomTag.h"

#include "kbxml/KBXml.h"

#include "base/Text.h"

#include <climits>
#include <new>
#include <string>

using kbxml::GlobalXmlDomTag;

namespace {

std::string FromNarrow(const char* text) { return text ? std::string(text) : std::string(); }

std::string FromWide(const char16_t* text) {
    return text ? pfbase::Utf16ToUtf8(std::u16string_view(text, pfbase::Utf16Length(text))) : std::string();
}

// Runs an export; a conversion that runs out of memory gives the export's
// initial result, as an error of the operation would.
template <class R, class Body>
R Guarded(R initial, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return initial;
    }
}

template <class Body>
void Guarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

pfcom::VARIANT Empty() {
    pfcom::VARIANT v;
    pfcom::VariantInit(&v);
    return v;
}

int32_t SizeResult(std::size_t units) {
    return units >= std::size_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(units + 1);
}

// The size the text needs with its terminator; with a buffer, as much of
// the text as fits in `bufferSize` bytes, cut on a character boundary and
// terminated. The caller's size is trusted no further than it says.
int32_t CopyOut(const std::string& text, char* buffer, int32_t bufferSize) {
    if (buffer && bufferSize > 0) pfbase::CopyUtf8ToField(buffer, std::size_t(bufferSize), text);
    return SizeResult(text.size());
}

int32_t CopyOut(const std::u16string& text, char16_t* buffer, int32_t bufferSize) {
    if (buffer && bufferSize > 0) pfbase::CopyUtf16ToField(buffer, std::size_t(bufferSize), text);
    return SizeResult(text.size());
}

} // namespace

void XmlDomTagAttach(const char* path) {
    Guarded([&] { GlobalXmlDomTag().Attach(FromNarrow(path)); });
}

void XmlDomTagAttachW(const char16_t* path) {
    Guarded([&] { GlobalXmlDomTag().Attach(FromWide(path)); });
}

void XmlDomTagDetach() { GlobalXmlDomTag().Detach(); }

void XmlDomTagLoadXml(const char* text) {
    Guarded([&] { GlobalXmlDomTag().LoadXml(FromNarrow(text)); });
}

void XmlDomTagLoadXmlW(const char16_t* text) {
    Guarded([&] { GlobalXmlDomTag().LoadXml(FromWide(text)); });
}

void XmlDomTagSave(const char* path) {
    Guarded([&] { GlobalXmlDomTag().Save(FromNarrow(path)); });
}

void XmlDomTagSaveW(const char16_t* path) {
    Guarded([&] { GlobalXmlDomTag().Save(FromWide(path)); });
}

pfcom::VARIANT XmlDomTagGetTagData(const char* rootName, const char* path, const char* tag, int32_t index) {
    return Guarded(Empty(), [&] {
        return GlobalXmlDomTag().GetTagData(FromNarrow(rootName), FromNarrow(path), FromNarrow(tag), index).detach();
    });
}

pfcom::VARIANT XmlDomTagGetTagDataW(const char16_t* rootName, const char16_t* path, const char16_t* tag,
                                    int32_t index) {
    return Guarded(Empty(), [&] {
        return GlobalXmlDomTag().GetTagData(FromWide(rootName), FromWide(path), FromWide(tag), index).detach();
    });
}

// Without a document: size 0 and the buffer untouched.
int32_t XmlDomTagGetDataString(const char* path, char* buffer, int32_t bufferSize, int32_t index) {
    if (!GlobalXmlDomTag().attached()) return 0;
    return Guarded(0, [&] {
        return CopyOut(GlobalXmlDomTag().GetDataString(FromNarrow(path), index), buffer, bufferSize);
    });
}

int32_t XmlDomTagGetDataStringW(const char16_t* path, char16_t* buffer, int32_t bufferSize, int32_t index) {
    if (!GlobalXmlDomTag().attached()) return 0;
    return Guarded(0, [&] {
        std::string text = GlobalXmlDomTag().GetDataString(FromWide(path), index);
        return CopyOut(pfbase::Utf8ToUtf16(text), buffer, bufferSize);
    });
}

int32_t XmlDomTagGetTagCount(const char* path) {
    return Guarded(0, [&] { return GlobalXmlDomTag().GetTagCount(FromNarrow(path)); });
}

int32_t XmlDomTagGetTagCountW(const char16_t* path) {
    return Guarded(0, [&] { return GlobalXmlDomTag().GetTagCount(FromWide(path)); });
}

void XmlDomTagSetTagData(const char* rootName, const char* path, const char* tag, const pfcom::VARIANT* value,
                         int32_t index, int32_t append) {
    Guarded([&] {
        GlobalXmlDomTag().SetTagData(FromNarrow(rootName), FromNarrow(path), FromNarrow(tag), value, index,
                                     append != 0);
    });
}

void XmlDomTagSetTagDataW(const char16_t* rootName, const char16_t* path, const char16_t* tag,
                          const pfcom::VARIANT* value, int32_t index, int32_t append) {
    Guarded([&] {
        GlobalXmlDomTag().SetTagData(FromWide(rootName), FromWide(path), FromWide(tag), value, index, append != 0);
    });
}

void XmlDomTagAppendTag(const char* name, const char* parentPath) {
    Guarded([&] { GlobalXmlDomTag().AppendTag(FromNarrow(name), FromNarrow(parentPath), Empty()); });
}

void XmlDomTagAppendTagW(const char16_t* name, const char16_t* parentPath) {
    Guarded([&] { GlobalXmlDomTag().AppendTag(FromWide(name), FromWide(parentPath), Empty()); });
}
