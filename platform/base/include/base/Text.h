#pragma once
// Texts are UTF-8 inside; UTF-16 appears only where a record or the COM
// boundary needs it. The narrow "ANSI" texts callers hand in are UTF-8 too, so
// the "ANSI" conversions below are the UTF-8 ones under another name.
//
// Invalid input never fails a conversion: a byte or unit that does not form a
// character becomes U+FFFD, so a conversion always yields a valid text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pfbase {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Number of units before the first zero unit (like strlen for UTF-16).
// A null pointer has length 0.
std::size_t Utf16Length(const char16_t* text);

inline std::u16string AnsiToUtf16(std::string_view ansi) { return Utf8ToUtf16(ansi); }
inline std::string Utf16ToAnsi(std::u16string_view utf16) { return Utf16ToUtf8(utf16); }

// Length of the longest prefix of at most `maxBytes` that ends on a character
// boundary, so a cut there never leaves half a character behind.
std::size_t Utf8CutLength(std::string_view utf8, std::size_t maxBytes);
// Same for UTF-16: a surrogate pair is never split.
std::size_t Utf16CutLength(std::u16string_view utf16, std::size_t maxUnits);

std::string Utf8Cut(std::string_view utf8, std::size_t maxBytes);

// Copies `text` into a fixed field of `fieldSize` bytes (TWAIN's string
// records, names in file headers): as much as fits on a character boundary,
// followed by a terminating zero; the rest of the field is zero-filled.
// Returns the number of text bytes copied. A field of size 0 or a null field
// receives nothing.
std::size_t CopyUtf8ToField(char* field, std::size_t fieldSize, std::string_view text);
// The same for UTF-16 fields of `fieldUnits` units.
std::size_t CopyUtf16ToField(char16_t* field, std::size_t fieldUnits, std::u16string_view text);

// Reads a fixed field that may lack its terminating zero: the text up to the
// first zero or the end of the field.
std::string Utf8FromField(const char* field, std::size_t fieldSize);

// One insert of a message-style format. The kind follows the value it was
// made from, so a caller never has to say it.
class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Floating, Text };

    FormatArg(int v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(long v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(long long v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(unsigned v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(unsigned long v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(unsigned long long v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(double v) : kind_(Kind::Floating), d_(v) {}
    FormatArg(const char* v) : kind_(Kind::Text), s_(v ? v : "") {}
    FormatArg(std::string v) : kind_(Kind::Text), s_(std::move(v)) {}
    FormatArg(std::string_view v) : kind_(Kind::Text), s_(v) {}
    FormatArg(std::u16string_view v) : kind_(Kind::Text), s_(Utf16ToUtf8(v)) {}
    FormatArg(const std::u16string& v) : FormatArg(std::u16string_view(v)) {}
    FormatArg(const char16_t* v) : FormatArg(std::u16string_view(v ? v : u"")) {}

    Kind kind() const { return kind_; }
    long long asSigned() const { return i_; }
    unsigned long long asUnsigned() const { return u_; }
    double asFloating() const { return d_; }
    const std::string& asText() const { return s_; }

private:
    Kind kind_;
    long long i_ = 0;
    unsigned long long u_ = 0;
    double d_ = 0;
    std::string s_;
};

// Message-style formatting: "%1" .. "%99" insert argument n (counted from 1)
// in its natural form; "%1!d!", "%2!s!", "%3!5.2f!" give the printf-style
// conversion between the "!"s; "%%" is "%", "%!" is "!", "%." is ".",
// "%n" a line break, "%t" a tab, "%r" a carriage return, "%0" ends the text.
// Any other "%x" is kept as it is.
//
// Returns false, with `out` untouched, when an insert names an argument that
// was not given, when its conversion does not fit the argument's kind (a
// number for "!s!", a text for "!d!") or when the conversion is not one that
// can be formatted safely ("*" widths, "!n!").
bool FormatMessageText(std::string_view pattern, const std::vector<FormatArg>& args,
                       std::string* out);

// The same, returning the text; a pattern that cannot be formatted is
// returned as it is, so a faulty string resource still shows something.
std::string FormatMessageText(std::string_view pattern, const std::vector<FormatArg>& args);

} // namespace pfbase
