// The five capability triplets as an application sends them through the
// engine's dispatcher, answered by real capabilities: the four containers in
// the TWAIN boundary's memory (a handle is the block's address), the reset,
// and the checks of a set, malformed containers among them.
#include "CapFixture.h"

#include "ModuleLog.h"

#include "twain/Constants.h"

#include "base/Alloc.h"
#include "twain/ModelManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using captest::CapOwner;
using captest::Describe;

// The application's side of one request.
struct Answer {
    TW_UINT16 rc = TWRC_FAILURE;
    TW_UINT16 conType = 0;
    std::vector<uint8_t> block;   // the answer's bytes, empty when none
    bool handed = false;          // a container came back
};

Answer Request(CapOwner& source, TW_UINT16 msg, TW_UINT16 id, TW_HANDLE setBlock = nullptr,
               TW_UINT16 conType = TWON_ONEVALUE) {
    TW_CAPABILITY cap{id, conType, setBlock};
    Answer a;
    a.rc = source.DispatchTriplet2(DG_CONTROL, DAT_CAPABILITY, msg, &cap);
    a.conType = cap.ConType;
    if (msg != MSG_SET && cap.hContainer) {
        a.handed = true;
        const auto* p = static_cast<const uint8_t*>(twainmem::Lock(cap.hContainer));
        a.block.assign(p, p + twainsupport::BlockBytes(cap.hContainer));
        twainmem::Unlock(cap.hContainer);
        twainmem::Free(cap.hContainer);
    }
    return a;
}

uint16_t U16(const std::vector<uint8_t>& b, std::size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& b, std::size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Builds an application's container byte by byte.
struct Block {
    std::vector<uint8_t> bytes;
    Block& u16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    Block& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Block& raw(const std::vector<uint8_t>& v) {
        bytes.insert(bytes.end(), v.begin(), v.end());
        return *this;
    }
    // An application's block of exactly these bytes; the test frees it.
    TW_HANDLE handle() const { return twainsupport::AppBlock(bytes.data(), bytes.size()); }
};

struct Negotiation : ::testing::Test {
    Negotiation() { source.SetState(4); }
    CapOwner source;
};

TEST_F(Negotiation, AGetShowsTheRestrictedSubsetAndAResetEndsIt) {
    CTWAINCap* cap = source.Add(captest::Enumeration(ICAP_BITDEPTH, TWTY_UINT16, {10, 20, 30, 40}, &source));
    TW_HANDLE h = Block().u16(TWTY_UINT16).u32(2).u32(1).u32(0).u16(20).u16(40).handle();
    EXPECT_EQ(Request(source, MSG_SET, ICAP_BITDEPTH, h, TWON_ENUMERATION).rc, TWRC_SUCCESS);
    twainmem::Free(h);
    EXPECT_EQ(Describe(*cap), "10[VD] 20[VS] 30[V] 40[VSC]");

    Answer get = Request(source, MSG_GET, ICAP_BITDEPTH);
    ASSERT_EQ(get.rc, TWRC_SUCCESS);
    EXPECT_EQ(get.conType, TWON_ENUMERATION);
    ASSERT_EQ(get.block.size(), 2u * 2 + 16);
    EXPECT_EQ(U16(get.block, 0), TWTY_UINT16);
    EXPECT_EQ(U32(get.block, 2), 2u);
    EXPECT_EQ(U32(get.block, 6), 1u);            // current 40
    EXPECT_EQ(U32(get.block, 10), 0xFFFFFFFFu);  // default 10 is not offered
    EXPECT_EQ(U16(get.block, 14), 20);
    EXPECT_EQ(U16(get.block, 16), 40);

    source.changed.clear();
    Answer reset = Request(source, MSG_RESET, ICAP_BITDEPTH);
    ASSERT_EQ(reset.rc, TWRC_SUCCESS);
    EXPECT_EQ(reset.conType, TWON_ONEVALUE);
    ASSERT_EQ(reset.block.size(), 2u + 6);
    EXPECT_EQ(U16(reset.block, 2), 10);
    EXPECT_EQ(Describe(*cap), "10[VSCD] 20[VS] 30[VS] 40[VS]");
    // The owner hears of the reset once.
    EXPECT_EQ(source.changed, (std::vector<uint32_t>{ICAP_BITDEPTH}));
    get = Request(source, MSG_GET, ICAP_BITDEPTH);
    EXPECT_EQ(U32(get.block, 2), 4u);
    EXPECT_EQ(U32(get.block, 6), 0u);
    EXPECT_EQ(U32(get.block, 10), 0u);
}

TEST_F(Negotiation, AHiddenCurrentEntryHasNoIndex) {
    CTWAINCap* cap = source.Add(captest::Enumeration(CAP_CONFIGURATION, TWTY_STR255, {}, &source));
    cap->SetString("A", CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
    cap->SetString("(Last used)", CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_HIDDEN | CAPITEM_CURRENT, true, nullptr,
                   false);
    Answer get = Request(source, MSG_GET, CAP_CONFIGURATION);
    ASSERT_EQ(get.block.size(), 256u + 16);
    EXPECT_EQ(U32(get.block, 2), 1u);
    EXPECT_EQ(U32(get.block, 6), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&get.block[14])), "A");
    // The current answer still names it.
    Answer current = Request(source, MSG_GETCURRENT, CAP_CONFIGURATION);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&current.block[2])), "(Last used)");
}

TEST_F(Negotiation, RangeAndArrayAnswers) {
    source.Add(captest::Range(ICAP_TIMEFILL, TWTY_UINT16, 2, 40, 2, 10, &source));
    Answer range = Request(source, MSG_GET, ICAP_TIMEFILL);
    ASSERT_EQ(range.block.size(), 22u);
    EXPECT_EQ(range.conType, TWON_RANGE);
    // Min, max, step, default, current; 16-bit values in the low bytes.
    const std::vector<uint32_t> fields = {U32(range.block, 2), U32(range.block, 6), U32(range.block, 10),
                                          U32(range.block, 14), U32(range.block, 18)};
    EXPECT_EQ(fields, (std::vector<uint32_t>{2, 40, 2, 10, 10}));

    CTWAINCap* alarms = source.Add(CTWAINCap::CreateArray(CAP_ALARMS, TWTY_UINT16, 0, &source, false, 2));
    for (double v : {1, 2, 3}) alarms->SetValue(v, CAPITEM_VALUE, true, nullptr, true);
    alarms->SetValue(1, CAPITEM_DEFAULT, true, nullptr, true);
    alarms->SetValue(3, CAPITEM_DEFAULT, true, nullptr, true);
    Answer def = Request(source, MSG_GETDEFAULT, CAP_ALARMS);
    EXPECT_EQ(def.conType, TWON_ARRAY);
    ASSERT_EQ(def.block.size(), 2u * 2 + 8);
    EXPECT_EQ(U32(def.block, 2), 2u);
    EXPECT_EQ(U16(def.block, 6), 1);
    EXPECT_EQ(U16(def.block, 8), 3);
    // Nothing current: an array with no items.
    Answer cur = Request(source, MSG_GETCURRENT, CAP_ALARMS);
    ASSERT_EQ(cur.block.size(), 8u);
    EXPECT_EQ(U32(cur.block, 2), 0u);
}

TEST_F(Negotiation, SetsTakeTheContainerTheApplicationSent) {
    CTWAINCap* en = source.Add(captest::Enumeration(ICAP_BITDEPTH, TWTY_UINT16, {10, 20, 30}, &source));
    CTWAINCap* gain = source.Add(captest::Range(ICAP_GAIN, TWTY_FIX32, 0, 100, 5, 50, &source, CAPACCESS_CURRENT));
    CTWAINCap* fill = source.Add(captest::Range(ICAP_TIMEFILL, TWTY_UINT16, 0, 100, 10, 50, &source));
    CTWAINCap* alarms = source.Add(CTWAINCap::CreateArray(CAP_ALARMS, TWTY_UINT16, 0, &source, false, 2));
    for (double v : {1, 2, 3}) alarms->SetValue(v, CAPITEM_VALUE | CAPITEM_CURRENT, true, nullptr, true);

    struct Case {
        const char* name;
        TW_UINT16 id;
        TW_UINT16 conType;
        Block block;
        TW_UINT16 rc;
        CTWAINCap* cap;
        std::string after;
    };
    const auto fix = [](double v) {
        const int32_t n = static_cast<int32_t>(v * 65536);
        return std::vector<uint8_t>{uint8_t(n >> 16), uint8_t(n >> 24), uint8_t(n), uint8_t(n >> 8)};
    };
    const Case cases[] = {
        {"one value lands on the nearest list value", ICAP_BITDEPTH, TWON_ONEVALUE,
         Block().u16(TWTY_UINT16).u16(25).u16(0), TWRC_CHECKSTATUS, en, "10[VSD] 20[VS] 30[VSC]"},
        {"a subset with a value that is no list value keeps the other writes", ICAP_BITDEPTH, TWON_ENUMERATION,
         Block().u16(TWTY_UINT16).u32(2).u32(0).u32(0).u16(20).u16(99), TWRC_FAILURE, en, "10[VD] 20[VSC] 30[V]"},
        {"a range set on a current-only capability uses the current value alone", ICAP_GAIN, TWON_RANGE,
         Block().u16(TWTY_FIX32).raw(fix(10)).raw(fix(20)).raw(fix(1)).raw(fix(0)).raw(fix(35)), TWRC_SUCCESS, gain,
         "0/0/5/100/100 35 50"},
        {"a one value off the grid snaps down", ICAP_GAIN, TWON_ONEVALUE, Block().u16(TWTY_FIX32).raw(fix(12)),
         TWRC_CHECKSTATUS, gain, "0/0/5/100/100 10 50"},
        {"a restriction sets both limits and the current value", ICAP_TIMEFILL, TWON_RANGE,
         Block().u16(TWTY_UINT16).u32(20).u32(60).u32(7).u32(99).u32(45), TWRC_CHECKSTATUS, fill,
         "0/20/10/60/100 40 50"},
        {"an array selection", CAP_ALARMS, TWON_ARRAY, Block().u16(TWTY_UINT16).u32(2).u16(2).u16(3),
         TWRC_SUCCESS, alarms, "1[V] 2[VC] 3[VC]"},
        {"a one value on an array selects it alone", CAP_ALARMS, TWON_ONEVALUE,
         Block().u16(TWTY_UINT16).u16(1).u16(0), TWRC_SUCCESS, alarms, "1[VC] 2[V] 3[V]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.changed.clear();
        TW_HANDLE h = c.block.handle();
        EXPECT_EQ(Request(source, MSG_SET, c.id, h, c.conType).rc, c.rc);
        twainmem::Free(h);
        EXPECT_EQ(Describe(*c.cap), c.after);
        // The owner hears of each set once, however many items it wrote,
        // also of one that failed after some of its writes took effect.
        EXPECT_EQ(source.changed, std::vector<uint32_t>{c.id});
    }
}

TEST_F(Negotiation, SetLinesNameEachWrite) {
    kbtest::LogMaskScope mask("4");
    source.Add(captest::Enumeration(ICAP_BITDEPTH, TWTY_UINT16, {10, 20, 30}, &source));
    tracex::Capture capture;
    TW_HANDLE h = Block().u16(TWTY_UINT16).u32(2).u32(0).u32(0).u16(20).u16(99).handle();
    Request(source, MSG_SET, ICAP_BITDEPTH, h, TWON_ENUMERATION);
    twainmem::Free(h);
    std::vector<std::string> lines;
    for (const tracex::Entry& e : kbtest::Writes(capture))
        if (e.text.rfind("       set", 0) == 0) lines.push_back(e.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"       set subset value to 20 (OK)",
                                               "       set subset value to 99 (Failed!)",
                                               "       set current value to 20 (OK)"}));
}

TEST_F(Negotiation, ARefusedSetChangesNothing) {
    source.Add(captest::Enumeration(ICAP_BITDEPTH, TWTY_UINT16, {10, 20, 30}, &source));
    source.Add(captest::Enumeration(ICAP_PIXELTYPE, TWTY_UINT16, {0, 1, 2}, &source, CAPACCESS_CURRENT));
    source.Add(captest::Enumeration(CAP_LANGUAGE, TWTY_UINT16, {2}, &source, CAPACCESS_READONLY));
    CTWAINCap* caption = source.Add(CTWAINCap::CreateOneValue(CAP_CAPTION, TWTY_STR255, 0, &source, false, 1));
    caption->SetString("old", CAPITEM_CURRENT, false, nullptr, true);

    // An application's block carries no size: its counts are believed up
    // to the longest list, and a block that does not hold what its counts
    // say is the application's fault, which no source can see.
    struct Case {
        const char* name;
        TW_UINT16 id;
        TW_UINT16 conType;
        std::vector<uint8_t> block;
        bool noBlock;
        TW_UINT16 condition;
        const char* message;
    };
    const std::vector<uint8_t> unterminated = Block().u16(TWTY_STR255).raw(std::vector<uint8_t>(256, 'x')).bytes;
    const Case cases[] = {
        {"no block to lock", ICAP_BITDEPTH, TWON_ONEVALUE, {}, true, TWCC_LOWMEMORY, "Unable to lock container"},
        {"read-only", CAP_LANGUAGE, TWON_ONEVALUE, Block().u16(TWTY_UINT16).u16(2).bytes, false,
         TWCC_CAPBADOPERATION, "Capability is read only"},
        {"item type", ICAP_BITDEPTH, TWON_ONEVALUE, Block().u16(TWTY_INT32).u32(20).bytes, false, TWCC_BADVALUE,
         "Wrong item type"},
        {"container", ICAP_BITDEPTH, TWON_ARRAY, Block().u16(TWTY_UINT16).u32(1).u16(20).bytes, false,
         TWCC_BADVALUE, "Wrong container type"},
        {"restriction of a current-only capability", ICAP_PIXELTYPE, TWON_ENUMERATION,
         Block().u16(TWTY_UINT16).u32(1).u32(0).u32(0).u16(1).bytes, false, TWCC_CAPBADOPERATION,
         "No restriction allowed"},
        {"more items than a list holds", ICAP_BITDEPTH, TWON_ENUMERATION,
         Block().u16(TWTY_UINT16).u32(65537).u32(0).u32(0).u16(20).bytes, false, TWCC_BADVALUE,
         "More items than a list holds"},
        {"an item count that overflows 32 bits", ICAP_BITDEPTH, TWON_ENUMERATION,
         Block().u16(TWTY_UINT16).u32(0x80000001).u32(0).u32(0).u16(20).bytes, false, TWCC_BADVALUE,
         "More items than a list holds"},
        {"current index past the list", ICAP_BITDEPTH, TWON_ENUMERATION,
         Block().u16(TWTY_UINT16).u32(2).u32(2).u32(0).u16(20).u16(30).bytes, false, TWCC_BADVALUE,
         "Current index outside the list"},
        {"text without its end", CAP_CAPTION, TWON_ONEVALUE, unterminated, false, TWCC_BADVALUE,
         "Text without its end"},
    };
    kbtest::LogMaskScope mask("1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> before;
        for (int i = 0; i < source.caps.GetSize(); ++i) before.push_back(Describe(*source.caps.GetAt(i)));
        source.changed.clear();
        tracex::Capture capture;
        TW_HANDLE h = c.noBlock ? nullptr : Block{c.block}.handle();
        EXPECT_EQ(Request(source, MSG_SET, c.id, h, c.conType).rc, TWRC_FAILURE);
        twainmem::Free(h);
        EXPECT_EQ(source.GetConditionCode(), c.condition);
        std::vector<std::string> after;
        for (int i = 0; i < source.caps.GetSize(); ++i) after.push_back(Describe(*source.caps.GetAt(i)));
        EXPECT_EQ(after, before);
        EXPECT_TRUE(source.changed.empty());
        std::vector<std::string> errors;
        for (const tracex::Entry& e : kbtest::Writes(capture))
            if (e.level == 1) errors.push_back(e.text);
        EXPECT_EQ(errors, std::vector<std::string>{std::string("CTWAINCap::TWAINSet() Exception: ") + c.message + "!"});
    }
}

TEST_F(Negotiation, NoMemoryIsTheApplicationsLowMemory) {
    source.Add(captest::Enumeration(ICAP_BITDEPTH, TWTY_UINT16, {10, 20, 30}, &source));
    source.Add(CTWAINCap::CreateOneValue(ICAP_GAMMA, TWTY_FIX32, 0, &source, false, 1));
    for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_RESET}) {
        SCOPED_TRACE(msg);
        pfbase::AllocationFailureScope fail(1, true);
        Answer a = Request(source, msg, ICAP_BITDEPTH);
        EXPECT_EQ(a.rc, TWRC_FAILURE);
        EXPECT_FALSE(a.handed);
        EXPECT_EQ(source.GetConditionCode(), TWCC_LOWMEMORY);
    }

    // The first current value of a one value needs an item.
    TW_HANDLE h = Block().u16(TWTY_FIX32).u32(0x00010002).handle();
    {
        pfbase::AllocationFailureScope fail(1, true);
        EXPECT_EQ(Request(source, MSG_SET, ICAP_GAMMA, h).rc, TWRC_FAILURE);
    }
    EXPECT_EQ(source.GetConditionCode(), TWCC_LOWMEMORY);
    EXPECT_EQ(source.GetCap(ICAP_GAMMA)->GetItemCount(), 0);
    EXPECT_EQ(Request(source, MSG_SET, ICAP_GAMMA, h).rc, TWRC_SUCCESS);
    twainmem::Free(h);
    EXPECT_EQ(source.GetCap(ICAP_GAMMA)->GetCurrentValue(), 2 + 1 / 65536.0);
}

} // namespace
