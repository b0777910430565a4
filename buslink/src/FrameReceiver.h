#pragma once
// The frame side of a device: frame requests to the camera with their answers
// on channel 5, the buffer plan that cuts the stream into driver read buffers
// lying inside the caller's frame buffers, the frame thread that runs
// isochronous reception, the frame-status receiver on channel 4 and the abort
// protocol.
//
// Thread rules: configure, query, open, close, start and abort come from the
// caller's thread (start and abort of one device one at a time); the frame
// thread alone waits on and resubmits read buffers; FrameCB runs on the frame
// thread (iso path) or the frame-status thread. The frame buffer table's
// received counts are shared by both threads and atomic. handBack may come
// from any thread, also from inside FrameCB.
#include "Receiver.h"
#include "buslink/BusLink.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace buslink {

class Device;

class FrameReceiver {
public:
    explicit FrameReceiver(Device& device);
    ~FrameReceiver();
    FrameReceiver(const FrameReceiver&) = delete;
    FrameReceiver& operator=(const FrameReceiver&) = delete;

    // Channel 5 and the frame thread (connect); undone by stop().
    bool prepare();
    void stop(bool protocol);
    bool prepareStatus();
    void stopStatus();

    BusLResult configure(FRAME_FEATURES* list, int variant);
    BusLResult query(FRAME_FEATURES* list);
    BusLResult openFrameTransfer(FRAME_SEQUENCE* seq);
    BusLResult closeFrameTransfer();
    // What sendFrameRequest gives besides the camera's answer status.
    static constexpr int kRequestFailed = -1;
    static constexpr int kRequestUnanswered = -2;

    BusLResult frameTransferMode() const { return transferOpen_.load() ? BUSL_TRANSFER_OPEN : BUSL_TRANSFER_CLOSED; }
    BusLResult startAcquisition(ACQPARA* acq);
    BusLResult abortAcquisition();

    void setStartWithoutRequest(bool on) { startWithoutRequest_ = on; }
    void setSelectionUnchanged(bool on) { selectionUnchanged_ = on; }
    // Until the camera is disconnected, runs started from now on keep each
    // frame reported with a buffer from the driver until handBack gives its
    // buffer address back: no frame of the run is written into that buffer
    // meanwhile, the next lap of a ring nor a later frame of a finite run
    // that was planned into the same buffer.
    void setHoldFrames(bool on) { holdFrames_ = on; }
    // The frame of the running acquisition in the buffer at `address` may be
    // written again. An address no frame of the run holds is ignored.
    BusLResult handBack(const void* address);
    // Every transfer mode uses the one set of operations of this class, so
    // setting one only ends an open frame transfer.
    void setTransferMode(uint32_t mode);
    // The bus's nodes changed (a bus reset): a running acquisition's
    // isochronous resources are gone and its stream no longer reaches the
    // driver. The frame thread takes its buffers back, allocates the
    // resources again and goes on from the first buffer of the frame the
    // reset cut, which is lost; when they cannot be had again, the run ends
    // with one report of BUSL_FRAME_RECEIVED without a buffer. Any thread.
    void nodesChanged();

private:
    struct Slice {
        uint32_t size = 0;
        uint32_t received = 0;
        fw1394::Status status = 0;
        bool header = false;              // starts a frame whose type has a header
        bool last = false;                // ends its frame
        FrameBufferEntry* entry = nullptr;   // set on the first slice of a frame
        int frame = -1;                      // the planned frame it belongs to
        uint8_t* data = nullptr;
        std::unique_ptr<fw1394::Overlapped> ov{new fw1394::Overlapped};
    };
    struct TableEntry {
        uint8_t* address = nullptr;
        uint32_t expected = 0;
        // Whole once all its packets are in: more bytes than all but its
        // last packet hold, as the last one may be short.
        uint32_t wholeAbove = 0;
        bool whole(uint32_t bytes) const { return bytes > wholeAbove; }
        std::atomic<uint32_t> received{0};
        // Holding runs only: set by the frame thread before the frame's
        // last bytes are counted, so before it can be reported; cleared by
        // handBack. No frame is given to the driver in a held frame's
        // buffer.
        std::atomic<bool> held{false};
        // Holding runs: reported to the caller with its buffer (so only
        // handBack frees it), and when the frame thread found its bytes in.
        // A held frame not given has its status still to come.
        std::atomic<bool> given{false};
        std::atomic<int64_t> completedAt{0};
        // Holding runs: the frame thread's count of frames handled with
        // this one, so the newest of the frames waiting for a status is
        // known.
        std::atomic<uint64_t> completedSeq{0};
    };

    // Sends request_ and waits for the answer. timeout 0 sends only.
    // Result: the answer's status, kRequestFailed for a failed send or a
    // mismatching answer, kRequestUnanswered when no answer came in time.
    int sendFrameRequest(uint32_t timeoutMs);
    int answerLength() const { return int((answer_[0] >> 8) & 0xFF); }
    uint8_t answerByte(int i) const { return uint8_t(answer_[1 + i / 4] >> (8 * (i % 4))); }
    BusLResult queryInto(FRAME_FEATURES* list, int32_t capacity);
    int sendAbortRequest();
    BusLResult buildPlan(const ACQPARA& acq, int32_t passes);
    BusLResult setupRequest(const ACQPARA* acq, bool* failedRun);
    BusLResult handOver(const ACQPARA* acq, const uint32_t* startRequest, bool* failedRun);
    void internalAbort();
    // Waits until the frame thread has ended its run (not on that thread).
    void waitIdle();
    // Waits until no frame status is being reported.
    void waitForReports();
    void threadRoutine();
    void isoFunc();
    bool submit(int slice, bool first);
    // Holding rings: submits, within the submission limit, the next slices
    // whose frames are neither held nor still with the driver, a frame's
    // slices one after the other.
    void submitReleased();
    // Holding finite runs: submits, within the submission limit, the
    // planned slices in their order for as long as the next one may be
    // given to the driver.
    void submitPlanned();
    // Whether `slice` may go to the driver now: outside holding runs, and
    // for all but a frame's first slice, always; a frame's first slice once
    // its buffer is free.
    bool mayGive(int slice) const;
    // No frame planned into the frame's buffer, itself included, is with
    // the driver or held.
    bool frameFree(int frame) const;
    // Holding runs with every buffer away: waits for a hand-back, at most
    // until the first frame still waiting for its status is overdue, and
    // gives the overdue ones back to the ring (their status was lost). A
    // continuous run gives back at once the frames waiting before a later
    // one (releaseLostStatuses).
    void awaitHandBack();
    // Holding finite runs, once reception stopped: waits, as long as a
    // status may still come, for the statuses of the frames whose bytes are
    // in; when the run ends with frames the caller never got, tells it so.
    void awaitLastStatuses();
    // Holding finite runs whose every frame was reported (with its buffer
    // or without): takes the buffers still with the driver back, so the
    // frame thread ends the run. Either thread: each looks after its own
    // step (the status receiver after a report, the frame thread before
    // each wait on a buffer), so a buffer given meanwhile is found too.
    void takeBackOnceReported();
    bool everyFrameReported() const;
    // Whether a held frame not given has its status still to come.
    bool awaitingStatus();
    // Frees the held frames not given whose status is overdue at `now`;
    // their number. The earliest time one of those left falls due goes to
    // `nextDue` (unchanged when none is left).
    int releaseOverdue(int64_t now, int64_t* nextDue);
    // Holding runs: a status that reports no frame is about the frame whose
    // bytes came in first: it goes back to the ring. Caller holds
    // statusLock_.
    void releaseUnreported();
    // Holding continuous runs, at a status about a frame and with every
    // buffer away: the frames waiting for a status that came in before the
    // newest one waiting lost theirs and go back to the ring; their number.
    // Caller holds statusLock_.
    int releaseLostStatuses();
    void completeSlice(Slice& s, fw1394::Status st, uint32_t bytes);
    // A slice the driver gave back: its completion status and bytes.
    struct TakenBack {
        int slice;
        fw1394::Status status;
        uint32_t bytes;
    };
    // After a bus reset, on the frame thread: takes every buffer back from
    // the driver (`back` holds those already taken, in order), keeps what
    // came before the reset cut the stream, allocates the resources again
    // and gives the buffers again from the first one of the cut frame on.
    // false when the run cannot go on.
    bool restartAfterReset(std::vector<TakenBack> back);
    // Frame thread: waits for the oldest buffer with the driver and takes
    // it back.
    TakenBack takeOldest();
    // Frame thread, in its reception loop: what a reset announced since the
    // last look leaves it to do (nothing, the run lost, stop, go on).
    enum class AfterReset { kNone, kLost, kStop, kGoOn };
    AfterReset onReset(std::vector<TakenBack> back);
    // Gives the run's channel and bandwidth back, once.
    void freeResources();
    void frameHandled();
    // The first completed frame's table entry from `start` on, taken for the
    // status receiver with the bytes that came of it, or -1. Caller holds
    // statusLock_.
    int takeCompletedFrame(size_t start, uint32_t* bytes);
    void onFrameStatus(uint8_t* data, uint32_t bytes);

    Device& dev_;
    pfbase::CriticalSection lock_;       // the receiver lock: requests, abort
    ChannelRange answerRange_;           // channel 5
    fw1394::Device isoHandle_;
    pfbase::Thread thread_;
    pfbase::Event startEvent_{false, false};
    pfbase::Event readyEvent_{false, false};
    // Manual reset, set while the frame thread runs no acquisition, and
    // from the start: a device whose frame thread never ran is idle too.
    pfbase::Event idleEvent_{true, true};
    uint32_t request_[12] = {};
    uint32_t answer_[48] = {};

    // Stream parameters from the open answer.
    uint32_t channel_ = 0, speed_ = 0, packetSize_ = 0;
    uint64_t totalPackets_ = 0;
    std::vector<FrameSequenceEntry> open_;
    std::vector<FrameSequenceEntry> selected_;

    // The buffer plan and what it was made for.
    std::vector<FrameSequenceEntry> planSequence_;
    int32_t planCount_ = -1, planFrames_ = 0;
    std::vector<int32_t> planWords_;
    std::vector<FrameBufferEntry> planBuffers_;
    std::vector<FrameBufferEntry> frameEntries_;   // per planned frame, the iso path's entry copies
    std::vector<Slice> slices_;
    uint32_t largest_ = 0;
    bool ring_ = false;
    fw1394::IsochAllocRes allocRes_{};   // the run's allocation, for a reset

    // Set by nodesChanged, taken by the frame thread.
    std::atomic<bool> resetSeen_{false};
    // Reception started again after a reset, and no frame has ended since
    // (written by the frame thread). A frame that then ends not whole is the
    // tail of one the camera sent in part before reception started: not one
    // of the frames its statuses count. A status that comes meanwhile may be
    // about a frame the camera sent whole while nobody received.
    std::atomic<bool> restarted_{false};

    std::deque<int> free_;
    std::deque<int> submitted_;
    int lastSubmitted_ = -1;
    // Holding runs: per planned frame its first slice and how many of its
    // slices the driver has now.
    std::vector<int> firstSlice_;
    std::vector<int> frameOut_;
    // Per planned frame, the planned frames whose buffer starts at the same
    // address (the frame among them): a finite run may plan several frames
    // into one buffer.
    std::vector<int> sharingOf_;
    std::vector<std::vector<int>> sharing_;
    std::atomic<bool> holding_{false};   // this run holds reported frames
    std::atomic<bool> holdFrames_{false};
    // Set by every hand-back and by an abort: a holding run whose buffers
    // are all with the caller waits for it.
    pfbase::Event handBackEvent_{false, false};
    uint64_t runBytes_ = 0;

    std::vector<std::unique_ptr<TableEntry>> table_;
    std::atomic<size_t> cursor_{0};
    std::atomic<int> currentFrame_{-1};

    std::atomic<FrameCB> frameCb_{nullptr};
    std::atomic<uintptr_t> frameUser_{0};

    std::atomic<bool> transferOpen_{false};
    std::atomic<bool> selectionValid_{false};
    std::atomic<bool> selectionUnchanged_{false};
    std::atomic<bool> resourcesAllocated_{false};
    std::atomic<bool> isoReady_{false};
    std::atomic<bool> receptionRunning_{false};
    std::atomic<bool> startConfirmed_{false};
    std::atomic<bool> aborting_{false};
    std::atomic<bool> abortRetryPending_{false};
    std::atomic<bool> abortRequested_{false};
    std::atomic<bool> startWithoutRequest_{false};
    std::atomic<bool> continuous_{false};

    // Frame-status receiver.
    ChannelRange statusRange_;           // channel 4
    BufferedReceiver status_{"Framestatus"};
    pfbase::CriticalSection statusLock_;   // guards statusEntries_ and the counters
    // Held while a frame status is reported, so an abort or a failed start
    // can wait until no report is under way. Taken before statusLock_.
    pfbase::CriticalSection reportLock_;
    std::atomic<FrameCB> statusCb_{nullptr};
    std::atomic<uintptr_t> statusUser_{0};
    bool statusCopy_ = false;
    int32_t statusBuffers_ = 0;                   // buffer count of the copy
    std::vector<FrameBufferEntry> statusEntries_;   // per buffer, or per frame of one buffer
    uint32_t statusPerCycle_ = 0, statusCounter_ = 0, cycleCounter_ = 0, cycles_ = 0;
    FrameBufferEntry statusReport_{};    // the entry copy handed to FrameCB
    // The hand-over of completed frames from the frame thread to the status
    // receiver: a "frame complete" status is matched to a buffer only once
    // the frame thread has handled as many frames as completions came in,
    // or has found it complete, or the run has ended. Both counts start at
    // zero with each run; the event is set after each frame and at the end.
    std::atomic<uint64_t> framesHandled_{0};
    std::atomic<uint64_t> completionsReported_{0};
    // Holding runs: frames reported with their buffer in this run (by the
    // status receiver or, for a frame with a header, the frame thread).
    std::atomic<uint64_t> framesGiven_{0};
    // Frames whose status reported them without a buffer (not found,
    // incomplete, a user status): a finite run's end has nothing more to
    // tell of them.
    std::atomic<uint64_t> framesReportedLost_{0};
    pfbase::Event frameHandledEvent_{false, false};
};

} // namespace buslink
