#include "UcxImpl.h"

#include "CameraTypes.h"
#include "FakeCore.h"
#include "FirmwareResources.h"
#include "base/Module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ucx::CamGuid;
using ucx::UcxImpl;

constexpr CamGuid kBrand = 0x72B4D30000010001ull;        // the VXC410, unit 1
constexpr CamGuid kR26 = 0x52E7A90000180005ull;          // a maker camera of type 2
constexpr CamGuid kMakerUsb = 0x52E7A9F000180001ull;     // the maker's USB camera
constexpr CamGuid kStranger = 0x1234560000010000ull;     // no company of ours

// Camera objects of the flows: they open, report their type and variant.
struct FakeCameraLog {
    int created = 0;
    int opened = 0;
    int closed = 0;
    int32_t openResult = 0;
};
FakeCameraLog g_log;

class FakeCamera : public ucx::CameraObject {
public:
    explicit FakeCamera(uint64_t guid) : guid_(guid) { ++g_log.created; }
    uint64_t Guid() const override { return guid_; }
    bool IsOpen() const override { return true; }
    void SetIdentity(int32_t type, int32_t code, int32_t, const char*, int32_t) override {
        type_ = type;
        code_ = code;
    }
    void SetOwner(UcxImpl*) override {}
    void SetOpenedState(bool) override {}
    void SetCameraType(int32_t type) override { type_ = type; }
    int32_t CameraType() const override { return type_; }
    int32_t CameraCode() const override { return code_; }
    int32_t VariantCode() const override { return 24; }
    int32_t Open() override {
        ++g_log.opened;
        return g_log.openResult;
    }
    int32_t Close() override {
        ++g_log.closed;
        return 0;
    }
    int32_t IsConnected() override { return 1; }
    int32_t GetTypeSummary(UcxCameraTypeSummary*) override { return 0; }
    int32_t Dispose(void*, uint32_t) override { return 0; }
    int32_t ConfigureBehavior(uint32_t) override { return 0; }

private:
    uint64_t guid_;
    int32_t type_ = 20;
    int32_t code_ = 25;
};

std::unique_ptr<ucx::CameraObject> MakeFakeCamera(uint64_t guid, int32_t code) {
    return code == 24 ? std::make_unique<FakeCamera>(guid) : nullptr;
}

struct Event {
    int32_t code;
    uintptr_t user;
    uint32_t c, d;
};
std::vector<Event> g_events;
void OnEvent(int32_t code, uintptr_t user, uint32_t c, uint32_t d) { g_events.push_back({code, user, c, d}); }

std::vector<std::pair<int32_t, int32_t>> g_progress;
void OnFirmware(int32_t done, int32_t total, uintptr_t user) {
    EXPECT_EQ(user, 0x5150u);
    g_progress.emplace_back(done, total);
}

// The stand-in core, bound beside the anchor module of its folder.
class UcxImplFlows : public testing::Test {
protected:
    void SetUp() override {
        const std::string folder = UCXCAM_FAKE_FOLDER;
        host_ = pfbase::LoadModule(folder + "/UcxFakeHost.so");
        ASSERT_NE(host_, nullptr) << pfbase::LastModuleError();
        core_ = pfbase::LoadModule(folder + "/DevCore.so");
        ASSERT_NE(core_, nullptr) << pfbase::LastModuleError();
        auto stateOf = reinterpret_cast<FakeCoreStateFn>(pfbase::ModuleSymbol(core_, "FakeCore_State"));
        ASSERT_NE(stateOf, nullptr);
        fake_ = stateOf();
        *fake_ = FakeCoreState{};
        fake_->cameras = {kMakerUsb, kStranger, kR26, kBrand};
        const uint8_t identity[12] = {0x27, 0x41, 0x06, 0x00, 0xEE, 11, 3, 7, 0x01, 0x2C, 0x55, 0x66};
        std::memcpy(fake_->identity, identity, sizeof identity);
        fake_->cameraVersion[0] = VersionRecord{3, 9, 2011, 4, 5, "camera firmware 3.9"};
        fake_->cameraInfo.sensorWidth = 1360;
        fake_->cameraInfo.sensorHeight = 1024;
        fake_->cameraInfo.bitDepth = 14;
        fake_->cameraInfo.colourKind = 2;
        g_log = FakeCameraLog{};
        g_events.clear();
        g_progress.clear();
    }
    void TearDown() override {
        if (impl_) impl_->Exit();
        impl_.reset();
        if (core_) pfbase::FreeModule(core_);
        if (host_) pfbase::FreeModule(host_);
    }
    UcxImpl& Make(ucx::CameraObjectFactory factory = nullptr) {
        impl_ = std::make_unique<UcxImpl>("UcxFakeHost.dll", factory);
        return *impl_;
    }
    UcxImpl& Started(ucx::CameraObjectFactory factory = nullptr) {
        UcxImpl& impl = Make(factory);
        EXPECT_EQ(impl.Init(&OnEvent, 0xABCD), UCX_OK);
        return impl;
    }

    pfbase::ModuleHandle host_ = nullptr;
    pfbase::ModuleHandle core_ = nullptr;
    FakeCoreState* fake_ = nullptr;
    std::unique_ptr<UcxImpl> impl_;
};

TEST(UcxImplAlone, WithoutControlCoreInitAnswers2AndSearches48) {
    pfbase::ModuleHandle host = pfbase::LoadModule(std::string(UCXCAM_EMPTY_FOLDER) + "/UcxEmptyHost.so");
    ASSERT_NE(host, nullptr);
    {
        UcxImpl impl("UcxEmptyHost.dll");
        EXPECT_EQ(impl.Init(&OnEvent, 1), UCX_ERR_CAMERA_INIT);
        EXPECT_FALSE(impl.IsBound());
        CamGuid list[4] = {};
        int32_t n = 4;
        EXPECT_EQ(impl.FindCameras(&n, list), UCX_ERR_NOT_BOUND);
        EXPECT_EQ(n, 0);
        n = 4;
        EXPECT_EQ(impl.FindCamerasEx(0, 0, &n, list), UCX_ERR_NOT_BOUND);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(impl.OpenCamera(kBrand), UCX_ERR_NOT_BOUND);
        EXPECT_EQ(impl.OpenCamera(kR26), UCX_ERR_UNKNOWN_CAMERA);   // typed by the brand rule first
        EXPECT_EQ(impl.FindCameras(nullptr, list), UCX_ERR_PARAMETER);
    }
    pfbase::FreeModule(host);
}

TEST(UcxImplAlone, VersionOfALibraryLoadedUnderAnotherName) {
    UcxImpl impl("NotLoadedHere.dll");
    VersionRecord v{};
    EXPECT_EQ(impl.GetVersion(0, &v), UCX_ERR_CAMERA_INIT);
}

TEST_F(UcxImplFlows, InitDeclaresTheApiVersionSearchesAndForwardsEvents) {
    UcxImpl& impl = Started();
    EXPECT_TRUE(impl.IsBound());
    EXPECT_EQ(fake_->apiVersion, 4);
    EXPECT_EQ(fake_->findCalls, 2);   // the maker's, then the brand's company
    EXPECT_TRUE(impl.Registry().IsRegistered(kBrand));
    EXPECT_FALSE(impl.Registry().IsRegistered(kR26));
    ASSERT_NE(fake_->eventCallback, nullptr);
    fake_->eventCallback(7, fake_->eventContext, 1, 2, 3, 4);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].code, 7);
    EXPECT_EQ(g_events[0].user, 0xABCDu);
    EXPECT_EQ(g_events[0].c, 3u);
    EXPECT_EQ(g_events[0].d, 4u);

    impl.Exit();
    EXPECT_EQ(fake_->exitCalls, 1);
    EXPECT_FALSE(impl.IsBound());
    EXPECT_FALSE(impl.Registry().IsRegistered(kBrand));
    CamGuid list[2];
    int32_t n = 2;
    EXPECT_EQ(impl.FindCameras(&n, list), UCX_ERR_NOT_BOUND);
}

TEST_F(UcxImplFlows, AFailedCoreStartLeavesItBound) {
    fake_->initStatus = 1;
    UcxImpl& impl = Make();
    EXPECT_EQ(impl.Init(&OnEvent, 1), UCX_ERR_PARAMETER);
    EXPECT_TRUE(impl.IsBound());
    fake_->eventCallback(7, fake_->eventContext, 0, 0, 0, 0);
    EXPECT_TRUE(g_events.empty());   // no procedure stored yet
    CamGuid list[4];
    int32_t n = 4;
    EXPECT_EQ(impl.FindCameras(&n, list), UCX_OK);
    EXPECT_EQ(n, 2);
}

TEST_F(UcxImplFlows, SearchesDropUnknownIdsAndWriteAtMostTheCallersCount) {
    UcxImpl& impl = Started();
    CamGuid list[8] = {};
    int32_t n = 8;
    ASSERT_EQ(impl.FindCameras(&n, list), UCX_OK);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(list[0], kR26);
    EXPECT_EQ(list[1], kBrand);

    CamGuid one[2] = {0, 0x77};
    n = 1;
    ASSERT_EQ(impl.FindCameras(&n, one), UCX_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(one[1], 0x77u);

    // Every camera on the bus matches an empty mask; the unknown and the USB id drop out.
    CamGuid all[8] = {};
    n = 8;
    ASSERT_EQ(impl.FindCamerasEx(0, 0, &n, all), UCX_OK);
    EXPECT_EQ(n, 2);
    n = 0;
    EXPECT_EQ(impl.FindCamerasEx(0, 0, &n, all), UCX_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(impl.FindByGUID(kBrand), 1);
    EXPECT_EQ(impl.FindByGUID(kStranger), 0);
    EXPECT_EQ(impl.FindByGUID(kBrand + 1), 0);
}

TEST_F(UcxImplFlows, RegistrationReadsTheSerialOnceAndStoresOnlyGoodReads) {
    UcxImpl& impl = Make();
    ASSERT_GT(const_cast<ucx::ControlCore&>(impl.Core()).Bind(nullptr, "UcxFakeHost.dll", false), 0);
    ucx::CameraRegistry& registry = impl.Registry();

    fake_->readFails = true;
    ucx::CameraRecord failed = ucx::EmptyRecord(kBrand);
    registry.RegisterCamera(failed, true);
    EXPECT_EQ(failed.serialNumber, -1);
    EXPECT_EQ(failed.code, ucx::kCodeBrandCamera);
    EXPECT_FALSE(registry.IsRegistered(kBrand));
    EXPECT_TRUE(fake_->connected.empty()) << "a camera connected for the read is closed again";
    EXPECT_EQ(fake_->connectLoaderCalls, 1);

    fake_->readFails = false;
    ucx::CameraRecord r = ucx::EmptyRecord(kBrand);
    registry.RegisterCamera(r, false);
    EXPECT_EQ(r.serialNumber, 0x00064127);
    EXPECT_STREQ(r.serialText, "1103-07-0300");
    EXPECT_EQ(r.type, 19);
    EXPECT_EQ(r.versionMajor, 3);
    EXPECT_EQ(r.versionMinor, 9);
    EXPECT_TRUE(registry.IsRegistered(kBrand));
    const int reads = fake_->readCalls;
    ucx::CameraRecord again = ucx::EmptyRecord(kBrand);
    registry.RegisterCamera(again, true);
    EXPECT_EQ(fake_->readCalls, reads);
    EXPECT_STREQ(again.serialText, "1103-07-0300");
    char serial[16];
    std::memset(serial, 'x', sizeof serial);
    EXPECT_EQ(impl.GetSerialNumberString(kBrand, serial), UCX_OK);
    EXPECT_STREQ(serial, "1103-07-0300");

    // Any other camera is neither read nor stored.
    ucx::CameraRecord other = ucx::EmptyRecord(kR26);
    registry.RegisterCamera(other, true);
    EXPECT_EQ(other.code, ucx::kCodeOtherCamera);
    EXPECT_EQ(fake_->readCalls, reads);
    EXPECT_EQ(impl.GetSerialNumberString(kR26, serial), UCX_OK);
    EXPECT_STREQ(serial, "");
    EXPECT_EQ(impl.GetSerialNumberString(kBrand, nullptr), UCX_ERR_PARAMETER);
}

TEST_F(UcxImplFlows, TheSerialTextOfExtremeBytesStaysInItsField) {
    const uint8_t identity[12] = {1, 2, 3, 4, 0, 255, 255, 255, 0x80, 0x00, 0, 0};
    std::memcpy(fake_->identity, identity, sizeof identity);
    UcxImpl& impl = Started();
    char serial[16];
    EXPECT_EQ(impl.GetSerialNumberString(kBrand, serial), UCX_OK);
    EXPECT_STREQ(serial, "255255-255--327");   // "255255-255--32768" cut to 15 characters
}

TEST_F(UcxImplFlows, VersionsOfComponentsZeroToSeven) {
    UcxImpl& impl = Started();
    VersionRecord v{};
    ASSERT_EQ(impl.GetVersion(0, &v), UCX_OK);
    EXPECT_EQ(v.major, 4);
    EXPECT_STREQ(v.text, "UcxVCam.dll accessing cameras VXC410");
    EXPECT_GE(v.year, 2020);
    EXPECT_EQ(impl.GetVersion(1, &v), UCX_OK);
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(impl.GetVersion(2, &v), UCX_OK);
    EXPECT_EQ(v.major, 2);
    EXPECT_EQ(impl.GetVersion(3, &v), UCX_OK);   // the driver of the placeholder id 0
    EXPECT_EQ(impl.GetVersion(4, &v), UCX_ERR_PARAMETER);
    EXPECT_EQ(impl.GetVersion(5, &v), UCX_ERR_PARAMETER);
    EXPECT_EQ(impl.GetVersion(6, &v), UCX_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(impl.GetVersion(7, &v), UCX_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(impl.GetVersion(8, &v), UCX_ERR_PARAMETER);
    EXPECT_EQ(impl.GetVersion(-1, &v), UCX_ERR_PARAMETER);
    EXPECT_EQ(impl.GetVersion(0, nullptr), UCX_ERR_PARAMETER);
    fake_->cameraVersionStatus = 9;
    EXPECT_EQ(impl.GetVersion(3, &v), UCX_ERR_PARAMETER);

    uint8_t fixed[52] = {};
    ASSERT_EQ(impl.Dispose(0, fixed, 0x46585649), UCX_OK);   // 'FXVI'
    uint32_t signature;
    std::memcpy(&signature, fixed, 4);
    EXPECT_EQ(signature, 0xFEEF04BDu);
    EXPECT_EQ(impl.Dispose(0, nullptr, 0x46585649), UCX_ERR_PARAMETER);
}

TEST_F(UcxImplFlows, TheVersionTextOfAnOpenCameraGetsItsModelWithinItsField) {
    UcxImpl& impl = Started(&MakeFakeCamera);
    ASSERT_EQ(impl.OpenCamera(kBrand), UCX_OK);
    VersionRecord v{};
    ASSERT_EQ(impl.GetVersion(4, &v), UCX_OK);
    EXPECT_STREQ(v.text, "camera firmware 3.9 (VXC410)");
    std::memset(fake_->cameraVersion[0].text, 'a', sizeof v.text);   // no terminator at all
    ASSERT_EQ(impl.GetVersion(4, &v), UCX_OK);
    EXPECT_EQ(std::strlen(v.text), 127u);
    EXPECT_EQ(impl.GetVersion(5, &v), UCX_OK);
}

TEST_F(UcxImplFlows, OpenHandsTheStrippedBitstreamToTheCore) {
    UcxImpl& impl = Started();
    // Until a camera object class exists, the open stops after the core's.
    EXPECT_EQ(impl.OpenCamera(kBrand), UCX_ERR_NO_CAMERA);
    ASSERT_EQ(fake_->openCalls, 1);
    ASSERT_EQ(fake_->fpgaImage.size(), 234460u);
    uint32_t bits;
    std::memcpy(&bits, fake_->fpgaImage.data(), 4);
    EXPECT_EQ(bits, 1875648u);
    ucx::FirmwareData slots[ucx::kResourceSlots];
    ASSERT_TRUE(ucx::LoadFpgaResource(impl.Module(), slots, 4));
    EXPECT_EQ(std::memcmp(fake_->fpgaImage.data(), slots[4].image[0].data + 256, 234460), 0);

    EXPECT_EQ(impl.OpenCamera(kR26), UCX_ERR_UNKNOWN_CAMERA);
    fake_->openStatus = 50;
    EXPECT_EQ(impl.OpenCamera(kBrand), UCX_ERR_OPEN_FAILED);
    fake_->openStatus = 23;
    EXPECT_EQ(impl.OpenCamera(kBrand), UCX_ERR_CAMERA_INIT);
}

TEST_F(UcxImplFlows, OpenCloseAndTheFourSlots) {
    UcxImpl& impl = Started(&MakeFakeCamera);
    ASSERT_EQ(impl.OpenCamera(kBrand), UCX_OK);
    EXPECT_EQ(fake_->dispatchCode, 11);
    EXPECT_EQ(fake_->dispatchWord, 0x101u);
    EXPECT_EQ(impl.GetCameraType(kBrand), 19);
    EXPECT_EQ(impl.OpenCamera(kBrand), UCX_OK);
    EXPECT_EQ(fake_->openCalls, 1) << "an open camera is not opened twice";
    for (CamGuid unit = 2; unit <= 4; ++unit) {
        fake_->cameras.push_back(kBrand - 1 + unit);
        ASSERT_EQ(impl.OpenCamera(kBrand - 1 + unit), UCX_OK) << unit;
    }
    EXPECT_EQ(impl.Registry().OpenCount(), 4);
    EXPECT_EQ(impl.OpenCamera(kBrand + 4), UCX_ERR_TOO_MANY_CAMERAS);
    EXPECT_EQ(impl.CloseCamera(kBrand), UCX_OK);
    EXPECT_EQ(impl.CloseCamera(kBrand), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(g_log.closed, 1);
    EXPECT_EQ(impl.OpenCamera(kBrand + 4), UCX_OK);

    ASSERT_EQ(impl.CloseCamera(kBrand + 4), UCX_OK);
    g_log.openResult = UCX_ERR_CAMERA_BUSY;
    EXPECT_EQ(impl.OpenCamera(kBrand), UCX_ERR_CAMERA_BUSY);
    EXPECT_EQ(impl.Registry().OpenCount(), 3);
    EXPECT_EQ(impl.Registry().FindOpen(kBrand), nullptr);
}

TEST_F(UcxImplFlows, InfoOfAnOpenAndOfAClosedCamera) {
    UcxImpl& impl = Started(&MakeFakeCamera);
    ucxInfo info;
    std::memset(&info, 0x33, sizeof info);
    EXPECT_EQ(impl.GetInfo(kBrand, &info), UCX_ERR_NO_CAMERA);   // filled, and still 3
    EXPECT_EQ(int32_t(info.serialNumber), 0x00064127);
    EXPECT_EQ(info.ident[1], 11);
    EXPECT_EQ(int32_t(info.colorFlag), 1);
    EXPECT_EQ(int32_t(info.zero0), 0);
    EXPECT_TRUE(fake_->connected.empty()) << "connected for the read, then closed";

    std::memset(&info, 0x33, sizeof info);
    EXPECT_EQ(impl.GetInfo(kR26, &info), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(int32_t(info.zero0), 0x33333333);   // untouched
    EXPECT_EQ(impl.GetInfo(kBrand + 9, &info), UCX_ERR_NO_CAMERA);   // not on the bus
    fake_->readFails = true;
    EXPECT_EQ(impl.GetInfo(kBrand, &info), UCX_ERR_NO_CAMERA);
    fake_->readFails = false;
    EXPECT_EQ(impl.GetInfo(kBrand, nullptr), UCX_ERR_PARAMETER);

    ASSERT_EQ(impl.OpenCamera(kBrand), UCX_OK);
    std::memset(&info, 0x33, sizeof info);
    ASSERT_EQ(impl.GetInfo(kBrand, &info), UCX_OK);
    EXPECT_EQ(int32_t(info.serialNumber), -1);
    EXPECT_EQ(info.versionMajor, 3);
    EXPECT_EQ(info.versionMinor, 9);
    EXPECT_EQ(int32_t(info.versionYear), 2011);
    EXPECT_EQ(info.ident[0], 0xEE);
    EXPECT_EQ(int32_t(info.colorFlag), 1);
}

TEST_F(UcxImplFlows, TypeSummaryOfACameraThatIsNotOpen) {
    UcxImpl& impl = Started();
    UcxCameraTypeSummary s;
    ASSERT_EQ(impl.GetCameraTypeSummary(kBrand, &s), UCX_OK);
    EXPECT_STREQ(s.TypeName, "VXC410");
    EXPECT_EQ(s.CountOfAMs, 12u);
    EXPECT_EQ(s.ColorMask, 2);
    EXPECT_EQ(impl.GetCameraTypeSummary(kR26, &s), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(impl.GetCameraTypeInfo(2, 5, &s), UCX_ERR_PARAMETER);
}

TEST_F(UcxImplFlows, FirmwareUpdateHandsTheTextAndEndsWith22Of22) {
    UcxImpl& impl = Started();
    ASSERT_EQ(impl.UpdateFirmware(kBrand, &OnFirmware, 0x5150), UCX_OK);
    ucx::FirmwareData slots[ucx::kResourceSlots];
    ASSERT_TRUE(ucx::LoadFirmwareResource(impl.Module(), slots, 4));
    const ucx::ResourceImage& text = slots[4].image[1];
    EXPECT_EQ(fake_->firmwareText, std::string(reinterpret_cast<const char*>(text.data), text.size));
    EXPECT_EQ(fake_->firmwareMode, int32_t(text.size));
    EXPECT_GE(fake_->connectLoaderCalls, 1);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 23}, {19, 23}, {22, 22}};
    EXPECT_EQ(g_progress, expected);

    EXPECT_EQ(impl.UpdateFirmware(kR26, &OnFirmware, 0x5150), UCX_ERR_UNKNOWN_CAMERA);
    EXPECT_EQ(impl.UpdateFirmware(kBrand + 7, &OnFirmware, 0x5150), UCX_ERR_NO_CAMERA);   // not found
    fake_->updateStatus = 1;
    EXPECT_EQ(impl.UpdateFirmware(kBrand, &OnFirmware, 0x5150), UCX_ERR_FIRMWARE);

    uint32_t flags[2] = {2, 77};
    fake_->updateStatus = 0;
    EXPECT_EQ(impl.UpdateFirmware2(kBrand, &OnFirmware, 0x5150, flags), UCX_OK);
    EXPECT_EQ(flags[1], 2u);
    flags[0] = 1;
    EXPECT_EQ(impl.UpdateFirmware2(kBrand, &OnFirmware, 0x5150, flags), UCX_ERR_PARAMETER);
    EXPECT_EQ(flags[1], 0u);
    EXPECT_EQ(impl.UpdateFirmware2(kR26, &OnFirmware, 0x5150, flags), UCX_ERR_GENERAL);
    EXPECT_EQ(impl.UpdateFirmware2(kBrand, &OnFirmware, 0x5150, nullptr), UCX_ERR_PARAMETER);
}

TEST_F(UcxImplFlows, FirmwareVersionFromTheCarriedText) {
    UcxImpl& impl = Make();
    VersionRecord v{};
    ASSERT_EQ(impl.GetFirmwareVersionFromData(kBrand, &v), UCX_OK);
    EXPECT_EQ(v.major, 4);
    EXPECT_EQ(v.minor, 7);
    EXPECT_EQ(v.year, 2012);
    EXPECT_EQ(v.month, 1);
    EXPECT_EQ(v.day, 9);
    EXPECT_STREQ(v.text, "Lumatic");
    EXPECT_EQ(impl.GetFirmwareVersionFromData(kR26, &v), UCX_ERR_PARAMETER);
    EXPECT_EQ(impl.GetFirmwareVersionFromData(kBrand, nullptr), UCX_ERR_PARAMETER);
}

TEST_F(UcxImplFlows, FpgaImagesForTheCameraObjects) {
    UcxImpl& impl = Make();
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(impl.GetFpgaImage(&data, &size, 4), UCX_OK);
    EXPECT_EQ(size, 234716u);
    EXPECT_EQ(impl.GetFpgaImage(&data, &size, 6), UCX_ERR_GENERAL);
    EXPECT_EQ(impl.GetFpgaImage(&data, &size, 0), UCX_ERR_UNKNOWN_CAMERA);   // not carried
    EXPECT_EQ(impl.GetFpgaImage(nullptr, &size, 4), UCX_ERR_PARAMETER);
    EXPECT_EQ(impl.GetFpgaImageForCamera(&data, &size, kBrand), UCX_OK);
    EXPECT_TRUE(impl.LoadFpgaForCamera(kBrand));
    EXPECT_EQ(impl.GetFpgaImageForCamera(&data, &size, kR26), UCX_ERR_GENERAL);   // type 20 has no slot
}

TEST_F(UcxImplFlows, BehaviourBitAndLookupOfRegisteredCameras) {
    UcxImpl& impl = Started();
    EXPECT_EQ(impl.ConfigureBehavior(0, 2), UCX_OK);   // a zero id sets the library's bit only
    EXPECT_EQ(impl.BehaviorBit(), 1u);
    EXPECT_EQ(impl.ConfigureBehavior(kBrand, 0), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(impl.BehaviorBit(), 0u);

    EXPECT_EQ(impl.LookupRegistered(nullptr), UCX_ERR_NO_CAMERA);
    ucx::CameraRecord zero = ucx::EmptyRecord(0);
    EXPECT_EQ(impl.LookupRegistered(&zero), UCX_ERR_NO_CAMERA);
    ucx::CameraRecord r = ucx::EmptyRecord(kBrand);
    ASSERT_EQ(impl.LookupRegistered(&r), UCX_OK);
    EXPECT_STREQ(r.serialText, "1103-07-0300");
    EXPECT_EQ(r.code, ucx::kCodeBrandCamera);
    EXPECT_EQ(impl.Dispose(kBrand, nullptr, 0x434A4F50), UCX_ERR_NO_CAMERA);   // 'CJOP' needs an open camera
}

// The real control core answers where it already has the names; the stubs
// of the missing ones make ordinary failures.
TEST(UcxImplRealCore, BindsWhatItHasAndFailsOrdinarilyForTheRest) {
    UcxImpl impl("UcxVCam.dll");
    const int32_t init = impl.Init(&OnEvent, 1);
    ASSERT_TRUE(impl.IsBound());
    const ucx::ControlCore& core = impl.Core();
    EXPECT_TRUE(core.IsBound(ucx::ControlCore::kSetApiVersion));
    EXPECT_STREQ(core.Name(ucx::ControlCore::kGetUniversalMappingCamerasEx), "DVC_GetUniversalMappingCamerasEx");
    char path[260];
    ASSERT_TRUE(core.GetPath(path));
    EXPECT_NE(std::strstr(path, "DevCore.so"), nullptr);
    if (!core.IsBound(ucx::ControlCore::kInit)) {
        EXPECT_EQ(init, UCX_ERR_PARAMETER);
    }
    if (!core.IsBound(ucx::ControlCore::kFindCameras)) {
        CamGuid list[4] = {};
        int32_t n = 4;
        EXPECT_EQ(impl.FindCameras(&n, list), UCX_ERR_NOT_BOUND);
        EXPECT_EQ(n, 0);
        n = 4;
        EXPECT_EQ(impl.FindCamerasEx(0, 0xFFFFFF00u, &n, list), UCX_ERR_PARAMETER);
    }
    UcxCameraTypeSummary s;
    EXPECT_EQ(impl.GetCameraTypeInfo(19, 0, &s), UCX_OK);
    impl.Exit();
    EXPECT_FALSE(impl.IsBound());
    EXPECT_FALSE(core.GetPath(path));
}

} // namespace
