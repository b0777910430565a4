// The device source's own capabilities as an application sees them
// without a camera: the supported list, and the bit depths following the
// transfer mechanism.
#include "DataSourceFixture.h"

#include "base/GlobalMemory.h"
#include "twain/ModelManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using dstest::App;
using dstest::Manager;

// A UINT16 list answer: the values, and for an enumeration the current
// and default index.
struct List {
    TW_UINT16 conType = 0;
    std::vector<uint16_t> values;
    // Both indexes count from 0 into values and are not values themselves. 0xFFFFFFFF remains when
    // the answer is no enumeration or its block is too short.
    uint32_t current = 0xFFFFFFFF;
    uint32_t def = 0xFFFFFFFF;
};

// Copies the bytes because the fields sit at offsets such as 2, 6 and 10, where a direct 32-bit
// read could be misaligned.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Takes the container over: it is freed here and the handle cleared, so a capability can be read
// once. The item type is not looked at, so ask only for lists of 16-bit values.
List Read(TW_CAPABILITY& cap) {
    List list;
    list.conType = cap.ConType;
    const std::size_t size = twainsupport::BlockBytes(cap.hContainer);
    const auto* block = static_cast<const uint8_t*>(twainmem::Lock(cap.hContainer));
    std::size_t items = 0;
    if (block && cap.ConType == TWON_ARRAY && size >= 6) items = 6;
    // The count is at offset 2 in both containers. An array's items start at 6; an enumeration has
    // its two indexes first, so its items start at 14.
    if (block && cap.ConType == TWON_ENUMERATION && size >= 14) {
        items = 14;
        list.current = U32(block + 6);
        list.def = U32(block + 10);
    }
    if (items) {
        const uint32_t n = U32(block + 2);
        // The block's size limits the loop as well as the count does. An enumeration of two values
        // needs 14 + 4 = 18 bytes; in a block of 17 just the first would be read.
        for (uint32_t i = 0; i < n && items + 2 * (i + 1) <= size; ++i) {
            uint16_t v;
            std::memcpy(&v, block + items + 2 * i, 2);
            list.values.push_back(v);
        }
    }
    twainmem::Unlock(cap.hContainer);
    twainmem::Free(cap.hContainer);
    cap.hContainer = nullptr;
    return list;
}

class CapabilitiesTest : public ::testing::Test {
protected:
    // The order is fixed: the source is opened through an open manager. A failure here skips the
    // test's body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(manager.loaded());
        ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
        ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
    }
    void TearDown() override {
        app.closeSource();
        app.closeManager();
        // Closing must also have unloaded the source's library, so that the next test loads it
        // afresh.
        EXPECT_FALSE(dstest::DataSourceLoaded());
    }

    List Get(TW_UINT16 id) {
        TW_CAPABILITY cap{id, 0, nullptr};
        EXPECT_EQ(app.toSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS) << id;
        return Read(cap);
    }
    TW_UINT16 Set(TW_UINT16 id, TW_UINT16 value) {
        TW_CAPABILITY cap{id, TWON_ONEVALUE, twainmem::Allocate(sizeof(TW_ONEVALUE))};
        auto* one = static_cast<TW_ONEVALUE*>(twainmem::Lock(cap.hContainer));
        one->ItemType = TWTY_UINT16;
        one->Item = value;
        twainmem::Unlock(cap.hContainer);
        const TW_UINT16 rc = app.toSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
        // The container stays the application's after MSG_SET, so it is freed here whatever the
        // source answered.
        twainmem::Free(cap.hContainer);
        return rc;
    }

    // Declared first, so the test's registry is in place before the manager loads and outlives
    // both it and the application, which keeps a reference to the manager.
    dstest::ScopedRegistry registry;
    Manager manager;
    App app{manager, "Capability application"};
};

TEST_F(CapabilitiesTest, SupportedCapabilitiesAreTheOwnOnesInAscendingOrder) {
    std::vector<uint16_t> own = {
        CAP_LANGUAGE, ICAP_BITORDER, CAP_CUSTOMDSDATA, ICAP_COMPRESSION, ICAP_PIXELFLAVOR, ICAP_PLANARCHUNKY,
        CAP_ENABLEDSUIONLY, CAP_UICONTROLLABLE, ICAP_UNITS, CAP_FOCUS_VALUE, CAP_INDICATORS, CAP_XFERCOUNT,
        CAP_CLOSE_AFTER_ACQUIRE, CAP_SHOW_BWGAMMA_VALUES, CAP_SHOW_GAMMA_CURVE, CAP_PARAMETER_RESTORE,
        ICAP_ALWAYS_LIVE, CAP_LIVE_THREAD_ACTIVE, CAP_ACQUIRE_ALLOWED, CAP_CHANGE_CAMERA_ALLOWED, CAP_RDF_PATH,
        CAP_SHADING_FOLDER, CAP_VERSION_INFO, CAP_DEVICE, ICAP_XFERMECH, ICAP_BITDEPTH, ICAP_PIXELTYPE,
        ICAP_LIVE_MODE, CAP_ERROR_INFO, CAP_PROGRESS_INFO, CAP_EXPANDED_CAPS, CAP_EXTENDEDCAPS,
        CAP_USER_CHANGEABLE_CAPS};
    // Sorted by number, so the list above may stand in any order while the source's answer must be
    // ascending.
    std::sort(own.begin(), own.end());
    const List supported = Get(CAP_SUPPORTEDCAPS);
    EXPECT_EQ(supported.conType, TWON_ARRAY);
    EXPECT_EQ(supported.values, own);
    // Built anew at every request, the same each time.
    EXPECT_EQ(Get(CAP_SUPPORTEDCAPS).values, own);

    // The ones the user may change: every own capability an application
    // may set, and their list itself.
    const List user = Get(CAP_USER_CHANGEABLE_CAPS);
    // Compared in the order received, without sorting, so a change of order fails too.
    EXPECT_EQ(user.values,
              (std::vector<uint16_t>{CAP_XFERCOUNT, ICAP_PIXELTYPE, ICAP_XFERMECH, CAP_EXTENDEDCAPS, CAP_INDICATORS,
                                     CAP_LANGUAGE, ICAP_BITDEPTH, CAP_CLOSE_AFTER_ACQUIRE, CAP_EXPANDED_CAPS, CAP_ACQUIRE_ALLOWED,
                                     CAP_SHOW_BWGAMMA_VALUES, CAP_CHANGE_CAMERA_ALLOWED, ICAP_ALWAYS_LIVE,
                                     CAP_DEVICE, ICAP_LIVE_MODE, CAP_LIVE_THREAD_ACTIVE, CAP_PARAMETER_RESTORE,
                                     CAP_SHOW_GAMMA_CURVE}));
}

TEST_F(CapabilitiesTest, NativeTransferOffersEightBitsOnlyAndMemoryBringsSixteenBack) {
    List depth = Get(ICAP_BITDEPTH);
    EXPECT_EQ(depth.values, (std::vector<uint16_t>{8, 16}));
    // This is an index: 0 means 8 bits and, while both depths are offered, 1 means 16.
    EXPECT_EQ(depth.current, 0u);

    ASSERT_EQ(Set(ICAP_XFERMECH, TWSX_MEMORY), TWRC_SUCCESS);
    ASSERT_EQ(Set(ICAP_BITDEPTH, 16), TWRC_SUCCESS);
    // Memory again: 16 stays offered and current.
    ASSERT_EQ(Set(ICAP_XFERMECH, TWSX_MEMORY), TWRC_SUCCESS);
    depth = Get(ICAP_BITDEPTH);
    EXPECT_EQ(depth.values, (std::vector<uint16_t>{8, 16}));
    EXPECT_EQ(depth.current, 1u);

    ASSERT_EQ(Set(ICAP_XFERMECH, TWSX_NATIVE), TWRC_SUCCESS);
    depth = Get(ICAP_BITDEPTH);
    EXPECT_EQ(depth.values, (std::vector<uint16_t>{8}));
    // The list lost the entry that was current, so the depth fell back from 16 to 8.
    EXPECT_EQ(depth.current, 0u);
    // 16 is no longer offered: the nearest, 8, stays.
    EXPECT_EQ(Set(ICAP_BITDEPTH, 16), TWRC_CHECKSTATUS);
    // TWRC_CHECKSTATUS says the request was met with another value; this confirms which one.
    EXPECT_EQ(Get(ICAP_BITDEPTH).current, 0u);

    ASSERT_EQ(Set(ICAP_XFERMECH, TWSX_MEMORY), TWRC_SUCCESS);
    depth = Get(ICAP_BITDEPTH);
    EXPECT_EQ(depth.values, (std::vector<uint16_t>{8, 16}));
    // Memory transfer offers 16 again but does not select it: the earlier choice is not restored,
    // and the application must set it anew.
    EXPECT_EQ(depth.current, 0u);
    EXPECT_EQ(Set(ICAP_BITDEPTH, 16), TWRC_SUCCESS);
}

} // namespace
