#pragma once
// The camera object's frame transfer: whether the transport's transfer is
// open and of which kind, the frame buffers the transport writes into (one
// per frame, or a scan's three in rotation with the descriptors of its later
// frames aliasing them), and the transport's acquisition record over them.
// A transfer opens in one place (Open) for every kind: the frame types of
// the plan, the buffers laid over what the transport answered. Whenever the
// buffers are laid anew the part tells the owner (the hand-over's flags are
// then free).
//
// Threads: the client thread opens, lays and closes, with no run going; the
// frame worker reads the descriptors of a running acquisition.
#include "camera/CameraSettings.h"
#include "tk/TKMemory.h"

#include "buslink/BusLink.h"

#include <devcore/DvcReports.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace devcore {

struct FrameBufferDescriptor {
    void* address;
    std::size_t size;
};

constexpr int kFrameBuffers = 80;

// How the frame buffers lie over an opened transfer's frame types.
enum class BufferLayout {
    kNone,          // none laid: the client's buffer takes the frame
    kPerRunKind,    // one buffer per frame, as many as the run kind needs
    kScanRotation,  // a scan's frames over three buffers in rotation
};

struct TransferPlan {
    // The extra frames of a plan that does not care what the open transfer
    // was made with.
    static constexpr int32_t kAnyExtraFrames = -2;

    int32_t kind = DVC_TRANSFER_NONE;
    int32_t firstType = 0;      // frame types firstType .. firstType + types - 1
    int32_t types = 1;
    int32_t extraFrames = kAnyExtraFrames;
    BufferLayout layout = BufferLayout::kNone;
    int32_t runKind = DVC_RUN_SINGLE;   // for kPerRunKind
};

class CFrameTransfer {
public:
    using BuffersLaid = std::function<void()>;
    // What the transport's answer to an open means for this camera (the
    // synthetic camera answers for itself): the translated status.
    using TransportAnswer = std::function<int32_t(int32_t status, FRAME_SEQUENCE& sequence)>;

    CFrameTransfer(const CCameraSettings& settings, BuffersLaid laid);
    CFrameTransfer(const CFrameTransfer&) = delete;
    CFrameTransfer& operator=(const CFrameTransfer&) = delete;

    // Opens the transfer unless it is open with the plan's extra frames,
    // then lays the buffers. The translated status; a failed lay leaves it
    // closed. A plan with a layout frees the hand-over's flags either way.
    int32_t Open(uint32_t lo, uint32_t hi, const TransferPlan& plan, const TransportAnswer& answer = {});
    bool open() const { return open_; }
    int32_t kind() const { return kind_; }
    void SetKind(int32_t kind) { kind_ = kind; }
    // The transport's transfer closed (or no longer fits the next run).
    void MarkClosed() { open_ = false; }
    // After a close: no kind, no scan frames.
    void Forget();
    // Open for a scan of `frames` frames.
    bool ServesScan(int32_t frames) const;
    int32_t scanFrames() const { return scanFrames_; }
    // The frame size of an open data transfer.
    uint32_t dataFrameBytes() const { return dataFrameBytes_; }

    // Sizes the frame buffers for a frame transfer of `runKind`; 2 when a
    // run-kind-3 preset asks for a count outside 1..80, 3 when memory is
    // refused.
    int32_t AllocateFrameBuffers(int32_t runKind, std::size_t frameSize);
    // What closing a frame transfer does to the buffers.
    void ReleaseFrameBuffers();
    // Forgets descriptors that only alias buffers 0..2.
    void DropScanAliases();
    void SetExtraFrames(int32_t extra) { extraFrames_ = extra; }
    int32_t bufferCount() const { return bufferCount_; }
    const FrameBufferDescriptor& descriptor(int i) const { return descriptors_[size_t(i)]; }
    // The size of the buffer at `frame`; 0 for none of them.
    std::size_t SizeOf(const void* frame) const;

    // The transport's acquisition record over the frame buffers, frame
    // types 0 .. configurations - 1, with `callback` and `user`.
    ACQPARA* FillTransportRecord(int32_t frames, int32_t configurations, FrameCB callback, uintptr_t user);
    // The record of a data transfer: one frame into `entry`.
    ACQPARA* FillDataRecord(const FrameBufferEntry& entry, FrameCB callback, uintptr_t user);
    // The transport acquisition record of the last start.
    const ACQPARA* transportRecord() const { return reinterpret_cast<const ACQPARA*>(acqStorage_.data()); }

private:
    int32_t LayBuffers(const TransferPlan& plan, FRAME_SEQUENCE& sequence);
    // The record cleared, over the first `count` entries (frame type words 0).
    ACQPARA* Record(int32_t count, int32_t frames, FrameCB callback, uintptr_t user);
    // Sizes buffers 0..2 for the largest frame and lays the descriptors of
    // all frames over them in rotation.
    int32_t AllocateScanBuffers(const FRAME_SEQUENCE& sequence, int32_t frames, int32_t extraFrames);
    void Laid() const {
        if (laid_) laid_();
    }

    const CCameraSettings& settings_;
    BuffersLaid laid_;
    bool open_ = false;
    int32_t kind_ = DVC_TRANSFER_NONE;
    int32_t extraAtOpen_ = -1;
    int32_t scanFrames_ = 0;        // frames of the open scan transfer
    uint32_t dataFrameBytes_ = 0;
    std::array<TKVirtualMemory, kFrameBuffers> buffers_;
    std::array<FrameBufferDescriptor, kFrameBuffers> descriptors_{};
    int32_t bufferCount_ = 0;
    int32_t extraFrames_ = 0;
    bool scanAliases_ = false;      // descriptors beyond the scan's own buffers alias them
    std::vector<FrameBufferEntry> entries_ = std::vector<FrameBufferEntry>(kFrameBuffers);
    std::vector<FrameBufferEntry*> entryTable_ = std::vector<FrameBufferEntry*>(kFrameBuffers);
    std::vector<uint64_t> acqStorage_ = std::vector<uint64_t>(16 + kConfigurations);
};

} // namespace devcore
