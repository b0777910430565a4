// Text conversions that leave no partial copy of a text behind.
#include "gdi/TextCodes.h"

#include "base/Text.h"

#include <cstring>

namespace pfui {
namespace detail {

// Converts between UTF-8, UTF-16 and code points while clearing the copies made on the way. The
// wipes use explicit_bzero, which the compiler may not drop as a dead store; they cover the
// current length, so a text must be wiped before it is shortened. Results are reserved at full
// size before filling, and the caller owns them and their wiping.
void SecureWipe(std::string& text) {
    if (!text.empty()) explicit_bzero(&text[0], text.size());
    text.clear();
}

void SecureWipe(std::u16string& text) {
    if (!text.empty()) explicit_bzero(&text[0], text.size() * sizeof(char16_t));
    text.clear();
}

void SecureWipe(std::u32string& text) {
    if (!text.empty()) explicit_bzero(&text[0], text.size() * sizeof(char32_t));
    text.clear();
}

} // namespace detail
} // namespace pfui

namespace pfui {
namespace detail {
namespace {

// Must agree with PutUtf8, since Utf8Of reserves by it: 0x20AC counts 3 and is written as E2 82
// AC.
size_t Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void PutUtf8(std::string* out, char32_t c) {
    // A lone surrogate that Join let through ends here as U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
}

// UTF-16 units as characters, a surrogate pair joined into one.
std::u32string Join(std::u16string_view units) {
    std::u32string out;
    // One slot per unit is the most that can be needed, as a pair becomes one character, so
    // push_back does not reallocate.
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

} // namespace

std::u32string CodePointsOf(std::string_view utf8) {
    std::u16string units = pfbase::Utf8ToUtf16(utf8);   // sized by the input: no growth
    std::u32string out = Join(units);
    SecureWipe(units);
    return out;
}

std::string Utf8Of(const char32_t* text, size_t length) {
    size_t bytes = 0;
    // Values above 0x10FFFF count as the 3 bytes of their replacement; surrogates take 3 either
    // way.
    for (size_t i = 0; i < length; ++i) bytes += Utf8Length(text[i] > 0x10FFFF ? 0xFFFD : text[i]);
    std::string out;
    out.reserve(bytes);
    for (size_t i = 0; i < length; ++i) PutUtf8(&out, text[i]);
    return out;
}

std::string Utf8Of(std::u16string_view utf16) {
    std::u32string points = Join(utf16);
    std::string out = Utf8Of(points.data(), points.size());
    SecureWipe(points);
    return out;
}

} // namespace detail
} // namespace pfui
