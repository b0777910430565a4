/*
 * Plays a camera in software: it answers the camera calls with fixed values and delivers prepared
 * test frames into the caller's buffers. Start posts message 0 to the worker, which after a delay
 * marks the camera as arrived and tells the callback. Attach then builds the frames,
 * OpenFrameTransfer gives their size, and StartAcquisition posts message 2, on which the worker
 * runs Deliver. The run's state (record, exposure, running and stop flags) is shared between
 * callers and worker under lock_, and Stop waits on idle_ until the worker has left the delivery.
 */
#include "camera/SyntheticCamera.h"

#include "base/Delay.h"
#include "base/Module.h"
#include "base/Path.h"
#include "steps/StepCodes.h"
#include "image/TestFileFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

namespace devcore {

namespace {

constexpr uint32_t kArrivalDelayMs = 2000;
constexpr uint32_t kPauseSliceMs = 50;
constexpr int32_t kNotAnswered = 9;   // the camera is not there (yet)
constexpr uint16_t kDarkSample = 30;
constexpr uint16_t kBrightSample = 15000;
constexpr int kBrightGapColumn = 817;
constexpr char kVersionText[] = "Synthetic software camera of DevCore, no camera needed.";
static_assert(sizeof kVersionText - 1 == 55, "the version text has 55 characters");

pfbase::CriticalSection g_switchLock;   // guards g_switchFolder
std::string g_switchFolder;

// The switch file's path: DevCore's folder, else the program's.
std::string SwitchFilePath() {
    {
        pfbase::CriticalSection::Guard hold(g_switchLock);
        if (!g_switchFolder.empty()) return pfbase::JoinPath(g_switchFolder, "synthcam.txt");
    }
    std::string module;
    // With neither path to be had, the bare name is returned, which carries no folder of its own.
    if (!pfbase::LoadedModulePath("DevCore.dll", &module) && !pfbase::ModuleFilePath(nullptr, &module))
        return "synthcam.txt";
    return pfbase::JoinPath(pfbase::DirName(module), "synthcam.txt");
}

// Stores the low 16 bits of the value, low byte first, at byte 2 x word: word 1 with 0x000A gives
// byte 2 = 0x0A and byte 3 = 0. Higher bits are dropped.
void SetWord(uint8_t* frame, int word, uint32_t value) {
    frame[2 * word] = uint8_t(value);
    frame[2 * word + 1] = uint8_t(value >> 8);
}

// The header words every test frame starts with.
void WriteFixedHeader(uint8_t* frame) {
    std::memset(frame, 0, kSyntheticHeaderBytes);
    SetWord(frame, 0, 0xFFFF);
    SetWord(frame, 1, 0x000A);
    SetWord(frame, 2, kSyntheticHeaderWords);
    SetWord(frame, 10, 0x00C7);
    SetWord(frame, 11, 0x0004);
    SetWord(frame, 14, 0x0061);
    SetWord(frame, 15, 0x0006);
}

// The words rewritten for every delivered frame. The exposure's bits 8..15
// go to word 17 and 16..23 to word 18, where the frame header is read.
void WriteDeliveryHeader(uint8_t* frame, bool eightBit, uint32_t counter, uint32_t exposure) {
    SetWord(frame, 4, eightBit ? 0xA0 : 0);
    // The counter is split unevenly: 70000 is 0x11170, so word 6 gets 0x70 and word 7 gets 0x0111.
    // Its top 8 bits are not carried, nor are the exposure's.
    SetWord(frame, 6, counter & 0xFF);
    SetWord(frame, 7, (counter >> 8) & 0xFFFF);
    SetWord(frame, 16, exposure & 0xFF);
    SetWord(frame, 17, (exposure >> 8) & 0xFF);
    SetWord(frame, 18, (exposure >> 16) & 0xFF);
}

// The samples of test frame `index` from "<n>-14b.raw" or "<n>-8b.raw" in the
// test file folder: true when the file holds them all.
bool LoadTestFile(int index, bool eightBit, uint8_t* samples, std::size_t bytes) {
    const std::string folder = GetTestFileFolder();
    if (folder.empty()) return false;
    char name[32];
    // File names count from 1: index 0 reads "1-14b.raw" or "1-8b.raw".
    std::snprintf(name, sizeof name, eightBit ? "%d-8b.raw" : "%d-14b.raw", index + 1);
    std::ifstream in(pfbase::ResolvePath(pfbase::JoinPath(folder, name)), std::ios::binary);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(samples), std::streamsize(bytes));
    // A longer file passes, as only the first `bytes` are read. A shorter one fails after its
    // bytes have already gone into `samples`, so the caller has to fill the samples again.
    return std::size_t(in.gcount()) == bytes;
}

// A ramp along the columns with an offset on the even ones that depends on the row. With base 100,
// row 0 starts 400, 101, 402 and row 1 starts 1100, 101, 1102.
void Generate16(uint8_t* samples, uint32_t base) {
    for (int r = 0; r < kSyntheticHeight; ++r) {
        const uint32_t even = r % 2 == 0 ? 300 : 1000;
        uint8_t* row = samples + std::size_t(r) * kSyntheticWidth * 2;
        for (int c = 0; c < kSyntheticWidth; ++c) {
            const uint32_t v = base + uint32_t(c) + (c % 2 == 0 ? even : 0);
            row[2 * c] = uint8_t(v);
            row[2 * c + 1] = uint8_t(v >> 8);
        }
    }
}

// The same pattern cut to 8 bits, so the ramp wraps: base 0, row 1, column 200 gives 200 + 100 =
// 300, stored as 44.
void Generate8(uint8_t* samples, uint32_t base) {
    for (int r = 0; r < kSyntheticHeight; ++r) {
        const uint32_t even = r % 2 == 0 ? 30 : 100;
        uint8_t* row = samples + std::size_t(r) * kSyntheticWidth;
        for (int c = 0; c < kSyntheticWidth; ++c) row[c] = uint8_t(base + uint32_t(c) + (c % 2 == 0 ? even : 0));
    }
}

void Fill16(uint8_t* samples, uint16_t value) {
    for (std::size_t i = 0; i < std::size_t(kSyntheticWidth) * kSyntheticHeight; ++i) {
        samples[2 * i] = uint8_t(value);
        samples[2 * i + 1] = uint8_t(value >> 8);
    }
}

} // namespace

// Only the first byte counts, and it must be the character 1; a missing or empty file, or a
// leading blank, means off. The file is read anew at each call.
bool SyntheticCameraSwitchedOn() {
    std::ifstream in(pfbase::ResolvePath(SwitchFilePath()), std::ios::binary);
    char first = 0;
    return in && in.get(first) && first == '1';
}

namespace testhook {
void SetSyntheticSwitchFolder(const std::string& folder) {
    pfbase::CriticalSection::Guard hold(g_switchLock);
    g_switchFolder = folder;
}
} // namespace testhook

CSyntheticCamera::CSyntheticCamera(EventCallback callback, uintptr_t context)
    : callback_(callback), context_(context) {}

// The flags are set before the worker is stopped, so that a running delivery ends early; the
// frames go last because the worker copies from them until then.
CSyntheticCamera::~CSyntheticCamera() {
    {
        pfbase::CriticalSection::Guard hold(lock_);
        shutdown_ = true;
        stopRequest_ = true;
    }
    // Cooperative: the delivery sees the shutdown between frames.
    worker_.Stop();
    FreeFrames();
}

// Returns before the camera is there: the arrival is announced later, from the worker thread. 1
// means the worker did not start or did not take the message.
int32_t CSyntheticCamera::Start() {
    if (worker_.Start(&CSyntheticCamera::Handler, this) != 0) return 1;
    return worker_.Put(0) == 0 ? 0 : 1;
}

int CSyntheticCamera::Handler(int value, void* context) {
    if (value != TK_MESSAGE_WAKE && value != TK_MESSAGE_STOP) static_cast<CSyntheticCamera*>(context)->OnMessage(value);
    return 0;
}

void CSyntheticCamera::OnMessage(int value) {
    // Noted before any callback can run, so that Stop can tell a call made from inside a callback
    // and not wait for itself.
    workerThread_ = std::this_thread::get_id();
    if (value == 0) {
        pfbase::Delay(kArrivalDelayMs);
        {
            // The object may have begun to close during the delay; it must then not announce a
            // camera.
            pfbase::CriticalSection::Guard hold(lock_);
            if (shutdown_) return;
        }
        // Set before the callback, so that a callback which at once asks for the camera gets an
        // answer.
        arrived_ = true;
        if (callback_)
            callback_(kSyntheticArrivalCode, context_, kSyntheticArrivalA, kSyntheticArrivalB, kSyntheticIdLo,
                      kSyntheticIdHi);
    } else if (value == 2) {
        Deliver();
    }
}

// Returns 0 in every case; a find shows only in `count`, which must come in as 0. ids[0] brings
// the wanted id and receives the camera's. Only bits set in the masks are compared, so with both
// masks 0 any id matches.
int32_t CSyntheticCamera::FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* count, uint64_t* ids) const {
    if (!arrived_ || !count || !ids || *count != 0) return 0;
    const uint32_t lo = uint32_t(ids[0]), hi = uint32_t(ids[0] >> 32);
    if ((maskLo & lo) != (maskLo & kSyntheticIdLo) || (maskHi & hi) != (maskHi & kSyntheticIdHi)) return 0;
    *count = 1;
    ids[0] = (uint64_t(kSyntheticIdHi) << 32) | kSyntheticIdLo;
    return 0;
}

// Only a command with '%' first and 'V' third has its response touched: bytes 8 to 15 are cleared.
// Others succeed with the response as it was.
int32_t CSyntheticCamera::OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* command) const {
    if (!arrived_ || !IsSyntheticId(lo, hi)) return kNotAnswered;
    if (command && command->response && command->command[0] == '%' && command->command[2] == 'V') {
        std::memset(command->response + 8, 0, 4);
        std::memset(command->response + 12, 0, 4);
    }
    return 0;
}

int32_t CSyntheticCamera::ReadData(uint32_t length, void* data, uint32_t kind, uint32_t, const uint32_t* address,
                                   uint32_t) const {
    // The answer is three 4-byte words, hence the 12 bytes asked for. Any other read also returns
    // 0 but leaves `data` unwritten.
    if (kind == 85 && address && address[0] == 16 && length >= 12 && data) {
        const uint32_t words[3] = {0, 2351, 0};
        std::memcpy(data, words, sizeof words);
    }
    return 0;
}

// Makes all frames ahead, in both depths, so that a delivery only rewrites header words and
// copies. Each frame falls back on its own to the generated pattern, so a folder may hold just
// some of the files. When memory runs out, the blocks already made are freed again.
bool CSyntheticCamera::BuildFrames() {
    try {
        for (int i = 0; i < kSyntheticTestFrames; ++i) {
            std::vector<uint8_t>& f16 = blocks16_[i];
            f16.assign(kSyntheticFrame16, 0);
            WriteFixedHeader(f16.data());
            if (!LoadTestFile(i, false, f16.data() + kSyntheticHeaderBytes, kSyntheticFrame16 - kSyntheticHeaderBytes))
                Generate16(f16.data() + kSyntheticHeaderBytes, uint32_t(100 * i));
            std::vector<uint8_t>& f8 = blocks8_[i];
            f8.assign(kSyntheticFrame8, 0);
            WriteFixedHeader(f8.data());
            if (!LoadTestFile(i, true, f8.data() + kSyntheticHeaderBytes, kSyntheticFrame8 - kSyntheticHeaderBytes))
                Generate8(f8.data() + kSyntheticHeaderBytes, uint32_t(10 * i));
        }
        for (std::vector<uint8_t>& s : specials_) {
            s.assign(kSyntheticFrame16, 0);
            WriteFixedHeader(s.data());
        }
        Fill16(specials_[0].data() + kSyntheticHeaderBytes, kDarkSample);
        uint8_t* bright = specials_[1].data() + kSyntheticHeaderBytes;
        Fill16(bright, kBrightSample);
        for (int r = 0; r < kSyntheticHeight; ++r) {
            // Clears one sample in each row, which leaves a black column in the bright frame. In
            // row 0 it is at byte 817 x 2 = 1634 after the header.
            uint8_t* s = bright + (std::size_t(r) * kSyntheticWidth + kBrightGapColumn) * 2;
            s[0] = s[1] = 0;
        }
        return true;
    } catch (const std::bad_alloc&) {
        FreeFrames();
        return false;
    }
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
void CSyntheticCamera::FreeFrames() {
    for (auto& b : blocks16_) std::vector<uint8_t>().swap(b);
    for (auto& b : blocks8_) std::vector<uint8_t>().swap(b);
    for (auto& b : specials_) std::vector<uint8_t>().swap(b);
}

bool CSyntheticCamera::Attach() {
    // A camera object that attaches again first ends what the last one ran.
    Stop();
    if (!BuildFrames()) return false;
    attached_ = true;
    return true;
}

// The frames are freed only after Stop has waited for the delivery. Called from a frame callback,
// Stop does not wait; the null record_ then makes DeliverOne return early for what is left of the
// loop.
void CSyntheticCamera::Detach() {
    attached_ = false;
    Stop();
    pfbase::CriticalSection::Guard hold(lock_);
    record_ = nullptr;
    FreeFrames();
}

int32_t CSyntheticCamera::FeatureList(int32_t& count) const {
    if (!attached_) return kNotAnswered;
    count = 0;
    return 0;
}

int32_t CSyntheticCamera::AcqControl(LineSettingList& list) const {
    list.count = 0;
    return attached_ ? 0 : kNotAnswered;
}

int32_t CSyntheticCamera::FpgaStatus(int32_t& status) const {
    status = 2;
    return attached_ ? 0 : kNotAnswered;
}

int32_t CSyntheticCamera::ImageInfo(const DvcAcquisParams& acquisition, const DvcProcessParams& process,
                                    DvcImageInfo& info) const {
    info.width = kSyntheticWidth;
    info.height = kSyntheticHeight;
    info.bitDepth = 14;
    info.bytesPerSample = 2;
    info.format = DVC_FORMAT_SINGLE_PLANE;
    for (int32_t code : process.steps) {
        if (code == kStepEnd) break;
        if (code == kStepDibOutput) {
            info.format = DVC_FORMAT_DIB;
            break;
        }
        // No break here: a DIB step later in the list still overrides the planes, so interpolation
        // followed by DIB output reports a DIB.
        if (IsInterpolationCode(code)) info.format = DVC_FORMAT_PLANES;
    }
    info.exposureTicks = double(uint32_t(acquisition.exposureTicks));
    return arrived_ ? 0 : kNotAnswered;
}

int32_t CSyntheticCamera::OpenFrameTransfer(FRAME_SEQUENCE& sequence, const DvcAcquisParams& acquisition) {
    // The camera object sizes its buffers from this answer: no delivery may
    // still write into the old ones.
    Stop();
    const bool eightBit = acquisition.outputKind == 1;
    sequence.count = 1;
    // The size covers the whole frame, header included, as DeliverOne copies both in one piece.
    sequence.entries[0] = FrameSequenceEntry{0, 0, int32_t(eightBit ? kSyntheticFrame8 : kSyntheticFrame16)};
    {
        pfbase::CriticalSection::Guard hold(lock_);
        eightBit_ = eightBit;
    }
    return attached_ ? 0 : kNotAnswered;
}

int32_t CSyntheticCamera::StartAcquisition(const ACQPARA* record, const DvcAcquisParams& acquisition) {
    Stop();
    {
        pfbase::CriticalSection::Guard hold(lock_);
        // Only the pointer is kept, and DeliverOne reads through it for each frame, so the record
        // and its buffers must outlive the run.
        record_ = record;
        exposure_ = uint32_t(acquisition.exposureTicks);
        eightBit_ = acquisition.outputKind == 1;
        // Running from the post on: a Stop before the worker takes the
        // message still waits for (and ends) this delivery.
        running_ = true;
        idle_.reset();
    }
    if (worker_.Put(2) != 0) {
        // No worker will end this run, so it is taken back here; otherwise the next Stop would
        // wait on idle_ for good.
        pfbase::CriticalSection::Guard hold(lock_);
        running_ = false;
        idle_.set();
    }
    return attached_ ? 0 : kNotAnswered;
}

int32_t CSyntheticCamera::Dispatch(int32_t, void*) const { return arrived_ ? 0 : kNotAnswered; }

int32_t CSyntheticCamera::Version(int32_t, VersionRecord& record) const {
    record.major = 1;
    record.minor = 0;
    record.year = 2009;
    record.month = 11;
    record.day = 18;
    std::memset(record.text, 0, sizeof record.text);
    // Copies 56 bytes, the 55 characters and the terminator, so the record's text must hold at
    // least that many.
    std::memcpy(record.text, kVersionText, sizeof kVersionText);
    return attached_ ? 0 : kNotAnswered;
}

void CSyntheticCamera::Stop() {
    {
        pfbase::CriticalSection::Guard hold(lock_);
        if (!running_) {
            // With nothing running, a leftover request is dropped, or it would end the next run at
            // its start.
            stopRequest_ = false;
            return;
        }
        stopRequest_ = true;
    }
    // The worker itself cannot wait for its own delivery.
    if (workerThread_.load() == std::this_thread::get_id()) return;
    // A delivery checks the request at every frame and its pauses end on
    // it, so this wait is short.
    idle_.wait(pfbase::kInfinite);
}

// Holds for the next delivered frame only; a second call before that frame replaces the first.
void CSyntheticCamera::SetSpecialFrame(int32_t kind) {
    pfbase::CriticalSection::Guard hold(lock_);
    specialKind_ = kind;
    specialPending_ = true;
}

// Spends the exposure value as milliseconds: 120 is waited as 50, 50 and 20, and 0 does not wait.
// With `endsOnStop` false only a shutdown cuts it short.
void CSyntheticCamera::Pause(bool endsOnStop) {
    uint32_t remaining;
    {
        pfbase::CriticalSection::Guard hold(lock_);
        remaining = exposure_;
    }
    // In slices, so a stop is seen within one slice; the pauses go through
    // the platform's delay, which tests take off the wall clock.
    while (remaining > 0) {
        {
            pfbase::CriticalSection::Guard hold(lock_);
            if ((endsOnStop && stopRequest_) || shutdown_) return;
        }
        const uint32_t slice = std::min(remaining, kPauseSliceMs);
        pfbase::Delay(slice);
        remaining -= slice;
    }
}

// Takes a copy of the run's state under the lock, then copies the frame and calls back without it,
// so that the callback may itself call Stop. The special request is used up here even if the frame
// is then not delivered.
void CSyntheticCamera::DeliverOne(int32_t index) {
    const ACQPARA* record;
    bool eightBit, special;
    int32_t kind;
    uint32_t exposure;
    {
        pfbase::CriticalSection::Guard hold(lock_);
        record = record_;
        eightBit = eightBit_;
        special = specialPending_;
        kind = specialKind_;
        exposure = exposure_;
        specialPending_ = false;
    }
    if (!record || !record->buffers || index >= record->count) return;
    FrameBufferEntry* entry = record->buffers[index];
    std::vector<uint8_t>* source = nullptr;
    if (special) {
        // Kinds 3 and 4 give the dark frame, 0 to 2 the bright one. Any other kind has no source:
        // the buffer stays as it was, yet the callback still reports the frame.
        if (kind == 3 || kind == 4) source = &specials_[0];
        else if (kind >= 0 && kind <= 2) source = &specials_[1];
    } else {
        const uint32_t n = counter_.load() % kSyntheticTestFrames;
        source = eightBit ? &blocks8_[n] : &blocks16_[n];
    }
    if (entry && entry->address && source && !source->empty()) {
        WriteDeliveryHeader(source->data(), eightBit && !special, counter_.load(), exposure);
        // Special frames are 16-bit even in an 8-bit run, so the copy is cut to the buffer's size.
        std::memcpy(entry->address, source->data(), std::min<std::size_t>(entry->size, source->size()));
    }
    if (record->callback) record->callback(BUSL_FRAME_COMPLETE, record->user, entry);
    // StartAcquisition does not reset this, so the frame numbers and the choice of test frame
    // carry on from one run to the next.
    ++counter_;
}

void CSyntheticCamera::Deliver() {
    int32_t count = 0, frames = 0;
    {
        pfbase::CriticalSection::Guard hold(lock_);
        // Without a record, or when closing, count stays 0 and both loops are skipped, but the end
        // below still runs and releases a waiting Stop.
        if (record_ && !shutdown_) {
            count = record_->count;
            frames = record_->frames;
        }
    }
    auto stopping = [this] {
        pfbase::CriticalSection::Guard hold(lock_);
        return stopRequest_ || shutdown_;
    };
    auto closing = [this] {
        pfbase::CriticalSection::Guard hold(lock_);
        return shutdown_;
    };
    int32_t index = 0;
    if (count > 0 && frames == -1) {
        // Continuous: a stop ends the delivery after the batch it came in,
        // whose frames keep their pace.
        bool seen = false;
        while (!seen && !closing()) {
            for (int b = 0; b < kSyntheticBatch && !closing(); ++b) {
                DeliverOne(index);
                if (stopping()) seen = true;
                Pause(false);
                // The buffers are used as a ring: with a count of 3 the order is 0, 1, 2, 0.
                index = (index + 1) % count;
            }
            // Catches a stop that came during the last pause of the batch, which would otherwise
            // cost another batch.
            if (stopping()) seen = true;
        }
    } else if (count > 0) {
        // A stop is tested before each frame here, so one that comes in the pause lets no further
        // frame out. A frame number of 0 delivers nothing.
        for (int32_t f = 0; f < frames && !stopping(); ++f) {
            DeliverOne(index);
            Pause(true);
            index = (index + 1) % count;
        }
    }
    {
        // All three change under one lock, so Stop finds the run either still going or fully
        // ended, and the request does not leak into the next run.
        pfbase::CriticalSection::Guard hold(lock_);
        running_ = false;
        stopRequest_ = false;
        idle_.set();
    }
}

} // namespace devcore
