/*
 * Opens the transport's transfer, lays frame buffers over the sizes it answered and builds the
 * acquisition record that points at them. Open must come before FillTransportRecord, because the
 * record is made from the descriptors that laying leaves behind. A descriptor either stands for
 * memory held by the buffer of the same index or, in a large scan, repeats the address of an
 * earlier one. That difference decides what may be released.
 */
#include "camera/FrameTransfer.h"

#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <algorithm>
#include <utility>

namespace devcore {

namespace {

// A scan's shots go into their own buffers up to this many (a 4- and a
// 9-shot scan), the shots of larger scans into these in rotation: a camera
// that sends its shots back to back does not wait for a buffer the frame
// worker still holds, and a shot sent into none is lost.
constexpr int32_t kScanBuffers = 9;
constexpr int kMaxSequence = kConfigurations;

// A FRAME_SEQUENCE of frame types first .. first + count - 1 on the stack.
struct Sequence {
    // Raw storage, because the entries follow the structure in a run whose length is known only
    // when it is opened.
    alignas(FRAME_SEQUENCE) uint8_t bytes[sizeof(FRAME_SEQUENCE) + sizeof(FrameSequenceEntry) * kMaxSequence] = {};
    FRAME_SEQUENCE* get() { return reinterpret_cast<FRAME_SEQUENCE*>(bytes); }
    // The count must not exceed kMaxSequence, the room in the array; Open clamps it before
    // building one.
    Sequence(int32_t first, int32_t count) {
        get()->count = count;
        for (int32_t i = 0; i < count; ++i) get()->entries[i] = FrameSequenceEntry{first + i, 0, 0};
    }
};

} // namespace

CFrameTransfer::CFrameTransfer(const CCameraSettings& settings, BuffersLaid laid)
    : settings_(settings), laid_(std::move(laid)) {}

int32_t CFrameTransfer::Open(uint32_t lo, uint32_t hi, const TransferPlan& plan, const TransportAnswer& answer) {
    const bool anyExtra = plan.extraFrames == TransferPlan::kAnyExtraFrames;
    // A different number of extra frames forces a new open, while a plan with kAnyExtraFrames
    // accepts the transfer as it stands.
    if (!anyExtra && plan.extraFrames != extraAtOpen_) open_ = false;
    if (!open_) {
        Sequence sequence(plan.firstType, std::clamp(plan.types, 0, kMaxSequence));
        int32_t r = TransportStatus(transport::BusL_OpenFrameTransfer(lo, hi, sequence.get()));
        // The callback gets the sequence writable, so it can supply frame sizes as well as replace
        // the status.
        if (answer) r = answer(r, *sequence.get());
        if (r != 0) return r;
        open_ = true;
        kind_ = plan.kind;
        // Laying has to follow the open, since the buffer sizes are read from the answered
        // sequence.
        r = LayBuffers(plan, *sequence.get());
        if (r != 0) {
            open_ = false;
            return r;
        }
        if (!anyExtra) extraAtOpen_ = plan.extraFrames;
    }
    // A transfer that was already open skips LayBuffers, so the owner is told here that its flags
    // are free.
    if (plan.layout != BufferLayout::kNone) Laid();
    return 0;
}

int32_t CFrameTransfer::LayBuffers(const TransferPlan& plan, FRAME_SEQUENCE& sequence) {
    const int32_t bytes = sequence.entries[0].bytes;
    switch (plan.layout) {
    case BufferLayout::kNone:
        if (bytes <= 0) return DVC_FAILURE;
        dataFrameBytes_ = uint32_t(bytes);
        return 0;
    case BufferLayout::kPerRunKind:
        // Set first, because AllocateFrameBuffers multiplies its count by this value plus one.
        SetExtraFrames(plan.extraFrames);
        if (bytes <= 0) return DVC_FAILURE;
        return AllocateFrameBuffers(plan.runKind, std::size_t(bytes));
    case BufferLayout::kScanRotation:
        scanFrames_ = plan.types;
        return AllocateScanBuffers(sequence, plan.types, plan.extraFrames);
    }
    return DVC_FAILURE;
}

// Leaves the open flag alone; MarkClosed is what clears that.
void CFrameTransfer::Forget() {
    kind_ = DVC_TRANSFER_NONE;
    scanFrames_ = 0;
}

bool CFrameTransfer::ServesScan(int32_t frames) const {
    const bool scan = kind_ == DVC_TRANSFER_SCAN_FRAMES || kind_ == DVC_TRANSFER_SCAN_ASSEMBLY;
    return open_ && scan && scanFrames_ == frames;
}

int32_t CFrameTransfer::AllocateFrameBuffers(int32_t runKind, std::size_t frameSize) {
    // Must run before any release below: an alias holds another buffer's address, and releasing it
    // through its own index would pass the wrong memory.
    DropScanAliases();
    const int64_t per = int64_t(extraFrames_) + 1;
    int64_t count = 0;
    if (runKind == DVC_RUN_SINGLE) {
        count = 1;
    } else if (runKind == DVC_RUN_AVERAGED) {
        count = settings_.RunPreset(DVC_RUN_AVERAGED).values[kPresetFrameLimit];
    } else {
        // The division keeps the product within the 80 descriptors: with 1 extra frame 4 * 2 = 8
        // buffers, with 24 extra min(4, 80 / 25) = 3, so 3 * 25 = 75.
        count = std::min<int64_t>(4, kFrameBuffers / per);
    }
    count *= per;
    if (count < 1 || count > kFrameBuffers) return 2;
    for (int i = 0; i < kFrameBuffers; ++i) {
        FrameBufferDescriptor& d = descriptors_[size_t(i)];
        if (i < count) {
            // A buffer is reused on an exact size match, or when it is larger and the settings
            // keep buffers.
            if (d.address && (d.size == frameSize || (settings_.keepBuffers && d.size >= frameSize))) continue;
            if (d.address) buffers_[size_t(i)].Release(d.address);
            // Cleared before allocating, so a refused allocation leaves no released address in the
            // table.
            d = FrameBufferDescriptor{nullptr, 0};
            void* p = buffers_[size_t(i)].Allocate(frameSize);
            if (!p) return 3;
            d = FrameBufferDescriptor{p, frameSize};
        } else if (d.address) {
            // Buffers past the count go even when the settings keep buffers.
            buffers_[size_t(i)].Release(d.address);
            d = FrameBufferDescriptor{nullptr, 0};
        }
    }
    bufferCount_ = int32_t(count);
    Laid();
    return 0;
}

void CFrameTransfer::ReleaseFrameBuffers() {
    if (settings_.keepBuffers) return;
    DropScanAliases();
    for (int i = kFrameBuffers - 1; i >= 0; --i) {
        FrameBufferDescriptor& d = descriptors_[size_t(i)];
        if (d.address) buffers_[size_t(i)].Release(d.address);
        d = FrameBufferDescriptor{nullptr, 0};
    }
    bufferCount_ = 0;
}

void CFrameTransfer::DropScanAliases() {
    // Without the flag, descriptors from index 9 up may stand for memory of their own, and wiping
    // them would lose the address needed to release it.
    if (!scanAliases_) return;
    for (int i = kScanBuffers; i < kFrameBuffers; ++i) descriptors_[size_t(i)] = FrameBufferDescriptor{nullptr, 0};
    scanAliases_ = false;
}

std::size_t CFrameTransfer::SizeOf(const void* frame) const {
    std::size_t size = 0;
    for (int32_t b = 0; b < bufferCount_ && frame; ++b)
        if (descriptors_[size_t(b)].address == frame) size = descriptors_[size_t(b)].size;
    return size;
}

int32_t CFrameTransfer::AllocateScanBuffers(const FRAME_SEQUENCE& sequence, int32_t frames, int32_t extraFrames) {
    DropScanAliases();
    // One extra frame doubles the descriptors of each type: 9 shots give 18, where descriptors 8
    // and 9 both belong to type 4.
    const int32_t perType = extraFrames == 1 ? 2 : 1;
    const int32_t count = frames * perType;
    if (count < 1 || count > kFrameBuffers) return DVC_BAD_ARGUMENT;
    // In rotation one buffer can receive frames of several types, so each is sized for the
    // largest.
    std::size_t largest = 0;
    for (int32_t i = 0; i < frames; ++i) {
        if (sequence.entries[i].bytes <= 0) return DVC_FAILURE;
        largest = std::max(largest, std::size_t(sequence.entries[i].bytes));
    }
    // Buffers of an earlier run beyond the three in rotation go.
    for (int i = kScanBuffers; i < kFrameBuffers; ++i) {
        FrameBufferDescriptor& d = descriptors_[size_t(i)];
        if (d.address) buffers_[size_t(i)].Release(d.address);
        d = FrameBufferDescriptor{nullptr, 0};
    }
    const int32_t used = std::min(count, kScanBuffers);
    for (int i = 0; i < used; ++i) {
        FrameBufferDescriptor& d = descriptors_[size_t(i)];
        if (d.address && (d.size == largest || (settings_.keepBuffers && d.size >= largest))) continue;
        if (d.address) buffers_[size_t(i)].Release(d.address);
        d = FrameBufferDescriptor{nullptr, 0};
        void* block = buffers_[size_t(i)].Allocate(largest);
        if (!block) return 3;
        d = FrameBufferDescriptor{block, largest};
    }
    // Taken aside because the loop below overwrites the descriptors it would otherwise read. If
    // type 0 has 1000 bytes and type 9 has 4000, descriptor 9 would be cut to 1000 by the size
    // just stored in descriptor 0.
    std::size_t capacity[kScanBuffers] = {};
    void* address[kScanBuffers] = {};
    for (int i = 0; i < used; ++i) {
        capacity[i] = descriptors_[size_t(i)].size;
        address[i] = descriptors_[size_t(i)].address;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type = i / perType;
        // The transport writes no more than the buffer holds.
        const std::size_t size = std::min(std::size_t(sequence.entries[type].bytes), capacity[i % used]);
        // With 16 descriptors over 9 buffers, descriptor 9 wraps to buffer 0 and descriptor 15 to
        // buffer 6.
        descriptors_[size_t(i)] = FrameBufferDescriptor{address[i % used], size};
    }
    scanAliases_ = count > kScanBuffers;
    bufferCount_ = count;
    Laid();
    return 0;
}

// The record points into this object's entry table, so the next fill of either kind overwrites
// what an earlier record refers to.
ACQPARA* CFrameTransfer::FillTransportRecord(int32_t frames, int32_t configurations, FrameCB callback,
                                             uintptr_t user) {
    for (int32_t i = 0; i < bufferCount_; ++i) {
        entries_[size_t(i)] = FrameBufferEntry{descriptors_[size_t(i)].address, uint32_t(descriptors_[size_t(i)].size)};
        entryTable_[size_t(i)] = &entries_[size_t(i)];
    }
    ACQPARA* para = Record(bufferCount_, frames, callback, user);
    // Written after Record, which zeroes the whole storage.
    for (int32_t i = 0; i < configurations && i < kConfigurations; ++i) para->words[i] = i;
    return para;
}

ACQPARA* CFrameTransfer::FillDataRecord(const FrameBufferEntry& entry, FrameCB callback, uintptr_t user) {
    // Copied into a member, so the pointer in the record outlives the caller's entry.
    entries_[0] = entry;
    entryTable_[0] = &entries_[0];
    return Record(1, 1, callback, user);
}

ACQPARA* CFrameTransfer::Record(int32_t count, int32_t frames, FrameCB callback, uintptr_t user) {
    std::fill(acqStorage_.begin(), acqStorage_.end(), 0);
    auto* para = reinterpret_cast<ACQPARA*>(acqStorage_.data());
    para->count = count;
    para->buffers = entryTable_.data();
    para->frames = frames;
    para->n = 0;
    para->callback = callback;
    para->user = user;
    return para;
}

} // namespace devcore
