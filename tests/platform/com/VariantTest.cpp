/*
 * Checks the value layer beneath the dispatch calls: length-counted strings, tagged VARIANT
 * values, and the conversions between numbers, dates and text. Raw VARIANTs appear where ownership
 * is the subject and are cleared by hand, while the Variant wrapper is used where only the value
 * matters. CountedObject makes references countable, and the conversion tests run through tables
 * of input, target type and expected outcome. Conversions follow fixed rules whatever the locale,
 * and a failed one leaves its destination alone.
 */
#include "CommaLocale.h"

#include "com/Dispatch.h"
#include "com/Variant.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace pfcom;

namespace {

// Counts references, so copies and clears can be checked against it.
class CountedObject final : public IUnknown {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        // Only IUnknown is served; a refusal also sets the pointer to null, as COM requires.
        if (iid != IID_IUnknown) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs; }
    // Never deletes, because the test keeps the object on its stack; the count is only there to be
    // read.
    uint32_t Release() override { return --refs; }
    // The 1 stands for the test's own hold, so a balanced test ends at 1 and not at 0.
    uint32_t refs = 1;
};

TEST(Bstr, KeepsLengthEmbeddedZerosAndUtf8) {
    const OLECHAR text[] = {u'a', 0, u'b'};
    // The length is passed because the text holds a zero, at which a search for the end would
    // stop. Adopt takes over the new string, and s frees it.
    Bstr s = Bstr::Adopt(SysAllocStringLen(text, 3));
    ASSERT_NE(s.get(), nullptr);
    EXPECT_EQ(SysStringLen(s.get()), 3u);
    // Three UTF-16 units of two bytes each; the terminator checked on the next line is not
    // counted.
    EXPECT_EQ(SysStringByteLen(s.get()), 6u);
    EXPECT_EQ(s.get()[3], 0);
    // The explicit 3 keeps the expected string from ending at its own embedded zero.
    EXPECT_EQ(s.utf8(), std::string("a\0b", 3));

    Bstr w("Grüße €");
    // Length counts UTF-16 units: seven here, although the same text takes eleven bytes in UTF-8.
    EXPECT_EQ(w.length(), 7u);
    EXPECT_EQ(w.utf8(), "Grüße €");

    // The empty text is a real string; the null string reads as empty.
    Bstr e("");
    EXPECT_NE(e.get(), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(Utf8FromBstr(nullptr), "");
}

TEST(Bstr, AllocationFailureGivesNull) {
    pfbase::AllocationFailureScope fail(1);
    EXPECT_EQ(SysAllocStringUtf8("x"), nullptr);
}

TEST(Variant, CopyAndClearOwnStringsArraysAndReferences) {
    CountedObject obj;
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_UNKNOWN;
    a.punkVal = &obj;
    obj.AddRef();   // the reference `a` owns
    VARIANT b;
    VariantInit(&b);
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // One reference for the test, one for a and one that the copy added for b.
    EXPECT_EQ(obj.refs, 3u);
    EXPECT_EQ(VariantClear(&a), S_OK);
    EXPECT_EQ(VariantClear(&b), S_OK);
    EXPECT_EQ(obj.refs, 1u);
    EXPECT_EQ(b.vt, VT_EMPTY);

    // A string copy is a new string; clearing one leaves the other intact.
    Variant s = Variant::Text("Wert");
    Variant t(s);
    EXPECT_NE(t->bstrVal, s->bstrVal);
    VariantClear(s.put());
    EXPECT_EQ(t.text(), "Wert");

    // A byte array is copied element for element.
    VARIANT arr;
    VariantInit(&arr);
    arr.vt = VT_ARRAY | VT_UI1;
    // Lower bound 0 and three elements make 0 to 2 the valid indexes, hence the upper bound of 2
    // checked below.
    arr.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
    ASSERT_NE(arr.parray, nullptr);
    static_cast<uint8_t*>(arr.parray->pvData)[2] = 7;
    VARIANT arr2;
    VariantInit(&arr2);
    ASSERT_EQ(VariantCopy(&arr2, &arr), S_OK);
    ASSERT_NE(arr2.parray, arr.parray);
    EXPECT_EQ(static_cast<uint8_t*>(arr2.parray->pvData)[2], 7);
    int32_t ub = 0;
    EXPECT_EQ(SafeArrayGetUBound(arr2.parray, 1, &ub), S_OK);
    EXPECT_EQ(ub, 2);

    // Locked array data keeps the array alive, and the variant with it.
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(arr.parray, &data), S_OK);
    EXPECT_EQ(VariantClear(&arr), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(arr.vt, VT_ARRAY | VT_UI1);
    // The refused clear left the type and the array in place, so after this unlock the same
    // VARIANT can be cleared properly.
    ASSERT_EQ(SafeArrayUnaccessData(arr.parray), S_OK);
    EXPECT_EQ(VariantClear(&arr), S_OK);
    EXPECT_EQ(VariantClear(&arr2), S_OK);
}

TEST(Variant, ReferencesAreNotOwnedAndAreLookedThrough) {
    int32_t target = 41;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &target;
    Variant copy;
    // Reads through the reference and stores the number itself, so the later change of target does
    // not reach the copy.
    ASSERT_EQ(VariantCopyInd(copy.put(), &ref), S_OK);
    EXPECT_EQ(copy.vt(), VT_I4);
    target = 42;
    EXPECT_EQ(copy->lVal, 41);

    Variant text;
    // Here the reference is followed at the time of the conversion, which therefore sees 42.
    ASSERT_EQ(VariantChangeType(text.put(), &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(text.text(), "42");

    // A reference to a VARIANT holding a string: the string stays with its
    // owner when the reference is cleared.
    Variant owner = Variant::Text("abc");
    VARIANT vref;
    VariantInit(&vref);
    vref.vt = VT_BYREF | VT_VARIANT;
    vref.pvarVal = owner.get();
    EXPECT_EQ(VariantClear(&vref), S_OK);
    EXPECT_EQ(owner.text(), "abc");
}

TEST(Variant, UnknownTypesAreRefusedAndLeftAsTheyWere) {
    // A raw VARIANT, so no destructor tries to clear a type that the layer refuses.
    VARIANT v;
    VariantInit(&v);
    v.vt = 14;   // a decimal, which this layer does not hold
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, 14);
    Variant d;
    EXPECT_EQ(VariantCopy(d.put(), &v), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(d.put(), &v, 0, VT_BSTR), DISP_E_BADVARTYPE);
}

struct ToTextCase {
    Variant value;
    uint16_t flags;
    const char* text;
};

// Doubles are written with up to 15 significant digits. A float is written with the digits of its
// own precision, so 0.1f does not show the digits it gains as a double. True is stored as -1.
// Dates count days from 1899-12-30 with the time as a fraction that always runs forward: -1.25 is
// the day before, at a quarter of the day, 06:00.
TEST(VariantChangeType, ValuesToTextInTheCLocale) {
    const ToTextCase cases[] = {
        {Variant::I1(-5), 0, "-5"},
        {Variant::I2(-32768), 0, "-32768"},
        {Variant::I4(2147483647), 0, "2147483647"},
        {Variant::UI1(255), 0, "255"},
        {Variant::UI2(65535), 0, "65535"},
        {Variant::UI4(4294967295u), 0, "4294967295"},
        {Variant::R8(0.45), 0, "0.45"},
        {Variant::R8(-1234.5), 0, "-1234.5"},
        {Variant::R8(1e20), 0, "1E+20"},
        {Variant::R8(1.0 / 3.0), 0, "0.333333333333333"},
        {Variant::R4(0.1f), 0, "0.1"},
        {Variant::Bool(true), 0, "-1"},
        {Variant::Bool(false), VARIANT_ALPHABOOL, "False"},
        {Variant::Date(36892.5), 0, "2001-01-01T12:00:00"},
        {Variant::Date(-1.25), 0, "1899-12-29T06:00:00"},
        {Variant(), 0, ""},
    };
    for (const auto& c : cases) {
        Variant out;
        ASSERT_EQ(VariantChangeType(out.put(), c.value.get(), c.flags, VT_BSTR), S_OK) << c.text;
        EXPECT_EQ(out.text(), c.text);
    }
}

TEST(VariantChangeType, RealTextKeepsTheDecimalPointUnderACommaLocale) {
    testlocale::CommaLocaleScope comma;
    // Must come before the conversions: it skips the test without a suitable locale and shows that
    // the comma is really in force.
    REQUIRE_COMMA_LOCALE(comma);
    Variant out;
    ASSERT_EQ(VariantChangeType(out.put(), Variant::R8(1234.5).get(), 0, VT_BSTR), S_OK);
    EXPECT_EQ(out.text(), "1234.5");
    ASSERT_EQ(VariantChangeType(out.put(), Variant::Text("0.45").get(), 0, VT_R8), S_OK);
    EXPECT_EQ(out->dblVal, 0.45);
    // A comma is no decimal separator of this layer.
    EXPECT_EQ(VariantChangeType(out.put(), Variant::Text("0,45").get(), 0, VT_R8),
              DISP_E_TYPEMISMATCH);
}

struct FromTextCase {
    const char* text;
    VARTYPE vt;
    HRESULT hr;
    double value;   // read back through VT_R8 when hr is S_OK
};

TEST(VariantChangeType, TextToValues) {
    const FromTextCase cases[] = {
        {" 42 ", VT_I4, S_OK, 42},
        {"-7", VT_I2, S_OK, -7},
        {"+7", VT_UI1, S_OK, 7},
        {"2.5", VT_I4, S_OK, 2},    // half to even
        {"3.5", VT_I4, S_OK, 4},
        {"1e3", VT_UI2, S_OK, 1000},
        {"256", VT_UI1, DISP_E_OVERFLOW, 0},
        {"-1", VT_UI4, DISP_E_OVERFLOW, 0},
        {"99999999999999999999", VT_I4, DISP_E_OVERFLOW, 0},
        {"1e400", VT_R8, DISP_E_OVERFLOW, 0},
        {"1e40", VT_R4, DISP_E_OVERFLOW, 0},
        {"12abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"", VT_R8, DISP_E_TYPEMISMATCH, 0},
        {"--1", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"true", VT_BOOL, S_OK, -1},
        {"0", VT_BOOL, S_OK, 0},
        {"2001-01-01T12:00:00", VT_DATE, S_OK, 36892.5},
        {"2001-02-29", VT_DATE, DISP_E_TYPEMISMATCH, 0},
    };
    for (const auto& c : cases) {
        // Starts with a value that no row expects, so a conversion that reported success without
        // writing would be noticed.
        Variant out = Variant::I4(-99);
        HRESULT hr = VariantChangeType(out.put(), Variant::Text(c.text).get(), 0, c.vt);
        EXPECT_EQ(hr, c.hr) << '"' << c.text << '"';
        if (hr != S_OK || c.hr != S_OK) continue;
        EXPECT_EQ(out.vt(), c.vt);
        Variant back;
        // Reading back as a double lets one column check all target types: true comes back as -1
        // and a date as its day number.
        ASSERT_EQ(VariantChangeType(back.put(), out.get(), 0, VT_R8), S_OK);
        EXPECT_EQ(back->dblVal, c.value) << c.text;
    }
}

TEST(VariantChangeType, FailureLeavesTheDestinationAsItWas) {
    Variant dest = Variant::Text("keep");
    EXPECT_EQ(VariantChangeType(dest.get(), Variant::Text("x").get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(dest.text(), "keep");
    // Null has no text and is refused, unlike an empty value, which converts to "".
    EXPECT_EQ(VariantChangeType(dest.get(), Variant::Null().get(), 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(dest.text(), "keep");
    // In place: the source is the destination.
    ASSERT_EQ(VariantChangeType(dest.get(), dest.get(), 0, VT_BSTR), S_OK);
    Variant n = Variant::Text("12");
    // The text has to be read before the result replaces it, since the source and the destination
    // share the same storage.
    ASSERT_EQ(VariantChangeType(n.get(), n.get(), 0, VT_I4), S_OK);
    EXPECT_EQ(n.vt(), VT_I4);
    EXPECT_EQ(n->lVal, 12);
}

// The accepted texts include both ends of the range, the years 100 and 9999, the day numbered
// zero, and a leap day in a year divisible by 400. Most lie before day zero, where the number is
// negative and the time of day is easily reversed.
TEST(DateText, RoundTripsAndRefusesWhatIsNoDate) {
    for (const char* t : {"1899-12-30T00:00:00", "0100-01-01T00:00:00", "9999-12-31T23:59:59",
                          "1970-01-01T00:00:01", "1600-02-29T13:14:15"}) {
        DATE d;
        ASSERT_TRUE(ParseDateText(t, &d)) << t;
        EXPECT_EQ(FormatDateText(d), t);
    }
    DATE d = 5;
    for (const char* t : {"", "2001-13-01", "2001-01-01T24:00:00", "01-01-2001", "0099-12-31",
                          "2001-01-01T10:00:00.", "2001-01-01X"})
        EXPECT_FALSE(ParseDateText(t, &d)) << t;
    // None of the refused texts wrote to d.
    EXPECT_EQ(d, 5);
    // A billion days lie far beyond the year 9999, and such a value formats as an empty string.
    EXPECT_EQ(FormatDateText(1e9), "");
}

} // namespace
