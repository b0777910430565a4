/*
 * Allocates, measures and frees length-prefixed UTF-16 strings and converts them from and to
 * UTF-8. The creating functions end in SysAllocStringLen, which lays out prefix, characters and
 * terminator in one block and returns a pointer just past the prefix. The others step back by that
 * prefix, so they accept only null or a pointer to the start of such a string.
 */
#include "com/Bstr.h"

#include "base/Alloc.h"
#include "base/Text.h"

#include <cstring>
#include <limits>

namespace pfcom {
namespace {

// The byte length sits in the four bytes before the characters.
constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t* Header(BSTR s) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(s) - kPrefix);
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
    // The byte length must fit its 32-bit prefix.
    if (length > (std::numeric_limits<uint32_t>::max() - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR))
        return nullptr;
    size_t bytes = size_t(length) * sizeof(OLECHAR);
    // The text "ab" takes 4 + 4 + 2 = 10 bytes and its prefix holds 4: the terminator is allocated
    // but not counted.
    char* block = static_cast<char*>(pfbase::Malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    uint32_t byteLength = static_cast<uint32_t>(bytes);
    std::memcpy(block, &byteLength, kPrefix);
    BSTR s = reinterpret_cast<BSTR>(block + kPrefix);
    if (text) std::memcpy(s, text, bytes);
    else std::memset(s, 0, bytes);
    s[length] = 0;
    return s;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    // The length is measured up to the terminator, so text with embedded zeros has to go through
    // SysAllocStringLen.
    size_t n = pfbase::Utf16Length(text);
    if (n > std::numeric_limits<uint32_t>::max()) return nullptr;
    return SysAllocStringLen(text, static_cast<uint32_t>(n));
}

void SysFreeString(BSTR s) {
    if (s) pfbase::Free(Header(s));
}

uint32_t SysStringByteLen(BSTR s) {
    if (!s) return 0;
    uint32_t n;
    std::memcpy(&n, Header(s), kPrefix);
    return n;
}

uint32_t SysStringLen(BSTR s) { return SysStringByteLen(s) / sizeof(OLECHAR); }

BSTR SysAllocStringUtf8(std::string_view utf8) {
    try {
        std::u16string w = pfbase::Utf8ToUtf16(utf8);
        if (w.size() > std::numeric_limits<uint32_t>::max()) return nullptr;
        // Empty input still yields an allocated string of length 0, so null from here means
        // failure.
        return SysAllocStringLen(w.data(), static_cast<uint32_t>(w.size()));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::string Utf8FromBstr(BSTR s) {
    if (!s) return {};
    return pfbase::Utf16ToUtf8(std::u16string_view(s, SysStringLen(s)));
}

} // namespace pfcom
