// The engine's image queue and transfers: an image queued by the device
// source reaches the application whole or in strips, equal to the generated
// picture, with the counts, states and log lines the application relies on;
// images nobody fetched are freed.
#include "TwainSourceFixture.h"
#include "ModuleLog.h"
#include "XferPicture.h"

#include "common/Dib.h"

#include "base/GlobalMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using enginetest::Send;
using enginetest::TripletData;

constexpr TW_UINT32 CTL = DG_CONTROL;
constexpr TW_UINT32 IMG = DG_IMAGE;

// Counts the device source's hooks and the close requests; the source
// manager hears of nothing (no application opened the source).
class XferSource : public enginetest::TestSource {
public:
    void CloseDSReq() override { ++closeRequests; }
    // Runs inside each pending-transfer hook: where a test puts what the
    // acquisition thread may do while the application's triplet runs.
    std::function<void()> duringHook;
    std::vector<std::string> hooks;
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    int closeRequests = 0;

protected:
    TW_UINT16 OnGetPendingXfers(TW_PENDINGXFERS*) override {
        if (duringHook) duringHook();
        return TWRC_SUCCESS;
    }
    TW_UINT16 OnEndXfer(TW_PENDINGXFERS* p) override {
        hooks.push_back("end " + std::to_string(p->Count));
        if (duringHook) duringHook();
        return TWRC_SUCCESS;
    }
    TW_UINT16 OnResetXfers(TW_PENDINGXFERS* p) override {
        hooks.push_back("reset " + std::to_string(p->Count));
        if (duringHook) duringHook();
        return TWRC_SUCCESS;
    }
    void OnProgress(uint32_t done, uint32_t total, uint32_t) override { progress.emplace_back(done, total); }
};

class TwainEngineXfer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager.entry); }
    void TearDown() override { EXPECT_EQ(pfbase::GlobalLiveBlocks(), liveBlocks); }

    // An enabled source with `count` pictures of w x h queued (bottom-up
    // unless `topDown`).
    void Queue(XferSource& source, uint32_t w, uint32_t h, uint32_t samples, int count = 1, bool topDown = false) {
        source.SetState(5);
        for (int i = 0; i < count; ++i) source.SendXferReady(xfertest::MakePicture(w, h, samples, topDown));
        ASSERT_EQ(source.GetPendingCount(), static_cast<uint32_t>(count));
    }

    // A native transfer of the head image, its block freed at once.
    static void FetchNative(XferSource& source) {
        TW_HANDLE handle = nullptr;
        ASSERT_EQ(Send(source, IMG, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        twainmem::Free(handle);
    }

    std::size_t liveBlocks = pfbase::GlobalLiveBlocks();
    enginetest::LoadedManager manager;
};

TEST_F(TwainEngineXfer, NativeTransferHandsTheWholePackedPictureOver) {
    XferSource source;
    Queue(source, 5, 7, 3);
    EXPECT_EQ(source.GetState(), 6);

    TW_IMAGEINFO info;
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(Send(source, IMG, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(+info.XResolution.Whole, 300);
    EXPECT_EQ(+info.YResolution.Whole, 300);
    EXPECT_EQ(+info.XResolution.Frac, 0);
    EXPECT_EQ(+info.ImageWidth, 5);
    EXPECT_EQ(+info.ImageLength, 7);
    EXPECT_EQ(+info.SamplesPerPixel, 3);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(+info.BitsPerSample[i], i < 3 ? 8 : 0) << i;
    EXPECT_EQ(+info.BitsPerPixel, 24);
    EXPECT_EQ(+info.Planar, 0);
    EXPECT_EQ(+info.PixelType, TWPT_RGB);
    EXPECT_EQ(+info.Compression, TWCP_NONE);

    TW_HANDLE handle = nullptr;
    ASSERT_EQ(Send(source, IMG, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    EXPECT_EQ(source.GetState(), 6);
    ASSERT_NE(handle, nullptr);
    {
        CDIB* made = xfertest::MakePicture(5, 7, 3);
        const uint32_t size = made->GetImageSize(false);
        // A block of the manager's memory, as long as the packed picture.
        ASSERT_EQ(twainsupport::BlockBytes(handle), size);
        const void* block = twainmem::Lock(handle);
        EXPECT_EQ(std::memcmp(block, made->GetHeader(), size), 0);
        twainmem::Unlock(handle);
        delete made;
    }
    // The application owns the block now and frees it with the manager's
    // memory functions.
    twainmem::Free(handle);
    // The image stays at the head, empty: a second transfer has nothing.
    EXPECT_EQ(Send(source, IMG, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_OPERATIONERROR);

    TW_PENDINGXFERS pending{7, {0}};
    ASSERT_EQ(Send(source, CTL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, 0);
    EXPECT_EQ(source.GetState(), 5);
    // Acquired without user interface: the application is asked to close.
    EXPECT_EQ(source.closeRequests, 1);
    EXPECT_EQ(source.hooks, (std::vector<std::string>{"end 0"}));
}

struct StripCase {
    const char* name;
    uint32_t width, height, samples;
    uint32_t bufferRows;   // buffer of bufferRows x row bytes + extra
    uint32_t extra;
    std::vector<uint32_t> strips;
    bool topDown = false;   // the queued bitmap's rows top down
};

class TwainEngineStrips : public TwainEngineXfer, public ::testing::WithParamInterface<StripCase> {};

TEST_P(TwainEngineStrips, MemoryTransferDeliversTopRowFirstInStrips) {
    const StripCase& c = GetParam();
    XferSource source;
    source.AddCap(ICAP_XFERMECH)->current = TWSX_MEMORY;
    Queue(source, c.width, c.height, c.samples, 1, c.topDown);
    const uint32_t rowBytes = DIBBytesPerLine(c.width, static_cast<uint16_t>(c.samples * 8));

    TW_SETUPMEMXFER setup{};
    ASSERT_EQ(Send(source, CTL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    EXPECT_EQ(+setup.MinBufSize, rowBytes + 10);
    const uint32_t packed = DIBAllocationSize(pfui::SIZE{int32_t(c.width), int32_t(c.height)},
                                              static_cast<uint16_t>(c.samples * 8));
    EXPECT_EQ(+setup.MaxBufSize, packed + rowBytes);
    EXPECT_EQ(+setup.Preferred, packed + rowBytes);

    const std::vector<uint8_t> expected = xfertest::TopDownRows(c.width, c.height, c.samples);
    std::vector<uint8_t> received(expected.size(), 0xEE);
    std::vector<uint8_t> buffer(c.bufferRows * rowBytes + c.extra);
    std::vector<uint32_t> strips;
    TW_UINT16 rc = TWRC_SUCCESS;
    while (rc == TWRC_SUCCESS && strips.size() < 100) {
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
        rc = Send(source, IMG, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
        EXPECT_EQ(source.GetState(), rc == TWRC_SUCCESS || strips.size() > 0 ? 7 : 6);
        EXPECT_EQ(+xfer.BytesPerRow, rowBytes);
        EXPECT_EQ(+xfer.Columns, c.width);
        EXPECT_EQ(+xfer.XOffset, 0u);
        EXPECT_EQ(+xfer.BytesWritten, xfer.Rows * rowBytes);
        ASSERT_LE(std::size_t(+xfer.YOffset + xfer.Rows) * rowBytes, received.size());
        std::memcpy(received.data() + std::size_t(+xfer.YOffset) * rowBytes, buffer.data(), +xfer.BytesWritten);
        strips.push_back(+xfer.Rows);
    }
    EXPECT_EQ(rc, TWRC_XFERDONE);
    EXPECT_EQ(strips, c.strips);
    EXPECT_EQ(received, expected);
    // Progress: the start and then the rows after each strip.
    ASSERT_EQ(source.progress.size(), c.strips.size() + 1);
    EXPECT_EQ(source.progress.front(), std::make_pair(0u, c.height));
    EXPECT_EQ(source.progress.back(), std::make_pair(c.height, c.height));

    TW_PENDINGXFERS pending{};
    ASSERT_EQ(Send(source, CTL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(source.GetState(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, TwainEngineStrips,
    ::testing::Values(StripCase{"SevenRowsThroughThree", 5, 7, 3, 3, 0, {3, 3, 1}},
                      StripCase{"OneRowPlusTenBytes", 12, 4, 1, 1, 10, {1, 1, 1, 1}},
                      StripCase{"AllInOne", 9, 5, 3, 5, 0, {5}},
                      StripCase{"LargerThanTheImage", 3, 2, 1, 40, 0, {2}},
                      StripCase{"TopDownSevenRowsThroughThree", 5, 7, 3, 3, 0, {3, 3, 1}, true},
                      StripCase{"TopDownAllInOne", 9, 5, 1, 5, 0, {5}, true}),
    [](const ::testing::TestParamInfo<StripCase>& p) { return std::string(p.param.name); });

TEST_F(TwainEngineXfer, MemoryTransferRefusesASmallOrMissingBuffer) {
    XferSource source;
    source.AddCap(ICAP_XFERMECH)->current = TWSX_MEMORY;
    Queue(source, 5, 7, 3);
    const uint32_t rowBytes = 16;
    std::vector<uint8_t> buffer(64);
    // The first strip of three rows, then a refusal that starts the rows again.
    TW_IMAGEMEMXFER xfer{};
    xfer.Memory = TW_MEMORY{TWMF_POINTER, 3 * rowBytes, buffer.data()};
    ASSERT_EQ(Send(source, IMG, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
    for (TW_MEMORY memory : {TW_MEMORY{TWMF_POINTER, rowBytes + 9, buffer.data()},
                             TW_MEMORY{TWMF_APPOWNS, 64, buffer.data()},
                             TW_MEMORY{TWMF_POINTER, 64, nullptr}}) {
        xfer = TW_IMAGEMEMXFER{};
        xfer.Memory = memory;
        EXPECT_EQ(Send(source, IMG, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
        EXPECT_EQ(source.GetConditionCode(), TWCC_BADVALUE);
    }
    // A handle buffer: the rows begin at the top again.
    // A handle buffer of the manager's memory, which carries no size.
    TW_HANDLE handle = twainmem::Allocate(7 * rowBytes);
    xfer = TW_IMAGEMEMXFER{};
    xfer.Memory = TW_MEMORY{TWMF_HANDLE, 7 * rowBytes, handle};
    EXPECT_EQ(Send(source, IMG, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_XFERDONE);
    EXPECT_EQ(+xfer.YOffset, 0u);
    EXPECT_EQ(+xfer.Rows, 7u);
    const std::vector<uint8_t> expected = xfertest::TopDownRows(5, 7, 3);
    const auto* rows = static_cast<const uint8_t*>(twainmem::Lock(handle));
    EXPECT_EQ(std::vector<uint8_t>(rows, rows + expected.size()), expected);
    twainmem::Free(handle);
}

TEST_F(TwainEngineXfer, TwoQueuedImagesAreCountedDownToStateFive) {
    XferSource source;
    Queue(source, 4, 3, 1, 2);
    TW_PENDINGXFERS pending{};
    // Before any transfer the count answers and the state stays.
    ASSERT_EQ(Send(source, CTL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, 2);
    EXPECT_EQ(source.GetState(), 6);

    TW_HANDLE handle = nullptr;
    ASSERT_EQ(Send(source, IMG, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    twainmem::Free(handle);
    ASSERT_EQ(Send(source, CTL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, 1);
    EXPECT_EQ(source.GetState(), 6);
    EXPECT_EQ(source.closeRequests, 0);

    // The second image is ended without being fetched: its block goes too.
    ASSERT_EQ(Send(source, CTL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, 0);
    EXPECT_EQ(source.GetState(), 5);
    EXPECT_EQ(source.closeRequests, 1);

    // Asked in state 4 after a transfer, the empty queue means state 5.
    source.SetState(4);
    ASSERT_EQ(Send(source, CTL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, 0);
    EXPECT_EQ(source.GetState(), 5);
}

// An image the acquisition thread queues while a pending-transfer triplet
// runs (here: inside the device source's hook, after the triplet took its
// count) was announced, or is told by the count; the state the triplet
// leaves must let the application fetch it.
struct ArrivalCase {
    const char* name;
    bool memory;        // the first image went by memory transfer (state 7)
    bool endFirst;      // the first image was ended before the triplet
    TW_UINT16 msg;      // the pending-transfer triplet
    TW_UINT16 count;    // the count it answers
};

class TwainEngineArrival : public TwainEngineXfer, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(TwainEngineArrival, AnImageQueuedDuringAPendingTransferTripletStaysReady) {
    const ArrivalCase& c = GetParam();
    XferSource source;
    source.AddCap(ICAP_XFERMECH)->current = c.memory ? TWSX_MEMORY : TWSX_NATIVE;
    Queue(source, 5, 4, 1);
    if (c.memory) {
        TW_SETUPMEMXFER setup{};
        ASSERT_EQ(Send(source, CTL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
        std::vector<uint8_t> buffer(3 * 8);   // three rows of eight bytes, then one
        TW_UINT16 rc = TWRC_SUCCESS;
        for (int strip = 0; rc == TWRC_SUCCESS && strip < 4; ++strip) {
            TW_IMAGEMEMXFER xfer{};
            xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
            rc = Send(source, IMG, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        }
        ASSERT_EQ(rc, TWRC_XFERDONE);
        ASSERT_EQ(source.GetState(), 7);
    } else {
        FetchNative(source);
    }
    TW_PENDINGXFERS pending{};
    if (c.endFirst) {
        ASSERT_EQ(Send(source, CTL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        ASSERT_EQ(source.GetState(), 5);
        source.closeRequests = 0;
    }
    source.duringHook = [&source] {
        source.duringHook = nullptr;
        source.SendXferReady(xfertest::MakePicture(3, 2, 3));
    };
    ASSERT_EQ(Send(source, CTL, DAT_PENDINGXFERS, c.msg, &pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, c.count);
    EXPECT_EQ(source.GetState(), 6);
    EXPECT_EQ(source.closeRequests, 0);
    ASSERT_EQ(source.GetPendingCount(), 1u);

    TW_IMAGEINFO info{};
    ASSERT_EQ(Send(source, IMG, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(+info.ImageWidth, 3);
    EXPECT_EQ(+info.ImageLength, 2);
    source.AddCap(ICAP_XFERMECH)->current = TWSX_NATIVE;
    FetchNative(source);
    ASSERT_EQ(Send(source, CTL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, 0);
    EXPECT_EQ(source.GetState(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Triplets, TwainEngineArrival,
    ::testing::Values(ArrivalCase{"EndOfANativeTransfer", false, false, MSG_ENDXFER, 1},
                      ArrivalCase{"EndOfAMemoryTransfer", true, false, MSG_ENDXFER, 1},
                      ArrivalCase{"CountAfterTheLastEnded", false, true, MSG_GET, 1},
                      ArrivalCase{"ResetAfterANativeTransfer", false, false, MSG_RESET, 0}),
    [](const ::testing::TestParamInfo<ArrivalCase>& p) { return std::string(p.param.name); });

TEST_F(TwainEngineXfer, ResetBeforeAnyTransferDropsEveryImage) {
    XferSource source;
    Queue(source, 4, 3, 3, 3);
    TW_PENDINGXFERS pending{9, {0}};
    ASSERT_EQ(Send(source, CTL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, 0);
    EXPECT_EQ(source.GetState(), 5);
    EXPECT_EQ(source.GetPendingCount(), 0u);
    EXPECT_EQ(source.hooks, (std::vector<std::string>{"reset 0"}));
    // And the application that dropped an announced image can disable.
    Queue(source, 4, 3, 3);
    TripletData data;
    EXPECT_EQ(Send(source, CTL, DAT_USERINTERFACE, MSG_DISABLEDS, data.get()), TWRC_SUCCESS);
    EXPECT_EQ(source.GetState(), 4);
}

TEST_F(TwainEngineXfer, AnEmptyQueueAnswersZerosAndHasNothingToTransfer) {
    XferSource source;
    source.SetState(6);
    TW_IMAGEINFO info;
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(Send(source, IMG, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    const std::vector<uint8_t> zeros(sizeof info, 0);
    EXPECT_EQ(std::memcmp(&info, zeros.data(), sizeof info), 0);

    TW_SETUPMEMXFER setup{};
    ASSERT_EQ(Send(source, CTL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    EXPECT_EQ(+setup.MinBufSize, 50000u);
    EXPECT_EQ(+setup.MaxBufSize, 0xFFFFFFFFu);
    EXPECT_EQ(+setup.Preferred, 0xFFFFFFFFu);

    source.AddCap(ICAP_XFERMECH)->current = TWSX_MEMORY;
    std::vector<uint8_t> buffer(4096);
    TW_IMAGEMEMXFER xfer{};
    xfer.Memory = TW_MEMORY{TWMF_POINTER, 4096, buffer.data()};
    EXPECT_EQ(Send(source, IMG, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_OPERATIONERROR);
}

TEST_F(TwainEngineXfer, PaletteImagesAreToldAsPalette) {
    XferSource source;
    source.AddCap(ICAP_PIXELTYPE)->current = TWPT_PALETTE;
    Queue(source, 3, 3, 1);
    TW_IMAGEINFO info{};
    ASSERT_EQ(Send(source, IMG, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(+info.PixelType, TWPT_PALETTE);
    EXPECT_EQ(+info.BitsPerPixel, 8);
}

TEST_F(TwainEngineXfer, AnImageArrivingDuringATransferOnlyWaits) {
    XferSource source;
    source.SetState(7);
    source.SendXferReady(xfertest::MakePicture(2, 2, 1));
    EXPECT_EQ(source.GetState(), 7);
    EXPECT_EQ(source.GetPendingCount(), 1u);
}

TEST_F(TwainEngineXfer, NoImageOrNoSourceManagerEndsTheAcquisitionWithoutAnImage) {
    {
        XferSource source;
        source.SetState(5);
        source.SendXferReady(nullptr);
        EXPECT_EQ(source.closeRequests, 1);
        EXPECT_EQ(source.GetState(), 5);
    }
    {
        XferSource source;
        source.SetState(5);
        source.DropSourceManager();
        source.SendXferReady(xfertest::MakePicture(4, 4, 3));
        EXPECT_EQ(source.closeRequests, 1);
        EXPECT_EQ(source.GetPendingCount(), 0u);
        EXPECT_EQ(source.GetState(), 5);
    }
    // The fixture's check: the image's block was freed.
}

TEST_F(TwainEngineXfer, ImagesStillQueuedGoWithTheSource) {
    {
        XferSource source;
        Queue(source, 8, 8, 3, 2);
        EXPECT_GT(pfbase::GlobalLiveBlocks(), liveBlocks);
    }
    EXPECT_EQ(pfbase::GlobalLiveBlocks(), liveBlocks);
}

TEST_F(TwainEngineXfer, ImageInformationIsLoggedAtBitFour) {
    kbtest::LogMaskScope mask("4");
    XferSource source;
    Queue(source, 5, 7, 3);
    tracex::Capture capture;
    TW_IMAGEINFO info{};
    ASSERT_EQ(Send(source, IMG, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    std::vector<std::string> lines;
    for (const tracex::Entry& e : kbtest::Writes(capture)) lines.push_back(std::to_string(e.level) + "|" + e.text);
    const std::vector<std::string> expected = {
        "4|       DG_IMAGE/DAT_IMAGEINFO/MSG_GET\n",
        "4|       ImageInfo.XResolution.Whole = 300\n       ImageInfo.YResolution.Whole = 300\n"
        "       ImageInfo.ImageWidth        = 5\n       ImageInfo.ImageLength       = 7\n"
        "       ImageInfo.SamplesPerPixel   = 3\n       ImageInfo.BitsPerSample[0]  = 8\n"
        "       ImageInfo.BitsPerSample[1]  = 8\n       ImageInfo.BitsPerSample[2]  = 8\n"
        "       ImageInfo.BitsPerSample[3]  = 0\n       ImageInfo.BitsPerSample[4]  = 0\n"
        "       ImageInfo.BitsPerSample[5]  = 0\n       ImageInfo.BitsPerSample[6]  = 0\n"
        "       ImageInfo.BitsPerSample[7]  = 0\n       ImageInfo.BitsPerPixel      = 24\n"
        "       ImageInfo.Planar            = 0\n       ImageInfo.PixelType         = 2\n"
        "       ImageInfo.Compression       = 0\n       BytesPerRow                 = 16\n"
        "       Images in transfer list     = 1\n",
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
