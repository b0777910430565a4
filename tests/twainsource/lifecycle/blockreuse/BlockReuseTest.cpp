// The image block of a memory transfer is kept and filled again by the next
// memory acquisition, while a native transfer always hands the application
// a block of its own. White-box: the device source and its hardware object
// compiled in, over UcxVCam.so as built and the simulated VXC410, whose
// scene depends only on the exposure, so every capture shows the same image.
#include "CameraApi.h"
#include "Hardware.h"
#include "KovixTwain.h"

#include "common/Dib.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/DataSourceApiFixture.h"
#include "twain/Constants.h"
#include "twain/ModelManager.h"

#include "base/GlobalMemory.h"
#include "base/Module.h"
#include "base/Path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kValueFlags = CAPITEM_VALUE | CAPITEM_ALLOWED;

std::string ProgramFolder() {
    std::string program;
    return pfbase::ModuleFilePath(nullptr, &program) ? pfbase::DirName(program) : std::string(".");
}

// A device source over a hardware object of the test's, driven the way the
// engine's dispatcher drives the transfers.
class Source : public CKovixTwain {
public:
    // The source manager beside the program, which the engine keeps to tell
    // it of ready images (nobody opened it: the telling fails, the image
    // waits in the queue).
    explicit Source(const std::string& programFolder) {
        (void)programFolder;
        m_Memory.Use(twainsupport::ModelManagerEntry());
    }
    void CloseDSReq() override { ++closeRequests; }
    // The source owns `hardware` from now on.
    void Use(CHardware* hardware) { m_pHardware = hardware; }
    using CTWAINSource::GetSetupMemXfer;
    using CTWAINSource::ImageMemXfer;
    using CTWAINSource::ImageNativeXfer;
    using CTWAINSource::PendingXfersEnd;
    using CTWAINSource::PendingXfersReset;
    int closeRequests = 0;
};

// One image as the application received it: rows top row first, each of
// `rowBytes`.
struct Received {
    uint32_t rowBytes = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rows;
};

class BlockReuse : public simcamera::DataSourceApiFixture {
protected:
    BlockReuse() { options_.open = true; }
    void SetUp() override {
        DataSourceApiFixture::SetUp();
        if (HasFatalFailure()) return;
        camapi::ucxSetExposureTime(lo_, hi_, 20000);

        source_ = std::make_unique<Source>(ProgramFolder());
        source_->CreateCapabilities();
        auto* hw = new CHardware(source_.get());
        source_->Use(hw);
        CameraList().guids[0] = guid_;
        CameraList().count = count_;
        ASSERT_EQ(camapi::ucxGetCameraTypeSummary(lo_, hi_, &hw->Records().m_summaries[0]), UCX_OK);
        ASSERT_TRUE(hw->Resolutions());
        ASSERT_NE(hw->GetCaptureMode(), nullptr);
        for (uint32_t id : {ICAP_FLIP_HORIZONTAL, ICAP_FLIP_VERTICAL, ICAP_USE_ROI, ICAP_SHARPEN2, ICAP_AUTOBRIGHT,
                            ICAP_USE_AE_RECT, ICAP_USE_QVORA, ICAP_COLOR_INTERPOLATION, ICAP_MINIMIZE_GAIN,
                            ICAP_NEGATIVE_PATTERN, ICAP_USE_COLOR_MATRIX})
            AddCap(hw, id, TWTY_UINT16, 0);
        AddCap(hw, ICAP_EXPOSURETIME, TWTY_FIX32, 0.02);
        AddCap(hw, ICAP_GAIN, TWTY_FIX32, 1.0);
        AddCap(hw, ICAP_GAMMA, TWTY_FIX32, 1.0);
        AddCap(hw, ICAP_SHADOW, TWTY_FIX32, 0);
        AddCap(hw, ICAP_HIGHLIGHT, TWTY_FIX32, 255);
    }
    void TearDown() override {
        source_.reset();
        CameraList() = HardwareCameraList{};
        DataSourceApiFixture::TearDown();
    }
    void AddCap(CHardware* hw, uint32_t id, uint32_t type, double value) {
        CTWAINCap* cap = CTWAINCap::CreateOneValue(id, type, 0, source_.get(), false, 1);
        cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
        hw->Records().m_caps.Add(cap);
    }
    void Set(uint32_t id, double value) {
        CTWAINCap* cap = source_->GetCap(id);
        ASSERT_NE(cap, nullptr);
        cap->SetNotify(false);
        cap->SetValue(value, kValueFlags, true, nullptr, true);
        cap->SetValue(value, CAPITEM_CURRENT, false, nullptr, true);
        cap->SetNotify(true);
    }

    // One acquisition without user interface, its image queued.
    void Acquire() {
        ASSERT_EQ(source_->SendTransferReady(false), TWRC_SUCCESS);
        ASSERT_EQ(source_->GetPendingCount(), 1u);
    }
    // The queued image by memory transfer, in strips of a few rows, and the
    // end of the transfer.
    Received ByMemory() {
        Received r;
        TW_SETUPMEMXFER setup{};
        EXPECT_EQ(source_->GetSetupMemXfer(&setup), TWRC_SUCCESS);
        std::vector<uint8_t> buffer(size_t(setup.MinBufSize - 10) * 7 + 10);
        TW_UINT16 rc = TWRC_SUCCESS;
        do {
            TW_IMAGEMEMXFER xfer{};
            xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            xfer.Memory.Length = uint32_t(buffer.size());
            xfer.Memory.TheMem = buffer.data();
            rc = source_->ImageMemXfer(&xfer);
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) {
                ADD_FAILURE() << "memory transfer failed: " << rc;
                break;
            }
            r.rowBytes = xfer.BytesPerRow;
            r.width = xfer.Columns;
            r.rows.insert(r.rows.end(), buffer.begin(), buffer.begin() + xfer.BytesWritten);
        } while (rc == TWRC_SUCCESS);
        r.height = r.rowBytes ? uint32_t(r.rows.size() / r.rowBytes) : 0;
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(source_->PendingXfersEnd(&pending), TWRC_SUCCESS);
        EXPECT_EQ(pending.Count, 0);
        return r;
    }

    std::unique_ptr<Source> source_;
};

TEST_F(BlockReuse, MemoryTransfersReuseTheirBlockAndNativeTransfersNeverGetIt) {
    Set(ICAP_PIXELTYPE, TWPT_RGB);
    Set(ICAP_BITDEPTH, 8);
    Set(ICAP_XFERMECH, TWSX_MEMORY);
    EXPECT_EQ(source_->KeptImageBlock(), nullptr);

    // The first memory acquisition leaves its block kept.
    ASSERT_NO_FATAL_FAILURE(Acquire());
    EXPECT_EQ(source_->KeptImageBlock(), nullptr);
    const Received first = ByMemory();
    ASSERT_GT(first.height, 2u);
    const pfbase::GlobalHandle kept = source_->KeptImageBlock();
    ASSERT_NE(kept, nullptr);
    const std::size_t liveBlocks = pfbase::GlobalLiveBlocks();

    // The next one fills that same block: while its image waits, the block
    // is the image's and not kept; afterwards it is kept again, and no
    // block was added.
    ASSERT_NO_FATAL_FAILURE(Acquire());
    EXPECT_EQ(source_->KeptImageBlock(), nullptr);
    const Received second = ByMemory();
    EXPECT_EQ(source_->KeptImageBlock(), kept);
    EXPECT_EQ(pfbase::GlobalLiveBlocks(), liveBlocks);
    EXPECT_EQ(second.rowBytes, first.rowBytes);
    EXPECT_TRUE(second.rows == first.rows) << "a reused block gave another image";

    // A native acquisition gets a block of its own, which the application
    // frees; the kept block stays with the source, unchanged.
    Set(ICAP_XFERMECH, TWSX_NATIVE);
    ASSERT_NO_FATAL_FAILURE(Acquire());
    EXPECT_EQ(source_->KeptImageBlock(), kept);
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(source_->ImageNativeXfer(&handle), TWRC_XFERDONE);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(handle, kept);
    {
        // The same scene, as a bottom-up bitmap in blue, green, red.
        auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(twainmem::Lock(handle));
        ASSERT_NE(header, nullptr);
        ASSERT_EQ(uint32_t(header->biWidth), first.width);
        ASSERT_EQ(uint32_t(header->biHeight), first.height);
        const uint8_t* bits = DIBBitsPointer(header);
        size_t differing = 0;
        for (uint32_t y = 0; y < first.height; ++y)
            for (uint32_t x = 0; x < first.width; ++x) {
                const uint8_t* m = &first.rows[size_t(y) * first.rowBytes + size_t(x) * 3];
                const uint8_t* d = &bits[size_t(first.height - 1 - y) * first.rowBytes + size_t(x) * 3];
                differing += m[0] != d[2] || m[1] != d[1] || m[2] != d[0];
            }
        EXPECT_EQ(differing, 0u);
        twainmem::Unlock(handle);
    }
    twainmem::Free(handle);
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(source_->PendingXfersEnd(&pending), TWRC_SUCCESS);
    EXPECT_EQ(source_->KeptImageBlock(), kept);

    // Back to memory transfers with a smaller image (grey): the kept block
    // serves again.
    Set(ICAP_XFERMECH, TWSX_MEMORY);
    Set(ICAP_PIXELTYPE, TWPT_GRAY);
    ASSERT_NO_FATAL_FAILURE(Acquire());
    EXPECT_EQ(source_->KeptImageBlock(), nullptr);
    const Received grey = ByMemory();
    EXPECT_EQ(source_->KeptImageBlock(), kept);
    EXPECT_EQ(grey.width, first.width);
    EXPECT_EQ(grey.height, first.height);
    EXPECT_LT(grey.rowBytes, first.rowBytes);

    // An image given up unfetched leaves its block kept too.
    ASSERT_NO_FATAL_FAILURE(Acquire());
    EXPECT_EQ(source_->PendingXfersReset(&pending), TWRC_SUCCESS);
    EXPECT_EQ(source_->KeptImageBlock(), kept);
    EXPECT_EQ(pfbase::GlobalLiveBlocks(), liveBlocks);

    // The source frees the kept block when it goes.
    source_->DeleteHardware();
    const std::size_t withoutHardware = pfbase::GlobalLiveBlocks();
    source_.reset();
    EXPECT_EQ(pfbase::GlobalLiveBlocks(), withoutHardware - 1);
}

} // namespace
