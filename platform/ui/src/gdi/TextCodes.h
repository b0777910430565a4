#pragma once
// Text conversions of the layer, below the window core: the drawing of text
// and the windows' texts use the same ones.
#include <cstddef>
#include <string>
#include <string_view>

namespace pfui {
namespace detail {

// Overwrites a text's characters before its memory is given back.
void SecureWipe(std::string& text);
void SecureWipe(std::u16string& text);
void SecureWipe(std::u32string& text);

// Conversions that size their result before filling it, so that no partial
// copy of a text (a password) is left in memory given back on the way.
// Invalid input becomes U+FFFD.
std::u32string CodePointsOf(std::string_view utf8);
std::string Utf8Of(const char32_t* text, size_t length);
std::string Utf8Of(std::u16string_view utf16);

} // namespace detail
} // namespace pfui
