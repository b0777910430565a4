/*
 * Keeps one table of function pointers for the camera API, fills it from a library loaded at run
 * time and sends each API call through it. Loading finds the file, records the module, index and
 * path, and binds the rows that library carries; unloading puts the defaults back and then frees
 * the module. The call entries at the end read their row's slot at each call, so they can be
 * called with no library loaded and then get the default answer. Table and load state are shared
 * by the whole file without a lock, so loading, resetting and unloading must not overlap with
 * calls.
 */
#include "hardware/parts/CameraApi.h"

#include "base/Module.h"
#include "base/Path.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <type_traits>

namespace camapi {

namespace {

// The default of a row of type F: ignores its arguments and answers
// `Answer` (nothing for a function without a result).
template <class F, long long Answer>
struct Default;
// Takes a function pointer type apart so that Call has exactly the row's signature. The primary
// template has no body, so a row type that is not a plain function pointer fails to compile.
template <class R, class... A, long long Answer>
struct Default<R (*)(A...), Answer> {
    // Pointer arguments are left untouched, so a caller must check the result before reading
    // anything the function was to fill in.
    static R Call(A...) {
        if constexpr (std::is_void_v<R>) return;
        else return static_cast<R>(Answer);
    }
};

// The type, the default and the name to look up all come from the one token `name`, so they cannot
// drift apart. R and P are unused because name##_fn already holds them.
#define CAMERA_API_ROW_INIT(name, R, P, answer) pfbase::MakeBindingRow(&Default<name##_fn, answer>::Call, #name),
// Expanded from the same list as the CameraApiRow enum, so g_rows[kRow_x] is the row of x.
pfbase::BindingRow g_rows[kCameraApiRows] = {CAMERA_API_ROWS(CAMERA_API_ROW_INIT)};
#undef CAMERA_API_ROW_INIT

constexpr const char* kLibraryNames[kCameraApiLibraryCount] = {"UcxCam.dll", "UcxVCam.dll"};
// These are prefix lengths, parallel to kLibraryNames: binding starts at row 0 and stops after the
// count. With library 1, rows 87 to 95 therefore keep their defaults.
constexpr int kLibraryRows[kCameraApiLibraryCount] = {96, 87};

// g_module and g_library change together: either null and -1, or a loaded module and a valid
// index. g_path may be empty even while a library is loaded.
pfbase::ModuleHandle g_module = nullptr;
int g_library = -1;
std::string g_path;

// Compares slots and ignores the bound flag, so a row put back by ResetCameraApiEntry no longer
// counts: 96 bound rows with one reset give 95.
int BoundRows(int count) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (g_rows[i].slot != g_rows[i].defaultStub) ++n;
    return n;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The library's path from a base: the base itself when its last part is the
// library's file name (either form of the name, any case), else the base as
// a folder with the file name appended.
std::string LibraryPath(const std::string& base, const char* fileName) {
    const size_t cut = base.find_last_of("\\/");
    const std::string last = cut == std::string::npos ? base : base.substr(cut + 1);
    const std::string wanted = pfbase::ModuleFileName(fileName);
    // Both names go through ModuleFileName first, so that two forms of the same name compare
    // equal. "dir/UcxCam.dll" comes back unchanged, while "dir" and "dir/" both become
    // "dir/UcxCam.dll".
    if (strcasecmp(pfbase::ModuleFileName(last).c_str(), wanted.c_str()) == 0) return base;
    if (!base.empty() && IsSeparator(base.back())) return base + fileName;
    return base + "/" + fileName;
}

// Only the first source given is used: baseFolder, then moduleName, then the program. A failed
// load does not move on to the next source; only tryPlainName adds a second attempt.
pfbase::ModuleHandle Load(const char* fileName, const char* baseFolder, const char* moduleName,
                          bool tryPlainName) {
    std::string base;
    if (baseFolder && *baseFolder) {
        base = baseFolder;
    } else if (moduleName && *moduleName) {
        // A module that is not loaded leaves only the plain name.
        std::string modulePath;
        // This plain-name load happens even when tryPlainName is false, and its result is final.
        if (!pfbase::LoadedModulePath(moduleName, &modulePath)) return pfbase::LoadModule(fileName);
        base = pfbase::DirName(modulePath);
    } else {
        std::string program;
        if (pfbase::ModuleFilePath(nullptr, &program)) base = pfbase::DirName(program);
    }
    // An empty base, left when the program's path cannot be found, is skipped here because
    // LibraryPath would turn it into "/UcxCam.dll", a file in the root folder.
    pfbase::ModuleHandle module = base.empty() ? nullptr : pfbase::LoadModule(LibraryPath(base, fileName));
    if (!module && tryPlainName) module = pfbase::LoadModule(fileName);
    return module;
}

// F must be the type the row was made with, as calling through another function type is undefined.
// CAMERA_API_CALL guarantees this by forming both F and the row from one name.
template <class F>
F Entry(CameraApiRow row) {
    return pfbase::SlotAs<F>(g_rows[row]);
}

} // namespace

const char* CameraApiLibraryName(int libraryIndex) {
    return libraryIndex >= 0 && libraryIndex < kCameraApiLibraryCount ? kLibraryNames[libraryIndex] : nullptr;
}

int CameraApiLibraryRows(int libraryIndex) {
    return libraryIndex >= 0 && libraryIndex < kCameraApiLibraryCount ? kLibraryRows[libraryIndex] : 0;
}

// A library that binds fewer rows than expected still stays loaded, so callers must compare the
// result with CameraApiLibraryRows and not just with 0. A bad index gives 0 even while a library
// is loaded.
int LoadCameraApiLibrary(int libraryIndex, const char* baseFolder, const char* moduleName, bool tryPlainName) {
    if (libraryIndex < 0 || libraryIndex >= kCameraApiLibraryCount) return 0;
    // A second load re-uses the loaded library, whichever index it names.
    if (g_module) return BoundRows(kLibraryRows[g_library]);
    pfbase::ModuleHandle module = Load(kLibraryNames[libraryIndex], baseFolder, moduleName, tryPlainName);
    if (!module) return 0;
    // State is recorded only after the load succeeded, so a failed attempt leaves the way open for
    // another library.
    g_module = module;
    g_library = libraryIndex;
    if (!pfbase::ModuleFilePath(module, &g_path)) g_path.clear();
    return pfbase::BindTable(module, g_rows, kLibraryRows[libraryIndex]);
}

void UnloadCameraApiLibrary() {
    // The defaults go back before the library goes, so no row points into
    // freed code.
    ResetCameraApiEntries();
    // With nothing loaded, the call just resets the rows, so a repeated unload does no harm.
    if (g_module) pfbase::FreeModule(g_module);
    g_module = nullptr;
    g_library = -1;
    g_path.clear();
}

int GetCameraApiEntryState(int row, char* name, std::size_t size) {
    if (row < 0 || row >= kCameraApiRows) return 0;
    const pfbase::BindingRow& r = g_rows[row];
    if (name && size > 0) {
        // One byte is kept for the terminator: with size 8, "ucxInit2" is cut to 7 characters and
        // reads "ucxInit". The copy comes before the bound check, so the name is delivered for
        // state 0 too.
        const std::size_t n = std::min(size - 1, std::strlen(r.name));
        std::memcpy(name, r.name, n);
        name[n] = '\0';
    }
    if (!r.bound) return 0;
    // State 1 also appears after ResetCameraApiEntry on a working row, because that call changes
    // the slot but not the bound flag.
    return r.slot != r.defaultStub ? 2 : 1;
}

// True means a library is loaded, not that the path is known: the string is empty if the module's
// path could not be read at load time.
bool GetCameraApiLibraryPath(std::string* path) {
    if (!g_module || !path) return false;
    *path = g_path;
    return true;
}

bool GetCameraApiLibraryFileName(char* buffer, std::size_t size) {
    if (!g_module || !buffer || size == 0) return false;
    const std::string file = pfbase::BaseName(g_path);
    const std::size_t n = std::min(size - 1, file.size());
    std::memcpy(buffer, file.data(), n);
    buffer[n] = '\0';
    return true;
}

void ResetCameraApiEntry(int row) {
    if (row < 0 || row >= kCameraApiRows) return;
    g_rows[row].slot = g_rows[row].defaultStub;
}

// Covers the whole table whichever library is loaded, but leaves the module loaded.
// LoadCameraApiLibrary then only counts rows and does not bind again, so UnloadCameraApiLibrary
// must come before a new bind.
void ResetCameraApiEntries() { pfbase::ResetBindingTable(g_rows, kCameraApiRows); }

int LoadedCameraApiLibrary() { return g_module ? g_library : -1; }

// A row in range without a library function gives its default, so a non-null answer does not show
// that the library has the function; GetCameraApiEntryState does.
CameraApiFunction CameraApiEntry(int row) {
    return row >= 0 && row < kCameraApiRows ? g_rows[row].slot : nullptr;
}

// Every expected row must be bound. If library 0 loads with only 90 of 96 rows, it stays loaded,
// the second call counts the same 90 against 87, and the answer is -1.
int ChooseCameraApiLibrary(const char* moduleName) {
    if (LoadCameraApiLibrary(0, nullptr, moduleName, false) == kLibraryRows[0]) return 0;
    // With library 1 already loaded and complete, the first test sees 87 instead of 96 and this
    // one matches, so the answer is again 1. The result is decided by the count;
    // LoadedCameraApiLibrary tells which file is in use.
    if (LoadCameraApiLibrary(1, nullptr, moduleName, false) == kLibraryRows[1]) return 1;
    return -1;
}

// ---------------------------------------------------------------------------
// Call entries.

#define CAMERA_API_CALL(name) Entry<name##_fn>(kRow_##name)

// The entries add no checks of their own: arguments and result pass through unchanged. On a
// default row `count` keeps the caller's value, so it needs a start value.
int32_t ucxFindCameras(int32_t* count, uint64_t* guids) { return CAMERA_API_CALL(ucxFindCameras)(count, guids); }
int32_t ucxGetCameraType(uint32_t lo, uint32_t hi) { return CAMERA_API_CALL(ucxGetCameraType)(lo, hi); }
int32_t ucxInit(UcxEventProc proc, uintptr_t user) { return CAMERA_API_CALL(ucxInit)(proc, user); }
// The default has no result to give, so without a library this does nothing and the caller cannot
// tell.
void ucxExit() { CAMERA_API_CALL(ucxExit)(); }
int32_t ucxOpenCamera(uint32_t lo, uint32_t hi) { return CAMERA_API_CALL(ucxOpenCamera)(lo, hi); }
int32_t ucxCloseCamera(uint32_t lo, uint32_t hi) { return CAMERA_API_CALL(ucxCloseCamera)(lo, hi); }
int32_t ucxIsOpen(uint32_t lo, uint32_t hi) { return CAMERA_API_CALL(ucxIsOpen)(lo, hi); }
int32_t ucxGetVersion(int32_t component, VersionRecord* version) {
    return CAMERA_API_CALL(ucxGetVersion)(component, version);
}
int32_t ucxGetInfo(uint32_t lo, uint32_t hi, ucxInfo* info) { return CAMERA_API_CALL(ucxGetInfo)(lo, hi, info); }
int32_t ucxGetCameraInfo(uint32_t lo, uint32_t hi, UcxCameraInfo* info) {
    return CAMERA_API_CALL(ucxGetCameraInfo)(lo, hi, info);
}
int32_t ucxGetCameraTypeSummary(uint32_t lo, uint32_t hi, UcxCameraTypeSummary* summary) {
    return CAMERA_API_CALL(ucxGetCameraTypeSummary)(lo, hi, summary);
}
int32_t ucxGetAcquisitionInfo(uint32_t lo, uint32_t hi, UcxAcquisParams* params, UcxImageInfo* info) {
    return CAMERA_API_CALL(ucxGetAcquisitionInfo)(lo, hi, params, info);
}
int32_t ucxIsAcquisitionModeSupported(uint32_t lo, uint32_t hi, int32_t mode) {
    return CAMERA_API_CALL(ucxIsAcquisitionModeSupported)(lo, hi, mode);
}
int32_t ucxGrab(uint32_t lo, uint32_t hi, UcxAcquisParams* params, UcxImage* image) {
    return CAMERA_API_CALL(ucxGrab)(lo, hi, params, image);
}
int32_t ucxModifyLiveAcquisParams(uint32_t lo, uint32_t hi, UcxAcquisParams* params) {
    return CAMERA_API_CALL(ucxModifyLiveAcquisParams)(lo, hi, params);
}
int32_t ucxAbortAcquisition(uint32_t lo, uint32_t hi) { return CAMERA_API_CALL(ucxAbortAcquisition)(lo, hi); }
int32_t ucxFreeInternalMemory(uint32_t lo, uint32_t hi, uint32_t parts) {
    return CAMERA_API_CALL(ucxFreeInternalMemory)(lo, hi, parts);
}
// A default row never calls `proc`, so a caller must not wait for progress unless the result shows
// that the call was accepted.
int32_t ucxGetBlackRef(uint32_t lo, uint32_t hi, UcxPercentProc proc, uintptr_t user) {
    return CAMERA_API_CALL(ucxGetBlackRef)(lo, hi, proc, user);
}
// The length comes back through the pointer, so check the result before sizing a buffer for
// ucxSaveBlackRef with it.
int32_t ucxGetBlackRefLength(uint32_t lo, uint32_t hi, uint32_t* length) {
    return CAMERA_API_CALL(ucxGetBlackRefLength)(lo, hi, length);
}
int32_t ucxSaveBlackRef(uint32_t lo, uint32_t hi, void* buffer) {
    return CAMERA_API_CALL(ucxSaveBlackRef)(lo, hi, buffer);
}
int32_t ucxRestoreBlackRef(uint32_t lo, uint32_t hi, const void* buffer) {
    return CAMERA_API_CALL(ucxRestoreBlackRef)(lo, hi, buffer);
}
int32_t ucxGetWhiteRef(uint32_t lo, uint32_t hi, int32_t ticks, UcxPercentProc proc, uintptr_t user) {
    return CAMERA_API_CALL(ucxGetWhiteRef)(lo, hi, ticks, proc, user);
}
int32_t ucxGetWhiteRefLength(uint32_t lo, uint32_t hi, uint32_t* length) {
    return CAMERA_API_CALL(ucxGetWhiteRefLength)(lo, hi, length);
}
int32_t ucxGetWhiteTable(uint32_t lo, uint32_t hi, void* buffer) {
    return CAMERA_API_CALL(ucxGetWhiteTable)(lo, hi, buffer);
}
int32_t ucxSetWhiteTable(uint32_t lo, uint32_t hi, const void* buffer) {
    return CAMERA_API_CALL(ucxSetWhiteTable)(lo, hi, buffer);
}
int32_t ucxSetImageWhiteBalance(uint32_t lo, uint32_t hi, double red, double green, double blue) {
    return CAMERA_API_CALL(ucxSetImageWhiteBalance)(lo, hi, red, green, blue);
}
int32_t ucxSetWhiteBalance(uint32_t lo, uint32_t hi, double red, double green, double blue) {
    return CAMERA_API_CALL(ucxSetWhiteBalance)(lo, hi, red, green, blue);
}
int32_t ucxDispose(uint32_t lo, uint32_t hi, void* value, uint32_t code) {
    return CAMERA_API_CALL(ucxDispose)(lo, hi, value, code);
}
int32_t ucxActivatePeltier(uint32_t lo, uint32_t hi, int32_t on) {
    return CAMERA_API_CALL(ucxActivatePeltier)(lo, hi, on);
}
int32_t ucxMSecToTicks(uint32_t lo, uint32_t hi, int32_t ms, int32_t mode, int32_t speed) {
    return CAMERA_API_CALL(ucxMSecToTicks)(lo, hi, ms, mode, speed);
}
int32_t ucxTicksToMSec(uint32_t lo, uint32_t hi, int32_t ticks, int32_t mode, int32_t speed) {
    return CAMERA_API_CALL(ucxTicksToMSec)(lo, hi, ticks, mode, speed);
}
int32_t ucxMicroSecondsToTicks(uint32_t lo, uint32_t hi, int32_t us, int32_t mode, int32_t speed) {
    return CAMERA_API_CALL(ucxMicroSecondsToTicks)(lo, hi, us, mode, speed);
}
int32_t ucxSetExposureTime(uint32_t lo, uint32_t hi, uint32_t us) {
    return CAMERA_API_CALL(ucxSetExposureTime)(lo, hi, us);
}
int32_t ucxGetExposureTime(uint32_t lo, uint32_t hi) { return CAMERA_API_CALL(ucxGetExposureTime)(lo, hi); }
// The four tables share one pointer type, so a wrong order compiles; keep grey, red, green, blue
// here and in the row's type.
int32_t ucxSetDIBLuts(uint32_t lo, uint32_t hi, const uint8_t* grey, const uint8_t* red, const uint8_t* green,
                      const uint8_t* blue, int32_t length) {
    return CAMERA_API_CALL(ucxSetDIBLuts)(lo, hi, grey, red, green, blue, length);
}
int32_t ucxSetScannerPositions(uint32_t lo, uint32_t hi, const UcxScannerPositions* positions) {
    return CAMERA_API_CALL(ucxSetScannerPositions)(lo, hi, positions);
}
int32_t ucxGetScannerPositions(uint32_t lo, uint32_t hi, UcxScannerPositions* positions) {
    return CAMERA_API_CALL(ucxGetScannerPositions)(lo, hi, positions);
}
int32_t ucxCalibrateScanner(uint32_t lo, uint32_t hi, UcxAcquisParams* params, UcxScannerCalibSet* set,
                            UcxScanCalibProc proc, uintptr_t user) {
    return CAMERA_API_CALL(ucxCalibrateScanner)(lo, hi, params, set, proc, user);
}
int32_t ucxSetGain(uint32_t lo, uint32_t hi, double gain) { return CAMERA_API_CALL(ucxSetGain)(lo, hi, gain); }
int32_t ucxActivateExposureControl(uint32_t lo, uint32_t hi, const UcxExpCtrl* control, uintptr_t user) {
    return CAMERA_API_CALL(ucxActivateExposureControl)(lo, hi, control, user);
}
int32_t ucxActivateSaturationControl(uint32_t lo, uint32_t hi, const UcxSaturation* saturation) {
    return CAMERA_API_CALL(ucxActivateSaturationControl)(lo, hi, saturation);
}
int32_t ucxCalibrateColors(uint32_t lo, uint32_t hi, int32_t kind, const void* patches, UcxColorMatrix* matrix,
                           int32_t extra) {
    return CAMERA_API_CALL(ucxCalibrateColors)(lo, hi, kind, patches, matrix, extra);
}
int32_t ucxSetColorMatrix(uint32_t lo, uint32_t hi, const UcxColorMatrix* matrix) {
    return CAMERA_API_CALL(ucxSetColorMatrix)(lo, hi, matrix);
}
int32_t ucxGetFirmwareVersionFromCamera(uint32_t lo, uint32_t hi, VersionRecord* version) {
    return CAMERA_API_CALL(ucxGetFirmwareVersionFromCamera)(lo, hi, version);
}
int32_t ucxInit2(UcxEventProc proc, uintptr_t user, uint32_t flags, uint32_t* resultFlags) {
    return CAMERA_API_CALL(ucxInit2)(proc, user, flags, resultFlags);
}

#undef CAMERA_API_CALL

} // namespace camapi
