/*
 * Checks how an element's data type governs the conversion between a variant and the element's
 * text, in both directions. One table of values runs twice, in the ordinary locale and under one
 * with a decimal comma, and must give the same text each time. The remaining tests cover what is
 * refused, that a refusal leaves type and text as they were, and what nodes without a type return.
 */
#include "XmlFixture.h"

#include "CommaLocale.h"

#include <algorithm>
#include <cstring>

namespace xmltest {
namespace {

// The value read back has the element's data type, not necessarily the type put in: an I1 of -5
// stored as "i2" comes back as an I2.
struct TypedCase {
    Variant value;
    const char* dataType;
    const char* text;
    Variant readBack;
};

Variant Bytes(std::initializer_list<uint8_t> bytes) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, uint32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(v.parray->pvData));
    Variant r;
    *r.put() = v;
    return r;
}

// The variant types must match before any content is compared, so an I2 of 5 and an I4 of 5 are
// different. Byte arrays are compared by length and then by content; other values by their text
// form.
bool SameValue(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) return false;
    if (a.vt == (VT_ARRAY | VT_UI1)) {
        uint32_t n = a.parray->rgsabound[0].cElements;
        return n == b.parray->rgsabound[0].cElements &&
               std::memcmp(a.parray->pvData, b.parray->pvData, n) == 0;
    }
    Variant x, y;
    VariantChangeType(x.put(), &a, 0, VT_BSTR);
    VariantChangeType(y.put(), &b, 0, VT_BSTR);
    return x.text() == y.text();
}

class TypedValues : public XmlDocument {
protected:
    // The ASSERT macros return from this function only, not from the calling test, so nothing that
    // relies on the table having passed should follow the call.
    void RunTable() {
        // A few rows need working out. Date 36892.5 counts days from 30 December 1899, so it is 1
        // January 2001 at noon. 0.1 + 0.2 needs all 17 digits to read back as the same double,
        // while the float 0.1f must not show the digits it gains when widened. The bytes 0, 1, 2
        // encode as "AAEC" and the lone FF as "/w==".
        const TypedCase cases[] = {
            {Variant::I2(-12), "i2", "-12", Variant::I2(-12)},
            {Variant::I1(-5), "i2", "-5", Variant::I2(-5)},
            {Variant::I4(123456), "i4", "123456", Variant::I4(123456)},
            {Variant::R4(0.1f), "r4", "0.1", Variant::R4(0.1f)},
            {Variant::R8(0.45), "r8", "0.45", Variant::R8(0.45)},
            {Variant::R8(-1234.5678), "r8", "-1234.5678", Variant::R8(-1234.5678)},
            {Variant::R8(1e20), "r8", "1E+20", Variant::R8(1e20)},
            {Variant::R8(0.1 + 0.2), "r8", "0.30000000000000004", Variant::R8(0.1 + 0.2)},
            {Variant::Date(36892.5), "dateTime", "2001-01-01T12:00:00", Variant::Date(36892.5)},
            {Variant::Text("Grüße <&>"), "string", "Grüße <&>", Variant::Text("Grüße <&>")},
            {Variant::Bool(true), "boolean", "1", Variant::Bool(true)},
            {Variant::UI1(255), "ui1", "255", Variant::UI1(255)},
            {Variant::UI2(65535), "ui2", "65535", Variant::UI2(65535)},
            {Variant::UI4(4294967295u), "ui4", "4294967295", Variant::UI4(4294967295u)},
            {Bytes({0, 1, 2, 0xFF}), "bin.base64", "AAEC/w==", Bytes({0, 1, 2, 0xFF})},
            {Variant::Text("3.25"), "r8", "3.25", Variant::R8(3.25)},   // converted to the type
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.dataType + std::string(" ") + c.text);
            ComPtr<IXMLDOMElement> e = NewElement("v");
            Bstr dt(c.dataType);
            // The type has to be set before the value, because it decides the text written: the
            // string "3.25" put into an "r8" element reads back as a double.
            ASSERT_EQ(e->put_dataType(dt.get()), S_OK);
            ASSERT_EQ(e->put_nodeTypedValue(*c.value), S_OK);
            EXPECT_EQ(TextOf(e.get()), c.text);
            Variant type;
            ASSERT_EQ(e->get_dataType(type.put()), S_OK);
            EXPECT_EQ(type.text(), c.dataType);
            Variant back;
            ASSERT_EQ(e->get_nodeTypedValue(back.put()), S_OK);
            EXPECT_TRUE(SameValue(*back, *c.readBack));
        }
    }
};

TEST_F(TypedValues, ValuesWriteTheirTextAndReadBackWithTheirType) { RunTable(); }

TEST_F(TypedValues, NumbersKeepTheDecimalPointUnderACommaLocale) {
    // With a decimal comma in force, locale-dependent formatting would write 0.45 as "0,45" and
    // could stop reading "0.45" at the point.
    testlocale::CommaLocaleScope comma;
    REQUIRE_COMMA_LOCALE(comma);
    RunTable();
}

TEST_F(TypedValues, TextThatDoesNotFitTheTypeIsRefused) {
    ComPtr<IXMLDOMElement> e = NewElement("v");
    Bstr text("abc"), i4("i4"), nonsense("decimal128");
    ASSERT_EQ(e->put_text(text.get()), S_OK);
    // "abc" is no integer, so the type is refused and, as the next checks show, not recorded. An
    // unknown type name gets a different code, E_FAIL.
    EXPECT_EQ(e->put_dataType(i4.get()), DISP_E_TYPEMISMATCH);
    Variant type;
    EXPECT_EQ(e->get_dataType(type.put()), S_FALSE);
    EXPECT_EQ(type.vt(), VT_NULL);
    EXPECT_EQ(e->put_dataType(nonsense.get()), E_FAIL);

    // A file's typed text that is wrong for its type is an error, not a value.
    ASSERT_TRUE(LoadXml("<r xmlns:dt='urn:schemas-microsoft-com:datatypes'>"
                        "<a dt:dt='i2'>1.5</a><b dt:dt='ui1'>300</b><c dt:dt='fancy'>x</c></r>"));
    ComPtr<IXMLDOMNode> a = Select(doc_.get(), "r/a");
    ComPtr<IXMLDOMNode> b = Select(doc_.get(), "r/b");
    ComPtr<IXMLDOMNode> c = Select(doc_.get(), "r/c");
    Variant v;
    // 1.5 is not a whole number, and 300 is beyond the 255 a ui1 can hold.
    EXPECT_EQ(a->get_nodeTypedValue(v.put()), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(b->get_nodeTypedValue(v.put()), DISP_E_TYPEMISMATCH);
    ComPtr<IErrorInfo> info;
    // The error info belongs to the latest failure, so it is fetched straight after b's; its
    // description quotes the offending text.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    Bstr d;
    info->GetDescription(d.put());
    EXPECT_NE(d.utf8().find("300"), std::string::npos);
    // An unknown type reads as text.
    ASSERT_EQ(c->get_nodeTypedValue(v.put()), S_OK);
    EXPECT_EQ(v.text(), "x");

    // A value that does not convert leaves the text alone.
    ComPtr<IXMLDOMElement> n = NewElement("n");
    ASSERT_EQ(n->put_dataType(i4.get()), S_OK);
    ASSERT_EQ(n->put_nodeTypedValue(*Variant::I4(7)), S_OK);
    EXPECT_EQ(n->put_nodeTypedValue(*Variant::Text("seven")), DISP_E_TYPEMISMATCH);
    // 1e12 is a valid number but far above 2147483647, the largest i4, so range is checked as well
    // as form.
    EXPECT_EQ(n->put_nodeTypedValue(*Variant::R8(1e12)), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(TextOf(n.get()), "7");
}

TEST_F(TypedValues, UntypedNodesGiveTheirText) {
    ASSERT_TRUE(LoadXml("<r><a>12</a><!--note--></r>"));
    ComPtr<IXMLDOMNode> a = First(Root().get());
    Variant v;
    ASSERT_EQ(a->get_nodeTypedValue(v.put()), S_OK);
    EXPECT_EQ(v.vt(), VT_BSTR);
    EXPECT_EQ(v.text(), "12");
    // A comment node has no data type either and gives its content as text.
    ComPtr<IXMLDOMNode> note = Next(a.get());
    ASSERT_EQ(note->get_nodeTypedValue(v.put()), S_OK);
    EXPECT_EQ(v.text(), "note");
}

} // namespace
} // namespace xmltest
