#include "base/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// "a", "é" (2 bytes), "€" (3 bytes), "𝄞" (4 bytes, a surrogate pair in UTF-16).
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
const std::u16string kMixed16 = u"a\u00E9\u20AC\U0001D11E";

TEST(Text, Utf8AndUtf16RoundTrip) {
    EXPECT_EQ(pfbase::Utf8ToUtf16(kMixed), kMixed16);
    EXPECT_EQ(pfbase::Utf16ToUtf8(kMixed16), kMixed);
    EXPECT_EQ(pfbase::AnsiToUtf16("Gr\xC3\xBC\xC3\x9F"), u"Gr\u00FC\u00DF");
    EXPECT_EQ(pfbase::Utf16ToAnsi(u"Gr\u00FC\u00DF"), "Gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(pfbase::Utf16Length(kMixed16.c_str()), 5u);
    EXPECT_EQ(pfbase::Utf16Length(nullptr), 0u);
}

TEST(Text, InvalidInputBecomesReplacementCharacters) {
    struct Case { std::string in; std::u16string want; };
    const Case cases[] = {
        {"\xFF" "a", u"\uFFFDa"},              // never a lead byte
        {"\xC3", u"\uFFFD"},                   // sequence cut off at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\xE2\x82" "A", u"\uFFFD\uFFFDA"},    // continuation missing
    };
    for (const auto& c : cases) EXPECT_EQ(pfbase::Utf8ToUtf16(c.in), c.want) << c.in;
    // A lone surrogate is not a character either.
    EXPECT_EQ(pfbase::Utf16ToUtf8(std::u16string(1, char16_t(0xD834)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(Text, CutNeverSplitsACharacter) {
    // Byte limit -> the longest prefix that still ends on a boundary.
    const std::size_t want[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
    for (std::size_t limit = 0; limit < sizeof want / sizeof want[0]; ++limit)
        EXPECT_EQ(pfbase::Utf8CutLength(kMixed, limit), want[limit]) << limit;
    EXPECT_EQ(pfbase::Utf16CutLength(kMixed16, 4), 3u);
    EXPECT_EQ(pfbase::Utf16CutLength(kMixed16, 5), 5u);
    // Stray continuation bytes are no character: cutting among them is fine.
    EXPECT_EQ(pfbase::Utf8CutLength("\x80\x80\x80\x80\x80", 2), 2u);
}

TEST(Text, FieldCopyTerminatesAndZeroFills) {
    char field[6];
    std::memset(field, 'X', sizeof field);
    EXPECT_EQ(pfbase::CopyUtf8ToField(field, sizeof field, kMixed), 3u);
    EXPECT_EQ(std::string(field, 6), std::string("a\xC3\xA9\0\0\0", 6));
    EXPECT_EQ(pfbase::CopyUtf8ToField(field, 0, kMixed), 0u);
    EXPECT_EQ(pfbase::CopyUtf8ToField(nullptr, 4, kMixed), 0u);

    char16_t wide[4];
    EXPECT_EQ(pfbase::CopyUtf16ToField(wide, 4, kMixed16), 3u);
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"a\u00E9\u20AC\0", 4));
    EXPECT_EQ(pfbase::CopyUtf16ToField(wide, 3, u"a\U0001D11E"), 1u);  // pair would not fit

    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(pfbase::Utf8FromField(unterminated, 3), "abc");
    EXPECT_EQ(pfbase::Utf8FromField("ab\0cd", 5), "ab");
}

TEST(Text, MessageStyleFormatting) {
    struct Case { const char* pattern; std::vector<pfbase::FormatArg> args; std::string want; };
    const Case cases[] = {
        {"Unknown error code (%1!d!)", {57}, "Unknown error code (57)"},
        {"Unknown error code (%1!d!)", {-3}, "Unknown error code (-3)"},
        {"%1!d! x %2!d!\t%3!s!", {640, 480, "VGA"}, "640 x 480\tVGA"},
        {"%1\tAlt+%2!d!", {"Mode", 3}, "Mode\tAlt+3"},
        {"100%% of %1", {"all"}, "100% of all"},
        {"%2 before %1", {"one", "two"}, "two before one"},
        {"[%1!5d!|%1!-4x!|%2!.2f!]", {255, 1.005}, "[  255|ff  |1.00]"},
        {"%1!lu! %1!I64u!", {std::size_t{7}}, "7 7"},
        {"line%nnext%0ignored", {}, "line\nnext"},
        {"keep %q and %", {}, "keep %q and %"},
        {"%1!.2s!", {kMixed}, "a"},  // precision cut on a character boundary
        {"%1 %2", {u"wide", kMixed16}, "wide " + kMixed},  // UTF-16 inserts become UTF-8
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(pfbase::FormatMessageText(c.pattern, c.args, &out)) << c.pattern;
        EXPECT_EQ(out, c.want) << c.pattern;
    }
}

TEST(Text, FormattingRefusesInsertsItCannotFill) {
    struct Case { const char* pattern; std::vector<pfbase::FormatArg> args; };
    const Case cases[] = {
        {"%2", {1}},                // no second argument
        {"%1!d!", {"text"}},        // text for a number
        {"%1!s!", {5}},             // number for a text
        {"%1!*d!", {5}},            // width from the argument list
        {"%1!n!", {5}},             // writes through a pointer
        {"%1!d", {5}},              // conversion not closed
        {"%1!99999d!", {5}},        // absurd width
    };
    for (const auto& c : cases) {
        std::string out = "unchanged";
        EXPECT_FALSE(pfbase::FormatMessageText(c.pattern, c.args, &out)) << c.pattern;
        EXPECT_EQ(out, "unchanged");
        EXPECT_EQ(pfbase::FormatMessageText(c.pattern, c.args), c.pattern);
    }
}

} // namespace
