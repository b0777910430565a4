#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include "base/Module.h"
#include "base/Path.h"
#include "devcore/DvcRecords.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace {

using namespace devcore;

TEST(StatusMaps, TranslateEveryListedValueAndDefaultTheRest) {
    struct Case {
        int32_t (*map)(int32_t);
        int32_t in;
        int32_t out;
    };
    const Case cases[] = {
        // The 18 transport pairs, then values they do not list.
        {TransportStatus, 0, 0},   {TransportStatus, 1, 1},   {TransportStatus, 2, 19},  {TransportStatus, 10, 4},
        {TransportStatus, 9, 3},   {TransportStatus, 13, 9},  {TransportStatus, 12, 26}, {TransportStatus, 24, 27},
        {TransportStatus, 14, 21}, {TransportStatus, 16, 11}, {TransportStatus, 5, 2},   {TransportStatus, 28, 22},
        {TransportStatus, 15, 25}, {TransportStatus, 32, 42}, {TransportStatus, 31, 48}, {TransportStatus, 6, 10},
        {TransportStatus, 19, 50}, {TransportStatus, 26, 46},
        {TransportStatus, 11, 1},  {TransportStatus, 4, 1},   {TransportStatus, 47, 1},  {TransportStatus, 39, 1},
        {TransportStatus, -1, 1},  {TransportStatus, 0xE80, 1},
        {ConnectionCode, 0, 0},    {ConnectionCode, 1, 1},    {ConnectionCode, 2, 2},    {ConnectionCode, 3, 256},
        {ConnectionCode, -1, 256},
        {DefectSearchStatus, 0, 0},  {DefectSearchStatus, 1, 36}, {DefectSearchStatus, 2, 17},
        {DefectSearchStatus, 3, 37}, {DefectSearchStatus, 4, 38}, {DefectSearchStatus, 5, 39},
        {DefectSearchStatus, 6, 40}, {DefectSearchStatus, 7, 36}, {DefectSearchStatus, -3, 36},
    };
    for (const Case& c : cases) EXPECT_EQ(c.map(c.in), c.out) << "input " << c.in;
}

class Binding : public ::testing::Test {
protected:
    void TearDown() override {
        transport::Unload();
        if (devcore_) dlclose(devcore_);
    }
    // The folder every built module lands in: the test program's own.
    static std::string BinFolder() {
        std::string program;
        EXPECT_TRUE(pfbase::ModuleFilePath(nullptr, &program));
        return pfbase::DirName(program);
    }
    // Real BusLink answers -2 for a camera no admin holds; the stub 0.
    static bool ReallyBound() { return transport::BusL_GetFrameTransferMode(1, 2) == BUSL_TRANSFER_NOT_HELD; }
    void* devcore_ = nullptr;
};

TEST_F(Binding, EveryWrapperAnswersItsStubWithoutBusLink) {
    transport::Unload();
    EXPECT_FALSE(transport::IsLoaded());
    VersionRecord v{};
    int32_t n = 0, status = 0;
    uint32_t address[2] = {0, 0};
    uint8_t data[4] = {};
    const BusLResult results[] = {
        transport::BusL_Init(nullptr, 0),
        transport::BusL_Exit(),
        transport::BusL_GetVersion(0, &v),
        transport::BusL_FindCameras(0, 0, &n, nullptr),
        transport::BusL_ConnectCamera(1, 2, nullptr, 0),
        transport::BusL_ConnectLoader(1, 2),
        transport::BusL_Get1394DriverVersion(1, 2, &v),
        transport::BusL_DisconnectCamera(1, 2),
        transport::BusL_GetFPGAStatus(1, 2, &status),
        transport::BusL_OperateCommand(1, 2, nullptr),
        transport::BusL_SendCommands(1, 2, 0, nullptr, nullptr, 0),
        transport::BusL_WriteDataToCamera(1, 2, 4, data, 85, 0, address, 10),
        transport::BusL_ReadDataFromCamera(1, 2, 4, data, 85, 0, address, 10),
        transport::BusL_ConfigureFrameEx(1, 2, nullptr, 0),
        transport::BusL_QueryFrame(1, 2, nullptr),
        transport::BusL_OpenFrameTransfer(1, 2, nullptr),
        transport::BusL_CloseFrameTransfer(1, 2),
        transport::BusL_StartAcquisition(1, 2, nullptr),
        transport::BusL_AbortAcquisition(1, 2),
        transport::BusL_InternConfig(1, 2, nullptr, 0),
    };
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) EXPECT_EQ(results[i], 1) << "wrapper " << i;
    EXPECT_EQ(transport::BusL_GetFrameTransferMode(1, 2), 0);
    // Nothing was written through the pointers.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(v.major, 0);
    EXPECT_EQ(TransportStatus(transport::BusL_QueryFrame(1, 2, nullptr)), DVC_FAILURE);
}

TEST_F(Binding, BindsBusLinkBesideDevCore) {
    devcore_ = dlopen((BinFolder() + "/DevCore.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(devcore_, nullptr) << dlerror();
    EXPECT_EQ(transport::Load(nullptr, "DevCore.dll", true), 31);
    EXPECT_TRUE(transport::IsLoaded());
    EXPECT_TRUE(ReallyBound());
    transport::Unload();
    EXPECT_FALSE(transport::IsLoaded());
    EXPECT_EQ(transport::BoundNames(), 0);
    EXPECT_EQ(transport::BusL_GetFrameTransferMode(1, 2), 0);
}

TEST_F(Binding, PathFormsFindTheLibrary) {
    const std::string bin = BinFolder();
    struct Case {
        std::string path;
        bool tryPlain;
        int bound;
    };
    const Case cases[] = {
        {bin, false, 31},                        // the folder: "\BusLink.dll" is added
        {bin + "/", false, 31},                  // a trailing separator: "BusLink.dll" is added
        {bin + "\\", false, 31},
        {bin + "/busLINK.DLL", false, 31},       // the file itself, in another case
        {bin + "/nowhere", false, 0},            // no such folder
        {bin + "/Other.dll", false, 0},          // another file name gets "\BusLink.dll" added
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transport::Load(c.path.c_str(), nullptr, c.tryPlain), c.bound) << c.path;
        EXPECT_EQ(ReallyBound(), c.bound == 31) << c.path;
        transport::Unload();
    }
    // No path and no anchor: the program's folder.
    EXPECT_EQ(transport::Load(nullptr, nullptr, false), 31);
}

// The plain name is found by the system's search; the library is held
// loaded here so that search finds it whatever the search path is (a
// sanitizer's loader hook searches from its own library, not ours).
TEST_F(Binding, PlainNameWhenThePathFailsOrTheAnchorIsMissing) {
    void* pin = dlopen((BinFolder() + "/BusLink.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(pin, nullptr) << dlerror();
    const std::string nowhere = BinFolder() + "/nowhere";
    EXPECT_EQ(transport::Load(nowhere.c_str(), nullptr, false), 0);
    EXPECT_FALSE(ReallyBound());
    EXPECT_EQ(transport::Load(nowhere.c_str(), nullptr, true), 31);
    EXPECT_TRUE(ReallyBound());
    EXPECT_FALSE(pfbase::LoadedModulePath("NotLoaded.dll", nullptr));
    EXPECT_EQ(transport::Load(nullptr, "NotLoaded.dll", false), 31);
    transport::Unload();
    dlclose(pin);
}

TEST_F(Binding, ASecondLoadFreesTheFirstModule) {
    const std::string bin = BinFolder();
    ASSERT_EQ(transport::Load(bin.c_str(), nullptr, false), 31);
    ASSERT_EQ(transport::Load(bin.c_str(), nullptr, false), 31);
    EXPECT_TRUE(pfbase::LoadedModulePath("BusLink.dll", nullptr));
    // One unload gives back the only reference left: the first load's
    // reference was given back by the second load.
    transport::Unload();
    EXPECT_FALSE(pfbase::LoadedModulePath("BusLink.dll", nullptr));
}

} // namespace
