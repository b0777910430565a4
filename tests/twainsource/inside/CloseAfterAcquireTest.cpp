// The device source's end of a transfer: with "Close after acquire" the
// application that acquired without user interface hears the close request
// twice at the last image, once from the device source and once from the
// engine.
#include "KovixTwain.h"

#include "common/Dib.h"
#include "twain/Constants.h"
#include "twain/LoadedSourceManager.h"
#include "twain/ModelManager.h"

#include "base/GlobalMemory.h"

#include <gtest/gtest.h>

namespace {

// Takes a source through one native transfer without user interface, with the close setting off
// and then on, and compares the number of close requests. The subclass counts the requests instead
// of passing them on, and puts the source in state 5 directly. The calls follow the states:
// capabilities and setting first, then enabling, then the ready image for state 6, then fetching
// it and ending the transfer.
class CountingSource : public CKovixTwain {
public:
    void CloseDSReq() override { ++closeRequests; }
    void EnableWithoutUI() {
        m_ShowUI = 0;
        m_State = 5;
    }
    // The entry is taken only while a manager is loaded, so the test builds its manager before the
    // source.
    CountingSource() {
        if (twainsupport::ManagerLoaded()) m_Memory.Use(twainsupport::ModelManagerEntry());
    }
    bool HasManager() const { return m_Memory.HasManager(); }
    int closeRequests = 0;
};

CDIB* SmallImage() {
    pfbase::GlobalHandle block = AllocateDIB(pfui::SIZE{4, 3}, 8, 0);
    auto* image = new CDIB;
    EXPECT_NE(image->Attach(block, 1, 1), nullptr);
    return image;
}

TEST(CloseAfterAcquire, TheLastImageBringsTwoCloseRequestsWhenSet) {
    for (int closeAfter : {0, 1}) {
        SCOPED_TRACE(closeAfter);
        const std::size_t liveBlocks = pfbase::GlobalLiveBlocks();
        twainsupport::LoadedSourceManager manager;
        ASSERT_TRUE(manager.loaded());
        CountingSource source;
        ASSERT_TRUE(source.HasManager());
        source.CreateCapabilities();
        ASSERT_TRUE(source.SetCapValue(CAP_CLOSE_AFTER_ACQUIRE, closeAfter, CAPITEM_CURRENT, false));
        source.EnableWithoutUI();
        source.SendXferReady(SmallImage());
        ASSERT_EQ(source.GetState(), 6);

        TW_HANDLE handle = nullptr;
        ASSERT_EQ(source.DispatchTriplet2(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        // After TWRC_XFERDONE the handle belongs to the application, so it is freed here, before
        // the live blocks are compared.
        twainmem::Free(handle);
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(source.DispatchTriplet2(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(source.GetState(), 5);
        EXPECT_EQ(source.closeRequests, 1 + closeAfter);
        EXPECT_EQ(pfbase::GlobalLiveBlocks(), liveBlocks);
    }
}

} // namespace
