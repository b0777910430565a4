/*
 * Keeps up to 36 image records with their memory, mirrors them as records for the control core,
 * and builds a table of camera features. Allocate creates the memory itself, while Adopt takes
 * over the caller's pointers after checking their size. DvcImageList::Prepare then copies the
 * pointers out of the buffer list, so it has to run again whenever the buffers change. A delivered
 * image is traced back to its record by comparing pointers. The feature table stands apart: Build
 * creates rows from a template, the Apply functions change items in place, and Descriptor gives
 * the finished row.
 */
#include "ImageLists.h"

#include "base/Alloc.h"

#include <algorithm>
#include <cstring>

namespace ucx {
namespace {

void NewImageRecord(UcxImage& image) {
    image = UcxImage{};
    image.Version = UCX_TAG_300V;
    image.Bytes = sizeof(UcxImage);
}

// Feature templates: enabled, notify, id, kind (value 0 in all).
struct Template {
    int32_t enabled, notify, id, kind;
};
const Template kTemplateA[14] = {{0, 0, 2, 2},  {0, 0, 3, 15},  {0, 0, 4, 13}, {0, 0, 5, 8},  {1, 0, 6, 9},
                                 {0, 0, 9, 1},  {0, 0, 10, 2},  {1, 0, 11, 5}, {0, 0, 12, 1}, {0, 0, 14, 16},
                                 {0, 0, 15, 14}, {1, 0, 18, 10}, {0, 0, 19, 1}, {1, 1, 20, 11}};
const Template kTemplateB[11] = {{0, 0, 2, 2},  {0, 0, 3, 1},  {0, 0, 5, 3},  {1, 0, 6, 9},
                                 {1, 0, 11, 5}, {0, 0, 12, 1}, {0, 0, 13, 5}, {0, 0, 15, 1},
                                 {1, 0, 18, 10}, {0, 0, 19, 1}, {1, 1, 20, 11}};
const int32_t kTemplateCKinds[21] = {0, 0, 2, 3, 2, 3, 0, 1, 3, 1, 2, 3, 1, 2, 3, 1, 0, 0, 0, 0, 0};

// Writes 11, 21 or 14 items without knowing how long the row is, so these counts must match items_
// in Build for the same variant. In the 21-item rows the feature id equals the position; items 6
// and 18 start enabled and item 20 starts with notify set.
void FillRow(FeatureItem* row, int32_t variant) {
    if (variant == 10) {
        for (int i = 0; i < 11; ++i) row[i] = {kTemplateB[i].enabled, kTemplateB[i].notify, kTemplateB[i].id,
                                                kTemplateB[i].kind, 0, 0, 0};
    } else if (variant == 22 || variant == 23) {
        for (int i = 0; i < 21; ++i) row[i] = {i == 6 || i == 18 ? 1 : 0, i == 20 ? 1 : 0, i, kTemplateCKinds[i], 0, 0, 0};
    } else {
        for (int i = 0; i < 14; ++i) row[i] = {kTemplateA[i].enabled, kTemplateA[i].notify, kTemplateA[i].id,
                                                kTemplateA[i].kind, 0, 0, 0};
    }
}

} // namespace

uint32_t PlaneSize(const DvcImageInfo& info) {
    if (info.width <= 0 || info.height <= 0) return 0;
    uint64_t bytes = 0;
    if (info.format == DVC_FORMAT_DIB) {
        // Adding 3 and clearing the two low bits rounds the row up: width 5 gives 15 bytes, stored
        // as 16.
        bytes = ((3 * uint64_t(info.width) + 3) & ~uint64_t(3)) * uint64_t(info.height);
    } else if (info.format == DVC_FORMAT_SINGLE_PLANE || info.format == DVC_FORMAT_PLANES) {
        if (info.bytesPerSample <= 0) return 0;
        bytes = uint64_t(info.width) * uint64_t(info.bytesPerSample) * uint64_t(info.height);
    } else {
        return 0;
    }
    // Three planes of it must still be addressable as one block.
    return bytes * 3 > 0xFFFFFFFFull ? 0 : uint32_t(bytes);
}

// ---- image buffer list ------------------------------------------------------

ImageBufferList::ImageBufferList() {
    for (ImageBuffer& b : buffers_) NewImageRecord(b.image);
}

ImageBufferList::~ImageBufferList() { ReleaseAll(); }

// Frees memory only if it was allocated here; for lent images just the pointers are dropped. The
// channels and contiguous fields decide what is freed, so both must still describe the old
// allocation at the call.
void ImageBufferList::Release(ImageBuffer& b) {
    if (b.owned) {
        // In a contiguous block green and blue point into red's allocation, so only red may go to
        // Free.
        if (b.image.channels == DVC_FORMAT_PLANES && !b.contiguous) {
            pfbase::Free(b.image.pGreen);
            pfbase::Free(b.image.pBlue);
        }
        pfbase::Free(b.image.channels == DVC_FORMAT_PLANES ? b.image.pRed : b.image.pBw);
    }
    b.image.pBw = b.image.pRed = b.image.pGreen = b.image.pBlue = nullptr;
    b.capacity = 0;
    b.owned = 0;
}

// Reuses an owned block of the same format if it is large enough, so a following image of equal or
// smaller size allocates nothing. The capacity keeps the size the block was made for, which lets a
// later, larger image use it again.
bool ImageBufferList::Prepare(ImageBuffer& b, const DvcImageInfo& info, uint32_t planeSize) {
    const int32_t format = info.format;
    if (b.owned && b.image.channels == format && b.capacity >= planeSize) {
        b.image.dimX = info.width;
        b.image.dimY = info.height;
        b.image.channelBytes = planeSize;
        // The plane offsets follow the new size: a block made for planes of 1000 bytes and reused
        // for 600 has green at 600 and blue at 1200.
        if (format == DVC_FORMAT_PLANES && b.contiguous) {
            b.image.pGreen = static_cast<uint8_t*>(b.image.pRed) + planeSize;
            b.image.pBlue = static_cast<uint8_t*>(b.image.pRed) + 2 * size_t(planeSize);
        }
        return true;
    }
    // Has to come before channels is overwritten, because Release picks the pointers to free by
    // the old format.
    Release(b);
    b.image.channels = format;
    b.image.dimX = info.width;
    b.image.dimY = info.height;
    b.image.channelBytes = planeSize;
    if (planeSize == 0) return false;
    if (format == DVC_FORMAT_SINGLE_PLANE || format == DVC_FORMAT_DIB) {
        b.image.pBw = pfbase::Malloc(planeSize);
        if (!b.image.pBw) return false;
    } else if (format == DVC_FORMAT_PLANES) {
        b.contiguous = 1;
        auto* block = static_cast<uint8_t*>(pfbase::Malloc(3 * size_t(planeSize)));
        if (!block) return false;
        b.image.pRed = block;
        b.image.pGreen = block + planeSize;
        b.image.pBlue = block + 2 * size_t(planeSize);
    } else {
        return false;
    }
    // Set only after the allocation has succeeded; the failing returns above leave the record
    // unowned, so a later Release frees nothing.
    b.capacity = planeSize;
    b.owned = 1;
    return true;
}

// Works all or nothing: if one record cannot be prepared, the ones already prepared are released
// too. A count of 0 succeeds and leaves an empty list.
bool ImageBufferList::Allocate(int count, const DvcImageInfo& info) {
    count = std::clamp(count, 0, kMaxListImages);
    const uint32_t planeSize = PlaneSize(info);
    int prepared = 0;
    for (; prepared < count; ++prepared) {
        if (!Prepare(buffers_[prepared], info, planeSize)) break;
    }
    if (prepared < count) {
        ReleaseAll();
        return false;
    }
    // Frees what an earlier, longer list left behind these records.
    for (int i = count; i < kMaxListImages; ++i) Release(buffers_[i]);
    inUse_ = count;
    pendingCallerLength_ = 0;
    complete_ = 1;
    return true;
}

// Checks the whole list before taking any image. A null list or entry returns with the present
// records untouched if no smaller plane was met first, whereas a plane that is too small empties
// the list.
int32_t ImageBufferList::Adopt(UcxImage* const* list, int count, uint32_t planeSize) {
    count = std::clamp(count, 0, kMaxListImages);
    if (!list) return UCX_ERR_PARAMETER;
    for (int i = 0; i < count; ++i) {
        if (!list[i]) return UCX_ERR_PARAMETER;
        // The control core writes a whole plane: memory that cannot take it
        // is refused before anything is started.
        if (list[i]->channelBytes < planeSize) {
            ReleaseAll();
            return UCX_ERR_IMAGE_SIZE;
        }
    }
    for (int i = 0; i < count; ++i) {
        Release(buffers_[i]);
        buffers_[i].image = *list[i];
        // The memory stays the caller's: with owned at 0, Release never frees it and Prepare never
        // reuses it.
        buffers_[i].owned = 0;
        buffers_[i].contiguous = 0;
        buffers_[i].capacity = list[i]->channelBytes;
    }
    for (int i = count; i < kMaxListImages; ++i) Release(buffers_[i]);
    inUse_ = count;
    complete_ = 1;
    pendingCallerLength_ = 0;
    // A completely filled list is marked as not complete: 35 images give complete() true and a
    // pending length of 0, 36 give false and 36.
    if (count == kMaxListImages) {
        pendingCallerLength_ = kMaxListImages;
        complete_ = 0;
    }
    return UCX_OK;
}

// With inUse_ at 0 both Find functions return -1. Slots of a DvcImageList prepared earlier still
// hold the old pointers until its Prepare runs again.
void ImageBufferList::ReleaseAll() {
    for (ImageBuffer& b : buffers_) Release(b);
    inUse_ = 0;
    complete_ = 0;
}

// The caller's channels field decides which pointers are compared. Null pointers never match, so
// an emptied record is not found; if two records share memory, the lower index is returned.
int ImageBufferList::FindCallerImage(const UcxImage* image) const {
    if (!image) return -1;
    for (int i = 0; i < inUse_; ++i) {
        const UcxImage& b = buffers_[i].image;
        if (image->channels == DVC_FORMAT_PLANES) {
            if (b.pRed == image->pRed && b.pGreen == image->pGreen && b.pBlue == image->pBlue && b.pRed) return i;
        } else if (b.pBw == image->pBw && b.pBw) {
            return i;
        }
    }
    return -1;
}

// Compares start addresses, not ranges: a pointer into the middle of a plane is not found.
int ImageBufferList::FindDelivered(const DvcImage& image) const {
    for (int i = 0; i < inUse_; ++i) {
        const UcxImage& b = buffers_[i].image;
        if (image.format == DVC_FORMAT_PLANES) {
            if (b.pRed && b.pRed == image.plane[0] && b.pGreen == image.plane[1] && b.pBlue == image.plane[2])
                return i;
        } else if (b.pBw && b.pBw == image.data) {
            return i;
        }
    }
    return -1;
}

// ---- DvcImage list --------------------------------------------------------

DvcImageList::DvcImageList() {
    // The table needs setting only once, since Prepare overwrites the contents of the slots and
    // never moves them.
    for (int i = 0; i < kMaxListImages; ++i) {
        slots_[i] = DvcImage{};
        table_[i] = &slots_[i];
    }
}

// Every slot is cleared first, so those past the buffers in use keep no pointer from an earlier
// acquisition. The memory stays with the buffer list.
void DvcImageList::Prepare(const ImageBufferList& buffers, int32_t bitDepth) {
    const int n = std::min(buffers.inUse(), kMaxListImages);
    for (int i = 0; i < kMaxListImages; ++i) {
        slots_[i] = DvcImage{};
        capacity_[i] = 0;
        if (i >= n) continue;
        const ImageBuffer& b = buffers.at(i);
        slots_[i].data = b.image.pBw;
        slots_[i].plane[0] = b.image.pRed;
        slots_[i].plane[1] = b.image.pGreen;
        slots_[i].plane[2] = b.image.pBlue;
        slots_[i].format = b.image.channels;
        slots_[i].width = b.image.dimX;
        slots_[i].height = b.image.dimY;
        slots_[i].bitDepth = bitDepth;
        capacity_[i] = b.capacity;
    }
    inUse_ = n;
}

// ---- camera feature table ---------------------------------------------------

int32_t MapTriggerValue(int32_t value) {
    if (value > 5) return 0;
    if (value >= 3) return value + 2;
    return value;
}

// Discards the old table first. An unlisted variant leaves it with no rows; item then returns
// null, the Apply functions change nothing and Descriptor gives the default.
void CameraFeatureTable::Build(int32_t variant) {
    storage_.clear();
    pointers_.clear();
    descriptors_.clear();
    rows_ = items_ = 0;
    switch (variant) {
    case 2: case 5: case 8: case 24: rows_ = 40; items_ = 14; break;
    case 3: case 4: case 6: case 7: rows_ = 2; items_ = 14; break;
    case 10: rows_ = 2; items_ = 11; break;
    case 22: case 23: rows_ = 2; items_ = 21; break;
    default: return;
    }
    // All three vectors get their final size before any address is taken. Growing one later could
    // move its elements and leave pointers_ or the descriptors pointing at freed memory.
    storage_.resize(size_t(rows_) * size_t(items_));
    pointers_.resize(storage_.size());
    descriptors_.resize(size_t(rows_));
    for (int r = 0; r < rows_; ++r) {
        FillRow(&storage_[size_t(r) * size_t(items_)], variant);
        for (int i = 0; i < items_; ++i) pointers_[size_t(r * items_ + i)] = &storage_[size_t(r * items_ + i)];
        DvcFeatureSettings& d = descriptors_[size_t(r)];
        d = DvcFeatureSettings{};
        d.lines.count = items_;
        d.lines.flag = 0;
        // Descriptors point into pointers_, which points into storage_. For variant 10, with 2
        // rows of 11 items, row 1 starts at element 11.
        d.lines.entries = &pointers_[size_t(r) * size_t(items_)];
    }
}

FeatureItem* CameraFeatureTable::item(int row, int index) {
    if (row < 0 || row >= rows_ || index < 0 || index >= items_) return nullptr;
    return &storage_[size_t(row) * size_t(items_) + size_t(index)];
}

// Counts nth from 0 and lowers it only on items of the right kind. In a 14-item row, kind 1 with
// nth 2 skips ids 9 and 12 and returns id 19.
FeatureItem* CameraFeatureTable::FindKind(int row, int32_t kind, int nth) {
    for (int i = 0; i < items_; ++i) {
        FeatureItem* it = item(row, i);
        if (it && it->kind == kind && nth-- == 0) return it;
    }
    return nullptr;
}

FeatureItem* CameraFeatureTable::FindId(int row, int32_t id, int limit) {
    for (int i = 0; i < std::min(items_, limit); ++i) {
        FeatureItem* it = item(row, i);
        if (it && it->index == id) return it;
    }
    return nullptr;
}

// Value 4 sets maskB to 1 and param1 to 6; value 0 clears both. It also clears maskA, so notify
// bits have to be applied afterwards.
void CameraFeatureTable::ApplyTriggerIn(int row, int32_t value) {
    if (FeatureItem* it = FindKind(row, 2, 0)) {
        it->maskB = value != 0;
        it->param1 = MapTriggerValue(value);
        it->maskA = 0;
        it->param2 = 0;
    }
}

// The conditions go to the first three items of kind 1 in row order: ids 9, 12 and 19 in the
// 14-item rows, ids 3, 12 and 15 for variant 10.
void CameraFeatureTable::ApplyTriggerOut(int row, const int32_t conditions[3]) {
    for (int k = 0; k < 3; ++k) {
        if (FeatureItem* it = FindKind(row, 1, k)) {
            it->maskB = conditions[k] != 0;
            it->param1 = conditions[k];
        }
    }
}

// Bit k of bits goes to the k-th id. For variant 10, bits 5 sets maskA on ids 2 and 15 and clears
// it on id 6.
void CameraFeatureTable::ApplyNotify(int32_t variant, int row, uint32_t bits) {
    int32_t ids[3] = {2, 6, 11};
    if (variant == 10) ids[2] = 15;
    if (variant == 22 || variant == 23) {
        ids[0] = 4;
        ids[1] = 9;
        ids[2] = 12;
    }
    for (int k = 0; k < 3; ++k)
        if (FeatureItem* it = FindId(row, ids[k], items_)) it->maskA = int32_t((bits >> k) & 1u);
}

// Addresses items by position, not by feature id. In the 14-item rows item 0 is also the one
// ApplyTriggerIn writes, so where both set a field the later call decides. Other runas values
// leave the row alone.
void CameraFeatureTable::ApplyRunKind(int row, int32_t runas) {
    FeatureItem* i0 = item(row, 0);
    FeatureItem* i6 = item(row, 6);
    FeatureItem* i7 = item(row, 7);
    // Tested together before the first write, so a bad row or short table is never half changed.
    if (!i0 || !i6 || !i7) return;
    if (runas >= UCX_RUNAS_SINGLE && runas <= UCX_RUNAS_LIVE_TRIGGERED) {
        i6->maskB = 0;
        i7->maskB = 1;
        if (runas == UCX_RUNAS_LIVE_TRIGGERED) i0->maskB = 0;
    } else if (runas == UCX_RUNAS_LIVE_FEATURES_6_5 || runas == UCX_RUNAS_LIVE_FEATURES_5_6) {
        const bool sixFive = runas == UCX_RUNAS_LIVE_FEATURES_6_5;
        i0->maskB = 1;
        i0->param1 = sixFive ? 6 : 5;
        i6->maskB = 1;
        i6->param1 = sixFive ? 5 : 6;
        i7->maskB = 0;
    }
}

void CameraFeatureTable::ApplyFeatures(int32_t variant, int row, uint32_t notifyBits, int32_t triggerIn,
                                       const int32_t conditions[3]) {
    if ((variant >= 2 && variant <= 10) || variant == 24) {
        // ApplyNotify comes last because ApplyTriggerIn clears maskA on id 2, the item that takes
        // notify bit 0.
        ApplyTriggerIn(row, triggerIn);
        ApplyTriggerOut(row, conditions);
        ApplyNotify(variant, row, notifyBits);
    } else if (variant == 22 || variant == 23) {
        // Looked up by id, since the first item of kind 2 in these rows is id 2, not 4.
        if (FeatureItem* it = FindId(row, 4, items_)) {
            it->maskB = triggerIn != 0;
            it->param1 = MapTriggerValue(triggerIn);
        }
        if (FeatureItem* it = FindId(row, 9, items_)) {
            it->maskB = conditions[0] != 0;
            it->param1 = conditions[0];
        }
        if (FeatureItem* it = FindId(row, 12, items_)) {
            it->maskB = conditions[1] != 0;
            it->param1 = conditions[1];
        }
    }
}

void CameraFeatureTable::SetExposureItem(int32_t variant, int row, int32_t ticks) {
    if (variant != 22 && variant != 23) return;
    if (FeatureItem* it = FindId(row, 11, 21)) {
        it->maskB = 1;
        it->maskA = 0;
        it->param1 = ticks;
    }
}

// The reference to a row stays valid only until the next Build, which clears the descriptors.
const DvcFeatureSettings& CameraFeatureTable::Descriptor(int row) const {
    if (row < 0 || row >= rows_) return default_;
    return descriptors_[size_t(row)];
}

} // namespace ucx
