#pragma once
// The frame side of a device: frame requests to the camera with their answers
// on channel 5, the frame thread that runs isochronous reception, and the
// frame-status receiver on channel 4.
//
// Thread rules: requests are sent on the caller's thread under the receiver
// lock; the frame thread only runs reception between a start and its end.
#include "Receiver.h"
#include "buslink/BusLink.h"

#include <atomic>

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

    // Sends the request in request_ and waits for the answer. timeout 0
    // sends only. Result: the answer's status, -1 for a failed send or a
    // mismatching answer, -2 when no answer came in time.
    int sendFrameRequest(uint32_t timeoutMs);
    BusLResult closeFrameTransfer();
    BusLResult configure(FRAME_FEATURES* list, int variant);
    BusLResult query(FRAME_FEATURES* list);
    BusLResult openFrameTransfer(FRAME_SEQUENCE* seq);
    BusLResult startAcquisition(ACQPARA* acq);
    BusLResult abortAcquisition();
    BusLResult frameTransferMode() const { return transferOpen_.load() ? 1 : -1; }
    void installTransferOperations() {}
    void setStartWithoutRequest(bool on) { startWithoutRequest_ = on; }
    void setSelectionUnchanged(bool on) { selectionUnchanged_ = on; }
    // Ends an open frame transfer first, then installs the mode's operations.
    void setTransferMode(uint32_t mode);

private:
    void threadRoutine();
    void onFrameStatus(uint8_t* data, uint32_t bytes);

    Device& dev_;
    pfbase::CriticalSection lock_;       // the receiver lock: requests, abort
    ChannelRange answer_;                // channel 5
    fw1394::Device isoHandle_;
    pfbase::Thread thread_;
    pfbase::Event startEvent_{false, false};
    pfbase::Event readyEvent_{false, false};
    pfbase::Event idleEvent_{true, false};
    uint32_t request_[12] = {};
    uint32_t answer_q_[48] = {};
    std::atomic<bool> transferOpen_{false};
    std::atomic<bool> abortRequested_{false};
    std::atomic<bool> startWithoutRequest_{false};
    std::atomic<bool> selectionUnchanged_{false};

    ChannelRange statusRange_;           // channel 4
    BufferedReceiver status_{"Framestatus"};
};

} // namespace buslink
