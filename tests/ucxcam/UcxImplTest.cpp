#include "UcxImpl.h"

#include "CamBase.h"
#include "CameraTypes.h"
#include "FakeCoreModules.h"
#include "FirmwareResources.h"
#include "base/Module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using ucx::CamGuid;
using ucx::UcxImpl;

// Masked with the catalogue's 0xFFFFFFFFFFFF0000 this gives the pattern of type 19. The low 16
// bits are the unit, so kBrand + 1 and kBrand + 4 are further cameras of the same model.
constexpr CamGuid kBrand = 0x72B4D30000010001ull;        // the VXC410, unit 1
// Searches list this camera, but the brand rule does not give it type 2: it gets the unknown type
// 20, and so opening it, reading its summary and updating it are refused.
constexpr CamGuid kR26 = 0x52E7A90000180005ull;          // a maker camera of type 2
constexpr CamGuid kMakerUsb = 0x52E7A9F000180001ull;     // the maker's USB camera
constexpr CamGuid kStranger = 0x1234560000010000ull;     // no company of ours

// Camera objects of the flows: they open, report their type and variant.
struct FakeCameraLog {
    int created = 0;
    int opened = 0;
    int closed = 0;
    // What the camera object's Open returns; a test sets it to make the last step of an open fail.
    int32_t openResult = 0;
};
// Global because the camera objects are made by a plain factory function and owned by UcxImpl, so
// a test has no other way to reach their counts.
FakeCameraLog g_log;

// Implements the camera interface directly, without CamBase, and keeps just the type and code it
// is given.
class FakeCamera : public ucx::CameraObject {
public:
    explicit FakeCamera(uint64_t guid) : guid_(guid) { ++g_log.created; }
    uint64_t Guid() const override { return guid_; }
    // Open from the moment it is made, so a lookup that asks for open cameras finds it without the
    // state byte that objects on CamBase depend on.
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
    // Start values that no brand camera has, so GetCameraType can answer 19 only if the open
    // really passed the identity on.
    int32_t type_ = 20;
    int32_t code_ = 25;
};

// An empty pointer for any other code tells the caller that there is no camera class for it.
std::unique_ptr<ucx::CameraObject> MakeFakeCamera(UcxImpl*, uint64_t guid, int32_t code) {
    return code == 24 ? std::make_unique<FakeCamera>(guid) : nullptr;
}

// One event as the caller's procedure sees it. The core's callback carries four numbers, of which
// the last two arrive here as c and d.
struct Event {
    int32_t code;
    uintptr_t user;
    uint32_t c, d;
};
std::vector<Event> g_events;
void OnEvent(int32_t code, uintptr_t user, uint32_t c, uint32_t d) { g_events.push_back({code, user, c, d}); }

std::vector<std::pair<int32_t, int32_t>> g_progress;
void OnFirmware(int32_t done, int32_t total, uintptr_t user) {
    // Checked on each call, because the progress procedure must get the caller's own value back
    // and not one belonging to the library.
    EXPECT_EQ(user, 0x5150u);
    g_progress.emplace_back(done, total);
}

// The stand-in core, bound beside the anchor module of its folder.
class UcxImplFlows : public testing::Test {
protected:
    // Prepares the core's state before any UcxImpl exists, since Init already searches the bus and
    // reads the brand camera's identity.
    void SetUp() override {
        modules_.Load();
        fake_ = modules_.State();
        ASSERT_NE(fake_, nullptr);
        // One camera of each kind. The two that must be dropped come first, so a search that
        // merely cut the list short would return the wrong ones.
        fake_->cameras = {kMakerUsb, kStranger, kR26, kBrand};
        // The first four bytes are the serial number, low byte first: 0x00064127. From 0xEE on
        // come the ident bytes; 11, 3, 7 and the 16-bit value 0x012C = 300, high byte first, make
        // the text "1103-07-0300".
        const uint8_t identity[12] = {0x27, 0x41, 0x06, 0x00, 0xEE, 11, 3, 7, 0x01, 0x2C, 0x55, 0x66};
        std::memcpy(fake_->identity, identity, sizeof identity);
        fake_->cameraVersion[0] = VersionRecord{3, 9, 2011, 4, 5, "camera firmware 3.9"};
        fake_->cameraInfo.sensorWidth = 1360;
        fake_->cameraInfo.sensorHeight = 1024;
        fake_->cameraInfo.bitDepth = 14;
        // Differs from 1 on purpose: the summary's ColorMask has to carry the 2, while the colour
        // flag in ucxInfo is a plain 1.
        fake_->cameraInfo.colourKind = 2;
        g_log = FakeCameraLog{};
        g_events.clear();
        g_progress.clear();
    }
    // Exit and the destructor may still call into the core, so the modules are freed last. A test
    // may have called Exit itself, which makes this a second call that has to be harmless.
    void TearDown() override {
        if (impl_) impl_->Exit();
        impl_.reset();
        modules_.Free();
    }
    // Makes the object without Init, for tests that work unbound or need to change the core's
    // state first. A null factory means that no camera object can be made.
    UcxImpl& Make(ucx::CameraObjectFactory factory = nullptr) {
        impl_ = std::make_unique<UcxImpl>("UcxFakeHost.dll", factory);
        return *impl_;
    }
    // Make followed by a successful Init, after which the brand camera is registered and its
    // identity read. EXPECT is used because ASSERT cannot return from a function that has a
    // result.
    UcxImpl& Started(ucx::CameraObjectFactory factory = nullptr) {
        UcxImpl& impl = Make(factory);
        EXPECT_EQ(impl.Init(&OnEvent, 0xABCD), UCX_OK);
        return impl;
    }

    FakeCoreModules modules_;
    FakeCoreState* fake_ = nullptr;
    std::unique_ptr<UcxImpl> impl_;
};

// Loads a host library whose folder has no control core, so the lookup by module name works and
// the bind beside it fails.
TEST(UcxImplAlone, WithoutControlCoreInitAnswers2AndSearches48) {
    pfbase::ModuleHandle host = pfbase::LoadModule(std::string(UCXCAM_EMPTY_FOLDER) + "/UcxEmptyHost.so");
    ASSERT_NE(host, nullptr);
    {
        // The inner block destroys the object before its host module is freed below.
        UcxImpl impl("UcxEmptyHost.dll");
        EXPECT_EQ(impl.Init(&OnEvent, 1), UCX_ERR_CAMERA_INIT);
        EXPECT_FALSE(impl.IsBound());
        // The count goes in as the size of the list and has to come back as 0 on failure, so that
        // a caller who ignores the error does not read entries never written.
        CamGuid list[4] = {};
        int32_t n = 4;
        EXPECT_EQ(impl.FindCameras(&n, list), UCX_ERR_NOT_BOUND);
        EXPECT_EQ(n, 0);
        n = 4;
        EXPECT_EQ(impl.FindCamerasEx(0, 0, &n, list), UCX_ERR_NOT_BOUND);
        EXPECT_EQ(n, 0);
        // An id of the brand passes the type check and fails at the missing core, whereas the next
        // id is refused by its type before the core matters.
        EXPECT_EQ(impl.OpenCamera(kBrand), UCX_ERR_NOT_BOUND);
        EXPECT_EQ(impl.OpenCamera(kR26), UCX_ERR_UNKNOWN_CAMERA);   // typed by the brand rule first
        EXPECT_EQ(impl.FindCameras(nullptr, list), UCX_ERR_PARAMETER);
    }
    pfbase::FreeModule(host);
}

TEST(UcxImplAlone, VersionOfALibraryLoadedUnderAnotherName) {
    // No module of this name is loaded, so there is no file from which the library's own version
    // could be read.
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
    // Calls the registered callback the way the core would. Of 1, 2, 3, 4 the first two are not
    // passed on, and the user value is the one given to Init, not the core's context.
    fake_->eventCallback(7, fake_->eventContext, 1, 2, 3, 4);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].code, 7);
    EXPECT_EQ(g_events[0].user, 0xABCDu);
    EXPECT_EQ(g_events[0].c, 3u);
    EXPECT_EQ(g_events[0].d, 4u);

    // Exit has to undo the binding and empty the registry as well; the search below then fails as
    // it does for a library that was never bound.
    impl.Exit();
    EXPECT_EQ(fake_->exitCalls, 1);
    EXPECT_FALSE(impl.IsBound());
    EXPECT_FALSE(impl.Registry().IsRegistered(kBrand));
    CamGuid list[2];
    int32_t n = 2;
    EXPECT_EQ(impl.FindCameras(&n, list), UCX_ERR_NOT_BOUND);
}

TEST_F(UcxImplFlows, AFailedCoreStartLeavesItBound) {
    // The core is found and bound, but its own start reports an error.
    fake_->initStatus = 1;
    UcxImpl& impl = Make();
    EXPECT_EQ(impl.Init(&OnEvent, 1), UCX_ERR_PARAMETER);
    EXPECT_TRUE(impl.IsBound());
    // The core already holds the callback at this point, so an event can arrive although Init
    // failed. It must be dropped, because the caller's procedure is stored only after a successful
    // start.
    fake_->eventCallback(7, fake_->eventContext, 0, 0, 0, 0);
    EXPECT_TRUE(g_events.empty());   // no procedure stored yet
    CamGuid list[4];
    int32_t n = 4;
    // Searching needs the binding and not a successful start, so it still finds the two known
    // cameras.
    EXPECT_EQ(impl.FindCameras(&n, list), UCX_OK);
    EXPECT_EQ(n, 2);
}

TEST_F(UcxImplFlows, SearchesDropUnknownIdsAndWriteAtMostTheCallersCount) {
    UcxImpl& impl = Started();
    CamGuid list[8] = {};
    int32_t n = 8;
    ASSERT_EQ(impl.FindCameras(&n, list), UCX_OK);
    ASSERT_EQ(n, 2);
    // Bus order is kept: the USB camera and the stranger before them are left out without leaving
    // gaps.
    EXPECT_EQ(list[0], kR26);
    EXPECT_EQ(list[1], kBrand);

    // The second place is a guard. Two cameras match but the count allows one, so 0x77 must
    // survive, and the result is still UCX_OK with a count of 1.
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
    // A count of zero is a valid request: nothing is written and it is not an error.
    n = 0;
    EXPECT_EQ(impl.FindCamerasEx(0, 0, &n, all), UCX_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(impl.FindByGUID(kBrand), 1);
    // This id is on the bus but of an unknown company, while kBrand + 1 has the right company and
    // is not on the bus. Both give 0.
    EXPECT_EQ(impl.FindByGUID(kStranger), 0);
    EXPECT_EQ(impl.FindByGUID(kBrand + 1), 0);
}

TEST_F(UcxImplFlows, RegistrationReadsTheSerialOnceAndStoresOnlyGoodReads) {
    // Not Started(): Init would search and register the brand camera, and the first read would be
    // over before readFails can be set.
    UcxImpl& impl = Make();
    // Core() hands out a const reference, so the cast is needed to bind without Init.
    ASSERT_GT(const_cast<ucx::ControlCore&>(impl.Core()).Bind(nullptr, "UcxFakeHost.dll", false), 0);
    ucx::CameraRegistry& registry = impl.Registry();

    fake_->readFails = true;
    // A failed read leaves the serial at -1 but still fills in the code, which follows from the id
    // alone. The record is not stored, so a later attempt reads again instead of finding the
    // failure.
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
    // From here the count must stand still: the second registration of the same id is answered
    // from the stored record.
    const int reads = fake_->readCalls;
    ucx::CameraRecord again = ucx::EmptyRecord(kBrand);
    registry.RegisterCamera(again, true);
    EXPECT_EQ(fake_->readCalls, reads);
    EXPECT_STREQ(again.serialText, "1103-07-0300");
    char serial[16];
    // Filled with 'x' so that a missing terminator would make the comparison fail.
    std::memset(serial, 'x', sizeof serial);
    EXPECT_EQ(impl.GetSerialNumberString(kBrand, serial), UCX_OK);
    EXPECT_STREQ(serial, "1103-07-0300");

    // Any other camera is neither read nor stored.
    ucx::CameraRecord other = ucx::EmptyRecord(kR26);
    registry.RegisterCamera(other, true);
    EXPECT_EQ(other.code, ucx::kCodeOtherCamera);
    EXPECT_EQ(fake_->readCalls, reads);
    // A camera that was not read is no error here: the caller gets UCX_OK and an empty text.
    EXPECT_EQ(impl.GetSerialNumberString(kR26, serial), UCX_OK);
    EXPECT_STREQ(serial, "");
    EXPECT_EQ(impl.GetSerialNumberString(kBrand, nullptr), UCX_ERR_PARAMETER);
}

TEST_F(UcxImplFlows, TheSerialTextOfExtremeBytesStaysInItsField) {
    // The largest values for the text: three bytes of 255 and 0x8000, which as a signed 16-bit
    // number is -32768. The full text has 17 characters, and 15 fit beside the terminator.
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
    // Components 4 and 5 belong to an open camera and there is none here; once one is open, both
    // succeed.
    EXPECT_EQ(impl.GetVersion(4, &v), UCX_ERR_PARAMETER);
    EXPECT_EQ(impl.GetVersion(5, &v), UCX_ERR_PARAMETER);
    EXPECT_EQ(impl.GetVersion(6, &v), UCX_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(impl.GetVersion(7, &v), UCX_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(impl.GetVersion(8, &v), UCX_ERR_PARAMETER);
    EXPECT_EQ(impl.GetVersion(-1, &v), UCX_ERR_PARAMETER);
    EXPECT_EQ(impl.GetVersion(0, nullptr), UCX_ERR_PARAMETER);
    // A status from the core that is not zero is not passed through as 9 but turned into the
    // library's own error.
    fake_->cameraVersionStatus = 9;
    EXPECT_EQ(impl.GetVersion(3, &v), UCX_ERR_PARAMETER);

    // 52 bytes is the size of the Windows VS_FIXEDFILEINFO structure, which begins with the
    // signature 0xFEEF04BD. The request code is its four letters read as one number, high byte
    // first.
    uint8_t fixed[52] = {};
    ASSERT_EQ(impl.Dispose(0, fixed, 0x46585649), UCX_OK);   // 'FXVI'
    uint32_t signature;
    // Copied because a byte array gives no guarantee of alignment for a 32-bit read.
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
    // The core's text fills its field to the last byte. The copy must stop at 127 characters plus
    // terminator, leaving no room for the model name, instead of running on past the field.
    std::memset(fake_->cameraVersion[0].text, 'a', sizeof v.text);   // no terminator at all
    ASSERT_EQ(impl.GetVersion(4, &v), UCX_OK);
    EXPECT_EQ(std::strlen(v.text), 127u);
    EXPECT_EQ(impl.GetVersion(5, &v), UCX_OK);
}

TEST_F(UcxImplFlows, OpenHandsTheStrippedBitstreamToTheCore) {
    // No factory, so the core's part of an open can be checked by itself: it completes, and then
    // the missing camera object gives UCX_ERR_NO_CAMERA.
    UcxImpl& impl = Started();
    // Until a camera object class exists, the open stops after the core's.
    EXPECT_EQ(impl.OpenCamera(kBrand), UCX_ERR_NO_CAMERA);
    ASSERT_EQ(fake_->openCalls, 1);
    // The carried image has 234716 bytes, and the 256-byte header is removed before the core gets
    // it: 234716 - 256 = 234460.
    ASSERT_EQ(fake_->fpgaImage.size(), 234460u);
    uint32_t bits;
    std::memcpy(&bits, fake_->fpgaImage.data(), 4);
    // The image begins with its length in bits: 1875648 / 8 = 234456 bytes, and the 4 bytes of the
    // number itself make up 234460.
    EXPECT_EQ(bits, 1875648u);
    ucx::FirmwareData slots[ucx::kResourceSlots];
    ASSERT_TRUE(ucx::LoadFpgaResource(impl.Module(), slots, 4));
    // Compared from offset 256 of the resource, so the core must get the original bytes in order,
    // not just the right length.
    EXPECT_EQ(std::memcmp(fake_->fpgaImage.data(), slots[4].image[0].data + 256, 234460), 0);

    EXPECT_EQ(impl.OpenCamera(kR26), UCX_ERR_UNKNOWN_CAMERA);
    // Different statuses of the core's open lead to different errors: 50 to the general open
    // failure, 23 to the initialisation error.
    fake_->openStatus = 50;
    EXPECT_EQ(impl.OpenCamera(kBrand), UCX_ERR_OPEN_FAILED);
    fake_->openStatus = 23;
    EXPECT_EQ(impl.OpenCamera(kBrand), UCX_ERR_CAMERA_INIT);
}

TEST_F(UcxImplFlows, OpenCloseAndTheFourSlots) {
    UcxImpl& impl = Started(&MakeFakeCamera);
    ASSERT_EQ(impl.OpenCamera(kBrand), UCX_OK);
    // The last request dispatched to the core during the open; when the camera object is made on
    // CamBase, its own requests come before this one.
    EXPECT_EQ(fake_->dispatchCode, 11);
    EXPECT_EQ(fake_->dispatchWord, 0x101u);
    EXPECT_EQ(impl.GetCameraType(kBrand), 19);
    EXPECT_EQ(impl.OpenCamera(kBrand), UCX_OK);
    EXPECT_EQ(fake_->openCalls, 1) << "an open camera is not opened twice";
    // Opens kBrand + 1 to kBrand + 3, which with kBrand fills the four slots.
    for (CamGuid unit = 2; unit <= 4; ++unit) {
        fake_->cameras.push_back(kBrand - 1 + unit);
        ASSERT_EQ(impl.OpenCamera(kBrand - 1 + unit), UCX_OK) << unit;
    }
    EXPECT_EQ(impl.Registry().OpenCount(), 4);
    // Refused for want of a slot and for no other reason: the same id opens below as soon as
    // kBrand is closed.
    EXPECT_EQ(impl.OpenCamera(kBrand + 4), UCX_ERR_TOO_MANY_CAMERAS);
    EXPECT_EQ(impl.CloseCamera(kBrand), UCX_OK);
    EXPECT_EQ(impl.CloseCamera(kBrand), UCX_ERR_NO_CAMERA);
    // The second close found no open camera and therefore must not have reached an object.
    EXPECT_EQ(g_log.closed, 1);
    EXPECT_EQ(impl.OpenCamera(kBrand + 4), UCX_OK);

    ASSERT_EQ(impl.CloseCamera(kBrand + 4), UCX_OK);
    // Now the core's open succeeds and the object's own Open fails. Its error is handed to the
    // caller, and the slot taken for it is given back: units 2 to 4 remain, so the count is 3.
    g_log.openResult = UCX_ERR_CAMERA_BUSY;
    EXPECT_EQ(impl.OpenCamera(kBrand), UCX_ERR_CAMERA_BUSY);
    EXPECT_EQ(impl.Registry().OpenCount(), 3);
    EXPECT_EQ(impl.Registry().FindOpen(kBrand), nullptr);
}

TEST_F(UcxImplFlows, InfoOfAnOpenAndOfAClosedCamera) {
    UcxImpl& impl = Started(&MakeFakeCamera);
    ucxInfo info;
    // The pattern 0x33 tells fields that were written, even with 0, from fields that were left
    // alone.
    std::memset(&info, 0x33, sizeof info);
    // The error does not mean that the record is empty: for a registered brand camera that is
    // closed, the identity is filled in all the same.
    EXPECT_EQ(impl.GetInfo(kBrand, &info), UCX_ERR_NO_CAMERA);   // filled, and still 3
    EXPECT_EQ(int32_t(info.serialNumber), 0x00064127);
    // The ident bytes begin at byte 4 of the identity, so ident[1] is byte 5, the 11.
    EXPECT_EQ(info.ident[1], 11);
    EXPECT_EQ(int32_t(info.colorFlag), 1);
    EXPECT_EQ(int32_t(info.zero0), 0);
    EXPECT_TRUE(fake_->connected.empty()) << "connected for the read, then closed";

    std::memset(&info, 0x33, sizeof info);
    EXPECT_EQ(impl.GetInfo(kR26, &info), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(int32_t(info.zero0), 0x33333333);   // untouched
    EXPECT_EQ(impl.GetInfo(kBrand + 9, &info), UCX_ERR_NO_CAMERA);   // not on the bus
    fake_->readFails = true;
    // The camera is on the bus but its identity cannot be read, which gives the same answer as a
    // camera that is absent.
    EXPECT_EQ(impl.GetInfo(kBrand, &info), UCX_ERR_NO_CAMERA);
    fake_->readFails = false;
    EXPECT_EQ(impl.GetInfo(kBrand, nullptr), UCX_ERR_PARAMETER);

    ASSERT_EQ(impl.OpenCamera(kBrand), UCX_OK);
    std::memset(&info, 0x33, sizeof info);
    ASSERT_EQ(impl.GetInfo(kBrand, &info), UCX_OK);
    // With the camera open, the record is filled by another path: version and ident bytes are
    // there, but the serial number stays at -1.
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
    // Carries the colourKind 2 planted by the fixture, so the sensor data was read through the
    // core although no camera is open.
    EXPECT_EQ(s.ColorMask, 2);
    EXPECT_EQ(impl.GetCameraTypeSummary(kR26, &s), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(impl.GetCameraTypeInfo(2, 5, &s), UCX_ERR_PARAMETER);
}

TEST_F(UcxImplFlows, FirmwareUpdateHandsTheTextAndEndsWith22Of22) {
    UcxImpl& impl = Started();
    ASSERT_EQ(impl.UpdateFirmware(kBrand, &OnFirmware, 0x5150), UCX_OK);
    // The expected text is loaded independently from the same library, slot 4 and image 1, and
    // compared with what the core was handed.
    ucx::FirmwareData slots[ucx::kResourceSlots];
    ASSERT_TRUE(ucx::LoadFirmwareResource(impl.Module(), slots, 4));
    const ucx::ResourceImage& text = slots[4].image[1];
    EXPECT_EQ(fake_->firmwareText, std::string(reinterpret_cast<const char*>(text.data), text.size));
    // The text's length in bytes goes to the core in this argument.
    EXPECT_EQ(fake_->firmwareMode, int32_t(text.size));
    EXPECT_GE(fake_->connectLoaderCalls, 1);
    // The total changes from 23 to 22 in the last report, so a progress display has to treat done
    // == total as the end and not wait for 23.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 23}, {19, 23}, {22, 22}};
    EXPECT_EQ(g_progress, expected);

    EXPECT_EQ(impl.UpdateFirmware(kR26, &OnFirmware, 0x5150), UCX_ERR_UNKNOWN_CAMERA);
    EXPECT_EQ(impl.UpdateFirmware(kBrand + 7, &OnFirmware, 0x5150), UCX_ERR_NO_CAMERA);   // not found
    // A failure of the core's update is reported as UCX_ERR_FIRMWARE, whatever the connection
    // steps before it did.
    fake_->updateStatus = 1;
    EXPECT_EQ(impl.UpdateFirmware(kBrand, &OnFirmware, 0x5150), UCX_ERR_FIRMWARE);

    // The first word is the request and the second is the answer; 77 shows whether the answer was
    // written.
    uint32_t flags[2] = {2, 77};
    fake_->updateStatus = 0;
    EXPECT_EQ(impl.UpdateFirmware2(kBrand, &OnFirmware, 0x5150, flags), UCX_OK);
    EXPECT_EQ(flags[1], 2u);
    // Request 1 is refused, and the answer word is cleared so that the 2 of the previous call
    // cannot be mistaken for a result.
    flags[0] = 1;
    EXPECT_EQ(impl.UpdateFirmware2(kBrand, &OnFirmware, 0x5150, flags), UCX_ERR_PARAMETER);
    EXPECT_EQ(flags[1], 0u);
    // The request is still the refused 1, yet the error is a different one: the camera's type is
    // checked before the request word. UpdateFirmware answers the same camera with
    // UCX_ERR_UNKNOWN_CAMERA.
    EXPECT_EQ(impl.UpdateFirmware2(kR26, &OnFirmware, 0x5150, flags), UCX_ERR_GENERAL);
    EXPECT_EQ(impl.UpdateFirmware2(kBrand, &OnFirmware, 0x5150, nullptr), UCX_ERR_PARAMETER);
}

TEST_F(UcxImplFlows, FirmwareVersionFromTheCarriedText) {
    // Made without Init, because the version is read from the text the library carries and needs
    // neither core nor camera.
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
    // The whole carried image with its 256-byte header; the core's open gets the 234460 bytes
    // after it.
    EXPECT_EQ(size, 234716u);
    // Number 6 is no valid slot, while 0 in the next call is one without an image; the two cases
    // have different errors.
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
    // The call fails because the camera is not open, but the library's bit has already been
    // cleared by then: the bit is changed before the camera is looked up.
    EXPECT_EQ(impl.ConfigureBehavior(kBrand, 0), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(impl.BehaviorBit(), 0u);

    EXPECT_EQ(impl.LookupRegistered(nullptr), UCX_ERR_NO_CAMERA);
    ucx::CameraRecord zero = ucx::EmptyRecord(0);
    EXPECT_EQ(impl.LookupRegistered(&zero), UCX_ERR_NO_CAMERA);
    // Only the id is filled in beforehand; the lookup completes the record from what Init stored.
    ucx::CameraRecord r = ucx::EmptyRecord(kBrand);
    ASSERT_EQ(impl.LookupRegistered(&r), UCX_OK);
    EXPECT_STREQ(r.serialText, "1103-07-0300");
    EXPECT_EQ(r.code, ucx::kCodeBrandCamera);
    EXPECT_EQ(impl.Dispose(kBrand, nullptr, 0x434A4F50), UCX_ERR_NO_CAMERA);   // 'CJOP' needs an open camera
}

// A camera object on the camera object base whose every camera-level
// operation, feature operations included, notes its name and arguments and
// answers a code of its own: a forwarded call must reach exactly that
// operation with the caller's arguments.
std::string g_note;

// Turns an argument into something that can be streamed and compared. Pointers become plain
// addresses, since a stream would read a uint8_t pointer as text and show a function pointer as 1.
// Constness drops out too, so both sides may name the pointer with different types.
template <class T>
auto Shown(T v) {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<uintptr_t>(v);
    else return v;
}
// Has to stand before Describe: Tt lives in the global namespace, so argument-dependent lookup
// would not find this overload in the unnamed one later.
std::string Shown(Tt t) { return std::to_string(t.stdTicks) + "/" + std::to_string(t.addTicks); }

template <class... A>
std::string Describe(const char* name, A... args) {
    // Gives the name followed by each argument after a blank, for example "SetPeltier 7 1". The
    // name comes first so that the slot test can cut it off at the first blank.
    std::ostringstream text;
    text << name;
    ((text << ' ' << Shown(args)), ...);
    return text.str();
}
// Gives codes from 1000 to 100999, clear of the small numbers 0 and 3 expected for a closed
// camera. Two names could share a code, which is why the note is compared as well.
int32_t CodeOf(const std::string& name) { return 1000 + int32_t(std::hash<std::string>{}(name) % 100000); }
template <class... A>
int32_t Note(const char* name, A... args) {
    // Keeps the last call only, so a test clears the note before the call it wants to watch.
    g_note = Describe(name, args...);
    return CodeOf(name);
}
// The halves differ by one, so an answer with stdTicks and addTicks exchanged is noticed.
Tt TtOf(int32_t code) { return Tt{uint32_t(code), uint32_t(code) + 1}; }

// Writes one override that notes its name and arguments and returns its code as R. The ## before
// __VA_ARGS__ is a common compiler extension that removes the comma when an operation has no
// arguments.
#define UCX_NOTE(R, name, params, ...) \
    R name params override { return R(Note(#name, ##__VA_ARGS__)); }

struct NotingScan : ucx::ScanIF {
    UCX_NOTE(int32_t, SetScannerPositions, (const UcxScannerPositions* a), a)
    UCX_NOTE(int32_t, GetScannerPositions, (UcxScannerPositions* a), a)
    UCX_NOTE(int32_t, ResetScannerPositions, ())
    UCX_NOTE(int32_t, CalibrateScanner, (UcxAcquisParams* a, UcxScannerCalibSet* b, UcxScanCalibProc c, uintptr_t d),
             a, b, c, d)
};
struct NotingEqualizer : ucx::EqualizerIF {
    UCX_NOTE(int32_t, SetEqualizer, (const UcxEqualizer* a), a)
    UCX_NOTE(int32_t, GetEqualizer, (UcxEqualizer* a), a)
};
struct NotingShading : ucx::ShadingIF {
    UCX_NOTE(int32_t, GetBlackRef, (UcxPercentProc a, uintptr_t b), a, b)
    UCX_NOTE(int32_t, GetBlackRefLength, (uint32_t* a), a)
    UCX_NOTE(int32_t, SaveBlackRef, (void* a), a)
    UCX_NOTE(int32_t, RestoreBlackRef, (const void* a), a)
    UCX_NOTE(int32_t, GetWhiteRef, (int32_t a, UcxPercentProc b, uintptr_t c), a, b, c)
    UCX_NOTE(int32_t, GetWhiteRefLength, (uint32_t* a), a)
    UCX_NOTE(int32_t, GetWhiteTable, (void* a), a)
    UCX_NOTE(int32_t, SetWhiteTable, (const void* a), a)
};
// SetGain has a second argument that the public slot does not offer; the slot test expects it to
// arrive as 0.
struct NotingGain : ucx::GainIF {
    UCX_NOTE(int32_t, SetGain, (double a, int32_t b), a, b)
    UCX_NOTE(int32_t, GetGain, (double* a), a)
};
struct NotingLut : ucx::LutIF {
    UCX_NOTE(int32_t, SetDIBLuts, (const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, int32_t e),
             a, b, c, d, e)
};
struct NotingTrigger : ucx::TriggerIF {
    UCX_NOTE(int32_t, ActivateTriggerOut, (const UcxTriggerOut* a), a)
    UCX_NOTE(int32_t, SetTriggerOut, (int32_t a), a)
    UCX_NOTE(int32_t, GetTriggerOut, (int32_t* a), a)
    UCX_NOTE(int32_t, ActivateTriggerIn, (int32_t a), a)
};
struct NotingColorMatrix : ucx::ColorMatrixIF {
    UCX_NOTE(int32_t, CalibrateColors, (int32_t a, const void* b, UcxColorMatrix* c, int32_t d), a, b, c, d)
    UCX_NOTE(int32_t, SetColorMatrix, (const UcxColorMatrix* a), a)
    UCX_NOTE(int32_t, ResetColorMatrix, ())
    UCX_NOTE(int32_t, GetColorMatrix, (UcxColorMatrix* a), a)
};
struct NotingSaturation : ucx::SaturationIF {
    UCX_NOTE(int32_t, ActivateSaturationControl, (const UcxSaturation* a), a)
};
struct NotingGamma : ucx::GammaIF {
    UCX_NOTE(int32_t, ActivateGammaProcessing, (const UcxGamma* a), a)
};
struct NotingAutoExposure : ucx::AutoExposureIF {
    UCX_NOTE(int32_t, GetOptimalExposureTime, (const UcxExpCtrl* a, UcxAcquisParams* b, uintptr_t c), a, b, c)
    UCX_NOTE(int32_t, ActivateExposureControl, (const UcxExpCtrl* a, uintptr_t b), a, b)
    UCX_NOTE(int32_t, EnableExposureReports, (int32_t a, uintptr_t b), a, b)
};
struct NotingFocus : ucx::FocusIF {
    UCX_NOTE(int32_t, SetFocusCallback, (const UcxFocusSetup* a, uintptr_t b), a, b)
};
// No slot bears this name: it is reached through Dispose with the code 'CJOP'.
struct NotingOffline : ucx::DVCofflineIF {
    UCX_NOTE(int32_t, OfflineState, ())
};

// Inherits the state byte, identity and mode records from CamBase, and replaces the operations by
// notes.
class NotingCam : public ucx::CamBase {
public:
    // The base takes the id in two halves. Its constructor already asks the core for the mode
    // records through the owner, which may be null.
    NotingCam(UcxImpl* owner, uint64_t guid) : CamBase(ucx::GuidLo(guid), ucx::GuidHi(guid), 24, owner) {}
    int32_t Open() override { return g_log.openResult; }
    int32_t Close() override { return 0; }
    // Makes the base's mode-adjustment record readable for the test of its construction.
    const uint32_t* ModeRecord(int i) const { return ModeAdjustRecord(i); }

    UCX_NOTE(int32_t, IsConnected, ())
    UCX_NOTE(int32_t, Dispose, (void* a, uint32_t b), a, b)
    UCX_NOTE(int32_t, GetCameraInfo, (UcxCameraInfo* a), a)
    UCX_NOTE(int32_t, GetAcquisitionInfo, (const UcxAcquisParams* a, UcxImageInfo* b), a, b)
    UCX_NOTE(int32_t, IsAcquisitionModeSupported, (int32_t a), a)
    UCX_NOTE(int32_t, Grab, (UcxAcquisParams* a, UcxImage* b), a, b)
    UCX_NOTE(int32_t, Acquire, (UcxAcquisParams* a, UcxImage** b, uint32_t c), a, b, c)
    UCX_NOTE(int32_t, ModifyLiveAcquisParams, (const UcxAcquisParams* a), a)
    UCX_NOTE(int32_t, AbortAcquisition, ())
    UCX_NOTE(int32_t, CloseImageTransfer, ())
    UCX_NOTE(int32_t, FreeInternalMemory, (uint32_t a), a)
    UCX_NOTE(int32_t, SetImageWhiteBalance, (double a, double b, double c), a, b, c)
    UCX_NOTE(int32_t, SetWhiteBalance, (double a, double b, double c), a, b, c)
    UCX_NOTE(int32_t, GetCurrentWhiteBalance, (double* a, double* b, double* c), a, b, c)
    UCX_NOTE(int32_t, SetExposureTime, (uint32_t a), a)
    UCX_NOTE(int32_t, SetExposureTime2, (uint32_t a, uint32_t b), a, b)
    UCX_NOTE(int32_t, GetExposureTime, ())
    UCX_NOTE(int32_t, SetPeltier, (int32_t a, int32_t b), a, b)
    UCX_NOTE(int32_t, ActivatePeltier, (int32_t a), a)
    UCX_NOTE(int32_t, IsLiveSupported, (int32_t a), a)
    UCX_NOTE(int32_t, GetFirmwareVersionFromCamera, (VersionRecord* a), a)
    UCX_NOTE(int32_t, MSecToTicks, (int32_t a, int32_t b, int32_t c), a, b, c)
    UCX_NOTE(int32_t, TicksToMSec, (int32_t a, int32_t b, int32_t c), a, b, c)
    Tt MSecToTt(int32_t a, int32_t b, int32_t c) override { return TtOf(Note("MSecToTt", a, b, c)); }
    UCX_NOTE(int32_t, TtToMSec, (Tt a, int32_t b, int32_t c), a, b, c)
    UCX_NOTE(int32_t, TtToMicroSeconds, (Tt a, int32_t b, int32_t c), a, b, c)
    Tt MicroSecondsToTt(int32_t a, int32_t b, int32_t c, int32_t d) override {
        // Written out because the macro's conversion R(...) could not fill both halves of a Tt
        // from one code.
        return TtOf(Note("MicroSecondsToTt", a, b, c, d));
    }
    Tt NanoSecondsToTt(uint64_t a, int32_t b, int32_t c, int32_t d) override {
        return TtOf(Note("NanoSecondsToTt", a, b, c, d));
    }
    UCX_NOTE(uint64_t, TtToNanoSeconds, (Tt a, int32_t b, int32_t c), a, b, c)
    UCX_NOTE(int32_t, MicroSecondsToTicks, (int32_t a, int32_t b, int32_t c), a, b, c)
    UCX_NOTE(int32_t, TicksToMicroSeconds, (int32_t a, int32_t b, int32_t c), a, b, c)
    UCX_NOTE(int32_t, GetMeasuredValue, (int32_t a, int32_t b, double* c), a, b, c)
    UCX_NOTE(int32_t, SetWhiteBalanceFromRect, (const int32_t* a), a)
    UCX_NOTE(int32_t, GetFirmwareVersionFromCamera2, (VersionRecord* a, uint32_t* b), a, b)
    UCX_NOTE(int32_t, GetFirmwareVersionFromData2, (VersionRecord* a, uint32_t* b), a, b)
    UCX_NOTE(int32_t, AWBCalibrationBright, (double* a), a)
    UCX_NOTE(int32_t, AWBCalibrationDark, (double* a), a)
    UCX_NOTE(int32_t, SetAWBCalibration, (const double* a, const double* b), a, b)
    UCX_NOTE(int32_t, StartAWB, (int32_t a, ucxAwbCB b, void* c), a, b, c)
    UCX_NOTE(int32_t, GetAcquisParams, (UcxAcquisParams* a), a)
    UCX_NOTE(int32_t, LiveStatus, ())

    ucx::ScanIF* GetScanIF() override { return &scanNotes_; }
    // The objects returned are members of the camera, so the pointers hold as long as the camera
    // object lives.
    ucx::EqualizerIF* GetEqualizerIF() override { return &equalizerNotes_; }
    ucx::ShadingIF* GetShadingIF() override { return &shadingNotes_; }
    ucx::GainIF* GetGainIF() override { return &gainNotes_; }
    ucx::LutIF* GetLutIF() override { return &lutNotes_; }
    ucx::TriggerIF* GetTriggerIF() override { return &triggerNotes_; }
    ucx::ColorMatrixIF* GetColorMatrixIF() override { return &colorMatrixNotes_; }
    ucx::SaturationIF* GetSaturationIF() override { return &saturationNotes_; }
    ucx::GammaIF* GetGammaIF() override { return &gammaNotes_; }
    ucx::AutoExposureIF* GetAutoExposureIF() override { return &autoExposureNotes_; }
    ucx::FocusIF* GetFocusIF() override { return &focusNotes_; }
    ucx::DVCofflineIF* GetDVCofflineIF() override { return &offlineNotes_; }

private:
    NotingScan scanNotes_;
    NotingEqualizer equalizerNotes_;
    NotingShading shadingNotes_;
    NotingGain gainNotes_;
    NotingLut lutNotes_;
    NotingTrigger triggerNotes_;
    NotingColorMatrix colorMatrixNotes_;
    NotingSaturation saturationNotes_;
    NotingGamma gammaNotes_;
    NotingAutoExposure autoExposureNotes_;
    NotingFocus focusNotes_;
    NotingOffline offlineNotes_;
};
#undef UCX_NOTE

// Counts the creation here, as NotingCam has no log of its own, and returns nothing for codes
// other than the brand camera's.
std::unique_ptr<ucx::CameraObject> MakeNotingCamera(UcxImpl* owner, uint64_t guid, int32_t code) {
    if (code != ucx::kCodeBrandCamera) return nullptr;
    ++g_log.created;
    return std::make_unique<NotingCam>(owner, guid);
}

// These procedures are never run by the noting operations. They exist so that their addresses can
// be followed through the call.
int32_t UCX_CALL PercentProc(int32_t, int32_t, uintptr_t) { return 0; }
int32_t UCX_CALL ScanProc(int32_t, int32_t, double, double, uintptr_t) { return 0; }
int32_t UCX_CALL AwbProc(int32_t, int32_t, double*, int32_t, int32_t, void*) { return 0; }

// Every camera-level slot reaches the camera object's operation of its name
// with the caller's arguments and hands its answer back; a camera that is
// not open gets 3, or 0 where the answer is a length, a time or a state.
TEST_F(UcxImplFlows, CameraLevelSlotsForwardToTheOpenCameraObject) {
    UcxImpl& impl = Started(&MakeNotingCamera);
    // Calls go through the public interface, so what is tested is the virtual slot and not just a
    // method of UcxImpl with the same name.
    ucx::UcxIF& api = impl;
    ASSERT_EQ(api.OpenCamera(kBrand), UCX_OK);
    // Confirms that the open camera is the noting one; with another object the notes below would
    // stay empty for no obvious reason.
    auto* cam = dynamic_cast<NotingCam*>(impl.OpenCameraObject(kBrand));
    ASSERT_NE(cam, nullptr);

    // The contents of these objects do not matter. Their addresses are what the notes compare, so
    // they must stay in place until the loop below has ended.
    UcxAcquisParams pars{};
    UcxImage image{};
    UcxImage* list[2] = {&image, &image};
    UcxImageInfo info{};
    UcxCameraInfo camInfo{};
    uint32_t length = 0, flags = 0;
    uint8_t block[64] = {};
    double d[9] = {};
    int32_t rect[4] = {};
    int32_t mode = 0;
    VersionRecord version{};
    UcxScannerPositions positions{};
    UcxScannerCalibSet calib{};
    UcxEqualizer eq{};
    UcxTriggerOut trigger{};
    UcxGamma gamma{};
    UcxSaturation saturation{};
    UcxColorMatrix matrix{};
    UcxExpCtrl exposure{};
    UcxFocusSetup focus{};
    // Unequal halves again, so that a swap on the way in shows as "41/40".
    const Tt t{40, 41};
    const uint8_t* lut = block;

    // One public call with its expected answer for a closed camera. The answer of an open camera
    // is not listed, as it follows from the operation's name through CodeOf.
    struct Slot {
        int64_t notOpen;                               // the answer without an open camera
        std::function<int64_t(ucx::CamGuid)> call;     // the slot, called for an id
        bool tt = false;                               // the answer is a Tt pair
    };
    using G = ucx::CamGuid;
    // The lambdas capture the locals by reference and take the id as an argument, so the same call
    // can be made for an open and for a closed camera. Entry i belongs to entry i of the expected
    // notes, so a new slot must be added at the same place in both lists.
    const std::vector<Slot> slots = {
        {0, [&](G g) { return api.IsOpen(g); }},
        {3, [&](G g) { return api.GetCameraInfo(g, &camInfo); }},
        {3, [&](G g) { return api.GetAcquisitionInfo(g, &pars, &info); }},
        {3, [&](G g) { return api.IsAcquisitionModeSupported(g, 28); }},
        {3, [&](G g) { return api.Acquire(g, &pars, list, 2); }},
        {3, [&](G g) { return api.Grab(g, &pars, &image); }},
        {3, [&](G g) { return api.ModifyLiveAcquisParams(g, &pars); }},
        {3, [&](G g) { return api.AbortAcquisition(g); }},
        {3, [&](G g) { return api.CloseImageTransfer(g); }},
        {3, [&](G g) { return api.FreeInternalMemory(g, 5); }},
        {3, [&](G g) { return api.GetBlackRef(g, &PercentProc, 77); }},
        {0, [&](G g) { return api.GetBlackRefLength(g, &length); }},
        {3, [&](G g) { return api.SaveBlackRef(g, block); }},
        {3, [&](G g) { return api.RestoreBlackRef(g, block); }},
        {3, [&](G g) { return api.GetWhiteRef(g, 123, &PercentProc, 78); }},
        {0, [&](G g) { return api.GetWhiteRefLength(g, &length); }},
        {3, [&](G g) { return api.GetWhiteTable(g, block); }},
        {3, [&](G g) { return api.SetWhiteTable(g, block); }},
        {3, [&](G g) { return api.SetImageWhiteBalance(g, 1.5, 2.5, 3.5); }},
        {3, [&](G g) { return api.SetWhiteBalance(g, 0.5, 1.25, 2.0); }},
        {3, [&](G g) { return api.GetCurrentWhiteBalance(g, &d[0], &d[1], &d[2]); }},
        {3, [&](G g) { return api.Dispose(g, block, 0x4C494130); }},
        {3, [&](G g) { return api.SetPeltier(g, 7, 1); }},
        {3, [&](G g) { return api.ActivatePeltier(g, 1); }},
        {0, [&](G g) { return api.MSecToTicks(g, 10, 2, 3); }},
        {0, [&](G g) { return api.TicksToMSec(g, 11, 2, 3); }},
        {0, [&](G g) { return int64_t(TtToWord(api.MSecToTt(g, 12, 2, 3))); }, true},
        {0, [&](G g) { return api.TtToMSec(g, t, 2, 3); }},
        {0, [&](G g) { return api.TtToMicroSeconds(g, t, 2, 3); }},
        {0, [&](G g) { return int64_t(TtToWord(api.MicroSecondsToTt(g, 13, 2, 3, 1))); }, true},
        {0, [&](G g) { return int64_t(TtToWord(api.NanoSecondsToTt(g, 1ull << 40, 2, 3, 1))); }, true},
        {0, [&](G g) { return int64_t(api.TtToNanoSeconds(g, t, 2, 3)); }},
        {0, [&](G g) { return api.MicroSecondsToTicks(g, 14, 2, 3); }},
        {0, [&](G g) { return api.TicksToMicroSeconds(g, 15, 2, 3); }},
        {3, [&](G g) { return api.SetExposureTime(g, 16); }},
        {3, [&](G g) { return api.SetExposureTime2(g, 17, 1); }},
        {0, [&](G g) { return api.GetExposureTime(g); }},
        {3, [&](G g) { return api.SetDIBLuts(g, lut, lut + 1, lut + 2, lut + 3, 256); }},
        {3, [&](G g) { return api.SetScannerPositions(g, &positions); }},
        {3, [&](G g) { return api.GetScannerPositions(g, &positions); }},
        {3, [&](G g) { return api.ResetScannerPositions(g); }},
        {3, [&](G g) { return api.CalibrateScanner(g, &pars, &calib, &ScanProc, 79); }},
        {3, [&](G g) { return api.SetEqualizer(g, &eq); }},
        {3, [&](G g) { return api.GetEqualizer(g, &eq); }},
        {3, [&](G g) { return api.ActivateTriggerOut(g, &trigger); }},
        {3, [&](G g) { return api.SetTriggerOut(g, 2); }},
        {3, [&](G g) { return api.GetTriggerOut(g, &mode); }},
        {3, [&](G g) { return api.ActivateTriggerIn(g, 1); }},
        {3, [&](G g) { return api.SetGain(g, 2.75); }},
        {3, [&](G g) { return api.GetGain(g, &d[3]); }},
        {3, [&](G g) { return api.ActivateGammaProcessing(g, &gamma); }},
        {3, [&](G g) { return api.SetFocusCallback(g, &focus, 80); }},
        {3, [&](G g) { return api.GetOptimalExposureTime(g, &exposure, &pars, 81); }},
        {3, [&](G g) { return api.ActivateExposureControl(g, &exposure, 82); }},
        {3, [&](G g) { return api.EnableExposureReports(g, 1, 83); }},
        {3, [&](G g) { return api.ActivateSaturationControl(g, &saturation); }},
        {3, [&](G g) { return api.CalibrateColors(g, 4, block, &matrix, 5); }},
        {3, [&](G g) { return api.SetColorMatrix(g, &matrix); }},
        {3, [&](G g) { return api.ResetColorMatrix(g); }},
        {3, [&](G g) { return api.GetFirmwareVersionFromCamera(g, &version); }},
        {3, [&](G g) { return api.GetFirmwareVersionFromData2(g, &version, &flags); }},
        {3, [&](G g) { return api.GetFirmwareVersionFromCamera2(g, &version, &flags); }},
        {3, [&](G g) { return api.IsLiveSupported(g, 29); }},
        {3, [&](G g) { return api.GetMeasuredValue(g, 1, 2, &d[4]); }},
        {3, [&](G g) { return api.SetWhiteBalanceFromRect(g, rect); }},
        {3, [&](G g) { return api.GetColorMatrix(g, &matrix); }},
        {3, [&](G g) { return api.AWBCalibrationBright(g, d); }},
        {3, [&](G g) { return api.AWBCalibrationDark(g, d); }},
        {3, [&](G g) { return api.SetAWBCalibration(g, d, d + 3); }},
        {3, [&](G g) { return api.StartAWB(g, 9, &AwbProc, block); }},
        {3, [&](G g) { return api.GetAcquisParams(g, &pars); }},
        {0, [&](G g) { return api.LiveStatus(g); }},
    };
    // The note each slot's camera operation must make, in the same order.
    const std::vector<std::string> expected = {
        Describe("IsConnected"),
        Describe("GetCameraInfo", &camInfo),
        Describe("GetAcquisitionInfo", static_cast<const UcxAcquisParams*>(&pars), &info),
        Describe("IsAcquisitionModeSupported", 28),
        Describe("Acquire", &pars, static_cast<UcxImage**>(list), 2u),
        Describe("Grab", &pars, &image),
        Describe("ModifyLiveAcquisParams", &pars),
        Describe("AbortAcquisition"),
        Describe("CloseImageTransfer"),
        Describe("FreeInternalMemory", 5u),
        Describe("GetBlackRef", &PercentProc, uintptr_t(77)),
        Describe("GetBlackRefLength", &length),
        Describe("SaveBlackRef", static_cast<void*>(block)),
        Describe("RestoreBlackRef", static_cast<void*>(block)),
        Describe("GetWhiteRef", 123, &PercentProc, uintptr_t(78)),
        Describe("GetWhiteRefLength", &length),
        Describe("GetWhiteTable", static_cast<void*>(block)),
        Describe("SetWhiteTable", static_cast<void*>(block)),
        Describe("SetImageWhiteBalance", 1.5, 2.5, 3.5),
        Describe("SetWhiteBalance", 0.5, 1.25, 2.0),
        Describe("GetCurrentWhiteBalance", &d[0], &d[1], &d[2]),
        Describe("Dispose", static_cast<void*>(block), 0x4C494130u),
        Describe("SetPeltier", 7, 1),
        Describe("ActivatePeltier", 1),
        Describe("MSecToTicks", 10, 2, 3),
        Describe("TicksToMSec", 11, 2, 3),
        Describe("MSecToTt", 12, 2, 3),
        Describe("TtToMSec", t, 2, 3),
        Describe("TtToMicroSeconds", t, 2, 3),
        Describe("MicroSecondsToTt", 13, 2, 3, 1),
        Describe("NanoSecondsToTt", 1ull << 40, 2, 3, 1),
        Describe("TtToNanoSeconds", t, 2, 3),
        Describe("MicroSecondsToTicks", 14, 2, 3),
        Describe("TicksToMicroSeconds", 15, 2, 3),
        Describe("SetExposureTime", 16u),
        Describe("SetExposureTime2", 17u, 1u),
        Describe("GetExposureTime"),
        Describe("SetDIBLuts", lut, lut + 1, lut + 2, lut + 3, 256),
        Describe("SetScannerPositions", &positions),
        Describe("GetScannerPositions", &positions),
        Describe("ResetScannerPositions"),
        Describe("CalibrateScanner", &pars, &calib, &ScanProc, uintptr_t(79)),
        Describe("SetEqualizer", &eq),
        Describe("GetEqualizer", &eq),
        Describe("ActivateTriggerOut", &trigger),
        Describe("SetTriggerOut", 2),
        Describe("GetTriggerOut", &mode),
        Describe("ActivateTriggerIn", 1),
        Describe("SetGain", 2.75, 0),
        Describe("GetGain", &d[3]),
        Describe("ActivateGammaProcessing", &gamma),
        Describe("SetFocusCallback", &focus, uintptr_t(80)),
        Describe("GetOptimalExposureTime", &exposure, &pars, uintptr_t(81)),
        Describe("ActivateExposureControl", &exposure, uintptr_t(82)),
        Describe("EnableExposureReports", 1, uintptr_t(83)),
        Describe("ActivateSaturationControl", &saturation),
        Describe("CalibrateColors", 4, static_cast<void*>(block), &matrix, 5),
        Describe("SetColorMatrix", &matrix),
        Describe("ResetColorMatrix"),
        Describe("GetFirmwareVersionFromCamera", &version),
        Describe("GetFirmwareVersionFromData2", &version, &flags),
        Describe("GetFirmwareVersionFromCamera2", &version, &flags),
        Describe("IsLiveSupported", 29),
        Describe("GetMeasuredValue", 1, 2, &d[4]),
        Describe("SetWhiteBalanceFromRect", static_cast<int32_t*>(rect)),
        Describe("GetColorMatrix", &matrix),
        Describe("AWBCalibrationBright", static_cast<double*>(d)),
        Describe("AWBCalibrationDark", static_cast<double*>(d)),
        Describe("SetAWBCalibration", static_cast<double*>(d), d + 3),
        Describe("StartAWB", 9, &AwbProc, static_cast<void*>(block)),
        Describe("GetAcquisParams", &pars),
        Describe("LiveStatus"),
    };
    // Without equal lengths the loop would read past the shorter list.
    ASSERT_EQ(slots.size(), expected.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        const std::string& note = expected[i];
        // A note without arguments has no blank; find then gives npos and substr returns the whole
        // note. The name is the operation's and not the slot's: IsOpen is answered by IsConnected.
        const std::string name = note.substr(0, note.find(' '));
        g_note.clear();
        const int64_t answer = slots[i].call(kBrand);
        EXPECT_EQ(g_note, note) << i;
        const int32_t code = CodeOf(name);
        // A Tt answer was packed into one 64-bit word to fit the common return type, so the
        // expected pair is packed in the same way.
        EXPECT_EQ(answer, slots[i].tt ? int64_t(TtToWord(TtOf(code))) : int64_t(code)) << name;
        g_note.clear();
        // This id was never opened. Besides the fixed answer, the note must stay empty, since the
        // call may not end up at the camera that is open.
        EXPECT_EQ(slots[i].call(kBrand + 9), slots[i].notOpen) << name << " without an open camera";
        EXPECT_EQ(g_note, "") << name;
    }
    // This slot has no camera operation behind it and is refused even for an open camera.
    EXPECT_EQ(api.SearchBlemishes(kBrand, block), UCX_ERR_NOT_SUPPORTED);
    // Dispose: the library's own codes stay with the implementation object.
    g_note.clear();
    // The null pointer does not matter for this code, and the answer is that of the offline
    // feature, not of the camera's own Dispose.
    EXPECT_EQ(api.Dispose(kBrand, nullptr, 0x434A4F50), CodeOf("OfflineState"));   // 'CJOP'
    EXPECT_EQ(g_note, "OfflineState");
    g_note.clear();
    // Served by the library from the camera's type, so the camera notes nothing. The output needs
    // room for nine doubles, which d has.
    EXPECT_EQ(api.Dispose(kBrand, d, 0x4147434D), UCX_OK);   // 'AGCM'
    EXPECT_EQ(g_note, "");
    EXPECT_EQ(api.CloseCamera(kBrand), UCX_OK);
}

// The camera object base asks the control core for its eight mode-adjustment
// records when it is made (codes 35 to 42, in order); a refused read keeps
// the record it had.
TEST_F(UcxImplFlows, TheCameraObjectReadsItsModeRecordsAtConstruction) {
    // Each word gets a value of its own, for instance 305 for word 5 of record 3, so mixed-up
    // records or words are found.
    for (int r = 0; r < 8; ++r)
        for (int w = 0; w < 8; ++w) fake_->modeAdjust[r][w] = uint32_t(100 * r + w);
    UcxImpl& impl = Started(&MakeNotingCamera);
    // Drops requests made during Init, so that the list below shows the open alone.
    fake_->dispatchCodes.clear();
    ASSERT_EQ(impl.OpenCamera(kBrand), UCX_OK);
    // The constructor's eight reads come first and the open's own request 11 last, because the
    // object is made before it is opened.
    const std::vector<int32_t> codes = {35, 36, 37, 38, 39, 40, 41, 42, 11};
    EXPECT_EQ(fake_->dispatchCodes, codes);
    auto* cam = dynamic_cast<NotingCam*>(impl.OpenCameraObject(kBrand));
    ASSERT_NE(cam, nullptr);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(std::vector<uint32_t>(cam->ModeRecord(r), cam->ModeRecord(r) + 8),
                  std::vector<uint32_t>(fake_->modeAdjust[r], fake_->modeAdjust[r] + 8))
            << r;
    ASSERT_EQ(impl.CloseCamera(kBrand), UCX_OK);

    // The camera was closed first, so this open makes a new object. Its reads are refused, and it
    // must show the built-in defaults and not the values its predecessor read.
    fake_->modeAdjustStatus = 2;
    ASSERT_EQ(impl.OpenCamera(kBrand), UCX_OK);
    cam = dynamic_cast<NotingCam*>(impl.OpenCameraObject(kBrand));
    ASSERT_NE(cam, nullptr);
    const std::vector<uint32_t> defaults = {2, 14, 6, 48, 6, 1, 6, 10};
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(std::vector<uint32_t>(cam->ModeRecord(r), cam->ModeRecord(r) + 8), defaults) << r;

    // Without an owner (a camera object made outside the registry) nothing
    // is asked.
    fake_->dispatchCodes.clear();
    // The core is still bound and would answer, so an empty list shows that the missing owner is
    // what stops the requests.
    NotingCam alone(nullptr, kBrand);
    EXPECT_TRUE(fake_->dispatchCodes.empty());
    EXPECT_EQ(std::vector<uint32_t>(alone.ModeRecord(7), alone.ModeRecord(7) + 8), defaults);
}

// A camera object on the base is not open by its state byte until the open
// sets it: the open must still find the object it has just made, and a
// failing object Open leaves nothing behind.
TEST_F(UcxImplFlows, OpenOfACameraObjectOnTheBase) {
    UcxImpl& impl = Started(&MakeNotingCamera);
    // The object's Open fails after the object has been entered in the registry, so the entry has
    // to be taken out again.
    g_log.openResult = UCX_ERR_CAMERA_INIT;
    EXPECT_EQ(impl.OpenCamera(kBrand), UCX_ERR_CAMERA_INIT);
    EXPECT_EQ(impl.Registry().OpenCount(), 0);
    EXPECT_EQ(impl.OpenCameraObject(kBrand), nullptr);
    // The same library object is used for the retry, which shows that the failed open left neither
    // a slot nor an object in the way.
    g_log.openResult = UCX_OK;
    ASSERT_EQ(impl.OpenCamera(kBrand), UCX_OK);
    ASSERT_NE(impl.OpenCameraObject(kBrand), nullptr);
    // The type was set on the object itself during the open, and the public GetCameraType has to
    // agree with it.
    EXPECT_EQ(impl.OpenCameraObject(kBrand)->CameraType(), 19);
    EXPECT_EQ(impl.GetCameraType(kBrand), 19);
    EXPECT_EQ(impl.Registry().OpenCount(), 1);
}

// 'AGCM' gives the default colour matrix of the camera's type, open or not;
// a camera of no known type, or no output, gives 3.
TEST_F(UcxImplFlows, DefaultColorMatrixOfACameraThroughDispose) {
    UcxImpl& impl = Started();
    double m[9];
    // None of the nine places may keep this 7.0 if the expected matrix has another value there.
    std::fill(m, m + 9, 7.0);
    ASSERT_EQ(impl.Dispose(kBrand, m, 0x4147434D), UCX_OK);
    double expected[9];
    // Asks the catalogue function directly for type 19, so the test follows the table and holds no
    // copy of the numbers.
    ASSERT_EQ(ucx::DefaultColorMatrixOfType(19, expected), UCX_OK);
    EXPECT_EQ(std::vector<double>(m, m + 9), std::vector<double>(expected, expected + 9));
    EXPECT_EQ(impl.Dispose(kR26, m, 0x4147434D), UCX_ERR_NO_CAMERA);   // the brand rule types it 20
    EXPECT_EQ(impl.Dispose(kBrand, nullptr, 0x4147434D), UCX_ERR_NO_CAMERA);
}

// The real control core answers where it already has the names; the stubs
// of the missing ones make ordinary failures.
TEST(UcxImplRealCore, BindsWhatItHasAndFailsOrdinarilyForTheRest) {
    UcxImpl impl("UcxVCam.dll");
    // Kept and not checked at once, because the expected result depends on whether the core
    // exports its start function.
    const int32_t init = impl.Init(&OnEvent, 1);
    // One missing name must not undo the binding as a whole, so this holds whatever Init returned.
    ASSERT_TRUE(impl.IsBound());
    const ucx::ControlCore& core = impl.Core();
    // Names are looked up one by one, so a test can ask for each and adapt its expectations below.
    EXPECT_TRUE(core.IsBound(ucx::ControlCore::kSetApiVersion));
    EXPECT_STREQ(core.Name(ucx::ControlCore::kGetUniversalMappingCamerasEx), "DVC_GetUniversalMappingCamerasEx");
    char path[260];
    ASSERT_TRUE(core.GetPath(path));
    EXPECT_NE(std::strstr(path, "DevCore.so"), nullptr);
    // An absent start function is replaced by a stub that fails, and Init reports it like a start
    // that failed in the core.
    if (!core.IsBound(ucx::ControlCore::kInit)) {
        EXPECT_EQ(init, UCX_ERR_PARAMETER);
    }
    if (!core.IsBound(ucx::ControlCore::kFindCameras)) {
        CamGuid list[4] = {};
        int32_t n = 4;
        // The two searches report the absent function differently: this one as not bound, with the
        // count set to 0, and the extended one below as a parameter error.
        EXPECT_EQ(impl.FindCameras(&n, list), UCX_ERR_NOT_BOUND);
        EXPECT_EQ(n, 0);
        n = 4;
        EXPECT_EQ(impl.FindCamerasEx(0, 0xFFFFFF00u, &n, list), UCX_ERR_PARAMETER);
    }
    UcxCameraTypeSummary s;
    // Needs only the core's model table, so it succeeds even when Init has failed.
    EXPECT_EQ(impl.GetCameraTypeInfo(19, 0, &s), UCX_OK);
    impl.Exit();
    EXPECT_FALSE(impl.IsBound());
    // The reference still points into the living UcxImpl, but after Exit there is no bound core
    // whose path could be given.
    EXPECT_FALSE(core.GetPath(path));
}

} // namespace
