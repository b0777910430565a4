/*
 * Decides which function indexes are traced by combining a local pair of bit sets with a pair
 * copied from a shared memory block. Bytes that arrive in OnCopyData become a record, which goes
 * either to SetTraceRecord for the local sets or to StoreSharedTrace for the block. The queries
 * read the atomic copies and not the block, so a change in the block counts only after
 * LoadSharedTrace.
 */
#include "TraceConfig.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ucx {

namespace {
// A null source clears all four words. The constructor relies on this, as before C++20 a
// default-constructed atomic holds no defined value.
void Store(std::atomic<uint32_t>* dst, const uint32_t* src) {
    for (int k = 0; k < 4; ++k) dst[k].store(src ? src[k] : 0u, std::memory_order_relaxed);
}
// Bit does no range test of its own: index 40 reads bit 8 of word 1, and index 128 would read past
// the array.
void CheckIndex(int index) {
    if (index < 0 || index >= kTraceBits) throw std::out_of_range("invalid bitset<N> position");
}
} // namespace

TraceConfig::TraceConfig() {
    Store(localOut_, nullptr);
    Store(localIn_, nullptr);
    Store(sharedOut_, nullptr);
    Store(sharedIn_, nullptr);
    last_.tag = UCX_TAG_100R;
}

bool TraceConfig::Attach(const std::string& name) {
    if (!shared_.Open(name, kSharedTraceSize)) return false;
    if (shared_.Created()) {
        // The zero fill has to come before the tag, which sits in the second 32-bit word and would
        // be erased by it.
        std::memset(shared_.Data(), 0, kSharedTraceSize);
        const uint32_t tag = UCX_TAG_100R;
        std::memcpy(static_cast<char*>(shared_.Data()) + 4, &tag, 4);
    } else {
        LoadSharedTrace();
    }
    return true;
}

// The shared sets keep the bits last read from the block.
void TraceConfig::Detach() { shared_.Close(); }

bool TraceConfig::IsTraceOut(int index) const {
    CheckIndex(index);
    return Bit(localOut_, index) || Bit(sharedOut_, index);
}

bool TraceConfig::IsTraceIn(int index) const {
    CheckIndex(index);
    return Bit(localIn_, index) || Bit(sharedIn_, index);
}

bool TraceConfig::TraceOut(int index) const noexcept {
    return index >= 0 && index < kTraceBits && (Bit(localOut_, index) || Bit(sharedOut_, index));
}

bool TraceConfig::TraceIn(int index) const noexcept {
    return index >= 0 && index < kTraceBits && (Bit(localIn_, index) || Bit(sharedIn_, index));
}

int32_t TraceConfig::SetTraceRecord(const UcxTraceRecord* record) {
    if (!record) return UCX_ERR_PARAMETER;
    UcxTraceRecord copy;
    std::memcpy(&copy, record, sizeof copy);
    Reporter reporter;
    {
        pfbase::CriticalSection::Guard g(m_);
        // Kept before the tag is checked, so GetTraceRecord also returns a record that is refused
        // below.
        last_ = copy;
        reporter = reporter_;
    }
    if (copy.tag != UCX_TAG_100R) return UCX_ERR_PARAMETER;
    Store(localOut_, copy.traceOut);
    Store(localIn_, copy.traceIn);
    // Called on a copy after m_ is released, because the trace window's reporter calls
    // GetLogManTitle, which takes m_ itself.
    if (reporter) reporter(copy);
    return UCX_OK;
}

void TraceConfig::LoadSharedTrace() {
    if (!shared_.Data()) return;
    UcxTraceRecord r;
    std::memcpy(&r, shared_.Data(), sizeof r);
    Store(sharedOut_, r.traceOut);
    Store(sharedIn_, r.traceIn);
}

// Writes the block only; this object's shared sets stay as they are until LoadSharedTrace runs.
int32_t TraceConfig::StoreSharedTrace(const UcxTraceRecord* record) {
    if (!record || !shared_.Data()) return UCX_ERR_PARAMETER;
    std::memcpy(shared_.Data(), record, sizeof *record);
    return UCX_OK;
}

int32_t TraceConfig::GetTraceRecord(UcxTraceRecord* record) const {
    if (!record) return UCX_ERR_PARAMETER;
    pfbase::CriticalSection::Guard g(m_);
    std::memcpy(record, &last_, sizeof last_);
    return UCX_OK;
}

int32_t TraceConfig::GetLogManTitle(char* buffer, size_t size) const {
    if (!buffer || size == 0) return UCX_ERR_PARAMETER;
    pfbase::CriticalSection::Guard g(m_);
    // One byte is reserved for the terminator, so a longer title is cut: "UcxLogMan" in a buffer
    // of 5 becomes "UcxL".
    const size_t n = std::min(strnlen(title_, sizeof title_ - 1), size - 1);
    std::memcpy(buffer, title_, n);
    buffer[n] = '\0';
    return UCX_OK;
}

void TraceConfig::SetLogManTitle(const char* title, size_t length) {
    pfbase::CriticalSection::Guard g(m_);
    // The title need not be zero-terminated, as the search stops at length. At most 127 characters
    // are kept, and a null title gives an empty one.
    const size_t n = title ? std::min(strnlen(title, length), sizeof title_ - 1) : 0;
    if (n) std::memcpy(title_, title, n);
    title_[n] = '\0';
}

void TraceConfig::ClearSharedTrace() {
    if (!shared_.Data()) return;
    UcxTraceRecord empty{};
    empty.size = sizeof empty;
    empty.tag = UCX_TAG_100R;
    StoreSharedTrace(&empty);
    LoadSharedTrace();
}

UcxTraceRecord TraceConfig::EffectiveRecord() const {
    UcxTraceRecord r{};
    r.tag = UCX_TAG_100R;
    for (int k = 0; k < 4; ++k) {
        // The same either-set rule as the queries, a word at a time: local 1 and shared 4 give 5.
        r.traceOut[k] = localOut_[k].load(std::memory_order_relaxed) | sharedOut_[k].load(std::memory_order_relaxed);
        r.traceIn[k] = localIn_[k].load(std::memory_order_relaxed) | sharedIn_[k].load(std::memory_order_relaxed);
    }
    return r;
}

void TraceConfig::SetReporter(Reporter reporter) {
    pfbase::CriticalSection::Guard g(m_);
    reporter_ = std::move(reporter);
}

void TraceConfig::OnCopyData(const void* data, size_t size, const char* senderTitle, size_t titleLength) {
    // A short record would be read beyond its data: ignore it whole.
    if (!data || size < sizeof(UcxTraceRecord)) return;
    UcxTraceRecord r;
    // Copied out rather than cast, since the incoming bytes need not be aligned for the record.
    std::memcpy(&r, data, sizeof r);
    if (r.tag == UCX_TAG_100R) {
        if (r.flags & kTraceFlagStoreShared)
            StoreSharedTrace(&r);
        else
            SetTraceRecord(&r);
    }
    // The title flag is honoured whatever the tag. It comes last, so a report sent by
    // SetTraceRecord above still goes to the previous title.
    if (r.flags & kTraceFlagTakeTitle) SetLogManTitle(senderTitle, titleLength);
}

} // namespace ucx
