#pragma once
// A camera without hardware. When "synthcam.txt" beside DevCore enables it,
// DVC_Init creates one: two seconds later it announces itself as a newly
// arrived camera, then answers the transport questions the camera manager
// and the camera object ask for its id, and delivers generated (or
// file-based) 1634 x 1224 frames on its own thread in place of the
// transport's frame reception.
//
// Threads: the worker thread runs the arrival and every delivery (frame
// header rewriting, copies, frame callbacks, pauses). Attach and Detach run
// on the thread that connects and closes the camera object; Stop and the
// answers run on the client's threads. Stop waits for a running delivery to
// end, so the camera object may free its frame buffers after it.
#include "tk/TKThreadedMessageQueue.h"

#include "base/Sync.h"

#include "buslink/BusLink.h"
#include <devcore/DvcRecords.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace devcore {

constexpr uint32_t kSyntheticIdLo = 0x002D0001;
constexpr uint32_t kSyntheticIdHi = 0x52E7A900;
constexpr int kSyntheticWidth = 1634;
constexpr int kSyntheticHeight = 1224;
constexpr int kSyntheticHeaderWords = 36;
constexpr std::size_t kSyntheticHeaderBytes = 2 * kSyntheticHeaderWords;
constexpr std::size_t kSyntheticFrame16 = kSyntheticHeaderBytes + 2u * kSyntheticWidth * kSyntheticHeight;
constexpr std::size_t kSyntheticFrame8 = kSyntheticHeaderBytes + 1u * kSyntheticWidth * kSyntheticHeight;
static_assert(kSyntheticFrame16 == 4000104 && kSyntheticFrame8 == 2000088, "test frame sizes");
constexpr int kSyntheticTestFrames = 10;
// Continuous delivery sees a stop only between batches of this many frames.
constexpr int kSyntheticBatch = 10;
// The arrival event's code and first values.
constexpr int32_t kSyntheticArrivalCode = 2;
constexpr uint32_t kSyntheticArrivalA = 66666;
constexpr uint32_t kSyntheticArrivalB = 1;

inline bool IsSyntheticId(uint32_t lo, uint32_t hi) { return lo == kSyntheticIdLo && hi == kSyntheticIdHi; }

// The switch file: true when "synthcam.txt" in DevCore's folder (the
// program's folder when DevCore is not loaded as a module) starts with '1'.
bool SyntheticCameraSwitchedOn();

namespace testhook {
// Reads the switch file from `folder` instead ("" restores DevCore's folder).
void SetSyntheticSwitchFolder(const std::string& folder);
} // namespace testhook

class CSyntheticCamera {
public:
    using EventCallback = void (*)(int32_t code, uintptr_t context, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

    // The frame blocks stay empty until Attach. Throws what the toolkit
    // throws when its members cannot be built.
    CSyntheticCamera(EventCallback callback, uintptr_t context);
    // Ends a delivery, stops the worker, frees the frames.
    ~CSyntheticCamera();
    CSyntheticCamera(const CSyntheticCamera&) = delete;
    CSyntheticCamera& operator=(const CSyntheticCamera&) = delete;

    // Starts the worker and asks it for the arrival; 0, or 1 when the
    // worker does not start.
    int32_t Start();
    bool arrived() const { return arrived_.load(); }
    bool attached() const { return attached_.load(); }

    // ---- answers to the camera manager ----
    // When arrived and the search pattern in ids[0] matches the synthetic
    // id under the masks, and the count came back 0: count 1 and the id.
    // Always 0.
    int32_t FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* count, uint64_t* ids) const;
    // 9 unless arrived and the id is the synthetic id; a version query
    // ('%' ... 'V') gets 0 at response bytes 8 and 12. Else 0.
    int32_t OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* command) const;
    // Kind 85 at address word 16 with room for 12 bytes: words 0, 2351, 0.
    // Always 0.
    int32_t ReadData(uint32_t length, void* data, uint32_t kind, uint32_t subkind, const uint32_t* address,
                     uint32_t timeoutMs) const;

    // ---- answers to the camera object ----
    // Builds the frames; false when their memory cannot be had (the camera
    // is then not attached).
    bool Attach();
    // Ends a delivery and frees the frames.
    void Detach();
    int32_t FeatureList(int32_t& count) const;
    int32_t AcqControl(LineSettingList& list) const;
    int32_t FpgaStatus(int32_t& status) const;
    int32_t ImageInfo(const DvcAcquisParams& acquisition, const DvcProcessParams& process, DvcImageInfo& info) const;
    int32_t OpenFrameTransfer(FRAME_SEQUENCE& sequence, const DvcAcquisParams& acquisition);
    // Stores the record (read again for every frame: buffers, callback and
    // user value) and asks the worker to deliver.
    int32_t StartAcquisition(const ACQPARA* record, const DvcAcquisParams& acquisition);
    int32_t Dispatch(int32_t code, void* data) const;
    int32_t Version(int32_t kind, VersionRecord& record) const;
    // Ends the running delivery and waits until it has (not on the worker
    // itself).
    void Stop();
    // The next delivered frame is a special frame: 3 or 4 dark, 0..2 bright.
    void SetSpecialFrame(int32_t kind);

    // The frame blocks as built (tests): 16-bit set, 8-bit set, specials.
    const uint8_t* frame16(int i) const { return blocks16_[std::size_t(i)].data(); }
    const uint8_t* frame8(int i) const { return blocks8_[std::size_t(i)].data(); }
    const uint8_t* special(int i) const { return specials_[std::size_t(i)].data(); }
    uint32_t frameCounter() const { return counter_.load(); }

private:
    static int Handler(int value, void* context);
    void OnMessage(int value);
    void Deliver();
    // Copies one frame into the current buffer and reports it.
    void DeliverOne(int32_t index);
    // Pauses the exposure time unless a shutdown (or, when asked, a stop)
    // comes first.
    void Pause(bool endsOnStop);
    bool BuildFrames();
    void FreeFrames();

    EventCallback callback_;
    uintptr_t context_;
    std::atomic<bool> arrived_{false};
    std::atomic<bool> attached_{false};

    pfbase::CriticalSection lock_;   // guards the fields down to `specialKind_`
    // Set while no delivery runs (with running_, under the lock): what a
    // Stop waits for.
    pfbase::Event idle_{true, true};
    const ACQPARA* record_ = nullptr;
    uint32_t exposure_ = 0;
    bool eightBit_ = false;
    bool stopRequest_ = false;
    bool running_ = false;
    bool shutdown_ = false;
    bool specialPending_ = false;
    int32_t specialKind_ = 0;

    std::vector<uint8_t> specials_[2];
    std::vector<uint8_t> blocks16_[kSyntheticTestFrames];
    std::vector<uint8_t> blocks8_[kSyntheticTestFrames];
    std::atomic<uint32_t> counter_{0};
    std::atomic<std::thread::id> workerThread_{};

    // Last: stopped first, so the worker never outlives what it uses.
    TKThreadedMessageQueue worker_;
};

} // namespace devcore
