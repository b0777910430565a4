/*
 * Checks that a document's own entities expand only up to a bound, and that XInclude elements stay
 * ordinary elements. The builders at the top make the document text. The table test loads each
 * text from a file, and the refused ones again as a string, while the next test reads back what
 * accepted entities turned into.
 */
#include "XmlFixture.h"

namespace xmltest {
namespace {

// A document that declares `entity` as `size` bytes of text and refers to it
// `references` times, in element text or in one attribute.
std::string Referring(size_t size, int references, bool inAttribute = false) {
    std::string refs;
    for (int i = 0; i < references; ++i) refs += "&e;";
    std::string doc = "<!DOCTYPE r [<!ENTITY e \"" + std::string(size, 'x') + "\">]>\n";
    doc += inAttribute ? "<r a=\"" + refs + "\"/>" : "<r>" + refs + "</r>";
    return doc;
}

// The classic nested declaration: ten of the level below per level.
std::string Nested(int levels) {
    // Level 0 is the three letters "lol", and each level multiplies by ten, so a few hundred bytes
    // of declarations stand for 3 * 10^levels bytes: 30 for Nested(1), three billion for
    // Nested(9).
    std::string doc = "<!DOCTYPE r [\n<!ENTITY l0 \"lol\">\n";
    for (int i = 1; i <= levels; ++i) {
        doc += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) doc += "&l" + std::to_string(i - 1) + ";";
        doc += "\">\n";
    }
    return doc + "]>\n<r>&l" + std::to_string(levels) + ";</r>";
}

int32_t ErrorCode(IXMLDOMDocument* doc) {
    ComPtr<IXMLDOMParseError> e;
    EXPECT_EQ(doc->get_parseError(e.put()), S_OK);
    int32_t code = 0;
    e->get_errorCode(&code);
    return code;
}

TEST_F(XmlDocument, EntitiesThatWouldExpandBeyondTheBoundDoNotLoad) {
    struct Case {
        const char* what;
        std::string text;
        bool loads;
    };
    // The sizes that count are entity length times references: 1000 * 900 is 900,000 and loads,
    // 1000 * 1100 is 1,100,000 and does not, and 200000 * 2000 would be 400 million.
    const Case cases[] = {
        {"a few small references", Referring(2, 3), true},
        {"just under a megabyte", Referring(1000, 900), true},
        {"just over a megabyte", Referring(1000, 1100), false},
        {"one large entity named often", Referring(200000, 2000), false},
        {"the same in an attribute", Referring(200000, 2000, true), false},
        {"nested declarations", Nested(9), false},
        {"one nested level", Nested(1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // From a file and from text alike; a refused one leaves no
        // document behind, as every failed load does.
        ASSERT_TRUE(LoadXml("<previous/>"));
        EXPECT_EQ(Load(Write("entities.xml", c.text)), c.loads) << Reason();
        // The checks below hold for refused texts only; an accepted one has a root and no error.
        if (c.loads) continue;
        EXPECT_FALSE(Root());
        EXPECT_NE(ErrorCode(doc_.get()), 0);
        EXPECT_NE(Reason(), "");
        EXPECT_FALSE(LoadXml(c.text));
        EXPECT_FALSE(Root());
    }
}

TEST_F(XmlDocument, TextThroughEntitiesWithinTheBoundIsExpanded) {
    ASSERT_TRUE(Load(Write("small.xml", Referring(2, 3)))) << Reason();
    EXPECT_EQ(TextOf(Root().get()), "xxxxxx");
    ASSERT_TRUE(LoadXml(Nested(1))) << Reason();
    // One nested level is ten times "lol", hence 30 characters.
    EXPECT_EQ(TextOf(Root().get()).size(), 30u);
    ASSERT_TRUE(LoadXml(Referring(3, 2, true)));
    Variant v;
    Bstr a("a");
    ASSERT_EQ(Root()->getAttribute(a.get(), v.put()), S_OK);
    EXPECT_EQ(v.text(), "xxxxxx");
}

TEST_F(XmlDocument, XIncludeIsNotFollowed) {
    Write("secret.txt", "SECRET");
    Write("part.xml", "<part>SECRET</part>");
    ASSERT_TRUE(Load(Write("including.xml",
                           "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\">"
                           "<xi:include href=\"secret.txt\" parse=\"text\"/>"
                           "<xi:include href=\"part.xml\"/></r>")))
        << Reason();
    EXPECT_EQ(TextOf(Root().get()).find("SECRET"), std::string::npos);
    EXPECT_EQ(XmlOf(doc_.get()).find("SECRET"), std::string::npos);
    // The include element is still the root's first child under its prefixed name, so it was
    // neither replaced nor removed.
    EXPECT_EQ(Name(First(Root().get()).get()), "xi:include");
}

} // namespace
} // namespace xmltest
