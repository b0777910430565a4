#include "buslink/BusLink.h"

#include "base/Alloc.h"

namespace buslink {

// Sizes follow the records' layouts; a count of 0 still gets room for one
// entry. A negative count, or one whose size does not fit, gets no block.
void* AllocRecord(int32_t n, size_t header, size_t entry) {
    if (n < 0) return nullptr;
    size_t count = n == 0 ? 1 : size_t(n);
    if (count > (SIZE_MAX - header) / entry) return nullptr;
    return pfbase::Malloc(header + count * entry);
}

} // namespace buslink

BUSL_EXPORT FRAME_FEATURES* BUSL_CALL BusL_Alloc_FRAME_FEATURES(int32_t n) {
    return static_cast<FRAME_FEATURES*>(
        buslink::AllocRecord(n, offsetof(FRAME_FEATURES, entries), sizeof(FrameFeatureEntry)));
}

BUSL_EXPORT FRAME_SEQUENCE* BUSL_CALL BusL_Alloc_FRAME_SEQUENCE(int32_t n) {
    // 4 + 12n bytes, and 16 for n = 0 as the record always had.
    if (n == 0) return static_cast<FRAME_SEQUENCE*>(pfbase::Malloc(16));
    return static_cast<FRAME_SEQUENCE*>(
        buslink::AllocRecord(n, offsetof(FRAME_SEQUENCE, entries), sizeof(FrameSequenceEntry)));
}

BUSL_EXPORT ACQPARA* BUSL_CALL BusL_Alloc_ACQPARA(int32_t n) {
    return static_cast<ACQPARA*>(buslink::AllocRecord(n, offsetof(ACQPARA, words), sizeof(int32_t)));
}

BUSL_EXPORT void BUSL_CALL BusL_Free(void* block) { pfbase::Free(block); }
