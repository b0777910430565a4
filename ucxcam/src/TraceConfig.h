#pragma once
// Which ucx functions trace their arguments (trace in) and results (trace
// out): two local sets, set by a trace record given to the library, and two
// shared sets, read from a named memory block that every process loading
// the library maps. A function traces when its bit is set in either.
//
// Threads: every export reads the sets on its own thread while the trace
// window thread may write them; each 32-bit word is atomic, so a reader
// sees each word either old or new (a set may be seen half changed, as
// without atomics, but never torn inside a word). The last record and the
// log-manager title are guarded by a small lock.
#include "ucxcam/UcxRecords.h"
#include "base/Sync.h"
#include "sharedmem/SharedMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ucx {

constexpr int kTraceBits = 128;
constexpr const char* kSharedTraceName = "ucxVCAMmap";
constexpr size_t kSharedTraceSize = 4096;
constexpr uint32_t kTraceFlagTakeTitle = 1;
constexpr uint32_t kTraceFlagStoreShared = 2;

class TraceConfig {
public:
    TraceConfig();
    TraceConfig(const TraceConfig&) = delete;
    TraceConfig& operator=(const TraceConfig&) = delete;

    // Maps the shared block `name`; a new block gets the tag "100R" and no
    // bits, an existing one is read into the shared sets. false when the
    // block cannot be had: the shared sets then stay empty.
    bool Attach(const std::string& name = kSharedTraceName);
    void Detach();
    bool Attached() const { return shared_.Data() != nullptr; }

    // Out-of-range index: std::out_of_range "invalid bitset<N> position".
    bool IsTraceOut(int index) const;
    bool IsTraceIn(int index) const;
    // The same for the library's own fixed indexes, never throwing: an index
    // outside the sets is simply not traced.
    bool TraceOut(int index) const noexcept;
    bool TraceIn(int index) const noexcept;

    int32_t SetTraceRecord(const UcxTraceRecord* record);
    void LoadSharedTrace();
    int32_t StoreSharedTrace(const UcxTraceRecord* record);
    int32_t GetTraceRecord(UcxTraceRecord* record) const;
    int32_t GetLogManTitle(char* buffer, size_t size) const;
    void SetLogManTitle(const char* title, size_t length);
    // Stores an empty record in the shared block and reloads from it.
    void ClearSharedTrace();
    // The effective sets as a record {0, "100R", 0, out, in}.
    UcxTraceRecord EffectiveRecord() const;

    // Where reports of a record go while the trace window exists.
    using Reporter = std::function<void(const UcxTraceRecord&)>;
    void SetReporter(Reporter reporter);

    // A record arriving from the log manager as copy data: `size` bytes.
    // Records shorter than a trace record are ignored.
    void OnCopyData(const void* data, size_t size, const char* senderTitle, size_t titleLength);

private:
    static bool Bit(const std::atomic<uint32_t>* words, int index) noexcept {
        return (words[index >> 5].load(std::memory_order_relaxed) >> (index & 31)) & 1u;
    }

    std::atomic<uint32_t> localOut_[4];
    std::atomic<uint32_t> localIn_[4];
    std::atomic<uint32_t> sharedOut_[4];
    std::atomic<uint32_t> sharedIn_[4];
    mutable pfbase::CriticalSection m_;   // guards last_, title_, reporter_
    UcxTraceRecord last_{};
    char title_[128] = "UcxLogMan";
    Reporter reporter_;
    pfshm::SharedMemory shared_;
};

} // namespace ucx
