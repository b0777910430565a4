#pragma once
// The tables that tie the camera API's image records to the control core's:
// the image buffer list (UcxImage records with the memory behind them, owned
// here or lent by the caller), the DvcImage list that points into the same
// memory and is handed to the control core, and the camera feature table
// whose row descriptors go into the acquisition record.
//
// Threads: the client's thread that starts, stops or frees an acquisition
// changes the lists; the control core's thread only reads them (matching a
// delivered image) while an acquisition runs.
#include "devcore/DvcRecords.h"
#include "ucxcam/UcxRecords.h"

#include <cstdint>
#include <vector>

namespace ucx {

constexpr int kMaxListImages = 36;

// The bytes of one plane of the control core's image: DIB rows of 3 * width
// rounded up to 4 bytes; one or three planes of width * bytes per sample *
// height otherwise. 0 for another format or a size that does not fit.
uint32_t PlaneSize(const DvcImageInfo& info);

struct ImageBuffer {
    UcxImage image;
    uint32_t capacity = 0;    // bytes per plane
    uint8_t owned = 0;        // the memory was allocated here
    uint8_t contiguous = 0;   // the three planes lie in one allocation
};

class ImageBufferList {
public:
    ImageBufferList();
    ~ImageBufferList();
    ImageBufferList(const ImageBufferList&) = delete;
    ImageBufferList& operator=(const ImageBufferList&) = delete;

    // Prepares the first min(count, 36) records for the image; false (and
    // the whole list released) when a block cannot be had or the format is
    // not one the list holds.
    bool Allocate(int count, const DvcImageInfo& info);
    // Takes the caller's images (at most 36). 6 when an image's plane
    // memory (its channelBytes) is smaller than `planeSize`, 8 for a null
    // image or list; the list then holds nothing.
    int32_t Adopt(UcxImage* const* list, int count, uint32_t planeSize);
    // Frees every owned block; nothing in use afterwards.
    void ReleaseAll();
    // The record holding the caller's image (same single-plane pointer, or
    // the same three planes), or -1.
    int FindCallerImage(const UcxImage* image) const;
    // The record whose memory a delivered control-core image lies in, or -1.
    int FindDelivered(const DvcImage& image) const;

    int inUse() const { return inUse_; }
    bool complete() const { return complete_ != 0; }
    int pendingCallerLength() const { return pendingCallerLength_; }
    ImageBuffer& at(int i) { return buffers_[i]; }
    const ImageBuffer& at(int i) const { return buffers_[i]; }

private:
    bool Prepare(ImageBuffer& b, const DvcImageInfo& info, uint32_t planeSize);
    static void Release(ImageBuffer& b);

    ImageBuffer buffers_[kMaxListImages];
    int inUse_ = 0;
    int pendingCallerLength_ = 0;
    uint8_t complete_ = 0;
};

class DvcImageList {
public:
    DvcImageList();
    // Points the first min(in use, 36) slots at the buffer records' memory.
    void Prepare(const ImageBufferList& buffers, int32_t bitDepth);
    int inUse() const { return inUse_; }
    DvcImage& at(int i) { return slots_[i]; }
    // The slot pointers from `first` on, as the control core takes them.
    DvcImage** From(int first) { return &table_[first]; }

private:
    DvcImage slots_[kMaxListImages];
    uint32_t capacity_[kMaxListImages] = {};
    DvcImage* table_[kMaxListImages];
    int inUse_ = 0;
};

// One item of a feature row, laid out as the control core's line setting
// (enabled, notify, feature id, kind, value, two further words).
using FeatureItem = LineSetting;

class CameraFeatureTable {
public:
    CameraFeatureTable() = default;
    CameraFeatureTable(const CameraFeatureTable&) = delete;
    CameraFeatureTable& operator=(const CameraFeatureTable&) = delete;

    // Creates the rows of the variant from their template.
    void Build(int32_t variant);
    int rows() const { return rows_; }
    int itemsPerRow() const { return items_; }
    FeatureItem* item(int row, int index);

    void ApplyTriggerIn(int row, int32_t value);
    void ApplyTriggerOut(int row, const int32_t conditions[3]);
    void ApplyNotify(int32_t variant, int row, uint32_t bits);
    void ApplyRunKind(int row, int32_t runas);
    void ApplyFeatures(int32_t variant, int row, uint32_t notifyBits, int32_t triggerIn,
                       const int32_t conditions[3]);
    void SetExposureItem(int32_t variant, int row, int32_t ticks);
    // The row's descriptor, or the default (empty) one outside the table.
    const DvcFeatureSettings& Descriptor(int row) const;

private:
    FeatureItem* FindKind(int row, int32_t kind, int nth);
    FeatureItem* FindId(int row, int32_t id, int limit);

    int rows_ = 0;
    int items_ = 0;
    std::vector<FeatureItem> storage_;
    std::vector<FeatureItem*> pointers_;
    std::vector<DvcFeatureSettings> descriptors_;
    DvcFeatureSettings default_{};
};

// The trigger value as the camera's feature takes it: above 5 -> 0; 3, 4,
// 5 -> 5, 6, 7; others unchanged.
int32_t MapTriggerValue(int32_t value);

} // namespace ucx
