// The data source's binding of the camera API: which library is loaded
// from where, how many rows it binds, the state of each row, and what every
// row answers while it is not bound.
#include "CameraApi.h"
#include "HardwareTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The rows in their order, as the binding must keep them.
const char* const kRowNames[96] = {
    "ucxFindCameras", "ucxFindCamerasEx", "ucxGetCameraType", "ucxInit", "ucxExit", "ucxOpenCamera",
    "ucxCloseCamera", "ucxIsOpen", "ucxGetVersion", "ucxGetInfo", "ucxGetSerialNumberString",
    "ucxGetCameraInfo", "ucxGetCameraTypeInfo", "ucxGetCameraTypeSummary", "ucxGetAcquisitionInfo",
    "ucxIsAcquisitionModeSupported", "ucxAcquire", "ucxGrab", "ucxModifyLiveAcquisParams",
    "ucxAbortAcquisition", "ucxCloseImageTransfer", "ucxFreeInternalMemory", "ucxGetBlackRef",
    "ucxGetBlackRefLength", "ucxSaveBlackRef", "ucxRestoreBlackRef", "ucxGetWhiteRef", "ucxGetWhiteRefLength",
    "ucxGetWhiteTable", "ucxSetWhiteTable", "ucxSetImageWhiteBalance", "ucxSetWhiteBalance",
    "ucxGetCurrentWhiteBalance", "ucxDispose", "ucxActivatePeltier", "ucxMSecToTicks", "ucxTicksToMSec",
    "ucxMSecToTt", "ucxTtToMSec", "ucxTtToMicroSeconds", "ucxMicroSecondsToTt", "ucxNanoSecondsToTt",
    "ucxTtToNanoSeconds", "ucxMicroSecondsToTicks", "ucxTicksToMicroSeconds", "ucxSetExposureTime",
    "ucxSetExposureTime2", "ucxGetExposureTime", "ucxSetDIBLuts", "ucxSetScannerPositions",
    "ucxGetScannerPositions", "ucxResetScannerPositions", "ucxCalibrateScanner", "ucxSetEqualizer",
    "ucxGetEqualizer", "ucxActivateTriggerOut", "ucxSetTriggerOut", "ucxGetTriggerOut", "ucxActivateTriggerIn",
    "ucxSetGain", "ucxGetGain", "ucxActivateGammaProcessing", "ucxSetFocusCallback",
    "ucxGetOptimalExposureTime", "ucxActivateExposureControl", "ucxEnableExposureReports",
    "ucxActivateSaturationControl", "ucxCalibrateColors", "ucxSetColorMatrix", "ucxResetColorMatrix",
    "ucxGetColorMatrix", "ucxUpdateFirmware", "ucxGetFirmwareVersionFromData", "ucxGetFirmwareVersionFromCamera",
    "ucxUpdateFirmware2", "ucxGetFirmwareVersionFromData2", "ucxGetFirmwareVersionFromCamera2",
    "ucxIsLiveSupported", "ucxGetMeasuredValue", "ucxSetWhiteBalanceFromRect", "ucxAWBCalibrationBright",
    "ucxAWBCalibrationDark", "ucxSetAWBCalibration", "ucxStartAWB", "ucxGetAcquisParams", "ucxLiveStatus",
    "ucxConfigureBehavior", "ucxSetPeltier", "ucxInit2", "ucxMSecToTicks4RX4", "ucxTicksToMSec4RX4",
    "ucxSearchBlemishes", "ucxinternalUSBUpdateFirmware", "ucxUSBVersionFromCamera", "ucxUSBVersionFromData",
    "ucxGetCameraNameRef"};

// Takes a snapshot of the states in row order. The null name buffer of size 0 asks for the state
// alone.
std::vector<int> States() {
    std::vector<int> states;
    for (int row = 0; row < 96; ++row) states.push_back(camapi::GetCameraApiEntryState(row, nullptr, 0));
    return states;
}

// Counts rows by adding the comparison as 0 or 1. State 2 is a bound row and state 1 a row that
// was looked for but not found or was reset singly; state 0 is a row that has not been looked for
// since the last unload or full reset.
int CountState(int state) {
    int n = 0;
    for (int s : States()) n += s == state;
    return n;
}

// An empty text stands for "nothing loaded", so the tables below can hold the expectation as a
// plain string.
std::string LoadedFileName() {
    char name[64] = {};
    return camapi::GetCameraApiLibraryFileName(name, sizeof name) ? name : "";
}

// Loads an anchor module, so that its folder is "the data source's folder".
void LoadAnchor(const char* folder, const char* file) {
    // The handle from dlopen is dropped on purpose of the lookup: the module stays in the process,
    // and its folder can then be found from its file name. A failed ASSERT leaves this helper but
    // not the test that called it.
    const std::string path = hwtest::Folder(folder) + "/" + file;
    ASSERT_NE(::dlopen(path.c_str(), RTLD_NOW), nullptr) << ::dlerror();
}

class CameraApiBinding : public ::testing::Test {
protected:
    // The loaded library is state of the whole process. Unloading on both sides keeps a test from
    // inheriting rows that another one bound, whichever order the tests run in.
    void SetUp() override { camapi::UnloadCameraApiLibrary(); }
    void TearDown() override { camapi::UnloadCameraApiLibrary(); }
};

// The two libraries are held to different row counts. UcxVCam.so is asked for the first 87 names,
// so its rows 87 to 95 stay in state 0, while UcxCam.so is asked for all 96 and its absent names
// end in state 1.
TEST_F(CameraApiBinding, TheDataSourcesFolderDecidesTheLibraryAndTheMode) {
    const struct {
        const char* what;
        const char* folder;
        const char* anchor;
        // 0 stands for all 96 rows bound and 1 for exactly the first 87, from either library. Any
        // other count here gives -1: 86 of 87 rows, 90 of 96, or no library at all. With -1 the
        // library may still stay loaded, which is why the file name is checked apart from the
        // mode.
        int mode;
        const char* loaded;         // "" when nothing stays loaded
        int bound;                  // rows in state 2
        int missing;                // rows in state 1
        std::vector<std::pair<int, int>> rows;   // (row, state)
    } cases[] = {
        {"no library", "camapi-none", "CamApiAnchorNone.so", -1, "", 0, 0, {{0, 0}, {7, 0}, {95, 0}}},
        {"UcxVCam.so as built", ".", "CamApiAnchorBin.so", 1, "UcxVCam.so", 87, 0,
         {{0, 2}, {86, 2}, {87, 0}, {88, 0}, {95, 0}}},
        {"UcxVCam.so without ucxGetGain", "camapi-missing", "CamApiAnchorMissing.so", -1, "UcxVCam.so", 86, 1,
         {{59, 2}, {60, 1}, {61, 2}, {87, 0}}},
        {"UcxCam.so with all 96 names", "camapi-full", "CamApiAnchorFull.so", 0, "UcxCam.so", 96, 0,
         {{86, 2}, {87, 2}, {95, 2}}},
        {"UcxCam.so with the first 87 names", "camapi-cam87", "CamApiAnchorCam87.so", 1, "UcxCam.so", 87, 9,
         {{86, 2}, {87, 1}, {95, 1}}},
        {"UcxCam.so with 90 names", "camapi-cam90", "CamApiAnchorCam90.so", -1, "UcxCam.so", 90, 6,
         {{89, 2}, {90, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the library of the case before would stay in place, and the folder of the
        // new anchor would not be looked at.
        camapi::UnloadCameraApiLibrary();
        LoadAnchor(c.folder, c.anchor);
        EXPECT_EQ(camapi::ChooseCameraApiLibrary(c.anchor), c.mode);
        EXPECT_EQ(LoadedFileName(), c.loaded);
        EXPECT_EQ(CountState(2), c.bound);
        EXPECT_EQ(CountState(1), c.missing);
        for (const auto& [row, state] : c.rows) EXPECT_EQ(camapi::GetCameraApiEntryState(row, nullptr, 0), state) << row;
        // The path can be asked for just when a library stayed loaded, so the first case skips it.
        if (*c.loaded) {
            std::string path;
            ASSERT_TRUE(camapi::GetCameraApiLibraryPath(&path));
            EXPECT_EQ(path, hwtest::Folder(c.folder) + "/" + c.loaded);
        }
    }
}

// The steps build on each other and must keep their order. The result is the number of bound rows.
// Once a library is loaded, neither the other index nor the other folder replaces it: index 0 with
// the full folder still answers 87 rows of UcxVCam.so, not 96 of UcxCam.so.
TEST_F(CameraApiBinding, EachLoadAnswersTheRowsOfTheLibraryThatIsLoaded) {
    const std::string scripted = hwtest::Folder("camapi-scripted");
    const std::string full = hwtest::Folder("camapi-full");
    const struct {
        const char* what;
        int index;
        std::string base;
        int result;
        const char* loaded;
    } steps[] = {
        {"an index of 2 changes nothing", 2, full, 0, ""},
        {"index 1 from the scripted folder", 1, scripted, 87, "UcxVCam.so"},
        {"index 0 while it is loaded only counts again", 0, full, 87, "UcxVCam.so"},
        {"index 1 again", 1, full, 87, "UcxVCam.so"},
        {"an index of -1 returns 0", -1, full, 0, "UcxVCam.so"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(camapi::LoadCameraApiLibrary(s.index, s.base.c_str(), nullptr, false), s.result);
        EXPECT_EQ(LoadedFileName(), s.loaded);
    }
    // The index of the library that is really loaded is reported, not the index of the last
    // request, which was -1.
    EXPECT_EQ(camapi::LoadedCameraApiLibrary(), 1);

    camapi::UnloadCameraApiLibrary();
    // Unloading takes each row back to state 0, including the bound ones, and forgets the name and
    // the path too.
    EXPECT_EQ(CountState(0), 96);
    EXPECT_EQ(LoadedFileName(), "");
    std::string path;
    EXPECT_FALSE(camapi::GetCameraApiLibraryPath(&path));
    // Loading starts over: now the other folder's library is taken.
    EXPECT_EQ(camapi::LoadCameraApiLibrary(0, full.c_str(), nullptr, false), 96);
    EXPECT_EQ(LoadedFileName(), "UcxCam.so");
}

// The base may be a folder with a trailing slash or a full file name, here in capitals and with
// the ending .DLL. Both lead to the same 87 rows.
TEST_F(CameraApiBinding, ABaseThatNamesTheLibraryItselfIsUsedAsItIs) {
    const std::string file = hwtest::Folder("camapi-scripted") + "/UCXVCAM.DLL";
    const std::string folderWithSlash = hwtest::Folder("camapi-scripted") + "/";
    for (const std::string& base : {file, folderWithSlash}) {
        SCOPED_TRACE(base);
        camapi::UnloadCameraApiLibrary();
        EXPECT_EQ(camapi::LoadCameraApiLibrary(1, base.c_str(), nullptr, false), 87);
    }
}

// The search path of a process is fixed when it starts: the check runs in a
// child of this program whose LD_LIBRARY_PATH holds a folder with a
// UcxVCam.so (the one of 86 names), and no library beside the anchor.
TEST_F(CameraApiBinding, ALibraryOnlyOnTheSearchPathIsNotUsed) {
    // This branch runs in the child, which the variable tells apart from the parent. It has to
    // return before the fork below, or each child would start another one.
    if (std::getenv("CAMAPI_SEARCH_PATH_CHILD")) {
        LoadAnchor("camapi-none", "CamApiAnchorNone.so");
        EXPECT_EQ(camapi::ChooseCameraApiLibrary("CamApiAnchorNone.so"), -1);
        EXPECT_EQ(LoadedFileName(), "");
        EXPECT_EQ(camapi::LoadCameraApiLibrary(1, nullptr, "CamApiAnchorNone.so", false), 0);
        // The library is there by its plain name: only asking for it finds it.
        EXPECT_EQ(camapi::LoadCameraApiLibrary(1, nullptr, "CamApiAnchorNone.so", true), 86);
        std::string path;
        EXPECT_TRUE(camapi::GetCameraApiLibraryPath(&path));
        EXPECT_EQ(path, hwtest::Folder("camapi-missing") + "/UcxVCam.so");
        return;
    }
    // The dynamic loader reads LD_LIBRARY_PATH at program start, so a plain fork is not enough:
    // the child has to replace itself through execve with the new environment.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string search = "LD_LIBRARY_PATH=" + hwtest::Folder("camapi-missing");
        const std::string self = hwtest::BinFolder() + "/test_twainsource_hardware";
        // The child gets these entries and no others from the parent's environment, apart from
        // UBSAN_OPTIONS, which is handed on when it is set.
        std::vector<std::string> env = {search, "CAMAPI_SEARCH_PATH_CHILD=1", "ASAN_OPTIONS=detect_leaks=0"};
        if (const char* reg = std::getenv("UBSAN_OPTIONS")) env.push_back(std::string("UBSAN_OPTIONS=") + reg);
        std::vector<char*> envp;
        // The pointers lead into the strings of env, so env must be complete before this loop: a
        // later push_back could move the strings and leave envp dangling. execve needs the null at
        // the end of the list.
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // A writable array, because argv takes char pointers without const. The filter limits the
        // child to this one test.
        char filter[] = "--gtest_filter=CameraApiBinding.ALibraryOnlyOnTheSearchPathIsNotUsed";
        char* argv[] = {const_cast<char*>(self.c_str()), filter, nullptr};
        ::execve(self.c_str(), argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so this is checked first. After that, 0 means
    // that its checks passed, while 127 would mean that execve itself failed.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// With neither a base nor a module name the folder of the running program is taken. The first call
// finds nothing and leaves nothing loaded, so the second can still load the other library.
TEST_F(CameraApiBinding, WithoutABaseOrAModuleTheProgramsFolderIsSearched) {
    EXPECT_EQ(camapi::LoadCameraApiLibrary(0, nullptr, nullptr, false), 0);   // no UcxCam.so in bin/
    EXPECT_EQ(camapi::LoadCameraApiLibrary(1, nullptr, nullptr, false), 87);
    std::string path;
    ASSERT_TRUE(camapi::GetCameraApiLibraryPath(&path));
    EXPECT_EQ(path, hwtest::BinFolder() + "/UcxVCam.so");
}

// A single reset gives the row its default function back but leaves it in state 1 rather than 0.
// Rows -1 and 96 lie just outside the table and are ignored, so exactly one of the 87 bound rows
// is lost and 86 remain.
TEST_F(CameraApiBinding, ResettingARowKeepsItsBoundFlag) {
    ASSERT_EQ(camapi::LoadCameraApiLibrary(1, hwtest::Folder("camapi-scripted").c_str(), nullptr, false), 87);
    camapi::ResetCameraApiEntry(camapi::kRow_ucxIsOpen);
    camapi::ResetCameraApiEntry(-1);
    camapi::ResetCameraApiEntry(96);
    EXPECT_EQ(camapi::GetCameraApiEntryState(camapi::kRow_ucxIsOpen, nullptr, 0), 1);
    EXPECT_EQ(camapi::ucxIsOpen(1, 0), 31);   // the default again
    EXPECT_EQ(CountState(2), 86);
    // Resetting the whole table, unlike resetting one row, clears the flags as well, so no row
    // stays in state 1.
    camapi::ResetCameraApiEntries();
    EXPECT_EQ(CountState(0), 96);
}

// The size counts the terminating zero: 4 bytes hold "ucx" and 1 byte holds the empty text. With
// size 0 nothing is written at all, not even the terminator. A row outside 0 to 95 answers state
// 0, and the buffer still reads "?".
TEST_F(CameraApiBinding, EntryStatesNameTheirRowsCutToTheBuffer) {
    for (int row = 0; row < 96; ++row) {
        char name[64] = {};
        camapi::GetCameraApiEntryState(row, name, sizeof name);
        EXPECT_STREQ(name, kRowNames[row]) << row;
    }
    const struct {
        int row;
        std::size_t size;
        const char* expected;
    } cuts[] = {
        {0, 4, "ucx"}, {0, 1, ""}, {95, 64, "ucxGetCameraNameRef"}, {-1, 64, "?"}, {96, 64, "?"},
    };
    for (const auto& c : cuts) {
        char name[64] = "?";
        EXPECT_EQ(camapi::GetCameraApiEntryState(c.row, name, c.size), 0);
        EXPECT_STREQ(name, c.expected) << c.row << " " << c.size;
    }
    char keep[8] = "keep";
    camapi::GetCameraApiEntryState(3, keep, 0);
    EXPECT_STREQ(keep, "keep");
}

// Calls a row with value-initialised arguments; kNothing for a row without
// a result.
constexpr long long kNothing = -99;
// The result and argument types are deduced from the function pointer, so one template serves each
// signature. The void case needs its own branch under if constexpr, because a void result cannot
// be cast to a number.
template <class R, class... A>
long long CallWithZeros(R (*f)(A...)) {
    if constexpr (std::is_void_v<R>) {
        f(A{}...);
        return kNothing;
    } else {
        return static_cast<long long>(f(A{}...));
    }
}

TEST_F(CameraApiBinding, EveryUnboundRowAnswersItsDefault) {
// Makes a lambda without captures for one row, which converts to a plain function pointer. The
// table entry is cast back to the row's own type before the call, since calling through another
// type would be undefined. The parameters R, P and answer are not used here.
#define CALL_ROW(name, R, P, answer) \
    [] { return CallWithZeros(reinterpret_cast<camapi::name##_fn>(camapi::CameraApiEntry(camapi::kRow_##name))); },
    // The array follows the order of CAMERA_API_ROWS, and the loop below pairs it with kRowNames
    // by index. A row moved in one list alone would therefore show up as a wrong answer or a wrong
    // name.
    long long (*const calls[])() = {CAMERA_API_ROWS(CALL_ROW)};
#undef CALL_ROW
    const std::set<std::string> zero = {
        "ucxMSecToTicks", "ucxTicksToMSec", "ucxTtToMSec", "ucxTtToMicroSeconds", "ucxMicroSecondsToTicks",
        "ucxTicksToMicroSeconds", "ucxMSecToTicks4RX4", "ucxTicksToMSec4RX4", "ucxSetExposureTime",
        "ucxSetExposureTime2", "ucxGetExposureTime", "ucxLiveStatus", "ucxTtToNanoSeconds",
        // the zero Tt pair
        "ucxMSecToTt", "ucxMicroSecondsToTt", "ucxNanoSecondsToTt"};
    int general = 0;
    for (int row = 0; row < 96; ++row) {
        const std::string name = kRowNames[row];
        long long expected = 31;
        if (name == "ucxGetCameraType") expected = 20;
        else if (name == "ucxExit") expected = kNothing;
        else if (zero.count(name)) expected = 0;
        else ++general;
        EXPECT_EQ(calls[row](), expected) << name;
    }
    // Of the 96 rows one answers 20, one has no result and 16 answer 0, which leaves 78 with the
    // general code 31. The count also catches a misspelt name in the set above, which would match
    // no row.
    EXPECT_EQ(general, 78);
    // Through the call entries too, with real arguments.
    int32_t count = 10;
    // The outputs are filled with known values first, to show that an unbound row answers its code
    // without writing to them: count stays 10, and flags below stays 7.
    uint64_t guids[10] = {};
    EXPECT_EQ(camapi::ucxFindCameras(&count, guids), 31);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(camapi::ucxIsOpen(1, 2), 31);   // which a caller testing for nonzero reads as open
    EXPECT_EQ(camapi::ucxCloseCamera(1, 2), 31);
    camapi::ucxExit();
    uint32_t flags = 7;
    EXPECT_EQ(camapi::ucxInit2(nullptr, 0, 0x80000003u, &flags), 31);
    EXPECT_EQ(flags, 7u);
}

// This library binds rows 0 to 86. ucxInit2 and ucxMSecToTicks4RX4 lie behind them, so after a
// successful load they still give the defaults, 31 and 0.
TEST_F(CameraApiBinding, TheRealLibraryKeepsItsLastNineRowsAtTheirDefaults) {
    ASSERT_EQ(camapi::LoadCameraApiLibrary(1, nullptr, nullptr, false), 87);
    EXPECT_EQ(camapi::ucxInit2(nullptr, 0, 0x80000003u, nullptr), 31);
    // This row is fetched from the table and cast to its own type before the call, as in the test
    // of the defaults.
    auto toTicks = reinterpret_cast<camapi::ucxMSecToTicks4RX4_fn>(camapi::CameraApiEntry(camapi::kRow_ucxMSecToTicks4RX4));
    EXPECT_EQ(toTicks(1, 2, 3, 4, 5, 6), 0);
    // A bound row reaches the library: a camera that is not there is not open.
    EXPECT_EQ(camapi::ucxIsOpen(0x1234, 0x5678), 0);
}

} // namespace
