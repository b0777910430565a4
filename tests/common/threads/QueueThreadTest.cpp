// Images queued on an acquisition thread reach the application's thread
// whole and in order, every one of them, and none is left behind.
#include "XferPicture.h"

#include "common/KbException.h"

#include "classlib/App.h"
#include "twain/Constants.h"
#include "twain/LoadedSourceManager.h"
#include "twain/QuietEngineSource.h"

#include "base/GlobalMemory.h"
#include "twain/ModelManager.h"
#include "base/Sync.h"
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
            // Whatever the acquisition thread did meanwhile, an image found
            // in the queue is one the source is ready to transfer.
            ASSERT_EQ(source.GetState(), 6) << "image " << received;
            TW_PENDINGXFERS pending{};
            TW_IMAGEINFO info{};
            ASSERT_EQ(source.DispatchTriplet2(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
            EXPECT_EQ(+info.ImageWidth, received + 1);
            TW_HANDLE handle = nullptr;
            ASSERT_EQ(source.DispatchTriplet2(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
            twainmem::Free(handle);
            ASSERT_EQ(source.DispatchTriplet2(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
            ++received;
        }
        EXPECT_TRUE(acquisition.join(10000));
        EXPECT_EQ(received, kImages);
        EXPECT_EQ(source.GetPendingCount(), 0u);
    }
    EXPECT_EQ(pfbase::GlobalLiveBlocks(), liveBlocks);
}

// Holds the acquisition thread in SendXferReady once its image is in the
// queue, before the source manager hears of it, while the application's
// thread takes the image: the widest gap between the two.
class HeldSource : public ThreadedSource {
public:
    pfbase::Event queued{true, false};
    pfbase::Event taken{true, false};

protected:
    void OnImageQueued() override {
        queued.set();
        pfbase::Event* wait = &taken;
        pfbase::WaitAny(&wait, 1, 10000, nullptr);   // bounded: a failed test must not hang
    }
};

TEST(TwainEngineQueueThreads, AnImageInTheQueueFindsTheSourceReady) {
    const std::size_t liveBlocks = pfbase::GlobalLiveBlocks();
    {
        twainsupport::LoadedSourceManager manager;
        ASSERT_TRUE(manager.loaded());
        HeldSource source;
        source.Enable();
        pfbase::Thread acquisition;
        ASSERT_TRUE(acquisition.start([&source] { source.SendXferReady(xfertest::MakePicture(6, 4, 3)); }));
        pfbase::Event* queued = &source.queued;
        ASSERT_EQ(pfbase::WaitAny(&queued, 1, 10000, nullptr), pfbase::WaitResult::Signaled);
        EXPECT_EQ(source.GetPendingCount(), 1u);
        EXPECT_EQ(source.GetState(), 6);
        TW_IMAGEINFO info{};
        EXPECT_EQ(source.DispatchTriplet2(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        EXPECT_EQ(+info.ImageWidth, 6);
        TW_HANDLE handle = nullptr;
        EXPECT_EQ(source.DispatchTriplet2(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        twainmem::Free(handle);
        source.taken.set();
        EXPECT_TRUE(acquisition.join(10000));
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(source.DispatchTriplet2(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(source.GetPendingCount(), 0u);
    }
    EXPECT_EQ(pfbase::GlobalLiveBlocks(), liveBlocks);
}

} // namespace
