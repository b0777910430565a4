// The modes of the simulated VXC410 as capture and live formats, asked
// through UcxVCam.so the way the hardware object asks: without a mode
// definition file, and with one that lists some of the modes in another
// order.
#include "DefinitionsFixture.h"

#include "model/ModeDefinitions.h"
#include "model/ModeRecord.h"

#include "classlib/App.h"
#include "com/Runtime.h"
#include "common/TWAINCap.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/UcxModuleFixture.h"
#include "twain/Constants.h"
#include "ucxcam/UcxRecords.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

// Builds the capture and live format capabilities from the simulated camera's modes and compares
// them with what the camera API itself answers. An adapter turns the API's calls into the
// callbacks the mode building asks through. The fixture brings up COM, the XML module, the camera
// API and the camera in that order, and Build() then fills the mode list and the capabilities the
// tests read. The expected values come from a second adapter on the same camera, or from a
// definition file that has to be written before Build().
CWinApp theApp("test_twainsource_simmodes");

namespace {

namespace fs = std::filesystem;

// What the hardware object answers: the live parameter record as scratch,
// the type summary's mode names and values.
class UcxModeCamera : public ModeCamera {
public:
    UcxModeCamera(ucx::UcxEntryPoints& ucx, uint32_t lo, uint32_t hi) : ucx_(ucx), lo_(lo), hi_(hi) {
        std::memset(&summary_, 0, sizeof summary_);
        ucx_.GetCameraTypeSummary(lo_, hi_, &summary_);
        std::memset(&params_, 0, sizeof params_);
        ucx_.GetAcquisParams(lo_, hi_, &params_);
        // The callbacks capture this, so they hold only as long as the adapter stays at its
        // address; that is why copying is deleted.
        queryMode = [this](int32_t mode, ModeImage* image) { return QueryMode(mode, image); };
        defaultName = [this](int32_t mode) { return GetModeName(mode); };
        shotCount = [this](int32_t mode) { return GetModeValueA(mode); };
        exposureFactor = [this](int32_t mode) { return GetModeValueB(mode); };
        takeAsFullFrame = [this](int32_t mode) { SetLiveFormatFF(mode); };
    }
    UcxModeCamera(const UcxModeCamera&) = delete;
    UcxModeCamera& operator=(const UcxModeCamera&) = delete;
    // Sets the region in the parameter record to the whole sensor. QueryMode() sends that same
    // record, so without this call it would ask with the bounds the camera reported at
    // construction. On failure those bounds stay.
    bool PrepareModeQueries() {
        UcxCameraInfo info{};
        if (ucx_.GetCameraInfo(lo_, hi_, &info) != 0) return false;
        params_.rcsensorBounds[0] = params_.rcsensorBounds[1] = 0;
        params_.rcsensorBounds[2] = int32_t(info.SensorX);
        params_.rcsensorBounds[3] = int32_t(info.SensorY);
        return true;
    }
    // The two API calls answer in opposite senses: 0 means no from the support check, but success
    // from the information call. The image is written only on success, while the mode stays in the
    // scratch record either way.
    bool QueryMode(int32_t mode, ModeImage* image) {
        params_.mode = mode;
        if (ucx_.IsAcquisitionModeSupported(lo_, hi_, mode) == 0) return false;
        UcxImageInfo info{};
        if (ucx_.GetAcquisitionInfo(lo_, hi_, &params_, &info) != 0) return false;
        *image = ModeImage{info.DimX, info.DimY, info.BitDeepth, info.Channels, info.PlaneBytes};
        return true;
    }
    std::string GetModeName(int32_t mode) {
        const UcxAcqProps* p = Props(mode);
        // The length is bounded by the array, so a name that fills it without a terminating null
        // is still read correctly.
        return p ? std::string(p->AcqModeName, strnlen(p->AcqModeName, sizeof p->AcqModeName))
                 : "mode " + std::to_string(mode);
    }
    double GetModeValueA(int32_t mode) {
        const UcxAcqProps* p = Props(mode);
        return p ? p->ShotType : 1.0;
    }
    double GetModeValueB(int32_t mode) {
        const UcxAcqProps* p = Props(mode);
        return p ? p->BinningFactor : 1.0;
    }
    // Only notes the request; nothing is sent to the camera.
    void SetLiveFormatFF(int32_t mode) { fullFrame.push_back(mode); }

    std::vector<int32_t> fullFrame;

private:
    const UcxAcqProps* Props(int32_t mode) const {
        // A slot counts only if it carries its own index as id. With the record zeroed beforehand,
        // a slot 5 the API left alone holds id 0, and 0 != 5 gives null, so the callers fall back
        // to "mode 5" and 1.0.
        if (mode < 0 || mode >= UCX_MAX_ACQ_MODES || summary_.AcqProps[mode].AcqModeId != mode) return nullptr;
        return &summary_.AcqProps[mode];
    }

    ucx::UcxEntryPoints& ucx_;
    uint32_t lo_, hi_;
    UcxCameraTypeSummary summary_;
    UcxAcquisParams params_;
};

// The camera sends the simulator's plain frames; the camera API starts once
// the XML module is registered.
class SimModesTest : public simcamera::UcxModuleFixture {
protected:
    SimModesTest() {
        options_.cameraFrames = false;
        options_.init = false;
    }
    void SetUp() override {
        UcxModuleFixture::SetUp();
        // A fatal assertion in the base SetUp() returns from that function only, so it has to be
        // checked for here.
        if (HasFatalFailure()) return;
        ASSERT_EQ(pfcom::CoInitialize(nullptr), pfcom::S_OK);
        xml_ = deftest::LoadAndRegisterXmlModule();
        ASSERT_NE(xml_, nullptr);
        ASSERT_NO_FATAL_FAILURE(startApi());
        ASSERT_NO_FATAL_FAILURE(openCamera());
        // The adapter reads the type summary and parameters in its constructor, so the camera has
        // to be open by now.
        camera_ = std::make_unique<UcxModeCamera>(ucx_, lo_, hi_);
    }
    void TearDown() override {
        for (uint32_t id : {ICAP_CAPT_FORMAT_ID, ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_CAPT_XRESOLUTION,
                            ICAP_CAPT_YRESOLUTION, ICAP_LIVE_FORMAT_ID, ICAP_LIVE_XRESOLUTION, ICAP_LIVE_YRESOLUTION}) {
            // Find() gives null for capabilities that were not built, as when SetUp() stopped
            // early. Each one found leaves the array before it is deleted, so the array keeps no
            // dangling pointer.
            if (CTWAINCap* cap = caps_.Find(id)) {
                caps_.Remove(cap);
                delete cap;
            }
        }
        // The document is a member and would otherwise be destroyed after TearDown(), when the XML
        // module and COM are gone.
        document_.Release();
        UcxModuleFixture::TearDown();
    }
    // The camera API goes before the XML module and COM it was started on.
    void exitApi() override {
        UcxModuleFixture::exitApi();
        if (xml_) pfbase::FreeModule(xml_);
        pfcom::CoUninitialize();
    }
    bool Build() {
        ResolutionsSetup setup;
        setup.path = ModeDefinitionPath(folder_.path().string(), "VXC410");
        setup.languageName = "English";
        setup.sensorKnown = camera_->PrepareModeQueries();
        return BuildResolutions(*camera_, document_, setup, &modes_, &caps_, &binning_);
    }
    // The modes 0 to 15 the camera API calls supported, with their images.
    std::vector<std::pair<int32_t, ModeImage>> Supported() {
        std::vector<std::pair<int32_t, ModeImage>> supported;
        // A separate adapter keeps the probing out of camera_'s scratch record.
        UcxModeCamera probe(ucx_, lo_, hi_);
        EXPECT_TRUE(probe.PrepareModeQueries());
        for (int32_t m = 0; m < 16; ++m) {
            ModeImage image;
            if (probe.QueryMode(m, &image)) supported.push_back({m, image});
        }
        return supported;
    }
    // Gives the values in the capability's own item order, skipping items without the value flag;
    // a missing capability gives an empty list.
    std::vector<int32_t> Offered(uint32_t id) {
        std::vector<int32_t> ids;
        CTWAINCap* cap = caps_.Find(id);
        for (int i = 0; cap && i < cap->GetItemCount(); ++i)
            if (cap->GetItem(i)->GetFlags() & CAPITEM_VALUE) ids.push_back(int32_t(cap->GetItem(i)->GetValue()));
        return ids;
    }

    pftest::TestFolder folder_{"simmodes"};
    pfbase::ModuleHandle xml_ = nullptr;
    std::unique_ptr<UcxModeCamera> camera_;
    CXmlDocument document_;
    CModeList modes_;
    CTWAINCapArray caps_;
    bool binning_ = false;
};

TEST_F(SimModesTest, WithoutAFileEverySupportedModeIsOffered) {
    const auto supported = Supported();
    ASSERT_GE(supported.size(), 2u);
    ASSERT_TRUE(Build());
    // Fatal on a mismatch, because the loop indexes both lists with i.
    ASSERT_EQ(modes_.size(), supported.size());
    std::vector<int32_t> capture, live;
    for (size_t i = 0; i < supported.size(); ++i) {
        const auto& [m, image] = supported[i];
        SCOPED_TRACE(m);
        const CMode& r = *modes_[i];
        EXPECT_EQ(r.m_ModeId, m);
        // Without a file the position is the mode id, not the index: supported modes 1 and 3 would
        // get positions 1 and 3.
        EXPECT_EQ(r.m_Position, m);
        EXPECT_EQ(r.m_Width, image.width);
        EXPECT_EQ(r.m_Height, image.height);
        EXPECT_EQ(r.m_Channels, image.channels);
        EXPECT_EQ(r.m_CaptureName, camera_->GetModeName(m));
        EXPECT_GT(r.m_Width, 0);
        // Some modes serve one use only: by these two conditions mode 4 is live only, mode 2
        // capture only, mode 12 both, and mode 0 neither.
        if (m != 0 && m != 4) capture.push_back(m);
        if (m != 0 && m != 2 && (m < 7 || m > 11)) live.push_back(m);
    }
    EXPECT_EQ(Offered(ICAP_CAPT_FORMAT_ID), capture);
    EXPECT_EQ(Offered(ICAP_LIVE_FORMAT_ID), live);
    EXPECT_TRUE(std::find(capture.begin(), capture.end(), 1) != capture.end());
    EXPECT_EQ(caps_.Find(ICAP_CAPT_FORMAT_ID)->GetCurrentValue(), 1);
}

TEST_F(SimModesTest, AFileListsSomeModesInItsOwnOrder) {
    const auto supported = Supported();
    // Guards the size() - 2 below, which would wrap around on a shorter list.
    ASSERT_GE(supported.size(), 2u);
    // The last two supported modes, the later one first, with a mode the
    // camera lacks between them.
    const int32_t a = supported[supported.size() - 1].first;
    const int32_t b = supported[supported.size() - 2].first;
    using deftest::Flags;
    const std::string file = deftest::ModeFile({
        deftest::ModeElement(std::to_string(a), Flags({{"Captured", "True"}, {"Live", "True"}}),
                             deftest::Names("English", "A", "A live", "Mode A")),
        deftest::ModeElement("15", Flags({{"Captured", "True"}})),
        deftest::ModeElement(std::to_string(b), Flags({{"Captured", "True"}, {"Default_Capture", "True"}}),
                             deftest::Names("English", "B", "B live", "Mode B")),
    });
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Build() reads it.
    std::ofstream(folder_ / "RDF_VXC410.XML", std::ios::binary) << file;
    ASSERT_TRUE(Build());
    ASSERT_EQ(modes_.size(), 2u);
    CMode* first = FindModeByPosition(modes_, 0);
    // Positions count the file's entries, including the dropped one: a is 0, mode 15 would be 1, b
    // is 2. The list holds two modes, yet the second sits at position 2.
    CMode* third = FindModeByPosition(modes_, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(first->m_ModeId, a);
    EXPECT_EQ(first->m_CaptureName, "A");
    EXPECT_EQ(third->m_ModeId, b);
    EXPECT_EQ(third->m_LongName, "Mode B");
    // The file's order is expected, a before b, although a is the higher id.
    std::vector<int32_t> capture;
    for (int32_t m : {a, b})
        if (m != 0 && m != 4) capture.push_back(m);
    EXPECT_EQ(Offered(ICAP_CAPT_FORMAT_ID), capture);
    // Default_Capture makes b current instead of the first entry, which can be checked only if b
    // is a mode offered for capture.
    if (b != 0 && b != 4) {
        EXPECT_EQ(caps_.Find(ICAP_CAPT_FORMAT_ID)->GetCurrentValue(), b);
    }
}

} // namespace
