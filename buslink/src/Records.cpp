#include "buslink/BusLink.h"

#include "base/Alloc.h"

#include <algorithm>

namespace {

// Sizes follow the records' layouts; a count of 0 still gets room for one
// entry, and a block is never smaller than the record itself, so a caller
// may assign or copy the record as a whole (ACQPARA ends in padding after
// its first word on 64-bit). A negative count, or one whose size does not
// fit, gets no block.
void* AllocRecord(int32_t n, size_t header, size_t entry, size_t record) {
    if (n < 0) return nullptr;
    size_t count = n == 0 ? 1 : size_t(n);
    if (count > (SIZE_MAX - header) / entry) return nullptr;
    return pfbase::Malloc(std::max(header + count * entry, record));
}

} // namespace

BUSL_EXPORT FRAME_FEATURES* BUSL_CALL BusL_Alloc_FRAME_FEATURES(int32_t n) {
    return static_cast<FRAME_FEATURES*>(AllocRecord(n, offsetof(FRAME_FEATURES, entries),
                                                             sizeof(FrameFeatureEntry), sizeof(FRAME_FEATURES)));
}

BUSL_EXPORT FRAME_SEQUENCE* BUSL_CALL BusL_Alloc_FRAME_SEQUENCE(int32_t n) {
    // 4 + 12n bytes, and 16 for n = 0 as the record always had.
    if (n == 0) return static_cast<FRAME_SEQUENCE*>(pfbase::Malloc(16));
    return static_cast<FRAME_SEQUENCE*>(AllocRecord(n, offsetof(FRAME_SEQUENCE, entries),
                                                             sizeof(FrameSequenceEntry), sizeof(FRAME_SEQUENCE)));
}

BUSL_EXPORT ACQPARA* BUSL_CALL BusL_Alloc_ACQPARA(int32_t n) {
    return static_cast<ACQPARA*>(
        AllocRecord(n, offsetof(ACQPARA, words), sizeof(int32_t), sizeof(ACQPARA)));
}

BUSL_EXPORT void BUSL_CALL BusL_Free(void* block) { pfbase::Free(block); }
