// The capability containers: conversions, the setters of each container,
// owner notification, texts, the capability record and the conformance
// table.
#include "CapFixture.h"

#include "ModuleLog.h"

#include "classlib/Archive.h"
#include "twain/Constants.h"

#include "resources/Resources.h"

#include "base/Alloc.h"
#include "base/Interaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using captest::CapOwner;
using captest::Describe;

// The item must not be null and must hold at least size bytes. Callers pass GetItemSize() of the
// same capability.
std::vector<uint8_t> ValueBytes(const CCapItem* item, uint32_t size) { return {item->Value(), item->Value() + size}; }

// Whole-number types drop the fraction and then keep the low bytes: -3.7 becomes -3, or 0xFD, and
// 300 is 0x12C, of which UINT8 keeps 0x2C, or 44. FIX32 stores a signed whole part followed by an
// unsigned fraction in 1/65536 units. So -1.5 is -2 plus 0.5, giving FE FF for the whole part and
// 00 80 for the fraction.
TEST(CapConversions, ValuesAreStoredAsTheBytesOfTheirItemType) {
    struct Case {
        uint32_t type;
        double value;
        std::vector<uint8_t> bytes;
        double readBack;
    };
    const Case cases[] = {
        {TWTY_INT8, -3.7, {0xFD}, -3},
        {TWTY_UINT8, 300, {0x2C}, 44},
        {TWTY_INT16, -2, {0xFE, 0xFF}, -2},
        {TWTY_UINT16, 65535, {0xFF, 0xFF}, 65535},
        {TWTY_BOOL, 1, {0x01, 0x00}, 1},
        {TWTY_INT32, 70000.9, {0x70, 0x11, 0x01, 0x00}, 70000},
        {TWTY_UINT32, 4294967295.0, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
        {TWTY_UINT32, -1, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
        {TWTY_FIX32, 1.5, {0x01, 0x00, 0x00, 0x80}, 1.5},
        {TWTY_FIX32, -1.5, {0xFE, 0xFF, 0x00, 0x80}, -1.5},
        {TWTY_FIX32, -0.5, {0xFF, 0xFF, 0x00, 0x80}, -0.5},
        // Half a unit of the fraction rounds away from zero.
        {TWTY_FIX32, 1.5 / 65536, {0x00, 0x00, 0x02, 0x00}, 2 / 65536.0},
        {TWTY_FIX32, -1.5 / 65536, {0xFF, 0xFF, 0xFE, 0xFF}, -2 / 65536.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.value);
        std::unique_ptr<CTWAINCap> cap(CTWAINCap::CreateOneValue(ICAP_GAIN, c.type, 0, nullptr, false,
                                                                 CAPACCESS_CURRENT));
        ASSERT_EQ(cap->SetValue(c.value, CAPITEM_CURRENT, false, nullptr, true), TWRC_SUCCESS);
        // Stops the test before GetItem(0) is used if the value made no item or more than one.
        ASSERT_EQ(cap->GetItemCount(), 1);
        EXPECT_EQ(ValueBytes(cap->GetItem(0), cap->GetItemSize()), c.bytes);
        EXPECT_EQ(cap->GetCurrentValue(), c.readBack);
    }
}

// Texts depend on the item type: BOOL gives On or Off, and FIX32 gives four decimals.
TEST(CapConversions, ValueTexts) {
    struct Case {
        uint32_t type;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {TWTY_INT16, -7, "-7"}, {TWTY_UINT32, 12, "12"}, {TWTY_BOOL, 1, "On"}, {TWTY_BOOL, 0, "Off"},
        {TWTY_FIX32, 1.5, "1.5000"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CTWAINCap> cap(CTWAINCap::CreateOneValue(ICAP_GAIN, c.type, 0, nullptr, false, 1));
        cap->SetValue(c.value, CAPITEM_CURRENT, false, nullptr, true);
        std::string text;
        cap->GetItem(0)->GetText(&text, 0);
        EXPECT_EQ(text, c.text);
    }
    std::unique_ptr<CTWAINCap> frame(CTWAINCap::CreateOneValue(ICAP_ROI, TWTY_FRAME, 0, nullptr, false, 1));
    // The four numbers are left, top, right and bottom, while the text shows the size: 110 - 10 by
    // 70 - 20 is "100 x 50".
    ASSERT_EQ(frame->SetFrame(10, 20, 110, 70, CAPITEM_CURRENT, nullptr, true), TWRC_SUCCESS);
    std::string text;
    frame->GetItem(0)->GetText(&text, 0);
    EXPECT_EQ(text, "100 x 50");
    int32_t rect[4] = {};
    ASSERT_TRUE(frame->GetFrame(rect, CAPITEM_CURRENT));
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{10, 20, 110, 70}));
    // A frame is only a frame.
    double v = 42;
    // The 42 set beforehand proves that a failed read leaves the caller's variable alone.
    EXPECT_FALSE(frame->GetValue(&v, CAPITEM_CURRENT, nullptr));
    EXPECT_EQ(v, 42);
}

// An item has a fixed size and its last byte is kept for the terminating zero. A STR32 item
// therefore takes 33 bytes of text and a STR255 item 255. The cut still reports TWRC_SUCCESS, so a
// caller learns of it only by reading the text back.
TEST(CapConversions, TextsAreCutToTheItemOnACharacterBoundary) {
    struct Case {
        uint32_t type;
        std::string text;
        std::string stored;
    };
    // Each round adds one character of two UTF-8 bytes, 34 bytes in all. Cutting back to a whole
    // character leaves 32 bytes, or 16 characters.
    const std::string umlauts17 = [] {
        std::string s;
        for (int i = 0; i < 17; ++i) s += "\xC3\xA4";
        return s;
    }();
    const Case cases[] = {
        {TWTY_STR32, std::string(40, 'x'), std::string(33, 'x')},
        {TWTY_STR255, std::string(300, 'y'), std::string(255, 'y')},
        // 34 bytes of two-byte characters: a cut at 33 would split one.
        {TWTY_STR32, umlauts17, umlauts17.substr(0, 32)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CTWAINCap> cap(CTWAINCap::CreateOneValue(CAP_CAPTION, c.type, 0, nullptr, false, 1));
        ASSERT_EQ(cap->SetString(c.text, CAPITEM_CURRENT, false, nullptr, true), TWRC_SUCCESS);
        std::string text;
        ASSERT_TRUE(cap->GetString(&text, CAPITEM_CURRENT, nullptr));
        EXPECT_EQ(text, c.stored);
        // Even a text that fills the item must leave this byte zero, or readers of the raw value
        // would run past its end.
        EXPECT_EQ(cap->GetItem(0)->Value()[cap->GetItemSize() - 1], 0);
    }
}

// ------------------------------------------------------------- setters

struct SetCase {
    const char* name;
    // Returns a new capability that the caller owns; the loop below puts it straight into a
    // unique_ptr.
    std::function<CTWAINCap*()> make;
    double value;
    uint32_t flags;
    // TWRC_SUCCESS means the value was taken as given, TWRC_CHECKSTATUS that a different one was
    // put in its place, and TWRC_FAILURE that it was refused.
    TW_UINT16 result;
    // The state as Describe writes it. A list shows each value with its marks: V listed, S
    // allowed, C current, D default, H hidden. A range shows minimum, lower limit, step, upper
    // limit and maximum, then the current and the default value.
    std::string after;
};

// A range moves a value down to its grid and into its limits: with step 5 from 0, 12 becomes 10,
// and with limits 0 to 10, 11 becomes 10 and -1 becomes 0. An enumeration takes the first listed
// value not below the one asked for, even if a lower one is closer: in {1, 5, 9}, 6 gives 9. Above
// the whole list it takes the last. An array doesn't adjust at all and refuses what it doesn't
// list.
TEST(CapSetItem, EachContainerTakesOrAdjustsTheValue) {
    using captest::Enumeration;
    using captest::Range;
    // All three values are listed but just 1 is selected. The later calls keep existing marks, so
    // selecting 3 gives 1 and 3 as current.
    auto array123 = [] {
        CTWAINCap* cap = CTWAINCap::CreateArray(CAP_ALARMS, TWTY_UINT16, 0, nullptr, false, CAPACCESS_RESTRICT);
        for (double v : {1, 2, 3}) cap->SetValue(v, CAPITEM_VALUE, true, nullptr, true);
        cap->SetValue(1, CAPITEM_CURRENT, true, nullptr, true);
        return cap;
    };
    auto withHidden = [] {
        CTWAINCap* cap = Enumeration(CAP_CONFIGURATION, TWTY_STR255, {});
        cap->SetString("A", CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, nullptr, true);
        // Hidden is a mark of its own beside listed and allowed, which is why this value can still
        // be made current by its text.
        cap->SetString("(Last used)", CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_HIDDEN, true, nullptr, false);
        return cap;
    };
    auto tenToThirty = [] { return Enumeration(ICAP_BITDEPTH, TWTY_UINT16, {10, 20, 30}); };
    const SetCase cases[] = {
        {"range snaps down to the step", [] { return Range(ICAP_GAIN, TWTY_FIX32, 0, 100, 5, 50); }, 12,
         CAPITEM_CURRENT, TWRC_CHECKSTATUS, "0/0/5/100/100 10 50"},
        {"range off the grid", [] { return Range(ICAP_GAIN, TWTY_FIX32, 0, 10, 2, 0); }, 7.3, CAPITEM_CURRENT,
         TWRC_CHECKSTATUS, "0/0/2/10/10 6 0"},
        {"range above", [] { return Range(ICAP_GAIN, TWTY_FIX32, 0, 10, 2, 0); }, 11, CAPITEM_CURRENT,
         TWRC_CHECKSTATUS, "0/0/2/10/10 10 0"},
        {"range below", [] { return Range(ICAP_GAIN, TWTY_FIX32, 0, 10, 2, 4); }, -1, CAPITEM_CURRENT,
         TWRC_CHECKSTATUS, "0/0/2/10/10 0 4"},
        {"range on the grid", [] { return Range(ICAP_GAIN, TWTY_FIX32, 0, 10, 2, 0); }, 4,
         CAPITEM_CURRENT | CAPITEM_DEFAULT, TWRC_SUCCESS, "0/0/2/10/10 4 4"},
        {"range without a step neither snaps nor divides", [] { return Range(ICAP_GAIN, TWTY_FIX32, 0, 10, 0, 0); },
         7.25, CAPITEM_CURRENT, TWRC_SUCCESS, "0/0/0/10/10 7.25 0"},
        {"restricted limits exchanged",
         [] {
             // Sets up crossed limits. The upper limit is already 20 when the case asks for a
             // lower limit of 80, and the range then holds 20 as the lower and 80 as the upper
             // one. The current and the default value both end at 80, inside the new limits.
             CTWAINCap* cap = Range(ICAP_GAIN, TWTY_INT32, 0, 100, 10, 50);
             cap->SetValue(0, CAPITEM_DEFAULT, true, nullptr, true);
             cap->SetValue(20, CAPITEM_MAX, true, nullptr, true);
             return cap;
         },
         80, CAPITEM_MIN, TWRC_CHECKSTATUS, "0/20/10/80/100 80 80"},
        {"nearest list value above", [] { return Enumeration(ICAP_BITDEPTH, TWTY_UINT16, {1, 5, 9}); }, 6,
         CAPITEM_CURRENT, TWRC_CHECKSTATUS, "1[VSD] 5[VS] 9[VSC]"},
        {"nearest takes the next value", tenToThirty, 12, CAPITEM_CURRENT, TWRC_CHECKSTATUS,
         "10[VSD] 20[VSC] 30[VS]"},
        {"nearest between", tenToThirty, 25, CAPITEM_CURRENT, TWRC_CHECKSTATUS, "10[VSD] 20[VS] 30[VSC]"},
        {"nearest above all takes the last", tenToThirty, 35, CAPITEM_CURRENT, TWRC_CHECKSTATUS,
         "10[VSD] 20[VS] 30[VSC]"},
        {"exact list value", tenToThirty, 20, CAPITEM_CURRENT, TWRC_SUCCESS, "10[VSD] 20[VSC] 30[VS]"},
        {"nearest value not allowed",
         [] {
             CTWAINCap* cap = Enumeration(ICAP_BITDEPTH, TWTY_UINT16, {10, 20});
             // 30 is listed without being allowed. Asked for 25, the search arrives at 30 and the
             // call fails; it doesn't fall back to 20, and 10 stays current.
             cap->SetValue(30, CAPITEM_VALUE, true, nullptr, true);
             return cap;
         },
         25, CAPITEM_CURRENT, TWRC_FAILURE, "10[VSCD] 20[VS] 30[V]"},
        {"a present value adds no second item", tenToThirty, 20, CAPITEM_VALUE | CAPITEM_ALLOWED, TWRC_SUCCESS,
         "10[VSCD] 20[VS] 30[VS]"},
        {"a new value goes in order", tenToThirty, 15, CAPITEM_VALUE, TWRC_SUCCESS,
         "10[VSCD] 15[V] 20[VS] 30[VS]"},
        {"remove with current clears only the mark", tenToThirty, 10, CAPITEM_REMOVE | CAPITEM_CURRENT,
         TWRC_SUCCESS, "10[VSD] 20[VS] 30[VS]"},
        {"remove takes the value out", tenToThirty, 20, CAPITEM_REMOVE, TWRC_SUCCESS, "10[VSCD] 30[VS]"},
        {"remove of a missing value", tenToThirty, 25, CAPITEM_REMOVE, TWRC_SUCCESS, "10[VSCD] 20[VS] 30[VS]"},
        {"array selection grows", array123, 3, CAPITEM_CURRENT, TWRC_SUCCESS, "1[VC] 2[V] 3[VC]"},
        {"array takes list values only", array123, 4, CAPITEM_CURRENT, TWRC_FAILURE, "1[VC] 2[V] 3[V]"},
        {"one value gets its item on first use",
         [] { return CTWAINCap::CreateOneValue(ICAP_GAMMA, TWTY_FIX32, 0, nullptr, false, 1); }, 2.2,
         CAPITEM_DEFAULT, TWRC_SUCCESS, "2.2000[D]"},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CTWAINCap> cap(c.make());
        // The third argument is true, so marks already set on an array or a list of allowed values
        // are kept and added to.
        EXPECT_EQ(cap->SetValue(c.value, c.flags, true, nullptr, true), c.result);
        EXPECT_EQ(Describe(*cap), c.after);
    }
    // Texts are set the same way: a hidden list value may be current.
    std::unique_ptr<CTWAINCap> hidden(withHidden());
    EXPECT_EQ(hidden->SetString("(Last used)", CAPITEM_CURRENT, true, nullptr, true), TWRC_SUCCESS);
    // An enumeration has one current value, so the mark moves from A to the hidden entry although
    // existing marks were to be kept.
    EXPECT_EQ(Describe(*hidden), "A[VS] (Last used)[VSCH]");
}

// The buffer is both input and output: 7 isn't on the grid 0, 2, 4, so the call stores 6 and
// writes it back. Callers must pass writable memory of the full item size, four bytes for INT32.
TEST(CapSetItem, ASnappedRangeValueIsHandedBack) {
    std::unique_ptr<CTWAINCap> cap(captest::Range(ICAP_GAIN, TWTY_INT32, 0, 10, 2, 0));
    uint8_t value[4] = {7, 0, 0, 0};
    EXPECT_EQ(cap->SetItem(value, CAPITEM_CURRENT, nullptr, true), TWRC_CHECKSTATUS);
    EXPECT_EQ(value[0], 6);
}

TEST(CapSetItem, WithoutKeepANewSelectionOrSubsetReplacesTheOld) {
    std::unique_ptr<CTWAINCap> array(CTWAINCap::CreateArray(CAP_ALARMS, TWTY_UINT16, 0, nullptr, false, 2));
    // Lists and selects all three values, so the next call has a selection to replace.
    for (double v : {1, 2, 3}) array->SetValue(v, CAPITEM_VALUE | CAPITEM_CURRENT, true, nullptr, true);
    EXPECT_EQ(array->SetValue(2, CAPITEM_CURRENT, false, nullptr, true), TWRC_SUCCESS);
    EXPECT_EQ(Describe(*array), "1[V] 2[VC] 3[V]");
    // A refused value keeps the selection it would have replaced.
    EXPECT_EQ(array->SetValue(9, CAPITEM_CURRENT, false, nullptr, true), TWRC_FAILURE);
    // The old selection may be cleared only once the new value is known to be in the list;
    // clearing first would leave nothing selected after the refusal.
    EXPECT_EQ(Describe(*array), "1[V] 2[VC] 3[V]");

    std::unique_ptr<CTWAINCap> en(captest::Enumeration(ICAP_BITDEPTH, TWTY_UINT16, {8, 16, 24}));
    EXPECT_EQ(en->SetValue(16, CAPITEM_ALLOWED, false, nullptr, true), TWRC_SUCCESS);
    // Only 16 is allowed now. 8 loses its allowed mark but remains current and default, so
    // narrowing the allowed values doesn't move the current one.
    EXPECT_EQ(Describe(*en), "8[VCD] 16[VS] 24[V]");
}

// A range counts the steps between its limits: 0 to 10 by 2 gives six values with indexes 0 to 5.
// The current 6 has index 3, index 2 is the value 4, and index 6 would be 12 and is refused.
TEST(CapSetItem, CountsAndIndexes) {
    std::unique_ptr<CTWAINCap> range(captest::Range(ICAP_GAIN, TWTY_INT32, 0, 10, 2, 6));
    EXPECT_EQ(range->GetCount(CAPITEM_VALUE), 6);
    EXPECT_EQ(range->GetCount(CAPITEM_ALLOWED), 6);
    EXPECT_EQ(range->GetCurrentIndex(), 3);
    EXPECT_EQ(range->SetCurrentIndex(2, CAPITEM_CURRENT), TWRC_SUCCESS);
    EXPECT_EQ(range->GetCurrentValue(), 4);
    EXPECT_EQ(range->SetCurrentIndex(6, CAPITEM_CURRENT), TWRC_FAILURE);
    // Without a step there is nothing to divide by, so the count is 1.
    std::unique_ptr<CTWAINCap> flat(captest::Range(ICAP_GAIN, TWTY_INT32, 0, 10, 0, 6));
    EXPECT_EQ(flat->GetCount(CAPITEM_VALUE), 1);

    std::unique_ptr<CTWAINCap> array(CTWAINCap::CreateArray(CAP_ALARMS, TWTY_UINT16, 0, nullptr, false, 2));
    array->SetValue(1, CAPITEM_VALUE, true, nullptr, true);
    // The array lists one value but has none selected, and the count is 0 even when asked with
    // CAPITEM_VALUE.
    EXPECT_EQ(array->GetCount(CAPITEM_VALUE), 0);

    // The set index skips hidden entries, the read index counts them.
    std::unique_ptr<CTWAINCap> en(captest::Enumeration(CAP_CONFIGURATION, TWTY_STR255, {}));
    en->SetString("(Last used)", CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_HIDDEN, true, nullptr, false);
    en->SetString("A", CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, false);
    en->SetString("B", CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, false);
    // Among the offered entries A is 0 and B is 1. Read back, B has index 2 because the hidden
    // entry comes first, so an index from GetCurrentIndex must not be passed to SetCurrentIndex
    // when the list has hidden entries.
    EXPECT_EQ(en->SetCurrentIndex(1, CAPITEM_CURRENT), TWRC_SUCCESS);
    EXPECT_EQ(Describe(*en), "(Last used)[VSH] A[VS] B[VSC]");
    EXPECT_EQ(en->GetCurrentIndex(), 2);
    // An index that names no offered entry changes nothing.
    EXPECT_EQ(en->SetCurrentIndex(2, CAPITEM_CURRENT), TWRC_FAILURE);
    EXPECT_EQ(Describe(*en), "(Last used)[VSH] A[VS] B[VSC]");
}

// ------------------------------------------------------------- owner

TEST(CapOwnerNotification, OncePerRealChangeAndNoneFromANestedOne) {
    CapOwner owner;
    CTWAINCap* cap = owner.Add(captest::Range(ICAP_GAIN, TWTY_INT32, 0, 10, 1, 0, &owner));
    // Forgets what was recorded while the range was being set up, so the counts below belong to
    // the calls of this test.
    owner.changed.clear();
    EXPECT_EQ(cap->SetValue(3, CAPITEM_CURRENT, false, nullptr, true), TWRC_SUCCESS);
    EXPECT_EQ(cap->SetValue(3, CAPITEM_CURRENT, false, nullptr, true), TWRC_SUCCESS);   // no change
    EXPECT_EQ(owner.changed, std::vector<uint32_t>{ICAP_GAIN});

    // The owner's handler changes the value again: that change is not told.
    owner.changed.clear();
    // The nested call does take effect, so the value ends at 7, but the owner hears only of the
    // outer change. Without that rule a handler that corrects values would be called again from
    // inside itself.
    owner.inChanged = [](CTWAINCap* c) { c->SetValue(7, CAPITEM_CURRENT, false, nullptr, true); };
    EXPECT_EQ(cap->SetValue(5, CAPITEM_CURRENT, false, nullptr, true), TWRC_SUCCESS);
    EXPECT_EQ(owner.changed, std::vector<uint32_t>{ICAP_GAIN});
    EXPECT_EQ(cap->GetCurrentValue(), 7);
    // The direct NotifyChanged below would otherwise run this handler and change the value again.
    owner.inChanged = nullptr;

    // Off: nothing; NotifyChanged tells whatever the flag.
    owner.changed.clear();
    // Turning notification off silences value changes alone; the value still becomes 1.
    cap->SetNotify(false);
    cap->SetValue(1, CAPITEM_CURRENT, false, nullptr, true);
    EXPECT_TRUE(owner.changed.empty());
    cap->NotifyChanged();
    EXPECT_EQ(owner.changed.size(), 1u);
}

// The owner is asked before anything is stored or adjusted. It sees 7, not the 6 that the step of
// 2 would make of it, and after its refusal the range still holds 4.
TEST(CapOwnerNotification, ARefusedValueChangesNothing) {
    CapOwner owner;
    CTWAINCap* range = owner.Add(captest::Range(ICAP_GAIN, TWTY_INT32, 0, 10, 2, 4, &owner));
    CTWAINCap* one = owner.Add(CTWAINCap::CreateOneValue(CAP_CAPTION, TWTY_STR255, 0, &owner, false, 1));
    owner.changed.clear();
    // Switched only after the capabilities are set up, since the range needs its starting values.
    owner.allow = false;
    EXPECT_EQ(range->SetValue(7, CAPITEM_CURRENT, false, nullptr, true), TWRC_FAILURE);
    EXPECT_EQ(owner.askedNumber, 7);   // the owner sees the value asked for
    EXPECT_EQ(owner.askedKind, CAPVALUE_NUMBER);
    EXPECT_EQ(range->GetCurrentValue(), 4);
    EXPECT_EQ(one->SetString("x", CAPITEM_CURRENT, false, nullptr, true), TWRC_FAILURE);
    EXPECT_EQ(owner.askedText, "x");
    // A one-value container gets its item with its first value. A refused one must not leave an
    // empty item behind.
    EXPECT_EQ(one->GetItemCount(), 0);
    EXPECT_TRUE(owner.changed.empty());
}

// Three reads give two refreshes: both ways of reading the current value ask the owner first,
// while reading the default doesn't. An owner can therefore supply the current value at the moment
// it is needed.
TEST(CapOwnerNotification, ReadsOfTheCurrentValueRefreshFirst) {
    CapOwner owner;
    CTWAINCap* cap = owner.Add(captest::Range(ICAP_GAIN, TWTY_INT32, 0, 10, 2, 4, &owner));
    owner.refreshes = 0;
    double v;
    cap->GetValue(&v, CAPITEM_CURRENT, nullptr);
    cap->GetCurrentValue();
    cap->GetValue(&v, CAPITEM_DEFAULT, nullptr);
    EXPECT_EQ(owner.refreshes, 2);
}

// The owner adds a suffix to each text here, which shows that texts pass through it: "(listed)"
// from GetItemText and "(shown)" from GetText with 1 as its second argument.
TEST(CapTexts, AWalkOverTheListSkipsAHiddenValue) {
    CapOwner owner;
    owner.rewriteTexts = true;
    CTWAINCap* cap = owner.Add(captest::Enumeration(CAP_CONFIGURATION, TWTY_STR255, {}, &owner));
    cap->SetString("(Last used)", CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_HIDDEN | CAPITEM_CURRENT, true, nullptr,
                   false);
    cap->SetString("A", CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, false);
    std::vector<std::string> texts;
    std::vector<int> positions;
    int position = -1;
    // -1 both starts and ends the walk, so the test has to come after the call. The positions are
    // item indexes: 0 is the hidden entry and gives no text, 1 is A, and then -1 ends the walk. A
    // false result therefore doesn't mean the end; the position does.
    do {
        std::string text;
        if (cap->GetItemText(&text, CAPITEM_VALUE, &position)) texts.push_back(text);
        positions.push_back(position);
    } while (position != -1);
    EXPECT_EQ(texts, std::vector<std::string>{"A (listed)"});
    EXPECT_EQ(positions, (std::vector<int>{0, 1, -1}));
    // Asked for the current value, the hidden one answers.
    std::string current;
    EXPECT_TRUE(cap->GetItemText(&current, CAPITEM_CURRENT, nullptr));
    EXPECT_EQ(current, "(Last used) (listed)");
    cap->GetItem(1)->GetText(&current, 1);
    EXPECT_EQ(current, "A (shown)");
}

// The exception is thrown as a pointer, so the handler owns it and must call Delete. The list has
// to be as it was before the call, without a half-made entry for 16.
TEST(CapItems, AnItemThatCannotBeMadeIsTheMemoryException) {
    std::unique_ptr<CTWAINCap> cap(captest::Enumeration(ICAP_BITDEPTH, TWTY_UINT16, {8}));
    pfbase::AllocationFailureScope fail(1);
    try {
        cap->SetValue(16, CAPITEM_VALUE, true, nullptr, true);
        ADD_FAILURE() << "made an item without memory";
    } catch (CMemoryException* e) {
        e->Delete();
    }
    EXPECT_EQ(Describe(*cap), "8[VSCD]");
}

// Both lists contain 8, so the item must be recognized by belonging to this capability and not by
// its value.
TEST(CapItems, AnItemOfAnotherCapabilityIsAnInvalidArgument) {
    std::unique_ptr<CTWAINCap> a(captest::Enumeration(ICAP_BITDEPTH, TWTY_UINT16, {8, 16}));
    std::unique_ptr<CTWAINCap> b(captest::Enumeration(ICAP_BITDEPTH, TWTY_UINT16, {8}));
    EXPECT_EQ(a->GetNextItem(a->GetItem(0), CAPITEM_VALUE), a->GetItem(1));
    try {
        a->GetNextItem(b->GetItem(0), CAPITEM_VALUE);
        ADD_FAILURE() << "accepted a foreign item";
    } catch (CInvalidArgException* e) {
        e->Delete();
    }
}

// ------------------------------------------------------------- records

std::vector<uint8_t> Record(CTWAINCap& cap) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    EXPECT_TRUE(cap.Serialize(ar));
    return {file.Data(), file.Data() + file.GetLength()};
}

// Current and default are both set, yet just one value is written. The record is a header of 20
// bytes followed by the value in its item size: 24 bytes for FIX32 and 22 for UINT16.
// GetRecordSize must agree with what Serialize writes.
TEST(CapRecords, AOneValueRecordIsItsHeaderAndTheCurrentValue) {
    std::unique_ptr<CTWAINCap> cap(CTWAINCap::CreateOneValue(ICAP_GAMMA, TWTY_FIX32, 0, nullptr, true, 1));
    cap->SetValue(1.5, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, true);
    const std::vector<uint8_t> expected = {5, 0, 0, 0, 7, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0,
                                           0x40, 0, 0, 0, 0x01, 0x00, 0x00, 0x80};
    EXPECT_EQ(Record(*cap), expected);
    EXPECT_EQ(cap->GetRecordSize(), 24u);

    std::unique_ptr<CTWAINCap> u16(CTWAINCap::CreateOneValue(CAP_DUPLEX, TWTY_UINT16, 0, nullptr, true, 1));
    u16->SetValue(3, CAPITEM_CURRENT, false, nullptr, true);
    EXPECT_EQ(Record(*u16).size(), 22u);
    EXPECT_EQ(u16->GetRecordSize(), 22u);
}

TEST(CapRecords, ARecordOfAnotherShapeIsSkippedAndTheNextStillRead) {
    std::unique_ptr<CTWAINCap> writtenA(CTWAINCap::CreateOneValue(CAP_DUPLEX, TWTY_UINT16, 0, nullptr, true, 1));
    writtenA->SetValue(3, CAPITEM_CURRENT, false, nullptr, true);
    std::unique_ptr<CTWAINCap> writtenB(CTWAINCap::CreateArray(CAP_ALARMS, TWTY_UINT16, 0, nullptr, true, 2));
    for (double v : {1, 2, 3}) writtenB->SetValue(v, CAPITEM_VALUE, true, nullptr, true);
    writtenB->SetValue(2, CAPITEM_CURRENT, true, nullptr, true);
    writtenB->SetValue(3, CAPITEM_CURRENT, true, nullptr, true);
    CMemFile file;
    {
        // The inner block closes the storing archive before the file is rewound and read.
        CArchive ar(&file, CArchive::store);
        writtenA->Serialize(ar);
        writtenB->Serialize(ar);
    }

    // A FIX32 capability reads the 16-bit record: it stays as it was and
    // the archive stands at the next record.
    std::unique_ptr<CTWAINCap> other(CTWAINCap::CreateOneValue(ICAP_GAMMA, TWTY_FIX32, 0, nullptr, true, 1));
    // A value that differs from the stored 3, so an unwanted read would show.
    other->SetValue(2.5, CAPITEM_CURRENT, false, nullptr, true);
    std::unique_ptr<CTWAINCap> readB(CTWAINCap::CreateArray(CAP_ALARMS, TWTY_UINT16, 0, nullptr, true, 2));
    // The reading array lists the same three values but selects only 1, while the record holds 2
    // and 3 as its selection. The result of all three shows that loading adds to the selection.
    for (double v : {1, 2, 3}) readB->SetValue(v, CAPITEM_VALUE, true, nullptr, true);
    readB->SetValue(1, CAPITEM_CURRENT, true, nullptr, true);
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    // A record that doesn't fit still answers true. Saved settings can then be read on even if one
    // capability has changed its type since they were written.
    EXPECT_TRUE(other->Serialize(ar));
    EXPECT_EQ(other->GetCurrentValue(), 2.5);
    // The array keeps its selection and gains the stored values.
    EXPECT_TRUE(readB->Serialize(ar));
    EXPECT_EQ(Describe(*readB), "1[VC] 2[VC] 3[VC]");
    uint8_t rest;
    // Nothing is left over, so the skipped record and the loaded one were each consumed to their
    // exact end.
    EXPECT_EQ(ar.Read(&rest, 1), 0u);
}

TEST(CapRecords, ATruncatedRecordIsTheArchivesEndOfFile) {
    std::unique_ptr<CTWAINCap> cap(CTWAINCap::CreateOneValue(ICAP_GAMMA, TWTY_FIX32, 0, nullptr, true, 1));
    cap->SetValue(1.5, CAPITEM_CURRENT, false, nullptr, true);
    std::vector<uint8_t> bytes = Record(*cap);
    // Takes away the last byte of the value, so the header is complete and reading fails in the
    // value itself.
    bytes.resize(bytes.size() - 1);
    // A record that claims more values than the archive holds, in another
    // shape: stepped over until the archive ends.
    std::vector<uint8_t> huge = {5, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 2, 0, 0, 0, 0x40, 0, 0, 0, 1};
    // Each record gets a new target and file. One fits the target's shape and one doesn't, so both
    // the reading and the skipping path meet the end of the archive.
    for (const auto& record : {bytes, huge}) {
        std::unique_ptr<CTWAINCap> target(CTWAINCap::CreateOneValue(ICAP_GAMMA, TWTY_FIX32, 0, nullptr, true, 1));
        CMemFile file(record.data(), record.size());
        CArchive ar(&file, CArchive::load);
        try {
            target->Serialize(ar);
            ADD_FAILURE() << "read a truncated record";
        } catch (CArchiveException* e) {
            EXPECT_EQ(e->cause, CArchiveException::kEndOfFile);
            e->Delete();
        }
        // The value must be read completely before an item is made or changed; a partly read one
        // would otherwise remain after the exception.
        EXPECT_EQ(target->GetItemCount(), 0);
    }
}

// ---------------------------------------------------------- labels

// Label strings of the test program: a text and its translation one
// language offset further.
constexpr uint32_t kGainLabel = 61001;
constexpr uint32_t kLanguageOffset = 100;
// The lambda is called at once, so the table can be filled entry by entry and still be const.
const pfres::ModuleResources kLabelResources = [] {
    pfres::ModuleResources r;
    r.strings[kGainLabel] = "Gain";
    r.strings[kGainLabel + kLanguageOffset] = "Verst\xC3\xA4rkung";
    return r;
}();
// Receives the address of the table above. Objects in one file are initialized in the order they
// are written, so the table must stay in front of this line.
pfres::ResourceRegistration g_labelResources(&kLabelResources);

// A label id of 0 means there is no string to look up, and the name is then that of the constant.
// Otherwise the string is looked up by the id, plus the offset on a reload: 61001 + 100 finds the
// translation, while 61001 + 7 finds nothing.
TEST(CapLabels, FromTheStringTableOrTheConstantName) {
    std::unique_ptr<CTWAINCap> labelled(
        CTWAINCap::CreateRange(ICAP_GAIN, TWTY_FIX32, kGainLabel, nullptr, true, CAPACCESS_CURRENT));
    EXPECT_EQ(labelled->GetName(), "Gain");
    labelled->ReloadLabel(kLanguageOffset);
    EXPECT_EQ(labelled->GetName(), "Verst\xC3\xA4rkung");
    labelled->ReloadLabel(7);   // no such string: the label stays
    EXPECT_EQ(labelled->GetName(), "Verst\xC3\xA4rkung");

    std::unique_ptr<CTWAINCap> named(CTWAINCap::CreateOneValue(ICAP_GAMMA, TWTY_FIX32, 0, nullptr, true, 1));
    EXPECT_EQ(named->GetName(), "ICAP_GAMMA");
    named->ReloadLabel(kLanguageOffset);
    // The offset must not be applied to a label id of 0; the constant name is the same in each
    // language.
    EXPECT_EQ(named->GetName(), "ICAP_GAMMA");
    // Only what an application may change is saved.
    EXPECT_TRUE(named->IsSaved());
    // Same capability as before, but with 0 instead of 1 as its access rights, which alone turns
    // saving off.
    std::unique_ptr<CTWAINCap> fixed(CTWAINCap::CreateOneValue(ICAP_GAMMA, TWTY_FIX32, 0, nullptr, true, 0));
    EXPECT_FALSE(fixed->IsSaved());
}

// ---------------------------------------------------------- conformance

TEST(CapConformance, EveryKnownCapabilityCanBeMadeAsTheTableSays) {
    kbtest::LogMaskScope mask("1");
    tracex::Capture capture;
    const std::vector<uint32_t> ids = CTWAINCap::KnownIds();
    // The exact count has to be changed together with the table of known capabilities.
    ASSERT_EQ(ids.size(), 274u);
    for (uint32_t id : ids) {
        uint32_t type = 0, containers = 0;
        ASSERT_TRUE(CTWAINCap::Conformance(id, &type, &containers));
        for (uint32_t container : {TWON_ARRAY, TWON_ENUMERATION, TWON_ONEVALUE, TWON_RANGE}) {
            // The containers value is a bit set in which the container constant gives the bit
            // position. One capability may allow several containers, so each allowed one is tried.
            if (!(containers & (1u << container))) continue;
            // Constructing the object is the test itself: the constructor checks the id, item type
            // and container and logs what doesn't conform. The empty log after the loops covers
            // all these objects at once.
            CTWAINCap cap(id, container, type, 0, CAPACCESS_CURRENT, nullptr, false);
            EXPECT_EQ(cap.GetName(), CapabilityName(id));
        }
    }
    EXPECT_TRUE(kbtest::Writes(capture).empty());
    EXPECT_EQ(CTWAINCap::CheckCapability(ICAP_PIXELTYPE), "ICAP_PIXELTYPE");
    EXPECT_EQ(CTWAINCap::CheckCapability(0x8000 + 0xaf), "ICAP_USE_QVORA");
}

// The constructor checks the id first, then the item type, then the container, and goes on after a
// violation. An unknown id therefore logs three entries, in that order. Despite the closing
// sentence in the text, nothing is shown and the program runs on.
TEST(CapConformance, AViolationIsLoggedAndNeverShown) {
    kbtest::LogMaskScope mask("1");
    pfbase::InteractionCapture boxes;
    struct Case {
        uint32_t id;
        uint32_t container;
        uint32_t type;
        std::vector<std::string> lines;
    };
    const std::string end = "\n\nApplication will terminate on OK!";
    // The texts are compared exactly, and they differ at the end: the container text has a full
    // stop after "standard", the item type text doesn't. For 0x8105 the offset from 0x8000 is
    // 0x105, or 261.
    const Case cases[] = {
        {ICAP_PIXELTYPE, TWON_ONEVALUE, TWTY_INT32,
         {"Item type of capability ICAP_PIXELTYPE\ndoes not conform to TWAIN- or Bexora standard" + end}},
        {ICAP_PIXELTYPE, TWON_RANGE, TWTY_UINT16,
         {"Container type of capability ICAP_PIXELTYPE\ndoes not conform to TWAIN- or Bexora standard." + end}},
        {0x8105, TWON_ONEVALUE, TWTY_INT16,
         {"Capability 33029 (8105) (CAP_CUSTOMBASE + 261) is unknown\nAppend it to method "
          "CTWAINCap::CheckCapability()" + end,
          "Item type of capability Unknown Capability 33029 (8105)\ndoes not conform to TWAIN- or Bexora "
          "standard" + end,
          "Container type of capability Unknown Capability 33029 (8105)\ndoes not conform to TWAIN- or Bexora "
          "standard." + end}},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the entries of the previous one out of the comparison.
        tracex::Capture capture;
        CTWAINCap cap(c.id, c.container, c.type, 0, CAPACCESS_CURRENT, nullptr, false);
        std::vector<std::string> lines;
        for (const tracex::Entry& e : kbtest::Writes(capture)) {
            EXPECT_EQ(e.level, 1);
            lines.push_back(e.text);
        }
        EXPECT_EQ(lines, c.lines);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

// CheckCapability only builds the name, with the id in decimal and hexadecimal: 0x8005 is 32773.
// The logging seen above belongs to constructing a capability with such an id.
TEST(CapConformance, NamingAnUnknownIdShowsNothing) {
    kbtest::LogMaskScope mask("1");
    pfbase::InteractionCapture boxes;
    tracex::Capture capture;
    EXPECT_EQ(CTWAINCap::CheckCapability(0x8005), "Unknown Capability 32773 (8005)");
    EXPECT_TRUE(kbtest::Writes(capture).empty());
    EXPECT_TRUE(boxes.boxes().empty());
}

// Added in the order gain, transfer count, bit depth, the capabilities come out sorted by id.
// Positions therefore shift on Add and Remove, and a pointer from Find is the steadier way to hold
// on to one.
TEST(CapArray, KeptInIdOrderAndOwningItsCapabilities) {
    CTWAINCapArray caps;
    for (uint32_t id : {ICAP_GAIN, CAP_XFERCOUNT, ICAP_BITDEPTH})
        caps.Add(CTWAINCap::CreateOneValue(id, TWTY_UINT16, 0, nullptr, false, 1));
    ASSERT_EQ(caps.GetSize(), 3);
    EXPECT_EQ(caps.GetAt(0)->GetId(), CAP_XFERCOUNT);
    EXPECT_EQ(caps.GetAt(1)->GetId(), ICAP_BITDEPTH);
    EXPECT_EQ(caps.GetAt(2)->GetId(), ICAP_GAIN);
    EXPECT_EQ(caps.Find(ICAP_BITDEPTH), caps.GetAt(1));
    EXPECT_EQ(caps.Find(ICAP_PIXELTYPE), nullptr);
    // Remove takes the capability out without deleting it, and ownership passes to this pointer.
    // If Remove deleted it as well, it would be freed twice.
    std::unique_ptr<CTWAINCap> taken(caps.Find(ICAP_BITDEPTH));
    caps.Remove(taken.get());
    EXPECT_EQ(caps.GetSize(), 2);
    try {
        // Two capabilities are left at 0 and 1, so 2 is the first index outside. It is answered
        // with an exception that the handler must delete, not with null as Find does for a missing
        // id.
        caps.GetAt(2);
        ADD_FAILURE() << "index outside";
    } catch (CInvalidArgException* e) {
        e->Delete();
    }
}

} // namespace
