#pragma once
// Cuts one image record into the horizontal slices a stage's workers
// process: n main slices that point into the image, and n - 1 seam bands
// with buffers of their own around the borders between them. Used only by
// the thread that runs the stage; the workers read and write the slice
// records and buffers handed to them, each its own.
#include "engine/pipeline/SliceGeometry.h"

#include "tk/TKMemory.h"

#include <devcore/DvcRecords.h>

namespace devcore {

class CImageSliceView {
public:
    CImageSliceView() = default;
    CImageSliceView(const CImageSliceView&) = delete;
    CImageSliceView& operator=(const CImageSliceView&) = delete;

    // The image the next run reads or writes; null unbinds.
    void Bind(DvcImage* image) { m_image = image; }
    DvcImage* Image() const { return m_image; }

    // n main slices of the bound image (heights of MainSliceHeights). 2 when
    // nothing is bound, the image has no data, or it is lower than 2 n rows.
    int GetMainSlices(int n);
    // n - 1 bands of 3 x seamRows rows, filled from the image; 2 when their
    // buffers cannot be had or a band does not fit into the image.
    int GetSeamSlices(int n, int seamRows);
    // Rows seamRows .. 2 seamRows - 1 of every band back into the image,
    // around the nominal borders. 2 for a 'DIB ' image.
    int WriteBackSeams(int seamRows);

    // GetSeamSlices in parts, for the workers to fill and write back their
    // own bands at once: the bands and their buffers only (same results),
    // then band j filled from the image, and its middle rows written back.
    int PrepareSeamSlices(int n, int seamRows);
    void FillSeam(int j);
    // The image's height as the main slices' sum; 2 for a 'DIB ' image or
    // when the bands cannot go back.
    int BeginWriteBack(int seamRows);
    // Whether the rows that the bands write back are apart, so that the
    // bands may go back in any order.
    bool WriteBacksApart(int seamRows) const;
    void WriteBackSeam(int j, int seamRows);

    DvcImage& Main(int i) { return m_main[i]; }
    DvcImage& Seam(int j) { return m_seam[j]; }
    int FirstRow(int i) const { return m_firstRow[i]; }
    int SeamFirstRow(int j) const { return m_seamFirstRow[j]; }
    int Count() const { return m_count; }

private:
    DvcImage* m_image = nullptr;
    int m_count = 0;
    DvcImage m_main[kMaxPipelineThreads] = {};
    int m_firstRow[kMaxPipelineThreads] = {};
    DvcImage m_seam[kMaxPipelineThreads - 1] = {};
    int m_seamFirstRow[kMaxPipelineThreads - 1] = {};
    int m_seamCount = 0;
    TKMemory m_seamBlocks[kMaxPipelineThreads - 1][3];
};

// Planes of an image: 1 for format 1 and 'DIB ', 3 for format 3, else 0.
int ImagePlaneCount(const DvcImage& image);
// Plane p's memory (the data block for format 1 and 'DIB ').
void* ImagePlane(const DvcImage& image, int p);
// Positive size and every plane present.
bool ImageHasData(const DvcImage& image);
// Whether any plane of one image shares memory with a plane of the other.
bool ImagesOverlap(const DvcImage& a, const DvcImage& b);

} // namespace devcore
