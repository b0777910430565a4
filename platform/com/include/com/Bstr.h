#pragma once
// Automation strings: UTF-16 with their byte length stored before the first
// character and a terminating zero after the last. This layer allocates and
// frees them; a null BSTR is the empty string. The allocation-failure hook
// reaches every allocation, which then answers null.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace pfcom {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
// `length` characters from `text`; a null `text` gives that many zeros.
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);
void SysFreeString(BSTR s);
uint32_t SysStringLen(BSTR s);
uint32_t SysStringByteLen(BSTR s);

// UTF-8 text into a new string (an empty text gives an empty, non-null
// string); null only when the allocation fails.
BSTR SysAllocStringUtf8(std::string_view utf8);
// The string as UTF-8 (all its characters, also past an embedded zero).
// Throws std::bad_alloc like any std::string; public operations catch it.
std::string Utf8FromBstr(BSTR s);

// Owns one string.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::string_view utf8) : s_(SysAllocStringUtf8(utf8)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    Bstr& operator=(Bstr&& o) noexcept {
        if (this != &o) {
            SysFreeString(s_);
            s_ = std::exchange(o.s_, nullptr);
        }
        return *this;
    }
    ~Bstr() { SysFreeString(s_); }

    static Bstr Adopt(BSTR s) {
        Bstr b;
        b.s_ = s;
        return b;
    }

    BSTR get() const { return s_; }
    BSTR* put() {
        SysFreeString(std::exchange(s_, nullptr));
        return &s_;
    }
    BSTR detach() { return std::exchange(s_, nullptr); }
    std::string utf8() const { return Utf8FromBstr(s_); }
    uint32_t length() const { return SysStringLen(s_); }

private:
    BSTR s_ = nullptr;
};

} // namespace pfcom
