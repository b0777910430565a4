// The tag class, by dispatch id and through the flat exports on the
// module-global object.
#include "KBXmlFixture.h"

#include "CommaLocale.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace kbxmltest {
namespace {

using namespace kbxml;

// Each child of Camera is one reading case: a real, a text, a number with trailing letters, no
// number, an unknown type, a missing type and a missing value. Tests rely on the counts: Camera
// has 7 element children, so a record appended to it gets index 7, and Modes has 2 with a comment
// between them.
const char kSettings[] =
    "<?xml version=\"1.0\"?>\n"
    "<Settings>\n"
    "  <!-- written by the data source -->\n"
    "  <Camera>\n"
    "    <Gain DataType=\"double\"><Value>1.5</Value></Gain>\n"
    "    <Name DataType=\"string\"><Value>VXC410</Value></Name>\n"
    "    <Bin DataType=\"long\"><Value> 42abc</Value></Bin>\n"
    "    <Bad DataType=\"long\"><Value>x</Value></Bad>\n"
    "    <Odd DataType=\"float\"><Value>1.5</Value></Odd>\n"
    "    <NoType><Value>1</Value></NoType>\n"
    "    <NoValue DataType=\"long\"/>\n"
    "  </Camera>\n"
    "  <Modes><Mode dt:dt=\"i4\" xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">7</Mode><!--x--><Mode>8</Mode></Modes>\n"
    "</Settings>\n";

// The flat exports as a caller binds them by name.
class FlatExports : public KBXmlTest {
protected:
    // The base SetUp must come first, since Entry looks the names up in the module it loads.
    void SetUp() override {
        KBXmlTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the lookups below would go on with a module that may not be loaded.
        if (HasFatalFailure()) return;
        // The lookup is by name and the cast is unchecked, so each signature here must match the
        // export exactly; the compiler cannot report a difference.
        attach = Entry<void (*)(const char*)>("XmlDomTagAttach");
        attachW = Entry<void (*)(const char16_t*)>("XmlDomTagAttachW");
        detach = Entry<void (*)()>("XmlDomTagDetach");
        loadXml = Entry<void (*)(const char*)>("XmlDomTagLoadXml");
        loadXmlW = Entry<void (*)(const char16_t*)>("XmlDomTagLoadXmlW");
        save = Entry<void (*)(const char*)>("XmlDomTagSave");
        getTagData = Entry<VARIANT (*)(const char*, const char*, const char*, int32_t)>("XmlDomTagGetTagData");
        getTagDataW = Entry<VARIANT (*)(const char16_t*, const char16_t*, const char16_t*, int32_t)>(
            "XmlDomTagGetTagDataW");
        getDataString = Entry<int32_t (*)(const char*, char*, int32_t, int32_t)>("XmlDomTagGetDataString");
        getDataStringW =
            Entry<int32_t (*)(const char16_t*, char16_t*, int32_t, int32_t)>("XmlDomTagGetDataStringW");
        getTagCount = Entry<int32_t (*)(const char*)>("XmlDomTagGetTagCount");
        getTagCountW = Entry<int32_t (*)(const char16_t*)>("XmlDomTagGetTagCountW");
        setTagData = Entry<void (*)(const char*, const char*, const char*, const VARIANT*, int32_t, int32_t)>(
            "XmlDomTagSetTagData");
        setTagDataW = Entry<void (*)(const char16_t*, const char16_t*, const char16_t*, const VARIANT*, int32_t,
                                     int32_t)>("XmlDomTagSetTagDataW");
        appendTag = Entry<void (*)(const char*, const char*)>("XmlDomTagAppendTag");
        appendTagW = Entry<void (*)(const char16_t*, const char16_t*)>("XmlDomTagAppendTagW");
    }

    // Puts the returned VARIANT into a Variant, so that tests can ask for its type and its text.
    Variant TagData(const char* root, const char* path, const char* tag, int32_t index) {
        Variant v;
        *v.put() = getTagData(root, path, tag, index);
        return v;
    }
    // A new document whose root Settings holds an empty Camera.
    void NeueKamera() {
        // The order matters: without an attached document appendTag does nothing, and the root
        // must exist before the path /Settings finds a parent for Camera.
        attach("");
        appendTag("Settings", nullptr);
        appendTag("Camera", "/Settings");
    }
    // Asks twice: the call without a buffer gives the size with its terminator, the second fills a
    // buffer of that size and must report the same number. For <A>x</A> the size is 9 and the text
    // returned has 8 characters. Without a document the size is 0 and the text is empty.
    std::string DataString(const char* path = "", int32_t index = 0) {
        int32_t size = getDataString(path, nullptr, 0, index);
        std::string text(size_t(size), '\0');
        EXPECT_EQ(getDataString(path, text.data(), size, index), size);
        // Cuts off the terminator, which would otherwise count as a character of the string and
        // break every comparison.
        text.resize(std::strlen(text.c_str()));
        return text;
    }

    // Null until SetUp has bound them, and bound afresh for each test because the fixture loads
    // the module per test.
    void (*attach)(const char*) = nullptr;
    void (*attachW)(const char16_t*) = nullptr;
    void (*detach)() = nullptr;
    void (*loadXml)(const char*) = nullptr;
    void (*loadXmlW)(const char16_t*) = nullptr;
    void (*save)(const char*) = nullptr;
    VARIANT (*getTagData)(const char*, const char*, const char*, int32_t) = nullptr;
    VARIANT (*getTagDataW)(const char16_t*, const char16_t*, const char16_t*, int32_t) = nullptr;
    int32_t (*getDataString)(const char*, char*, int32_t, int32_t) = nullptr;
    int32_t (*getDataStringW)(const char16_t*, char16_t*, int32_t, int32_t) = nullptr;
    int32_t (*getTagCount)(const char*) = nullptr;
    int32_t (*getTagCountW)(const char16_t*) = nullptr;
    void (*setTagData)(const char*, const char*, const char*, const VARIANT*, int32_t, int32_t) = nullptr;
    void (*setTagDataW)(const char16_t*, const char16_t*, const char16_t*, const VARIANT*, int32_t, int32_t) =
        nullptr;
    void (*appendTag)(const char*, const char*) = nullptr;
    void (*appendTagW)(const char16_t*, const char16_t*) = nullptr;
};

TEST_F(FlatExports, RecordsWrittenAreReadBackWithTheirTypes) {
    NeueKamera();
    // One row for each value type that has a DataType word. The values press on the range of their
    // types: 200 does not fit a signed byte, and -300 does not fit any byte. The last column is
    // the exact text expected inside Value.
    const struct {
        const char* tag;
        Variant value;
        const char* type;
        const char* text;
    } rows[] = {
        {"Name", Variant::Text("VXC410 \xC3\xA4"), "string", "VXC410 \xC3\xA4"},
        {"Level", Variant::UI1(200), "byte", "200"},
        {"Offset", Variant::I2(-300), "short", "-300"},
        {"Count", Variant::I4(42), "long", "42"},
        {"Gamma", Variant::R8(0.45), "double", "4.5e-01"},
        {"Tiny", Variant::R8(-1.25e-300), "double", "-1.25e-300"},
    };
    // The last two arguments are the record index and the append flag; with append set, a new
    // record is added.
    for (const auto& r : rows) setTagData("Settings", "Camera", r.tag, r.value.get(), 0, 1);
    const std::string xml = DataString();
    for (const auto& r : rows) {
        const std::string record = std::string("<") + r.tag + " DataType=\"" + r.type + "\"><Value>" + r.text +
                                   "</Value></" + r.tag + ">";
        // Checks the stored text as well as the value read back, so a writer and a reader that err
        // in the same way do not pass.
        EXPECT_NE(xml.find(record), std::string::npos) << record << " in " << xml;
        Variant back = TagData("Settings", "Camera", r.tag, 0);
        EXPECT_EQ(back.vt(), r.value.vt()) << r.tag;
        EXPECT_EQ(back.text(), r.value.text()) << r.tag;
    }
    // Compared as doubles, so the result does not depend on how text() formats a real.
    EXPECT_EQ(TagData("Settings", "Camera", "Gamma", 0)->dblVal, 0.45);
    EXPECT_EQ(TagData("Settings", "Camera", "Tiny", 0)->dblVal, -1.25e-300);

    // Without append the existing record number `index` is rewritten, its
    // type too.
    Variant ten = Variant::I2(10);
    // Count held the long 42. Rewriting it with a short must change the DataType attribute too,
    // otherwise 10 would come back as VT_I4.
    setTagData("Settings", "Camera", "Count", ten.get(), 0, 0);
    Variant count = TagData("Settings", "Camera", "Count", 0);
    EXPECT_EQ(count.vt(), VT_I2);
    EXPECT_EQ(count->iVal, 10);
    // The streamed text is evaluated only when the check fails, that is when there is a box to
    // index; the same holds wherever this form is used below.
    EXPECT_TRUE(boxes_.boxes().empty()) << BoxTexts(boxes_)[0];
}

// A real is written with the fewest digits that read back to the same
// double, in exponent form; records written with 15 digits after the point
// still read.
TEST_F(FlatExports, RealsReadBackToTheSameDouble) {
    NeueKamera();
    // Values where a shortened or careless text loses something: sums and quotients that need up
    // to 17 digits, the neighbour of 1.0, both ends of the range, a denormal and a negative zero.
    const double reals[] = {0.1 + 0.2,
                            1.0 / 3.0,
                            std::nextafter(1.0, 2.0),
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::epsilon(),
                            -0.0,
                            123456789.0};
    int k = 0;
    for (double d : reals) {
        Variant v = Variant::R8(d);
        setTagData("Settings", "Camera", ("R" + std::to_string(k++)).c_str(), v.get(), 0, 1);
    }
    // Restarts the numbering so that the same tags, R0 to R8, are asked for in the order they were
    // written.
    k = 0;
    for (double d : reals) {
        Variant back = TagData("Settings", "Camera", ("R" + std::to_string(k++)).c_str(), 0);
        ASSERT_EQ(back.vt(), VT_R8);
        // Compares the bytes because -0.0 == 0.0 is true; a lost sign would pass an ordinary
        // comparison.
        EXPECT_EQ(std::memcmp(&back->dblVal, &d, sizeof d), 0) << d << " read back as " << back->dblVal;
    }
    // 0.1 + 0.2 is not the double nearest to 0.3. With 15 digits after the point it would be
    // written as 3.000000000000000e-01 and read back as 0.3, so the closing 4 has to be there.
    EXPECT_NE(DataString().find("<Value>3.0000000000000004e-01</Value>"), std::string::npos) << DataString();

    // Loading replaces the whole document, so the R records are gone and only these two
    // hand-written forms remain.
    loadXml("<Settings><Camera><Old DataType=\"double\"><Value>3.000000000000000e-01</Value></Old>"
            "<Short DataType=\"double\"><Value>0.3</Value></Short></Camera></Settings>");
    EXPECT_EQ(TagData("Settings", "Camera", "Old", 0)->dblVal, 0.3);
    EXPECT_EQ(TagData("Settings", "Camera", "Short", 0)->dblVal, 0.3);
    EXPECT_TRUE(boxes_.boxes().empty()) << BoxTexts(boxes_)[0];
}

TEST_F(FlatExports, NothingIsWrittenForOtherTypesOrAnotherRoot) {
    attach("");
    loadXml(kSettings);
    const std::string before = DataString();
    // None of these types has a DataType word. Each is tried both as a new record and as a rewrite
    // of Gain, and neither may change the document.
    const Variant values[] = {Variant::R4(1.5f), Variant::Bool(true), Variant(), Variant::Null(),
                              Variant::UI4(7), Variant::Date(1.0)};
    for (const Variant& v : values) {
        setTagData("Settings", "Camera", "New", v.get(), 0, 1);
        setTagData("Settings", "Camera", "Gain", v.get(), 0, 0);
    }
    setTagData("Settings", "Camera", "New", nullptr, 0, 1);
    Variant one = Variant::I4(1);
    setTagData("settings", "Camera", "New", one.get(), 0, 1);   // the root name differs in case
    setTagData("Settings", "Missing", "New", one.get(), 0, 1);  // no parent
    setTagData("Settings", "Camera", "Gain", one.get(), 5, 0);  // no such record
    // A record without its attribute or its value gets neither.
    setTagData("Settings", "Camera", "NoType", one.get(), 0, 0);
    setTagData("Settings", "Camera", "NoValue", one.get(), 0, 0);
    const std::string after = DataString();
    EXPECT_EQ(after.find("<New"), std::string::npos);
    EXPECT_NE(after.find("<NoType><Value>1</Value></NoType>"), std::string::npos) << after;
    EXPECT_NE(after.find("<NoValue DataType=\"long\"/>"), std::string::npos) << after;
    // A long written to Gain would show here, so this covers index 5 being taken for the existing
    // record 0.
    EXPECT_EQ(after.find("Gain DataType=\"long\""), std::string::npos);
    // Catches changes that the searches above do not look for, such as a Gain whose value was
    // shortened from 1.5 to 1.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(FlatExports, RecordsAreReadLikeTheCLibraryReadsNumbers) {
    attach("");
    loadXml(kSettings);
    // There is one Gain, so both index 1 and index -1 ask for a record that does not exist and
    // must read as empty. A missing type, value or root gives the same VT_EMPTY, while a long
    // without digits still gives a long, 0.
    const struct {
        const char* root;
        const char* tag;
        int32_t index;
        VARTYPE vt;
        const char* text;
    } cases[] = {
        {"Settings", "Gain", 0, VT_R8, "1.5"},
        {"Settings", "Name", 0, VT_BSTR, "VXC410"},
        {"Settings", "Bin", 0, VT_I4, "42"},     // the leading number
        {"Settings", "Bad", 0, VT_I4, "0"},      // no number
        {"Settings", "Odd", 0, VT_EMPTY, ""},    // an unknown type
        {"Settings", "NoType", 0, VT_EMPTY, ""},
        {"Settings", "NoValue", 0, VT_EMPTY, ""},
        {"Settings", "Gain", 1, VT_EMPTY, ""},
        {"Settings", "Gain", -1, VT_EMPTY, ""},
        {"SETTINGS", "Gain", 0, VT_EMPTY, ""},   // the root name compares exactly
        {"Setting", "Gain", 0, VT_EMPTY, ""},
    };
    for (const auto& c : cases) {
        Variant v = TagData(c.root, "Camera", c.tag, c.index);
        EXPECT_EQ(v.vt(), c.vt) << c.root << "/" << c.tag << "[" << c.index << "]";
        EXPECT_EQ(v.text(), c.text) << c.tag;
    }
    // The wide form reads the same.
    Variant gain;
    *gain.put() = getTagDataW(u"Settings", u"Camera", u"Gain", 0);
    EXPECT_EQ(gain->dblVal, 1.5);
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(FlatExports, NumbersAreReadAndWrittenInTheCLocaleUnderACommaLocale) {
    // Stays in scope for the whole test, so that reading, writing and the final search all run
    // under the comma locale.
    testlocale::CommaLocaleScope comma;
    REQUIRE_COMMA_LOCALE(comma);
    attach("");
    loadXml(kSettings);
    // A reader that followed the locale would stop at the point and return 1.
    EXPECT_EQ(TagData("Settings", "Camera", "Gain", 0)->dblVal, 1.5);
    Variant gamma = Variant::R8(2.5);
    setTagData("Settings", "Camera", "Gamma", gamma.get(), 0, 1);
    // A writer that followed the locale would put 2,5e+00 here, which a reader using the C locale
    // would take for 2.
    EXPECT_NE(DataString().find("<Value>2.5e+00</Value>"), std::string::npos);
}

TEST_F(FlatExports, DataStringReportsItsSizeAndCopiesAtMostTheBuffer) {
    attach("");
    loadXml("<Root><A>\xC3\xA4\xC3\xB6</A><A>x</A></Root>");
    const std::string first = "<A>\xC3\xA4\xC3\xB6</A>";   // 11 bytes, 9 UTF-16 units
    // The size includes the terminator: 3 bytes for the opening tag, 4 for the two umlauts and 4
    // for the closing tag make 11, so 12 is reported.
    EXPECT_EQ(getDataString("/Root/A", nullptr, 0, 0), int32_t(first.size() + 1));
    EXPECT_EQ(getDataString("/Root/A", nullptr, 0, 1), int32_t(std::strlen("<A>x</A>") + 1));
    // A path without a match still counts the terminator of an empty text, giving 1; the 0 is kept
    // for having no document at all.
    EXPECT_EQ(getDataString("/Root/B", nullptr, 0, 0), 1);

    // Exactly 11 bytes of text and the terminator, the smallest buffer that takes the whole text.
    char exact[12];
    EXPECT_EQ(getDataString("/Root/A", exact, sizeof exact, 0), 12);
    EXPECT_EQ(std::string(exact), first);

    // A short buffer gets what fits, cut before a character, and its
    // terminator; nothing beyond it is touched.
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // Of 5 bytes one goes to the terminator, leaving 4. The opening tag takes 3, and the fourth
    // could hold only half of the first umlaut, so it is left out. The return value is still the
    // full 12, which tells the caller that the text was cut.
    EXPECT_EQ(getDataString("/Root/A", buffer, 5, 0), 12);
    EXPECT_EQ(std::string(buffer), "<A>");
    EXPECT_EQ(buffer[5], '#');
    std::memset(buffer, '#', sizeof buffer);
    // With size 0 there is no room even for the terminator, so the buffer must stay untouched
    // although the pointer is not null.
    EXPECT_EQ(getDataString("/Root/A", buffer, 0, 0), 12);
    EXPECT_EQ(buffer[0], '#');

    // A long buffer: the text and its terminator.
    char longBuffer[64];
    // The empty path asks for the whole document, whose text ends with a line feed; the text of a
    // single node above does not.
    const int32_t size = getDataString("", longBuffer, sizeof longBuffer, 0);
    EXPECT_EQ(size, int32_t(std::strlen(longBuffer) + 1));
    EXPECT_EQ(std::string(longBuffer), "<Root><A>\xC3\xA4\xC3\xB6</A><A>x</A></Root>\n");

    // The wide form counts UTF-16 units.
    EXPECT_EQ(getDataStringW(u"/Root/A", nullptr, 0, 0), 10);
    char16_t wide[10];
    EXPECT_EQ(getDataStringW(u"/Root/A", wide, 10, 0), 10);
    EXPECT_EQ(std::u16string(wide), u"<A>\u00E4\u00F6</A>");
    char16_t shortWide[6];
    std::fill(std::begin(shortWide), std::end(shortWide), u'#');
    // Room for 3 units and the terminator, so just the opening tag fits; the unit after the 4
    // given must keep its filler.
    EXPECT_EQ(getDataStringW(u"/Root/A", shortWide, 4, 0), 10);
    EXPECT_EQ(std::u16string(shortWide), u"<A>");
    EXPECT_EQ(shortWide[4], u'#');
}

TEST_F(FlatExports, TagCountsAndAppendedTagsShareOneDocument) {
    // Wide and narrow calls alternate on purpose: a tag appended through one form has to be found
    // by the other, since both work on the module-global object.
    attachW(u"");
    appendTagW(u"Settings", nullptr);
    appendTag("Camera", "Settings");
    appendTag("Camera", "Settings");
    appendTag("Gain", "//Camera");   // below the last match only
    EXPECT_EQ(getTagCount("//Camera"), 2);
    // Asks for the second Camera explicitly, and together with the total of 1 below this shows
    // that Gain went into that one and not the first.
    EXPECT_EQ(getTagCountW(u"//Camera[2]/Gain"), 1);
    EXPECT_EQ(getTagCount("//Gain"), 1);
    EXPECT_EQ(getTagCount(nullptr), 0);
    EXPECT_EQ(getTagCount("/Nothing"), 0);
    // Without a matching parent nothing is added, and no box is shown either; the full text below
    // has no Lost.
    appendTag("Lost", "/Nothing");
    EXPECT_EQ(DataString(), "<?xml version='1.0'?>\n"
                            "<Settings xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">"
                            "<Camera/><Camera><Gain/></Camera></Settings>\n");
    // A dispatch client's object has its own document.
    ComPtr<IDispatch> tag = Create(kXmlDomTagProgId);
    // Created while the global object holds a document, so the empty text shows that nothing is
    // shared between the two.
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetXml)), "");
    EXPECT_TRUE(boxes_.boxes().empty()) << BoxTexts(boxes_)[0];
}

// Never calls attach. The fixture detaches after each test, so no document of an earlier test can
// be present here.
TEST_F(FlatExports, WithoutADocumentEveryExportAnswersItsInitialResult) {
    Variant one = Variant::I4(1);
    loadXml(kSettings);
    appendTag("Settings", "");
    setTagData("Settings", "Camera", "Gain", one.get(), 0, 1);
    save((folder_ / "never.xml").string().c_str());
    EXPECT_EQ(TagData("Settings", "Camera", "Gain", 0).vt(), VT_EMPTY);
    char buffer[4] = "##";
    // Reports 0 and not 1, and leaves the buffer alone: even the terminator is not written when
    // there is no document.
    EXPECT_EQ(getDataString("", buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(std::string(buffer), "##");
    EXPECT_EQ(getTagCount("//Gain"), 0);
    EXPECT_FALSE(fs::exists(folder_ / "never.xml"));
    detach();   // twice is harmless
    detach();
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(FlatExports, AttachIgnoresALaterPathAndDetachEndsTheDocument) {
    const std::string first = Write("first.xml", "<First/>");
    const std::string second = Write("second.xml", "<Second/>");
    attach(first.c_str());
    // Ignored because a document is already attached; the same path takes effect only after the
    // detach below.
    attach(second.c_str());
    EXPECT_EQ(DataString(), "<First/>\n");
    detach();
    attach(second.c_str());
    EXPECT_EQ(DataString(), "<Second/>\n");
    // A missing file or a URL leaves an empty document, without a box.
    detach();
    attach((folder_ / "missing.xml").string().c_str());
    EXPECT_EQ(DataString(), "");
    detach();
    attach("http://example.com/defs.xml");
    EXPECT_EQ(DataString(), "");
    EXPECT_TRUE(boxes_.boxes().empty());

    // Saved text reads back through another document.
    loadXml(kSettings);
    const std::string path = (folder_ / "saved.xml").string();
    save(path.c_str());
    // Reads the file itself, so the check does not depend on the document still held in memory.
    EXPECT_NE(Read(path).find("<Gain DataType=\"double\">"), std::string::npos);
}

// ---- by dispatch id ----

TEST_F(KBXmlTest, TagClassWalksRootAndNodeChildrenCountingElementsOnly) {
    ComPtr<IDispatch> tag = Create(kXmlDomTagProgId);
    Call(tag.get(), kXmlDomTagAttach, {Variant::Text(Write("s.xml", kSettings))});
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetRoot)), "Settings");
    // Camera and Modes; the comment in front of Camera is a child node as well but must not raise
    // the count to 3.
    EXPECT_EQ(Call(tag.get(), kXmlDomTagGetRootChildCount)->lVal, 2);
    // The comment before Camera is not counted.
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetRootChild, {Variant::I4(0)})), "Camera");
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetRootChild, {Variant::I4(1)})), "Modes");
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetRootChild, {Variant::I4(2)})), "");
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetRootChild, {Variant::I4(-1)})), "");

    // The arguments are a path and which of its matches to use, both zero-based in the index. Only
    // elements count, so Modes gives 2 despite its comment, and a second match that does not exist
    // gives 0.
    EXPECT_EQ(Call(tag.get(), kXmlDomTagGetNodeChildCount, {Variant::Text("//Camera"), Variant::I4(0)})->lVal, 7);
    EXPECT_EQ(Call(tag.get(), kXmlDomTagGetNodeChildCount, {Variant::Text("//Modes"), Variant::I4(0)})->lVal, 2);
    EXPECT_EQ(Call(tag.get(), kXmlDomTagGetNodeChildCount, {Variant::Text("//Modes"), Variant::I4(1)})->lVal, 0);
    // The path matches Camera as 0 and Modes as 1. Child 1 of Modes is the second Mode only if the
    // comment between the two is skipped; counting every node would land on the comment.
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetNodeChild,
                          {Variant::Text("/Settings/*"), Variant::I4(1), Variant::I4(1)})),
              "Mode");
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetNodeChild,
                          {Variant::Text("//Modes"), Variant::I4(0), Variant::I4(2)})),
              "");
    // The first Mode carries dt:dt="i4" and comes back as a long; the second has no type and comes
    // back as text, although it also holds a digit.
    Variant typed = Call(tag.get(), kXmlDomTagGetNodeChildValue,
                         {Variant::Text("//Modes"), Variant::I4(0), Variant::I4(0)});
    EXPECT_EQ(typed.vt(), VT_I4);
    EXPECT_EQ(typed->lVal, 7);
    Variant plain = Call(tag.get(), kXmlDomTagGetNodeChildValue,
                         {Variant::Text("//Modes"), Variant::I4(0), Variant::I4(1)});
    EXPECT_EQ(plain.vt(), VT_BSTR);
    EXPECT_EQ(plain.text(), "8");
    // There is only one Modes, so match 3 does not exist and the result stays empty.
    EXPECT_EQ(Call(tag.get(), kXmlDomTagGetNodeChildValue,
                   {Variant::Text("//Modes"), Variant::I4(3), Variant::I4(0)}).vt(),
              VT_EMPTY);
    EXPECT_TRUE(boxes_.boxes().empty()) << BoxTexts(boxes_)[0];
}

TEST_F(KBXmlTest, TagClassAppendTagWithAnEmptyParentReplacesTheDocument) {
    ComPtr<IDispatch> tag = Create(kXmlDomTagProgId);
    Call(tag.get(), kXmlDomTagAttach, {Variant::Text("")});
    Call(tag.get(), kXmlDomTagLoadXml, {Variant::Text(kSettings)});
    // The root made here replaces Settings and everything below it, and the real is typed with
    // dt:dt, not with the DataType attribute of the flat exports' records.
    Call(tag.get(), kXmlDomTagAppendTag, {Variant::Text("Defs"), Variant::Text(""), Variant::R8(2.5)});
    // The signed byte is stored under the wider type i2, as the expected text below shows.
    Call(tag.get(), kXmlDomTagAppendTag, {Variant::Text("Count"), Variant::Text("/Defs"), Variant::I1(-3)});
    Call(tag.get(), kXmlDomTagAppendTag, {Variant::Text("On"), Variant::Text("/Defs"), Variant::Bool(true)});
    Variant byRef;
    // The by-reference value points at this variable, so it must live until the call is done.
    int32_t referred = 5;
    VARIANT* ref = byRef.put();
    ref->vt = VT_BYREF | VT_I4;
    ref->plVal = &referred;
    Call(tag.get(), kXmlDomTagAppendTag, {Variant::Text("Ref"), Variant::Text("/Defs"), byRef});
    // The boolean and the by-reference value still add their elements, On and Ref, but without
    // text and without a type.
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetXml)),
              "<?xml version='1.0'?>\n"
              "<Defs xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"r8\">2.5"
              "<Count dt:dt=\"i2\">-3</Count><On/><Ref/></Defs>\n");
    EXPECT_TRUE(boxes_.boxes().empty()) << BoxTexts(boxes_)[0];
}

// A value the parser could not read back is refused with one box before
// anything changes: an empty parent path keeps the old document too.
TEST_F(KBXmlTest, TagClassRefusesAValueThatWouldNotReadBack) {
    ComPtr<IDispatch> tag = Create(kXmlDomTagProgId);
    Call(tag.get(), kXmlDomTagAttach, {Variant::Text("")});
    Call(tag.get(), kXmlDomTagLoadXml, {Variant::Text(kSettings)});
    const std::string before = TextOf(Call(tag.get(), kXmlDomTagGetXml));
    const double inf = std::numeric_limits<double>::infinity();
    // Seven values: a NaN, two infinities, two dates and two lone surrogates. The dates lie one
    // day outside the range of automation dates: 2958465 is the last day of year 9999, and -657434
    // is the first day of year 100.
    const Variant refused[] = {Variant::R8(std::nan("")), Variant::R8(-inf), Variant::R4(float(inf)),
                               Variant::Date(2958466.0), Variant::Date(-657435.0), Utf16Text(u"\xDC00"),
                               Utf16Text(u"x\xD800")};
    // The empty parent would replace the document and the other would add a child, so both ways of
    // changing it are tried with each value.
    for (const char* parent : {"", "/Settings/Camera"}) {
        for (const Variant& value : refused) {
            // A new capture for every value, so that exactly one box can be demanded of each call.
            pfbase::InteractionCapture boxes;
            Call(tag.get(), kXmlDomTagAppendTag, {Variant::Text("Level"), Variant::Text(parent), value});
            EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetXml)), before) << parent << " " << value.vt();
            const auto shown = BoxTexts(boxes);
            ASSERT_EQ(shown.size(), 1u) << parent << " " << value.vt();
            EXPECT_NE(shown[0].find("(KBXml)"), std::string::npos) << shown[0];
        }
    }
    // A date at the end of year 9999 is written and read back.
    Call(tag.get(), kXmlDomTagAppendTag,
         {Variant::Text("Until"), Variant::Text("/Settings/Camera"), Variant::Date(2958465.5)});
    // Camera has 7 element children, 0 to 6, and none of the refused Level tags were added, so the
    // new tag is child 7.
    Variant until = Call(tag.get(), kXmlDomTagGetNodeChildValue,
                         {Variant::Text("/Settings/Camera"), Variant::I4(0), Variant::I4(7)});
    EXPECT_EQ(until.vt(), VT_DATE);
    // The half is noon of that last day; it shows that the time of day is kept and that the upper
    // limit applies to the day, not to any fraction past it.
    EXPECT_EQ(until->date, 2958465.5);
}

// A text that UTF-8 cannot carry (a lone surrogate) would come back altered:
// the record is refused with the module's box and the document stays as it
// was; texts of every plane are written and read back.
TEST_F(FlatExports, RecordsOfTextsThatWouldNotReadBackAreRefused) {
    NeueKamera();
    // The first three rows cannot be carried: a high surrogate followed by a letter, a low one
    // alone, and a pair in the wrong order. The last two can. The literal of the first row is
    // split because the letter b would otherwise be read as another hex digit of the escape.
    const struct {
        const char* tag;
        Variant value;
        bool written;
    } rows[] = {
        {"Lone", Utf16Text(u"a\xD800" u"b"), false},
        {"LoneLow", Utf16Text(u"\xDFFF"), false},
        {"Reversed", Utf16Text(u"\xDE00\xD83D"), false},
        {"Pair", Utf16Text(u"a\U0001F600b"), true},
        {"Umlaut", Utf16Text(u"\x00E4\x00DF"), true},
    };
    for (const auto& r : rows) {
        // Taken anew for each row, since rows that are written change the document.
        const std::string before = DataString();
        pfbase::InteractionCapture boxes;
        setTagData("Settings", "Camera", r.tag, r.value.get(), 0, 1);
        if (r.written) {
            Variant back = TagData("Settings", "Camera", r.tag, 0);
            ASSERT_EQ(back.vt(), VT_BSTR) << r.tag;
            // Compares UTF-16 units directly, as a conversion to UTF-8 could turn different texts
            // into the same one.
            EXPECT_EQ(std::u16string(back->bstrVal), std::u16string(r.value->bstrVal)) << r.tag;
            EXPECT_TRUE(boxes.boxes().empty()) << r.tag;
        } else {
            EXPECT_EQ(DataString(), before) << r.tag;
            const auto shown = BoxTexts(boxes);
            ASSERT_EQ(shown.size(), 1u) << r.tag;
            EXPECT_NE(shown[0].find("(KBXml)"), std::string::npos) << shown[0];
        }
    }
    // Rewriting a record in place is refused alike.
    const std::string before = DataString();
    pfbase::InteractionCapture boxes;
    // Relies on the loop having written Pair: the append flag is 0, so record 0 must exist for the
    // rewrite to reach the refusal.
    setTagData("Settings", "Camera", "Pair", rows[0].value.get(), 0, 0);
    EXPECT_EQ(DataString(), before);
    EXPECT_EQ(BoxTexts(boxes).size(), 1u);
}

// Records keep reals in exponent form, and the C library reads its own
// texts of a NaN and of infinities back.
TEST_F(FlatExports, RecordsOfRealsThatAreNotFiniteReadBack) {
    NeueKamera();
    const double inf = std::numeric_limits<double>::infinity();
    // The tag class refuses these same values in AppendTag; the flat exports' records accept them,
    // so the two ways of writing must not be merged into one check.
    Variant values[] = {Variant::R8(std::nan("")), Variant::R8(inf), Variant::R8(-inf)};
    const char* tags[] = {"NaN", "Infinity", "MinusInfinity"};
    for (int i = 0; i < 3; ++i) setTagData("Settings", "Camera", tags[i], values[i].get(), 0, 1);
    // A NaN is unequal to itself, so it is tested with isnan and not with a comparison as the
    // infinities are.
    EXPECT_TRUE(std::isnan(TagData("Settings", "Camera", "NaN", 0)->dblVal));
    EXPECT_EQ(TagData("Settings", "Camera", "Infinity", 0)->dblVal, inf);
    EXPECT_EQ(TagData("Settings", "Camera", "MinusInfinity", 0)->dblVal, -inf);
    EXPECT_TRUE(boxes_.boxes().empty()) << BoxTexts(boxes_)[0];
}

TEST_F(KBXmlTest, TagClassAttachesOnceAndErrorsEndInABox) {
    ComPtr<IDispatch> tag = Create(kXmlDomTagProgId);
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetXml)), "");   // unattached
    const std::string first = Write("first.xml", "<First/>");
    Call(tag.get(), kXmlDomTagAttach, {Variant::Text(first)});
    // The second attach is ignored, as with the flat exports, so the root is still First.
    Call(tag.get(), kXmlDomTagAttach, {Variant::Text(Write("second.xml", "<Second/>"))});
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetRoot)), "First");
    // Unlike a second attach, Load does replace the document. A missing file leaves it empty and
    // shows no box.
    Call(tag.get(), kXmlDomTagLoad, {Variant::Text((folder_ / "missing.xml").string())});
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetRoot)), "");
    EXPECT_TRUE(boxes_.boxes().empty());

    // The bracket is never closed, so the path is invalid. Call demands S_OK, so the error reaches
    // the user through the box and the caller sees only the initial result, 0.
    EXPECT_EQ(Call(tag.get(), kXmlDomTagGetNodeChildCount, {Variant::Text("Mode["), Variant::I4(0)})->lVal, 0);
    auto shown = boxes_.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "KBXml");
    // The text starts with the error code as a signed decimal: -2147024809 is 0x80070057,
    // E_INVALIDARG. The part that raised it and the offending path follow.
    EXPECT_EQ(shown[0].text, "-2147024809 - (XmlDom) The selection path is not valid: Mode[");

    Call(tag.get(), kXmlDomTagDetach);
    // After the detach the object answers as it did before it was attached, with an empty text and
    // no failure.
    EXPECT_EQ(TextOf(Call(tag.get(), kXmlDomTagGetRoot)), "");
}

} // namespace
} // namespace kbxmltest
