#include "base/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pfbase {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the sequence a lead byte announces; 0 for a byte that cannot
// start one (a continuation byte, or 0xF8 and above).
std::size_t SequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    if (b < 0xC0) return 0;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    if (b < 0xF8) return 4;
    return 0;
}

// Decodes one character at `pos`, advancing `pos` past what was consumed.
// Overlong forms, surrogates and values above U+10FFFF are not characters:
// they give U+FFFD and consume only their lead byte, so the next byte is read
// afresh.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
    unsigned char lead = static_cast<unsigned char>(s[pos]);
    std::size_t len = SequenceLength(lead);
    if (len == 1) { ++pos; return lead; }
    if (len == 0 || pos + len > s.size()) { ++pos; return kReplacement; }
    char32_t cp = lead & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        unsigned char b = static_cast<unsigned char>(s[pos + i]);
        if (!IsContinuation(b)) { ++pos; return kReplacement; }
        cp = (cp << 6) | (b & 0x3F);
    }
    static const char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += len;
    return cp;
}

void EncodeUtf8(char32_t cp, std::string& out) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = DecodeUtf8(utf8, pos);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char16_t u = utf16[i];
        if (IsHighSurrogate(u) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
            char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            EncodeUtf8(cp, out);
            ++i;
        } else {
            // A lone surrogate is not a character; EncodeUtf8 replaces it.
            EncodeUtf8(u, out);
        }
    }
    return out;
}

std::size_t Utf16Length(const char16_t* text) {
    if (!text) return 0;
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

std::size_t Utf8CutLength(std::string_view utf8, std::size_t maxBytes) {
    if (maxBytes >= utf8.size()) return utf8.size();
    std::size_t cut = maxBytes;
    std::size_t start = cut;
    // A character is at most four bytes, so its lead is at most three back.
    while (start > 0 && cut - start < 3 &&
           IsContinuation(static_cast<unsigned char>(utf8[start])))
        --start;
    if (start == cut) return cut;
    std::size_t len = SequenceLength(static_cast<unsigned char>(utf8[start]));
    // The lead's whole sequence ends at or before the cut: the bytes at the
    // cut are strays of no character, and cutting there splits nothing.
    if (len != 0 && start + len <= cut) return cut;
    return len == 0 ? cut : start;
}

std::size_t Utf16CutLength(std::u16string_view utf16, std::size_t maxUnits) {
    if (maxUnits >= utf16.size()) return utf16.size();
    if (maxUnits > 0 && IsHighSurrogate(utf16[maxUnits - 1]) && IsLowSurrogate(utf16[maxUnits]))
        return maxUnits - 1;
    return maxUnits;
}

std::string Utf8Cut(std::string_view utf8, std::size_t maxBytes) {
    return std::string(utf8.substr(0, Utf8CutLength(utf8, maxBytes)));
}

std::size_t CopyUtf8ToField(char* field, std::size_t fieldSize, std::string_view text) {
    if (!field || fieldSize == 0) return 0;
    // Text up to an embedded zero only: the field ends there anyway.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    std::size_t n = Utf8CutLength(text, fieldSize - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, fieldSize - n);
    return n;
}

std::size_t CopyUtf16ToField(char16_t* field, std::size_t fieldUnits, std::u16string_view text) {
    if (!field || fieldUnits == 0) return 0;
    text = text.substr(0, std::min(text.size(), text.find(u'\0')));
    std::size_t n = Utf16CutLength(text, fieldUnits - 1);
    for (std::size_t i = 0; i < fieldUnits; ++i) field[i] = i < n ? text[i] : 0;
    return n;
}

std::string Utf8FromField(const char* field, std::size_t fieldSize) {
    if (!field) return std::string();
    const void* zero = std::memchr(field, 0, fieldSize);
    std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : fieldSize;
    return std::string(field, n);
}

namespace {

// One "!...!" conversion, taken apart so that it can be checked against the
// argument and rebuilt with the length modifier our argument needs.
struct Conversion {
    std::string flags;      // "-+ #0" characters as written
    std::string width;      // digits
    std::string precision;  // digits after ".", without the "."
    bool hasPrecision = false;
    char type = 's';
};

bool ParseConversion(std::string_view text, Conversion* conv) {
    std::size_t i = 0;
    while (i < text.size() && std::strchr("-+ #0", text[i])) conv->flags.push_back(text[i++]);
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') conv->width.push_back(text[i++]);
    if (i < text.size() && text[i] == '.') {
        conv->hasPrecision = true;
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') conv->precision.push_back(text[i++]);
    }
    // Length modifiers are accepted and dropped: the argument's own kind
    // decides the width of what is read.
    while (i < text.size() && std::strchr("hlLqjztwI", text[i])) {
        if (text[i] == 'I') {
            if (text.substr(i, 3) == "I64" || text.substr(i, 3) == "I32") { i += 3; continue; }
            ++i;
            continue;
        }
        ++i;
    }
    if (i + 1 != text.size()) return false;
    conv->type = text[i];
    // Widths of more than three digits are refused: no insert needs them, and
    // they would let a string resource ask for megabytes of padding.
    if (conv->width.size() > 3 || conv->precision.size() > 3) return false;
    return std::strchr("diuoxXcCsSeEfFgGaA", conv->type) != nullptr;
}

template <class T>
void AppendPrintf(std::string& out, const std::string& format, T value) {
    int n = std::snprintf(nullptr, 0, format.c_str(), value);
    if (n <= 0) return;
    std::string piece(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(&piece[0], piece.size(), format.c_str(), value);
    piece.resize(static_cast<std::size_t>(n));
    out += piece;
}

bool AppendInsert(std::string& out, const FormatArg& arg, const Conversion& conv) {
    using Kind = FormatArg::Kind;
    std::string head = "%" + conv.flags + conv.width;
    std::string precision = conv.hasPrecision ? "." + conv.precision : std::string();
    switch (conv.type) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
        if (arg.kind() == Kind::Signed)
            AppendPrintf(out, head + precision + "ll" + conv.type, arg.asSigned());
        else if (arg.kind() == Kind::Unsigned)
            AppendPrintf(out, head + precision + "ll" + conv.type, arg.asUnsigned());
        else
            return false;
        return true;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        if (arg.kind() != Kind::Floating) return false;
        AppendPrintf(out, head + precision + conv.type, arg.asFloating());
        return true;
    case 'c': case 'C': {
        if (arg.kind() != Kind::Signed && arg.kind() != Kind::Unsigned) return false;
        std::string ch;
        long long v = arg.kind() == Kind::Signed ? arg.asSigned()
                                                  : static_cast<long long>(arg.asUnsigned());
        EncodeUtf8(v < 0 || v > 0x10FFFF ? kReplacement : static_cast<char32_t>(v), ch);
        AppendPrintf(out, head + "s", ch.c_str());
        return true;
    }
    default: {  // 's', 'S'
        if (arg.kind() != Kind::Text) return false;
        // A precision limits bytes; cut on a character boundary so that the
        // result stays valid UTF-8. An embedded zero ends the text, as it
        // would for the C string it stands for.
        std::string_view text = arg.asText().c_str();
        if (conv.hasPrecision) text = text.substr(0, Utf8CutLength(text, std::stoul("0" + conv.precision)));
        std::string owned(text);
        AppendPrintf(out, head + "s", owned.c_str());
        return true;
    }
    }
}

void AppendNatural(std::string& out, const FormatArg& arg) {
    switch (arg.kind()) {
    case FormatArg::Kind::Signed: out += std::to_string(arg.asSigned()); break;
    case FormatArg::Kind::Unsigned: out += std::to_string(arg.asUnsigned()); break;
    case FormatArg::Kind::Floating: AppendPrintf(out, "%g", arg.asFloating()); break;
    case FormatArg::Kind::Text: out += arg.asText().c_str(); break;
    }
}

} // namespace

bool FormatMessageText(std::string_view pattern, const std::vector<FormatArg>& args,
                       std::string* out) {
    if (!out) return false;
    std::string result;
    result.reserve(pattern.size());
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size()) {
            result.push_back(c);
            ++i;
            continue;
        }
        char next = pattern[i + 1];
        if (next >= '1' && next <= '9') {
            std::size_t j = i + 1;
            int number = 0;
            // At most two digits: "%123" is insert 12 followed by "3".
            while (j < pattern.size() && j < i + 3 && pattern[j] >= '0' && pattern[j] <= '9')
                number = number * 10 + (pattern[j++] - '0');
            if (number < 1 || static_cast<std::size_t>(number) > args.size()) return false;
            const FormatArg& arg = args[static_cast<std::size_t>(number - 1)];
            if (j < pattern.size() && pattern[j] == '!') {
                std::size_t close = pattern.find('!', j + 1);
                if (close == std::string_view::npos) return false;
                Conversion conv;
                if (!ParseConversion(pattern.substr(j + 1, close - j - 1), &conv)) return false;
                if (!AppendInsert(result, arg, conv)) return false;
                j = close + 1;
            } else {
                AppendNatural(result, arg);
            }
            i = j;
            continue;
        }
        switch (next) {
        case '0': *out = std::move(result); return true;
        case '%': result.push_back('%'); break;
        case '!': result.push_back('!'); break;
        case '.': result.push_back('.'); break;
        case 'n': result.push_back('\n'); break;
        case 't': result.push_back('\t'); break;
        case 'r': result.push_back('\r'); break;
        default: result.push_back('%'); result.push_back(next); break;
        }
        i += 2;
    }
    *out = std::move(result);
    return true;
}

std::string FormatMessageText(std::string_view pattern, const std::vector<FormatArg>& args) {
    std::string out;
    if (!FormatMessageText(pattern, args, &out)) return std::string(pattern);
    return out;
}

} // namespace pfbase
