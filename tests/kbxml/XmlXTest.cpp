// The document class by dispatch id, as the data source drives it and
// beyond.
#include "KBXmlFixture.h"

#include "CommaLocale.h"

#include "base/Module.h"

#include <limits>

namespace kbxmltest {
namespace {

using namespace kbxml;

// Drives the document object through dispatch calls and checks the type and value of the answers,
// the message boxes shown and the log lines written. Node handles returned by one call go in as
// arguments of the next, so a test first gets a root by loading a text or file or by setting one.
// Values are checked in memory, and again through a second object that loads the file the first
// one saved. Boxes are counted in the fixture's boxes_ or, where a table row needs its own count,
// in a capture inside the loop.
const char kModeFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!--Mode definitions-->\r\n"
    "<ModeDefs xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">\r\n"
    "  <!-- the camera's modes -->\r\n"
    "  <Mode dt:dt=\"i4\">3</Mode>\r\n"
    "  <Name dt:dt=\"string\">Full frame</Name>\r\n"
    "  <Exposure dt:dt=\"r8\">30.5</Exposure>\r\n"
    "  <Plain>text</Plain>\r\n"
    "</ModeDefs>\r\n";

// Finds the module by name among those already loaded and calls its exported unload check. A
// module that is loaded but lacks the export gives E_FAIL, so it cannot pass for one that is ready
// to unload.
HRESULT CanUnloadNowOf(const char* module) {
    pfbase::ModuleHandle h = pfbase::LoadedModuleHandle(module);
    if (!h) return S_OK;   // not loaded: nothing of it is alive
    auto can = reinterpret_cast<DllCanUnloadNowFn>(pfbase::ModuleSymbol(h, kDllCanUnloadNow));
    return can ? can() : E_FAIL;
}

TEST_F(KBXmlTest, InitializeCreatesTheDocumentOnce) {
    ComPtr<IDispatch> x = Create(kXmlXProgId);
    ASSERT_TRUE(x);
    Variant first = Call(x.get(), kXmlXInitialize);
    EXPECT_EQ(first.vt(), VT_I2);
    EXPECT_EQ(first->iVal, 1);
    // This text marks the document. Had the second Initialize replaced the document, GetXml below
    // would no longer return it.
    EXPECT_EQ(Call(x.get(), kXmlXLoadXml, {Variant::Text("<Kept/>")})->iVal, 1);
    EXPECT_EQ(Call(x.get(), kXmlXInitialize)->iVal, 0);
    EXPECT_EQ(TextOf(Call(x.get(), kXmlXGetXml)), "<Kept/>\n");
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(KBXmlTest, TheDataSourcesWalkReleasesEveryHandle) {
    const std::string path = Write("RDF_T.XML", kModeFile);
    {
        // The inner scope matters: x and the handles held in variants are released at its end,
        // before the unload checks that follow.
        ComPtr<IDispatch> x = NewXmlX();
        ASSERT_EQ(Call(x.get(), kXmlXLoad, {Variant::Text(path)})->iVal, 1);
        Variant root = Call(x.get(), kXmlXGetRoot);
        ASSERT_TRUE(HandleOf(root));
        EXPECT_EQ(TextOf(Call(x.get(), kXmlXGetTagName, {Handle(root)})), "ModeDefs");

        struct Seen {
            std::string name;
            bool comment;
            VARTYPE vt;
            std::string value;
        };
        // The results are collected first and compared after the walk, so a wrong node in the
        // middle does not stop the remaining ones from being visited.
        std::vector<Seen> seen;
        Variant node = Call(x.get(), kXmlXGetFirstTagChild, {Handle(root)});
        while (HandleOf(node)) {
            Seen s;
            s.comment = Call(x.get(), kXmlXIsTagComment, {Handle(node)})->lVal == 1;
            // A comment has no tag name. Asking for it would show a box and fail the check on
            // boxes_ at the end.
            if (!s.comment) s.name = TextOf(Call(x.get(), kXmlXGetTagName, {Handle(node)}));
            Variant value = Call(x.get(), kXmlXGetTagValue, {Handle(node)});
            s.vt = value.vt();
            s.value = value.text();
            seen.push_back(s);
            // The sibling is asked for while node still holds the current handle; node is
            // overwritten only once the call has returned. A null handle after the last child ends
            // the loop.
            Variant next = Call(x.get(), kXmlXGetNextTagSibling, {Handle(node)});
            node = next;
        }
        // Five children: the comment inside the root and four elements. The comment above the root
        // is not its child, and the line breaks and indents between the tags do not show up as
        // nodes.
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_TRUE(seen[0].comment);
        // The value is what stands between the comment marks, with the space at both ends kept.
        EXPECT_EQ(seen[0].value, " the camera's modes ");
        EXPECT_EQ(seen[1].name, "Mode");
        EXPECT_EQ(seen[1].vt, VT_I4);
        EXPECT_EQ(seen[1].value, "3");
        EXPECT_EQ(seen[2].vt, VT_BSTR);
        EXPECT_EQ(seen[2].value, "Full frame");
        EXPECT_EQ(seen[3].vt, VT_R8);
        EXPECT_EQ(seen[3].value, "30.5");
        EXPECT_EQ(seen[4].name, "Plain");
        // Plain has no dt:dt attribute, so its value comes back as text.
        EXPECT_EQ(seen[4].vt, VT_BSTR);
        EXPECT_EQ(seen[4].value, "text");

        // The other walks, and the search below the root.
        Variant plain = Call(x.get(), kXmlXFindTag, {Variant::Text("Plain")});
        Variant before = Call(x.get(), kXmlXGetPreviousTagSibling, {Handle(plain)});
        EXPECT_EQ(TextOf(Call(x.get(), kXmlXGetTagName, {Handle(before)})), "Exposure");
        Variant parent = Call(x.get(), kXmlXGetTagParent, {Handle(plain)});
        EXPECT_EQ(TextOf(Call(x.get(), kXmlXGetTagName, {Handle(parent)})), "ModeDefs");
        EXPECT_FALSE(HandleOf(Call(x.get(), kXmlXFindTag, {Variant::Text("Missing")})));
        EXPECT_EQ(Call(x.get(), kXmlXIsTagComment, {Handle(plain)})->lVal, 0);
        // The object and its handles are still alive here, so the answer must be S_FALSE. This
        // gives the S_OK after the scope its meaning.
        EXPECT_EQ(CanUnloadNow(), S_FALSE);
    }
    EXPECT_TRUE(boxes_.boxes().empty());
    // With the object and every handle released nothing of either module is
    // alive.
    EXPECT_EQ(CanUnloadNow(), S_OK);
    EXPECT_EQ(CanUnloadNowOf("XmlDom.so"), S_OK);
}

TEST_F(KBXmlTest, AppendedValuesCarryTheirDataTypes) {
    ComPtr<IDispatch> x = NewXmlX();
    Variant root = Call(x.get(), kXmlXSetRoot, {Variant::Text("Defs")});
    ASSERT_TRUE(HandleOf(root));

    // The bytes K, B and X are 4B 42 58 in hex. Base64 cuts these 24 bits into 18, 52, 9 and 24,
    // which gives S0JY without padding, the text expected in the Blob row.
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
    ASSERT_NE(bytes, nullptr);
    static_cast<uint8_t*>(bytes->pvData)[0] = 'K';
    static_cast<uint8_t*>(bytes->pvData)[1] = 'B';
    static_cast<uint8_t*>(bytes->pvData)[2] = 'X';
    Variant blob;
    VARIANT* b = blob.put();
    b->vt = VT_ARRAY | VT_UI1;
    b->parray = bytes;
    // byRef holds the address of this local, so it must outlive the loop that passes the value to
    // AppendTag. The row expects the value behind the pointer, -7, with the plain type VT_I4.
    int32_t referred = -7;
    Variant byRef;
    VARIANT* ref = byRef.put();
    ref->vt = VT_BYREF | VT_I4;
    ref->plVal = &referred;

    // type is the dt:dt name expected in the XML, and readBack the variant type GetTagValue must
    // answer. The two need not mirror the input: a VT_I1 of -5 is stored as i2 and comes back as
    // VT_I2. text is used to build the expected XML.
    struct Row {
        const char* name;
        Variant value;
        const char* type;   // null: untyped
        VARTYPE readBack;
        const char* text;
    };
    // The numbers are picked to need their type: 70000 does not fit 16 bits, 60000 does not fit a
    // signed short, and 4000000000 is above the signed 32-bit limit of 2147483647. Date 36892.5
    // counts days from 30 December 1899, so it is noon on 1 January 2001.
    const Row rows[] = {
        {"I1", Variant::I1(-5), "i2", VT_I2, "-5"},
        {"I2", Variant::I2(-300), "i2", VT_I2, "-300"},
        {"I4", Variant::I4(70000), "i4", VT_I4, "70000"},
        {"R4", Variant::R4(0.5f), "r4", VT_R4, "0.5"},
        {"R8", Variant::R8(30.25), "r8", VT_R8, "30.25"},
        {"Date", Variant::Date(36892.5), "dateTime", VT_DATE, "2001-01-01T12:00:00"},
        {"Text", Variant::Text("a<b"), "string", VT_BSTR, "a<b"},
        {"Bool", Variant::Bool(true), "boolean", VT_BOOL, "1"},
        {"UI1", Variant::UI1(200), "ui1", VT_UI1, "200"},
        {"UI2", Variant::UI2(60000), "ui2", VT_UI2, "60000"},
        {"UI4", Variant::UI4(4000000000u), "ui4", VT_UI4, "4000000000"},
        {"Blob", blob, "bin.base64", VT_ARRAY | VT_UI1, "S0JY"},
        {"ByRef", byRef, "i4", VT_I4, "-7"},
        {"Empty", Variant(), nullptr, VT_BSTR, ""},
        {"Null", Variant::Null(), nullptr, VT_BSTR, ""},
    };
    // The expected text grows along with the loop. The dt namespace is declared once, on the root,
    // although many tags below use its prefix, and no line breaks come between the tags.
    std::string expected = "<?xml version='1.0' encoding='UTF-8'?>\n"
                           "<Defs xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">";
    for (const Row& r : rows) {
        Variant tag = Call(x.get(), kXmlXAppendTag, {Handle(root), Variant::Text(r.name), r.value});
        ASSERT_TRUE(HandleOf(tag)) << r.name;
        Variant back = Call(x.get(), kXmlXGetTagValue, {Handle(tag)});
        EXPECT_EQ(back.vt(), r.readBack) << r.name;
        if (r.type) {
            // The Text row is the one whose content differs from its value: a<b must be escaped as
            // a&lt;b in the XML.
            expected += std::string("<") + r.name + " dt:dt=\"" + r.type + "\">" +
                        (std::string(r.name) == "Text" ? "a&lt;b" : r.text) + "</" + r.name + ">";
        } else {
            // Empty and null values leave a tag with neither a type nor content, which is written
            // in the short form.
            expected += std::string("<") + r.name + "/>";
        }
    }
    expected += "</Defs>\n";
    EXPECT_EQ(TextOf(Call(x.get(), kXmlXGetXml)), expected);
    // The streamed part runs only when the check fails, that is when there is a first box to
    // index.
    EXPECT_TRUE(boxes_.boxes().empty()) << BoxTexts(boxes_)[0];

    // Saved and read again by another object, the values come back typed.
    const std::string path = (folder_ / "DEF_T.XML").string();
    EXPECT_EQ(Call(x.get(), kXmlXSave, {Variant::Text(path)})->iVal, 1);
    // A new object has to take the values from the file, so the type can come only from the saved
    // dt:dt attribute.
    ComPtr<IDispatch> y = NewXmlX();
    ASSERT_EQ(Call(y.get(), kXmlXLoad, {Variant::Text(path)})->iVal, 1);
    Variant r8 = Call(y.get(), kXmlXGetTagValue, {Handle(Call(y.get(), kXmlXFindTag, {Variant::Text("R8")}))});
    EXPECT_EQ(r8.vt(), VT_R8);
    EXPECT_EQ(r8->dblVal, 30.25);
}

// What the module writes, it must read back: a value whose text the
// parser cannot read again (a real that is not finite, a date outside the
// years 100 to 9999) is refused with one box, and the document keeps what
// it had. Values at the edges of what the texts carry are written.
TEST_F(KBXmlTest, AValueThatWouldNotReadBackIsRefusedAndNothingIsWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Day 2958465 is 31 December 9999 and day -657434 is 1 January 100, so the rows lie on both
    // sides of each limit. 2958465.9999999 is less than a hundredth of a second before midnight
    // and rounds into the year 10000. 3.0e38 is still below the largest float, about 3.4e38. The
    // unit D800 alone is half a surrogate pair and has no UTF-8 form, while U+1F600 is a complete
    // pair.
    const struct {
        const char* name;
        Variant value;
        bool written;
    } rows[] = {
        {"NaN", Variant::R8(nan), false},
        {"Infinity", Variant::R8(inf), false},
        {"MinusInfinity", Variant::R8(-inf), false},
        {"FloatNaN", Variant::R4(std::numeric_limits<float>::quiet_NaN()), false},
        {"FloatInfinity", Variant::R4(std::numeric_limits<float>::infinity()), false},
        {"Year10000", Variant::Date(2958466.0), false},
        {"LastSecondRoundedIntoYear10000", Variant::Date(2958465.9999999), false},
        {"Year99", Variant::Date(-657435.0), false},
        {"DateNaN", Variant::Date(nan), false},
        {"Largest", Variant::R8(std::numeric_limits<double>::max()), true},
        {"FloatLarge", Variant::R4(3.0e38f), true},
        {"Smallest", Variant::R8(-std::numeric_limits<double>::max()), true},
        {"Year9999", Variant::Date(2958465.5), true},
        {"Year100", Variant::Date(-657434.0), true},
        {"LoneSurrogate", Utf16Text(u"a\xD800" u"b"), false},
        {"SurrogatePair", Utf16Text(u"a\U0001F600b"), true},
    };
    for (const auto& r : rows) {
        // A new object for each row, so that before holds just the empty root and a row cannot see
        // the tags of an earlier one.
        ComPtr<IDispatch> x = NewXmlX();
        Variant root = Call(x.get(), kXmlXSetRoot, {Variant::Text("Defs")});
        ASSERT_TRUE(HandleOf(root));
        const std::string before = TextOf(Call(x.get(), kXmlXGetXml));
        // Opened after the setup calls, so the one box counted below belongs to AppendTag.
        pfbase::InteractionCapture boxes;
        Variant tag = Call(x.get(), kXmlXAppendTag, {Handle(root), Variant::Text(r.name), r.value});
        // A refusal keeps the result type: the variant is VT_DISPATCH with a null pointer, not
        // VT_EMPTY.
        ASSERT_EQ(tag.vt(), VT_DISPATCH) << r.name;
        if (!r.written) {
            EXPECT_EQ(tag->pdispVal, nullptr) << r.name;
            // Comparing the whole text also catches a tag that was appended first and left behind
            // without its value.
            EXPECT_EQ(TextOf(Call(x.get(), kXmlXGetXml)), before) << r.name;
            const auto shown = BoxTexts(boxes);
            ASSERT_EQ(shown.size(), 1u) << r.name;
            EXPECT_NE(shown[0].find("(KBXml)"), std::string::npos) << shown[0];
            continue;
        }
        ASSERT_NE(tag->pdispVal, nullptr) << r.name;
        EXPECT_TRUE(boxes.boxes().empty()) << r.name << ": " << BoxTexts(boxes)[0];
        // Read back from the saved file, as the data source reads its files.
        const std::string path = (folder_ / "edge.xml").string();
        // The rows share one file name, so each save replaces the file of the row before.
        ASSERT_EQ(Call(x.get(), kXmlXSave, {Variant::Text(path)})->iVal, 1);
        ComPtr<IDispatch> y = NewXmlX();
        ASSERT_EQ(Call(y.get(), kXmlXLoad, {Variant::Text(path)})->iVal, 1);
        Variant back = Call(y.get(), kXmlXGetTagValue, {Handle(Call(y.get(), kXmlXFindTag, {Variant::Text(r.name)}))});
        EXPECT_EQ(back.vt(), r.value.vt()) << r.name;
        // The comparison is exact on purpose: the stored text must carry enough digits for the
        // same double to come back, even for the largest one.
        if (r.value.vt() == VT_R8) { EXPECT_EQ(back->dblVal, r.value->dblVal) << r.name; }
        if (r.value.vt() == VT_R4) { EXPECT_EQ(back->fltVal, r.value->fltVal) << r.name; }
        if (r.value.vt() == VT_DATE) { EXPECT_EQ(back->date, r.value->date) << r.name; }
        EXPECT_TRUE(boxes.boxes().empty()) << r.name;
    }
}

TEST_F(KBXmlTest, RealsAreStoredWithADecimalPointUnderACommaLocale) {
    // The scope must last to the end of the test, because both writing and reading are at stake.
    // With a decimal comma, C formatting would write 0.45 as 0,45, and C parsing of 0.45 would
    // stop at the point and give 0.
    testlocale::CommaLocaleScope comma;
    REQUIRE_COMMA_LOCALE(comma);
    ComPtr<IDispatch> x = NewXmlX();
    Variant root = Call(x.get(), kXmlXSetRoot, {Variant::Text("Defs")});
    Variant tag = Call(x.get(), kXmlXAppendTag, {Handle(root), Variant::Text("Gamma"), Variant::R8(0.45)});
    Call(x.get(), kXmlXAppendTag, {Handle(root), Variant::Text("Gain"), Variant::R4(1.5f)});
    const std::string xml = TextOf(Call(x.get(), kXmlXGetXml));
    EXPECT_NE(xml.find("<Gamma dt:dt=\"r8\">0.45</Gamma>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Gain dt:dt=\"r4\">1.5</Gain>"), std::string::npos) << xml;
    Variant back = Call(x.get(), kXmlXGetTagValue, {Handle(tag)});
    EXPECT_EQ(back->dblVal, 0.45);
}

TEST_F(KBXmlTest, LoadOfAMissingOrBrokenFileShowsOneBoxWithTheLoadMessageOnTop) {
    ComPtr<IDispatch> x = NewXmlX();
    const std::string missing = (folder_ / "missing.xml").string();
    const std::string broken = Write("broken.xml", "<Defs><Open></Defs>");
    // Open is not closed before the end tag of Defs, so the text is not well formed.
    const struct {
        std::string path;
        // The full second line of the box, or empty where the wording is the parser's own and just
        // its prefix and presence are checked.
        std::string reason;
    } cases[] = {
        {missing, "The system cannot locate the file specified: " + missing},
        {broken, ""},
        // Only local files are read: a URL is refused like a file that is
        // not there.
        {"http://example.com/defs.xml", "Loading from a URL is not allowed: http://example.com/defs.xml"},
    };
    for (const auto& c : cases) {
        // Both captures are made anew for each case, so the counts of one box and two log lines
        // hold per load.
        pfbase::InteractionCapture boxes;
        tracex::Capture log;
        EXPECT_EQ(Call(x.get(), kXmlXLoad, {Variant::Text(c.path)})->iVal, 0) << c.path;
        auto shown = boxes.boxes();
        ASSERT_EQ(shown.size(), 1u) << c.path;
        EXPECT_EQ(shown[0].caption, "KBXml");
        // The number is padded to ten characters. The text is compared character by character, so
        // it must change together with the message of the module.
        const std::string top = "         1 - (KBXml) An error occured when load the '" + c.path + "' file.\n";
        // This has to be an ASSERT: a match proves the text is at least as long as top, without
        // which substr below could throw.
        ASSERT_EQ(shown[0].text.compare(0, top.size(), top), 0) << shown[0].text;
        const std::string below = shown[0].text.substr(top.size());
        EXPECT_EQ(below.find('\n'), std::string::npos) << "two lines: " << shown[0].text;
        if (!c.reason.empty()) {
            EXPECT_EQ(below, "         1 - (KBXml) " + c.reason);
        } else {
            // The prefix has 21 characters: ten for the number, three for the dash with its
            // spaces, seven for (KBXml) and one space. Anything beyond that is the reason.
            EXPECT_EQ(below.compare(0, 21, "         1 - (KBXml) "), 0) << below;
            EXPECT_GT(below.size(), 21u) << "the parser's reason";
        }
        // The thrower logged the parser's reason, the load its message.
        auto writes = Writes(log);
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(writes[0].level, 1);
        // The log line has no line break at its end, so the last character of top is cut off
        // before comparing.
        EXPECT_EQ(writes[1].text, top.substr(0, top.size() - 1));
    }
    // The document is usable again afterwards.
    const std::string good = Write("good.xml", kModeFile);
    pfbase::InteractionCapture boxes;
    EXPECT_EQ(Call(x.get(), kXmlXLoad, {Variant::Text(good)})->iVal, 1);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(KBXmlTest, GuardCasesAnswerTheInitialResultWithoutABox) {
    // Created but not initialized, in contrast to x, which has a document with a root. The rows
    // use one or the other, depending on which guard is to stop the call.
    ComPtr<IDispatch> none = Create(kXmlXProgId);   // no document yet
    ComPtr<IDispatch> x = NewXmlX();
    ASSERT_EQ(Call(x.get(), kXmlXLoadXml, {Variant::Text(kModeFile)})->iVal, 1);
    Variant root = Call(x.get(), kXmlXGetRoot);
    const Variant null = Handle(nullptr);
    const Variant noText = Variant::Text("");

    // vt is the type the answer must have even though the guard stops the call. number is compared
    // for VT_I2 and VT_I4 rows; VT_DISPATCH rows must hold a null pointer, and VT_EMPTY rows are
    // checked by type alone.
    struct Case {
        const char* what;
        IDispatch* target;
        DISPID id;
        std::vector<Variant> args;
        VARTYPE vt;
        int32_t number;   // short or 32-bit results
    };
    // A row keeps its other arguments usable, so that the guard it names is the one that answers.
    // GetTagParent without document, for example, passes a live handle that belongs to x. The
    // HttpOpen row relies on no request class being registered here, unlike in
    // TheHttpRequestIsCreatedAndOpenedOnce.
    const Case cases[] = {
        {"Load without document", none.get(), kXmlXLoad, {Variant::Text("a.xml")}, VT_I2, 0},
        {"Load of an empty path", x.get(), kXmlXLoad, {noText}, VT_I2, 0},
        {"LoadXml without document", none.get(), kXmlXLoadXml, {Variant::Text("<a/>")}, VT_I2, 0},
        {"LoadXml of an empty text", x.get(), kXmlXLoadXml, {noText}, VT_I2, 0},
        {"Save without document", none.get(), kXmlXSave, {Variant::Text("a.xml")}, VT_I2, 0},
        {"Save to an empty path", x.get(), kXmlXSave, {noText}, VT_I2, 0},
        {"SetRoot without name", x.get(), kXmlXSetRoot, {noText}, VT_DISPATCH, 0},
        {"GetRoot without document", none.get(), kXmlXGetRoot, {}, VT_DISPATCH, 0},
        {"AppendTag to null", x.get(), kXmlXAppendTag, {null, Variant::Text("a"), Variant::I4(1)}, VT_DISPATCH, 0},
        {"AppendTag without name", x.get(), kXmlXAppendTag, {Handle(root), noText, Variant::I4(1)}, VT_DISPATCH, 0},
        {"GetTagValue of null", x.get(), kXmlXGetTagValue, {null}, VT_EMPTY, 0},
        {"SetTagAttribute on null", x.get(), kXmlXSetTagAttribute, {null, Variant::Text("a"), Variant::I4(1)}, VT_I2, 0},
        {"SetTagAttribute of a null value", x.get(), kXmlXSetTagAttribute,
         {Handle(root), Variant::Text("a"), Variant::Null()}, VT_I2, 0},
        {"GetTagAttribute without name", x.get(), kXmlXGetTagAttribute, {Handle(root), noText}, VT_EMPTY, 0},
        {"GetNextTagSibling of null", x.get(), kXmlXGetNextTagSibling, {null}, VT_DISPATCH, 0},
        {"GetTagParent without document", none.get(), kXmlXGetTagParent, {Handle(root)}, VT_DISPATCH, 0},
        {"FindTag of an empty path", x.get(), kXmlXFindTag, {noText}, VT_DISPATCH, 0},
        {"IsTagComment of null", x.get(), kXmlXIsTagComment, {null}, VT_I4, 0},
        {"HttpOpen without a request class", x.get(), kXmlXHttpOpen,
         {Variant::Text("GET"), Variant::Text("http://a"), Variant::I2(0), noText, noText}, VT_I2, 0},
        {"HttpSetRequestHeader without request", x.get(), kXmlXHttpSetRequestHeader,
         {Variant::Text("a"), Variant::Text("b")}, VT_EMPTY, 0},
        {"HttpSend without request", x.get(), kXmlXHttpSend, {Variant::Text("body")}, VT_EMPTY, 0},
    };
    for (const Case& c : cases) {
        Variant r = Call(c.target, c.id, c.args);
        EXPECT_EQ(r.vt(), c.vt) << c.what;
        if (c.vt == VT_I2) { EXPECT_EQ(r->iVal, c.number) << c.what; }
        if (c.vt == VT_I4) { EXPECT_EQ(r->lVal, c.number) << c.what; }
        if (c.vt == VT_DISPATCH) { EXPECT_EQ(r->pdispVal, nullptr) << c.what; }
    }
    // Texts: null without a document, empty for a null handle or without a
    // request.
    EXPECT_EQ(TextOf(Call(none.get(), kXmlXGetXml)), "<null>");
    EXPECT_EQ(TextOf(Call(none.get(), kXmlXGetTagName, {Handle(root)})), "<null>");
    EXPECT_EQ(TextOf(Call(x.get(), kXmlXGetTagName, {null})), "");
    EXPECT_EQ(TextOf(Call(x.get(), kXmlXHttpResponseText)), "");
    EXPECT_TRUE(boxes_.boxes().empty()) << BoxTexts(boxes_)[0];
    // Guards must also leave no trace in the log, unlike the errors in
    // ErrorsOfTheDocumentEndInOneBoxAndTheInitialResult, which write one line each.
    EXPECT_TRUE(Writes(log_).empty());
}

// The answer 1 does not mean the text was parsed. A caller learns that from GetRoot, which gives a
// null handle here. Load differs: for a file that is not well formed it answers 0 and shows a box.
TEST_F(KBXmlTest, LoadXmlAnswersTrueForTextTheParserRejects) {
    ComPtr<IDispatch> x = NewXmlX();
    EXPECT_EQ(Call(x.get(), kXmlXLoadXml, {Variant::Text("<a><b></a>")})->iVal, 1);
    EXPECT_FALSE(HandleOf(Call(x.get(), kXmlXGetRoot)));
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(KBXmlTest, AttributesAreSetAndAMissingOneIsNull) {
    ComPtr<IDispatch> x = NewXmlX();
    Variant root = Call(x.get(), kXmlXSetRoot, {Variant::Text("Defs")});
    EXPECT_EQ(Call(x.get(), kXmlXSetTagAttribute, {Handle(root), Variant::Text("Version"), Variant::I4(2)})->iVal, 1);
    Variant version = Call(x.get(), kXmlXGetTagAttribute, {Handle(root), Variant::Text("Version")});
    // Attributes carry no data type: the number 2 goes in as VT_I4 and comes back as the text 2.
    EXPECT_EQ(version.vt(), VT_BSTR);
    EXPECT_EQ(version.text(), "2");
    Variant missing = Call(x.get(), kXmlXGetTagAttribute, {Handle(root), Variant::Text("Other")});
    // VT_NULL tells an absent attribute from a call stopped by a guard, which answers VT_EMPTY
    // when the name is empty.
    EXPECT_EQ(missing.vt(), VT_NULL);
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(KBXmlTest, ErrorsOfTheDocumentEndInOneBoxAndTheInitialResult) {
    ComPtr<IDispatch> x = NewXmlX();
    ASSERT_EQ(Call(x.get(), kXmlXLoadXml, {Variant::Text(kModeFile)})->iVal, 1);
    // The first child of the root in kModeFile is a comment, which gives a valid handle to a node
    // that is not an element.
    Variant comment = Call(x.get(), kXmlXGetFirstTagChild, {Handle(Call(x.get(), kXmlXGetRoot))});
    ASSERT_EQ(Call(x.get(), kXmlXIsTagComment, {Handle(comment)})->lVal, 1);

    const struct {
        const char* what;
        DISPID id;
        std::vector<Variant> args;
        // The whole box text, or null where the message comes from the XmlDom module; then just
        // that source name is looked for.
        const char* box;
    } cases[] = {
        {"the tag name of a comment", kXmlXGetTagName, {Handle(comment)},
         "-2147467262 - (KBXml) The node is not an element."},
        {"a selection path that is no path", kXmlXFindTag, {Variant::Text("Mode[")}, nullptr},
        {"an element name that is no name", kXmlXSetRoot, {Variant::Text("1st")}, nullptr},
        {"a file that cannot be written", kXmlXSave, {Variant::Text((folder_ / "no" / "such.xml").string())}, nullptr},
    };
    for (const auto& c : cases) {
        pfbase::InteractionCapture boxes;
        tracex::Capture log;
        Variant r = Call(x.get(), c.id, c.args);
        if (r.vt() == VT_I2) { EXPECT_EQ(r->iVal, 0) << c.what; }
        if (r.vt() == VT_DISPATCH) { EXPECT_EQ(r->pdispVal, nullptr) << c.what; }
        // After an error the name is null, not empty as it is for a null handle.
        if (c.id == kXmlXGetTagName) { EXPECT_EQ(TextOf(r), "<null>"); }
        auto shown = BoxTexts(boxes);
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].find('\n'), std::string::npos) << shown[0];
        if (c.box) { EXPECT_EQ(shown[0], c.box); }
        else { EXPECT_NE(shown[0].find("(XmlDom)"), std::string::npos) << shown[0]; }
        // One error gives one log line with the same text as the box. A failed load writes two,
        // since it adds its own message to the reason.
        ASSERT_EQ(Writes(log).size(), 1u) << c.what;
        EXPECT_EQ(Writes(log)[0].text, shown[0]);
    }
}

TEST_F(KBXmlTest, TheHttpRequestIsCreatedAndOpenedOnce) {
    // The module is loaded here just to run its registration. That records the path of the module
    // under its class, so the module can be released again before any request is created.
    pfbase::ModuleHandle http = pfbase::LoadModule(BinPath("FakeXmlHttp.so"));
    ASSERT_NE(http, nullptr);
    ASSERT_EQ(reinterpret_cast<DllRegisterServerFn>(pfbase::ModuleSymbol(http, kDllRegisterServer))(), S_OK);
    pfbase::FreeModule(http);
    {
        ComPtr<IDispatch> x = Create(kXmlXProgId);   // the HTTP members need no document
        const Variant open[] = {Variant::Text("GET"), Variant::Text("http://host/defs"), Variant::I2(0),
                                Variant::Text("user"), Variant::Text("secret")};
        EXPECT_EQ(Call(x.get(), kXmlXHttpOpen, {open[0], open[1], open[2], open[3], open[4]})->iVal, 1);
        // The object already has a request, so a second open answers 0. The log compared below
        // holds no POST entry, which shows that the call did not reach the request.
        EXPECT_EQ(Call(x.get(), kXmlXHttpOpen, {Variant::Text("POST"), open[1], open[2], open[3], open[4]})->iVal,
                  0);
        Call(x.get(), kXmlXHttpSetRequestHeader, {Variant::Text("Accept"), Variant::Text("text/xml")});
        Call(x.get(), kXmlXHttpSend, {Variant::I4(42)});
        // The fake answers with its record of the calls, so this one text proves their order,
        // their arguments and that the number 42 arrived readable.
        EXPECT_EQ(TextOf(Call(x.get(), kXmlXHttpResponseText)),
                  "open(GET,http://host/defs,0,user,secret);header(Accept,text/xml);send(42);");

        // An exception the request raises ends in the box, as any error.
        ComPtr<IDispatch> y = Create(kXmlXProgId);
        // The fake raises error 12 for the method FAIL. Its number, source and description make up
        // the box line, with 12 padded to ten characters.
        EXPECT_EQ(Call(y.get(), kXmlXHttpOpen, {Variant::Text("FAIL"), open[1], open[2], open[3], open[4]})->iVal,
                  0);
        EXPECT_EQ(BoxTexts(boxes_), std::vector<std::string>{"        12 - (FakeXmlHttp) The request cannot be opened"});
        // After the failed open the object answers as one that has no request.
        EXPECT_EQ(TextOf(Call(y.get(), kXmlXHttpResponseText)), "");
    }
}

} // namespace
} // namespace kbxmltest
