// Images queued on an acquisition thread reach the application's thread
// whole and in order, every one of them, and none is left behind.
#include "XferPicture.h"

#include "common/KbException.h"

#include "classlib/App.h"
#include "twain/Constants.h"
#include "twain/LoadedSourceManager.h"
#include "twain/QuietEngineSource.h"

#include "base/GlobalMemory.h"
#include "base/Thread.h"

#include <gtest/gtest.h>

CWinApp theApp("test_common_threads");

const CTracex& KbModuleLog() {
    static CTracex log("test_common_threads", false);
    return log;
}

namespace {

using ThreadedSource = twainsupport::QuietEngineSource;

TEST(TwainEngineQueueThreads, ImagesFromAnAcquisitionThreadArriveInOrder) {
    constexpr int kImages = 40;
    const std::size_t liveBlocks = pfbase::GlobalLiveBlocks();
    {
        twainsupport::LoadedSourceManager manager;
        ASSERT_TRUE(manager.loaded());
        ThreadedSource source;
        ASSERT_TRUE(source.HasManager());
        source.Enable();
        pfbase::Thread acquisition;
        // Image n is n + 1 pixels wide, so the order shows.
        ASSERT_TRUE(acquisition.start([&source] {
            for (uint32_t n = 0; n < kImages; ++n) source.SendXferReady(xfertest::MakePicture(n + 1, 3, 3));
        }));
        int received = 0;
        for (int round = 0; received < kImages && round < 10000000; ++round) {
            if (source.GetPendingCount() == 0) continue;
            TW_PENDINGXFERS pending{};
            // An image announced while the last one ended: the count brings
            // the source back to state 6.
            if (source.GetState() == 5) source.DispatchTriplet2(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending);
            TW_IMAGEINFO info{};
            ASSERT_EQ(source.DispatchTriplet2(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
            EXPECT_EQ(+info.ImageWidth, received + 1);
            TW_HANDLE handle = nullptr;
            ASSERT_EQ(source.DispatchTriplet2(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
            pfbase::GlobalFree(handle);
            ASSERT_EQ(source.DispatchTriplet2(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
            ++received;
        }
        EXPECT_TRUE(acquisition.join(10000));
        EXPECT_EQ(received, kImages);
        EXPECT_EQ(source.GetPendingCount(), 0u);
    }
    EXPECT_EQ(pfbase::GlobalLiveBlocks(), liveBlocks);
}

} // namespace
