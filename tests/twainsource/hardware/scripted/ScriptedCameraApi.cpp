// A scripted camera API: a library with the camera API's names, loaded
// through the data source's binding like UcxVCam.so, whose answers and
// callbacks a test sets. It reaches what the simulated camera cannot give
// (results such as "too bright" or "not supported", exposure reports at
// will, transfer errors in a live run).
//
// Built in several forms from this one file, compiled once: it defines every
// row of the binding table, and each form's link keeps only the leading rows
// it exports (87 like UcxVCam.so, 90, 96) and may leave out one of them
// (camapi_library in hardware/CMakeLists.txt).
//
// The script: every row answers ScriptSetAnswer's value (0 at load) and
// counts its calls. ucxGrab with a live runas starts a thread that delivers
// "DIB " frames of ScriptSetFrame's size to the completion procedure until
// ucxAbortAcquisition; the next delivered status is ScriptSetFirstStatus's
// value. ucxActivateExposureControl keeps the report procedure, which
// ScriptReportExposure calls; closing the camera forgets it.
//
// Colour and scanner calls: ScriptSetFrameData gives the next live run a
// frame of the test's own (rows, orientation) instead of the generated one; the
// white-balance, matrix and live-parameter calls keep their last arguments
// (ScriptLastDoubles, ScriptLastInt); ucxCalibrateColors answers the matrix
// of ScriptSetMatrix; ucxGetScannerPositions answers ScriptSetPositions's
// record; ucxCalibrateScanner runs the passes ScriptSetScanStep set for its
// step (mode 7 to 10), calling ScriptSetScanHook's hook before each pass,
// and keeps every call's parameters and settings (ScriptScanCall).
// ScriptReportExposure calls; closing the camera forgets it. The reference
// rows keep black and white reference blocks of the camera API's layout
// (ScriptSetRefLength, ScriptRefBlock).
#include "ucxcam/UcxRecords.h"
#include "base/VersionRecord.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kRows = 96;
std::atomic<long long> g_answers[kRows];
std::atomic<int> g_calls[kRows];

// Called at every counted call, on the caller's thread.
std::atomic<void (*)(int row)> g_callHook{nullptr};

void Count(int row) {
    ++g_calls[row];
    if (auto hook = g_callHook.load()) hook(row);
}

template <class R>
R Answer(int row) {
    Count(row);
    return static_cast<R>(g_answers[row].load());
}

// The live run.
std::mutex g_lock;   // guards the fields below and the thread handle
std::thread g_live;
std::vector<std::thread> g_retired;   // runs stopped from their own callback
std::shared_ptr<std::atomic<bool>> g_stop = std::make_shared<std::atomic<bool>>(true);
std::atomic<int> g_firstStatus{0};
// How many cameras the search finds (ScriptSetCameraCount; 1 at reset).
// With more than one, each tells its own identity: the day byte of its
// information block is its guid's low word.
std::atomic<int> g_cameraCount{1};
// ScriptDescribeModes: modes 1, 3 and 7 are supported and
// described (mode 1 in frames of ScriptSetFrame's size, the others in half
// of it, 3 channels of 14 bits), and
// the sensor has that size. Off at reset: no mode is supported.
std::atomic<bool> g_describeModes{false};
// Feature words the type summary marks (ScriptSetFeature; none at reset).
std::atomic<uint32_t> g_features[UCX_FEATURE_COUNT];
std::atomic<int> g_frames{0};
int g_width = 150;
int g_height = 80;
std::thread::id g_liveId;

// The test's own live frame (guarded by g_lock): rows of
// (3 width + 3) & ~3 bytes, bottom row first, as a "DIB " frame holds them.
std::vector<uint8_t> g_frameData;
int g_frameOrientation = 2;

// Colour and scanner calls (guarded by g_lock).
constexpr int kMostDoubles = 72;
double g_lastDoubles[kRows][kMostDoubles];
int32_t g_lastInt[kRows];
UcxColorMatrix g_matrixAnswer{};
UcxScannerPositions g_positions{};
struct ScanStep {
    std::vector<double> errors;   // x, y of each pass
    int32_t result = 0;
};
ScanStep g_scan[4];
void (*g_scanHook)(int step, int pass) = nullptr;
std::vector<UcxAcquisParams> g_scanParams;
std::vector<UcxScannerCalibSet> g_scanSettings;

void Keep(int row, const double* values, int count, int32_t word) {
    std::lock_guard<std::mutex> g(g_lock);
    std::fill(std::begin(g_lastDoubles[row]), std::end(g_lastDoubles[row]), 0.0);
    if (values) std::copy(values, values + std::min(count, kMostDoubles), g_lastDoubles[row]);
    g_lastInt[row] = word;
}

// The argument record the setter rows last received, by row.
std::mutex g_recordLock;
std::vector<uint8_t> g_records[kRows];

template <class T>
void Record(int row, const T& value) {
    std::lock_guard<std::mutex> g(g_recordLock);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    g_records[row].assign(bytes, bytes + sizeof value);
}

// The exposure report.
ucxOptExposureCtrlCB g_report = nullptr;
uintptr_t g_reportUser = 0;
std::atomic<uint32_t> g_exposureUs{30000};

void LiveRun(UcxAcquisParams params, int width, int height, std::shared_ptr<std::atomic<bool>> stop) {
    const int rowBytes = (width * 3 + 3) & ~3;
    // Two buffers in turn: a delivered frame stays as it is until the next
    // one has been delivered, as a reader of the newest frame expects.
    // The buffers outlive the run, as the camera API's own frame buffers
    // live until the camera closes: a reader may still hold the last frame.
    static std::mutex keptLock;
    static std::deque<std::vector<uint8_t>> kept;
    std::vector<uint8_t>* buffers[2];
    {
        std::lock_guard<std::mutex> g(keptLock);
        for (auto& b : buffers) b = &kept.emplace_back(size_t(rowBytes) * size_t(height));
    }
    int n = 0;
    // The test's own frame is written once per run into both buffers: its
    // rows are never rewritten while a reader of the last frame may hold them.
    bool own = false;
    int orientation = 2;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_frameData.size() == buffers[0]->size()) {
            for (auto* b : buffers) std::copy(g_frameData.begin(), g_frameData.end(), b->begin());
            orientation = g_frameOrientation;
            own = true;
        }
    }
    while (!*stop) {
        std::vector<uint8_t>& rows = *buffers[n % 2];
        for (int y = 0; y < height && !own; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &rows[size_t(y) * rowBytes + 3 * size_t(x)];
                p[0] = uint8_t(x + n);
                p[1] = uint8_t(y + n);
                p[2] = uint8_t(x + y);
            }
        UcxImage image{};
        image.Version = UCX_TAG_300V;
        image.Bytes = sizeof image;
        image.dimX = width;
        image.dimY = height;
        image.pBw = rows.data();
        image.channels = UCX_CHANNELS_DIB;
        image.orientation = uint32_t(orientation);
        image.channelBytes = uint32_t(rows.size());
        const int32_t status = g_firstStatus.exchange(0);   // once, for the next frame delivered
        ++n;
        ++g_frames;
        params.complProc(status, status == 1 ? nullptr : &image, params.completionUser);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Stops the live run; a run stopped from its own callback ends by itself
// once the callback returns, and is joined by the next stop or start.
void StopLive() {
    std::vector<std::thread> old;
    {
        std::lock_guard<std::mutex> g(g_lock);
        *g_stop = true;
        if (g_live.joinable()) {
            if (g_liveId == std::this_thread::get_id()) g_retired.push_back(std::move(g_live));
            else old.push_back(std::move(g_live));
        }
        for (std::thread& t : g_retired) {
            if (t.get_id() != std::this_thread::get_id()) old.push_back(std::move(t));
        }
        g_retired.erase(std::remove_if(g_retired.begin(), g_retired.end(),
                                       [](const std::thread& t) { return !t.joinable(); }),
                        g_retired.end());
    }
    for (std::thread& t : old) t.join();
}

// The references in the camera, black (0) and white (1): blocks of the
// camera API's layout, 32-bit little-endian words: size, tag, sample offset,
// 4, width, height, bit depth, samples of the take's number, and the tag
// again. A take makes a new one; restoring or setting one replaces it.
std::mutex g_refLock;   // guards the references and their lengths
std::vector<uint8_t> g_refs[2];
uint32_t g_refLengths[2] = {96, 128};
int g_takes = 0;

void PutWord(std::vector<uint8_t>& block, size_t word, uint32_t value) {
    for (int i = 0; i < 4; ++i) block[word * 4 + size_t(i)] = uint8_t(value >> (8 * i));
}

void TakeReference(int which) {
    std::lock_guard<std::mutex> g(g_refLock);
    const uint32_t length = g_refLengths[which];
    const uint32_t tag = which == 0 ? 0x424C434Bu : 0x57485445u;
    std::vector<uint8_t> block(length);
    const size_t words = length / 4;
    ++g_takes;
    for (size_t w = 0; w < words; ++w) PutWord(block, w, uint32_t(g_takes * 1000 + int(w)));
    if (words >= 8) {
        PutWord(block, 0, length);
        PutWord(block, 1, tag);
        PutWord(block, 2, which == 0 ? 30 : 46);
        PutWord(block, 3, 4);
        PutWord(block, 4, 1360);
        PutWord(block, 5, 1024);
        PutWord(block, 6, 14);
        PutWord(block, words - 1, tag);
    }
    g_refs[which] = std::move(block);
}

int32_t ReferenceLength(int row, int which, uint32_t* length) {
    const int32_t answer = Answer<int32_t>(row);
    if (answer == 0 && length) {
        std::lock_guard<std::mutex> g(g_refLock);
        *length = g_refLengths[which];
    }
    return answer;
}

int32_t CopyReferenceOut(int row, int which, void* buffer) {
    const int32_t answer = Answer<int32_t>(row);
    if (answer != 0) return answer;
    std::lock_guard<std::mutex> g(g_refLock);
    if (g_refs[which].empty()) return 21;   // no reference in the camera
    if (buffer) std::memcpy(buffer, g_refs[which].data(), g_refs[which].size());
    return 0;
}

int32_t CopyReferenceIn(int row, int which, const void* buffer) {
    const int32_t answer = Answer<int32_t>(row);
    if (answer != 0 || !buffer) return answer;
    std::lock_guard<std::mutex> g(g_refLock);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    g_refs[which].assign(bytes, bytes + g_refLengths[which]);
    return 0;
}

} // namespace

extern "C" {

UCX_EXPORT void ScriptReset() {
    StopLive();
    g_callHook = nullptr;
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_report = nullptr;
        g_reportUser = 0;
        g_width = 150;
        g_height = 80;
        g_frameData.clear();
        g_frameOrientation = 2;
        for (auto& row : g_lastDoubles) std::fill(std::begin(row), std::end(row), 0.0);
        std::fill(std::begin(g_lastInt), std::end(g_lastInt), 0);
        g_matrixAnswer = UcxColorMatrix{};
        g_positions = UcxScannerPositions{};
        for (ScanStep& step : g_scan) step = ScanStep{};
        g_scanHook = nullptr;
        g_scanParams.clear();
        g_scanSettings.clear();
    }
    for (int i = 0; i < kRows; ++i) {
        g_answers[i] = 0;
        g_calls[i] = 0;
    }
    {
        std::lock_guard<std::mutex> g(g_recordLock);
        for (auto& r : g_records) r.clear();
    }
    g_firstStatus = 0;
    g_cameraCount = 1;
    g_describeModes = false;
    for (auto& feature : g_features) feature = 0;
    g_frames = 0;
    g_exposureUs = 30000;
    std::lock_guard<std::mutex> g(g_refLock);
    g_refs[0].clear();
    g_refs[1].clear();
    g_refLengths[0] = 96;
    g_refLengths[1] = 128;
    g_takes = 0;
}
UCX_EXPORT void ScriptSetAnswer(int row, long long value) {
    if (row >= 0 && row < kRows) g_answers[row] = value;
}
UCX_EXPORT void ScriptSetCameraCount(int count) { g_cameraCount = std::clamp(count, 1, 8); }
UCX_EXPORT void ScriptDescribeModes(int on) { g_describeModes = on != 0; }
UCX_EXPORT void ScriptSetFeature(int feature, uint32_t value) {
    if (feature >= 0 && feature < UCX_FEATURE_COUNT) g_features[feature] = value;
}
UCX_EXPORT int ScriptCalls(int row) { return row >= 0 && row < kRows ? g_calls[row].load() : 0; }
UCX_EXPORT void ScriptSetFrame(int width, int height) {
    std::lock_guard<std::mutex> g(g_lock);
    g_width = width;
    g_height = height;
}
UCX_EXPORT void ScriptSetFirstStatus(int status) { g_firstStatus = status; }
UCX_EXPORT int ScriptFrames() { return g_frames; }
UCX_EXPORT bool ScriptLiveRunning() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_live.joinable() && !*g_stop;
}
// Calls the exposure report procedure, when one is registered; true when it
// was called.
UCX_EXPORT bool ScriptReportExposure(uint32_t us) {
    ucxOptExposureCtrlCB report;
    uintptr_t user;
    {
        std::lock_guard<std::mutex> g(g_lock);
        report = g_report;
        user = g_reportUser;
    }
    if (!report) return false;
    report(us, user);
    return true;
}
UCX_EXPORT uint32_t ScriptExposureUs() { return g_exposureUs; }
// The frame the next live run delivers: `rows` of a width x height "DIB "
// frame (null: the generated frame again).
UCX_EXPORT void ScriptSetFrameData(const uint8_t* rows, int width, int height, int orientation) {
    std::lock_guard<std::mutex> g(g_lock);
    g_width = width;
    g_height = height;
    g_frameOrientation = orientation;
    if (rows) g_frameData.assign(rows, rows + size_t((width * 3 + 3) & ~3) * size_t(height));
    else g_frameData.clear();
}
UCX_EXPORT void ScriptLastDoubles(int row, double* out, int count) {
    std::lock_guard<std::mutex> g(g_lock);
    if (row < 0 || row >= kRows || !out) return;
    std::copy(g_lastDoubles[row], g_lastDoubles[row] + std::min(count, kMostDoubles), out);
}
UCX_EXPORT int32_t ScriptLastInt(int row) {
    std::lock_guard<std::mutex> g(g_lock);
    return row >= 0 && row < kRows ? g_lastInt[row] : 0;
}
UCX_EXPORT void ScriptSetMatrix(const double* m) {
    std::lock_guard<std::mutex> g(g_lock);
    std::copy(m, m + 9, g_matrixAnswer.m);
}
UCX_EXPORT void ScriptSetPositions(const uint8_t* bytes) {
    std::lock_guard<std::mutex> g(g_lock);
    std::memcpy(&g_positions, bytes, sizeof g_positions);
}
// Step `step`'s passes, (x, y) error pairs, and the call's answer.
UCX_EXPORT void ScriptSetScanStep(int step, const double* errors, int passes, int32_t result) {
    std::lock_guard<std::mutex> g(g_lock);
    if (step < 0 || step >= 4) return;
    g_scan[step].errors.assign(errors, errors + 2 * passes);
    g_scan[step].result = result;
}
// `hook` hears every counted call with its row, on the caller's thread;
// null removes it.
UCX_EXPORT void ScriptSetCallHook(void (*hook)(int row)) { g_callHook = hook; }
UCX_EXPORT void ScriptSetScanHook(void (*hook)(int step, int pass)) {
    std::lock_guard<std::mutex> g(g_lock);
    g_scanHook = hook;
}
// The parameters and settings of scanner call `index`; false when there
// was no such call.
UCX_EXPORT bool ScriptScanCall(int index, UcxAcquisParams* params, UcxScannerCalibSet* settings) {
    std::lock_guard<std::mutex> g(g_lock);
    if (index < 0 || size_t(index) >= g_scanParams.size()) return false;
    *params = g_scanParams[size_t(index)];
    *settings = g_scanSettings[size_t(index)];
    return true;
}
// Copies the argument record row `row` last received (the gain as a
// double, the cooling switch as a 32-bit word, the saturation, exposure
// control and scanner position records as they were passed) into `out`;
// the bytes copied, 0 when the row received none since the last reset.
UCX_EXPORT int ScriptLastRecord(int row, void* out, int size) {
    if (row < 0 || row >= kRows || !out || size <= 0) return 0;
    std::lock_guard<std::mutex> g(g_recordLock);
    const int n = std::min(size, int(g_records[row].size()));
    std::memcpy(out, g_records[row].data(), size_t(n));
    return n;
}
// The length the camera API gives for the black (0) or white (1) reference.
UCX_EXPORT void ScriptSetRefLength(int which, uint32_t length) {
    std::lock_guard<std::mutex> g(g_refLock);
    if (which == 0 || which == 1) g_refLengths[which] = length;
}
// Copies the reference in the camera (at most `size` bytes); its length, 0
// when the camera holds none.
UCX_EXPORT uint32_t ScriptRefBlock(int which, void* out, uint32_t size) {
    std::lock_guard<std::mutex> g(g_refLock);
    if (which != 0 && which != 1) return 0;
    const std::vector<uint8_t>& block = g_refs[which];
    if (out) std::memcpy(out, block.data(), std::min<size_t>(size, block.size()));
    return uint32_t(block.size());
}

// The rows with behaviour of their own.
UCX_EXPORT int32_t ucxFindCameras(int32_t* count, uint64_t* guids) {
    Count(0);
    if (!count || !guids) return UCX_ERR_PARAMETER;
    const int32_t answer = int32_t(g_answers[0]);
    if (answer != 0) return answer;
    const int32_t found = std::min<int32_t>(*count, g_cameraCount);
    for (int32_t i = 0; i < found; ++i) guids[i] = 0x0000'5A17'0000'0001ull + uint64_t(i);
    if (*count > 0) *count = found;
    return UCX_OK;
}
UCX_EXPORT int32_t ucxInit(UcxEventProc, uintptr_t) { return Answer<int32_t>(3); }
UCX_EXPORT void ucxExit() {
    Count(4);
    StopLive();
}
UCX_EXPORT int32_t ucxCloseCamera(uint32_t, uint32_t) {
    StopLive();
    std::lock_guard<std::mutex> g(g_lock);
    g_report = nullptr;
    g_reportUser = 0;
    return Answer<int32_t>(6);
}
UCX_EXPORT int32_t ucxGetCameraTypeSummary(uint32_t, uint32_t, UcxCameraTypeSummary* summary) {
    const int32_t answer = Answer<int32_t>(13);
    if (!summary) return UCX_ERR_PARAMETER;
    if (answer != 0) return answer;
    std::memset(summary, 0, sizeof *summary);
    summary->Version = UCX_TAG_100V;
    summary->Bytes = sizeof *summary;
    std::strcpy(summary->TypeName, "Scripted");
    for (int m = 0; m < UCX_MAX_ACQ_MODES; ++m) summary->AcqProps[m].AcqModeId = -1;
    summary->AcqProps[1].AcqModeId = 1;
    std::strcpy(summary->AcqProps[1].AcqModeName, "Scripted full frame");
    summary->AcqProps[1].ShotType = 1;
    summary->AcqProps[1].BinningFactor = 1;
    summary->AcqProps[7].AcqModeId = 7;
    std::strcpy(summary->AcqProps[7].AcqModeName, "Scripted 4 shots");
    summary->AcqProps[7].ShotType = 4;
    summary->AcqProps[7].BinningFactor = 2;
    for (int f = 0; f < UCX_FEATURE_COUNT; ++f) summary->SupportedFeatures[f] = g_features[f];
    return UCX_OK;
}
UCX_EXPORT int32_t ucxGrab(uint32_t, uint32_t, UcxAcquisParams* params, UcxImage*) {
    const int32_t answer = Answer<int32_t>(17);
    if (!params || !params->complProc) return UCX_ERR_PARAMETER;
    if (answer != 0) return answer;
    if (params->runas == 0 || params->runas == 8) return UCX_OK;
    StopLive();
    std::lock_guard<std::mutex> g(g_lock);
    g_stop = std::make_shared<std::atomic<bool>>(false);
    g_live = std::thread(LiveRun, *params, g_width, g_height, g_stop);
    g_liveId = g_live.get_id();
    return UCX_OK;
}
UCX_EXPORT int32_t ucxAbortAcquisition(uint32_t, uint32_t) {
    StopLive();
    return Answer<int32_t>(19);
}
// Answers a result code as the camera API does; a refused exposure is not
// taken.
UCX_EXPORT int32_t ucxSetExposureTime(uint32_t, uint32_t, uint32_t us) {
    const int32_t answer = Answer<int32_t>(45);
    if (answer == 0) g_exposureUs = us;
    return answer;
}
UCX_EXPORT int32_t ucxGetExposureTime(uint32_t, uint32_t) {
    Count(47);
    return int32_t(g_exposureUs.load());
}
UCX_EXPORT int32_t ucxActivateExposureControl(uint32_t, uint32_t, const UcxExpCtrl* control, uintptr_t user) {
    const int32_t answer = Answer<int32_t>(64);
    if (!control) return UCX_ERR_PARAMETER;
    Record(64, *control);
    if (answer != 0) return answer;
    std::lock_guard<std::mutex> g(g_lock);
    g_report = control->bActive ? control->pExpCallback : nullptr;
    g_reportUser = control->bActive ? user : 0;
    return UCX_OK;
}

// The other rows answer the script.
UCX_EXPORT int32_t ucxFindCamerasEx(uint32_t, uint32_t, int32_t*, uint64_t*) { return Answer<int32_t>(1); }
UCX_EXPORT int32_t ucxGetCameraType(uint32_t, uint32_t) { return Answer<int32_t>(2); }
UCX_EXPORT int32_t ucxOpenCamera(uint32_t, uint32_t) { return Answer<int32_t>(5); }
UCX_EXPORT int32_t ucxIsOpen(uint32_t, uint32_t) { return Answer<int32_t>(7); }
UCX_EXPORT int32_t ucxGetVersion(int32_t, VersionRecord*) { return Answer<int32_t>(8); }
UCX_EXPORT int32_t ucxGetInfo(uint32_t lo, uint32_t, ucxInfo* info) {
    if (info && g_cameraCount > 1) reinterpret_cast<uint8_t*>(info)[6] = uint8_t(lo);
    return Answer<int32_t>(9);
}
UCX_EXPORT int32_t ucxGetSerialNumberString(uint32_t, uint32_t, char*) { return Answer<int32_t>(10); }
UCX_EXPORT int32_t ucxGetCameraInfo(uint32_t, uint32_t, UcxCameraInfo* info) {
    if (info && g_describeModes) {
        std::lock_guard<std::mutex> g(g_lock);
        info->SensorX = uint32_t(g_width);
        info->SensorY = uint32_t(g_height);
        info->BitDepth = 14;
    }
    return Answer<int32_t>(11);
}
UCX_EXPORT int32_t ucxGetCameraTypeInfo(int32_t, int32_t, UcxCameraTypeSummary*) { return Answer<int32_t>(12); }
UCX_EXPORT int32_t ucxGetAcquisitionInfo(uint32_t, uint32_t, UcxAcquisParams* params, UcxImageInfo* info) {
    if (params && info && g_describeModes) {
        std::lock_guard<std::mutex> g(g_lock);
        const uint32_t shrink = params->mode == 1 ? 1 : 2;
        info->DimX = uint32_t(g_width) / shrink;
        info->DimY = uint32_t(g_height) / shrink;
        info->BitDeepth = 14;
        info->Channels = 3;
        info->PlaneBytes = info->DimX * info->DimY * 2;
    }
    return Answer<int32_t>(14);
}
UCX_EXPORT int32_t ucxIsAcquisitionModeSupported(uint32_t, uint32_t, int32_t mode) {
    const int32_t answer = Answer<int32_t>(15);
    if (g_describeModes) return mode == 1 || mode == 3 || mode == 7 ? 1 : 0;
    return answer;
}
UCX_EXPORT int32_t ucxAcquire(uint32_t, uint32_t, UcxAcquisParams*, UcxImage**, uint32_t) { return Answer<int32_t>(16); }
UCX_EXPORT int32_t ucxModifyLiveAcquisParams(uint32_t, uint32_t, UcxAcquisParams* params) {
    Keep(18, nullptr, 0, params ? params->correctColors : -1);
    return Answer<int32_t>(18);
}
UCX_EXPORT int32_t ucxCloseImageTransfer(uint32_t, uint32_t) { return Answer<int32_t>(20); }
UCX_EXPORT int32_t ucxFreeInternalMemory(uint32_t, uint32_t, uint32_t) { return Answer<int32_t>(21); }
UCX_EXPORT int32_t ucxGetBlackRef(uint32_t, uint32_t, UcxPercentProc, uintptr_t) {
    const int32_t answer = Answer<int32_t>(22);
    if (answer == 0) TakeReference(0);
    return answer;
}
UCX_EXPORT int32_t ucxGetBlackRefLength(uint32_t, uint32_t, uint32_t* length) {
    return ReferenceLength(23, 0, length);
}
UCX_EXPORT int32_t ucxSaveBlackRef(uint32_t, uint32_t, void* buffer) { return CopyReferenceOut(24, 0, buffer); }
UCX_EXPORT int32_t ucxRestoreBlackRef(uint32_t, uint32_t, const void* buffer) {
    return CopyReferenceIn(25, 0, buffer);
}
UCX_EXPORT int32_t ucxGetWhiteRef(uint32_t, uint32_t, int32_t, UcxPercentProc, uintptr_t) {
    const int32_t answer = Answer<int32_t>(26);
    if (answer == 0) TakeReference(1);
    return answer;
}
UCX_EXPORT int32_t ucxGetWhiteRefLength(uint32_t, uint32_t, uint32_t* length) {
    return ReferenceLength(27, 1, length);
}
UCX_EXPORT int32_t ucxGetWhiteTable(uint32_t, uint32_t, void* buffer) { return CopyReferenceOut(28, 1, buffer); }
UCX_EXPORT int32_t ucxSetWhiteTable(uint32_t, uint32_t, const void* buffer) {
    return CopyReferenceIn(29, 1, buffer);
}
UCX_EXPORT int32_t ucxSetImageWhiteBalance(uint32_t, uint32_t, double r, double g, double b) {
    const double v[3] = {r, g, b};
    Keep(30, v, 3, 0);
    return Answer<int32_t>(30);
}
UCX_EXPORT int32_t ucxSetWhiteBalance(uint32_t, uint32_t, double r, double g, double b) {
    const double v[3] = {r, g, b};
    Keep(31, v, 3, 0);
    return Answer<int32_t>(31);
}
UCX_EXPORT int32_t ucxGetCurrentWhiteBalance(uint32_t, uint32_t, double*, double*, double*) { return Answer<int32_t>(32); }
UCX_EXPORT int32_t ucxDispose(uint32_t, uint32_t, void*, uint32_t) { return Answer<int32_t>(33); }
UCX_EXPORT int32_t ucxActivatePeltier(uint32_t, uint32_t, int32_t on) {
    Record(34, on);
    return Answer<int32_t>(34);
}
UCX_EXPORT int32_t ucxMSecToTicks(uint32_t, uint32_t, int32_t, int32_t, int32_t) { return Answer<int32_t>(35); }
UCX_EXPORT int32_t ucxTicksToMSec(uint32_t, uint32_t, int32_t, int32_t, int32_t) { return Answer<int32_t>(36); }
UCX_EXPORT uint64_t ucxMSecToTt(uint32_t, uint32_t, int32_t, int32_t, int32_t) { return Answer<uint64_t>(37); }
UCX_EXPORT int32_t ucxTtToMSec(uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t) { return Answer<int32_t>(38); }
UCX_EXPORT int32_t ucxTtToMicroSeconds(uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t) { return Answer<int32_t>(39); }
UCX_EXPORT uint64_t ucxMicroSecondsToTt(uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) { return Answer<uint64_t>(40); }
UCX_EXPORT uint64_t ucxNanoSecondsToTt(uint32_t, uint32_t, uint64_t, int32_t, int32_t, int32_t) { return Answer<uint64_t>(41); }
UCX_EXPORT uint64_t ucxTtToNanoSeconds(uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t) { return Answer<uint64_t>(42); }
UCX_EXPORT int32_t ucxMicroSecondsToTicks(uint32_t, uint32_t, int32_t, int32_t, int32_t) { return Answer<int32_t>(43); }
UCX_EXPORT int32_t ucxTicksToMicroSeconds(uint32_t, uint32_t, int32_t, int32_t, int32_t) { return Answer<int32_t>(44); }
UCX_EXPORT int32_t ucxSetExposureTime2(uint32_t, uint32_t, uint32_t, uint32_t) { return Answer<int32_t>(46); }
UCX_EXPORT int32_t ucxSetDIBLuts(uint32_t, uint32_t, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t) { return Answer<int32_t>(48); }
UCX_EXPORT int32_t ucxSetScannerPositions(uint32_t, uint32_t, const UcxScannerPositions* positions) {
    if (positions) Record(49, *positions);
    return Answer<int32_t>(49);
}
UCX_EXPORT int32_t ucxGetScannerPositions(uint32_t, uint32_t, UcxScannerPositions* positions) {
    const int32_t answer = Answer<int32_t>(50);
    if (!positions) return UCX_ERR_PARAMETER;
    std::lock_guard<std::mutex> g(g_lock);
    if (answer == 0) *positions = g_positions;
    return answer;
}
UCX_EXPORT int32_t ucxResetScannerPositions(uint32_t, uint32_t) { return Answer<int32_t>(51); }
UCX_EXPORT int32_t ucxCalibrateScanner(uint32_t, uint32_t, UcxAcquisParams* params, UcxScannerCalibSet* settings,
                                       UcxScanCalibProc progress, uintptr_t user) {
    Count(52);
    if (!params || !settings || !progress) return UCX_ERR_PARAMETER;
    const int step = params->mode - 7;
    ScanStep script;
    void (*hook)(int, int);
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_scanParams.push_back(*params);
        g_scanSettings.push_back(*settings);
        if (step < 0 || step >= 4) return UCX_ERR_PARAMETER;
        script = g_scan[step];
        hook = g_scanHook;
    }
    const int passes = int(script.errors.size() / 2);
    for (int pass = 0; pass < passes; ++pass) {
        if (hook) hook(step, pass);
        if (progress(pass + 1, passes, script.errors[2 * pass], script.errors[2 * pass + 1], user) != 0) return 4;
    }
    return script.result;
}
UCX_EXPORT int32_t ucxSetEqualizer(uint32_t, uint32_t, const UcxEqualizer*) { return Answer<int32_t>(53); }
UCX_EXPORT int32_t ucxGetEqualizer(uint32_t, uint32_t, UcxEqualizer*) { return Answer<int32_t>(54); }
UCX_EXPORT int32_t ucxActivateTriggerOut(uint32_t, uint32_t, const UcxTriggerOut*) { return Answer<int32_t>(55); }
UCX_EXPORT int32_t ucxSetTriggerOut(uint32_t, uint32_t, int32_t) { return Answer<int32_t>(56); }
UCX_EXPORT int32_t ucxGetTriggerOut(uint32_t, uint32_t, int32_t*) { return Answer<int32_t>(57); }
UCX_EXPORT int32_t ucxActivateTriggerIn(uint32_t, uint32_t, int32_t) { return Answer<int32_t>(58); }
UCX_EXPORT int32_t ucxSetGain(uint32_t, uint32_t, double gain) {
    Record(59, gain);
    return Answer<int32_t>(59);
}
UCX_EXPORT int32_t ucxGetGain(uint32_t, uint32_t, double*) { return Answer<int32_t>(60); }
UCX_EXPORT int32_t ucxActivateGammaProcessing(uint32_t, uint32_t, const UcxGamma*) { return Answer<int32_t>(61); }
UCX_EXPORT int32_t ucxSetFocusCallback(uint32_t, uint32_t, const UcxFocusSetup*, uintptr_t) { return Answer<int32_t>(62); }
UCX_EXPORT int32_t ucxGetOptimalExposureTime(uint32_t, uint32_t, const UcxExpCtrl*, UcxAcquisParams*, uintptr_t) { return Answer<int32_t>(63); }
UCX_EXPORT int32_t ucxEnableExposureReports(uint32_t, uint32_t, int32_t, uintptr_t) { return Answer<int32_t>(65); }
UCX_EXPORT int32_t ucxActivateSaturationControl(uint32_t, uint32_t, const UcxSaturation* saturation) {
    if (saturation) Record(66, *saturation);
    return Answer<int32_t>(66);
}
UCX_EXPORT int32_t ucxCalibrateColors(uint32_t, uint32_t, int32_t kind, const void* patches, UcxColorMatrix* matrix,
                                      int32_t) {
    Keep(67, static_cast<const double*>(patches), 72, kind);
    const int32_t answer = Answer<int32_t>(67);
    if (!matrix) return UCX_ERR_PARAMETER;
    std::lock_guard<std::mutex> g(g_lock);
    if (answer == 0) *matrix = g_matrixAnswer;
    return answer;
}
UCX_EXPORT int32_t ucxSetColorMatrix(uint32_t, uint32_t, const UcxColorMatrix* matrix) {
    Keep(68, matrix ? matrix->m : nullptr, 9, 0);
    return Answer<int32_t>(68);
}
UCX_EXPORT int32_t ucxResetColorMatrix(uint32_t, uint32_t) { return Answer<int32_t>(69); }
UCX_EXPORT int32_t ucxGetColorMatrix(uint32_t, uint32_t, UcxColorMatrix*) { return Answer<int32_t>(70); }
UCX_EXPORT int32_t ucxUpdateFirmware(uint32_t, uint32_t, UcxFirmwareProc, uintptr_t) { return Answer<int32_t>(71); }
UCX_EXPORT int32_t ucxGetFirmwareVersionFromData(uint32_t, uint32_t, VersionRecord*) { return Answer<int32_t>(72); }
UCX_EXPORT int32_t ucxGetFirmwareVersionFromCamera(uint32_t, uint32_t, VersionRecord*) { return Answer<int32_t>(73); }
UCX_EXPORT int32_t ucxUpdateFirmware2(uint32_t, uint32_t, UcxFirmwareProc, uintptr_t, uint32_t*) { return Answer<int32_t>(74); }
UCX_EXPORT int32_t ucxGetFirmwareVersionFromData2(uint32_t, uint32_t, VersionRecord*, uint32_t*) { return Answer<int32_t>(75); }
UCX_EXPORT int32_t ucxGetFirmwareVersionFromCamera2(uint32_t, uint32_t, VersionRecord*, uint32_t*) { return Answer<int32_t>(76); }
UCX_EXPORT int32_t ucxIsLiveSupported(uint32_t, uint32_t, int32_t) { return Answer<int32_t>(77); }
UCX_EXPORT int32_t ucxGetMeasuredValue(uint32_t, uint32_t, int32_t, int32_t, double*) { return Answer<int32_t>(78); }
UCX_EXPORT int32_t ucxSetWhiteBalanceFromRect(uint32_t, uint32_t, const int32_t*) { return Answer<int32_t>(79); }
UCX_EXPORT int32_t ucxAWBCalibrationBright(uint32_t, uint32_t, double*) { return Answer<int32_t>(80); }
UCX_EXPORT int32_t ucxAWBCalibrationDark(uint32_t, uint32_t, double*) { return Answer<int32_t>(81); }
UCX_EXPORT int32_t ucxSetAWBCalibration(uint32_t, uint32_t, const double*, const double*) { return Answer<int32_t>(82); }
UCX_EXPORT int32_t ucxStartAWB(uint32_t, uint32_t, int32_t, ucxAwbCB, void*) { return Answer<int32_t>(83); }
UCX_EXPORT int32_t ucxGetAcquisParams(uint32_t, uint32_t, UcxAcquisParams*) { return Answer<int32_t>(84); }
UCX_EXPORT int32_t ucxLiveStatus(uint32_t, uint32_t) { return Answer<int32_t>(85); }
UCX_EXPORT int32_t ucxConfigureBehavior(uint32_t, uint32_t, uint32_t) { return Answer<int32_t>(86); }
UCX_EXPORT int32_t ucxSetPeltier(uint32_t, uint32_t, int32_t, int32_t) { return Answer<int32_t>(87); }
UCX_EXPORT int32_t ucxInit2(UcxEventProc, uintptr_t, uint32_t, uint32_t*) { return Answer<int32_t>(88); }
UCX_EXPORT int32_t ucxMSecToTicks4RX4(uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) { return Answer<int32_t>(89); }
UCX_EXPORT int32_t ucxTicksToMSec4RX4(uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) { return Answer<int32_t>(90); }
UCX_EXPORT int32_t ucxSearchBlemishes(uint32_t, uint32_t, void*) { return Answer<int32_t>(91); }
UCX_EXPORT int32_t ucxinternalUSBUpdateFirmware(uint32_t, uint32_t, UcxFirmwareProc, uintptr_t, const void*, uint32_t, uint32_t) { return Answer<int32_t>(92); }
UCX_EXPORT int32_t ucxUSBVersionFromCamera(uint32_t, uint32_t, VersionRecord*) { return Answer<int32_t>(93); }
UCX_EXPORT int32_t ucxUSBVersionFromData(uint32_t, uint32_t, VersionRecord*) { return Answer<int32_t>(94); }
UCX_EXPORT int32_t ucxGetCameraNameRef(int32_t) { return Answer<int32_t>(95); }

} // extern "C"
