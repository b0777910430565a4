/*
 * Describes horizontal parts of one bound image as image records of their own, so that a stage can
 * treat each part as an image. Main slices point straight into the image's memory, while seam
 * bands are copies in buffers that outlive a run. The order is main slices, seam buffers, fill,
 * processing, then write-back, because the write-back takes its slice count and heights from the
 * main slices. Failures come back as 2, and only the middle third of a band returns to the image.
 */
#include "engine/pipeline/SliceView.h"

#include "image/ImageRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace devcore {

int ImagePlaneCount(const DvcImage& image) {
    if (image.format == DVC_FORMAT_SINGLE_PLANE || image.format == DVC_FORMAT_DIB) return 1;
    if (image.format == DVC_FORMAT_PLANES) return 3;
    return 0;
}

void* ImagePlane(const DvcImage& image, int p) {
    return image.format == DVC_FORMAT_PLANES ? image.plane[p] : image.data;
}

bool ImageHasData(const DvcImage& image) {
    const int planes = ImagePlaneCount(image);
    if (planes == 0 || image.width <= 0 || image.height <= 0) return false;
    for (int p = 0; p < planes; ++p)
        if (ImagePlane(image, p) == nullptr) return false;
    return true;
}

namespace {

// Every row offset here is built from this size, and 'DIB ' images take theirs from DibRowSize
// instead of from samples times width.
std::size_t RowBytes(const DvcImage& image) {
    if (image.format == DVC_FORMAT_DIB) return DibRowSize(image.width);
    return std::size_t(BytesPerSample(image.bitDepth)) * std::size_t(image.width);
}

} // namespace

bool ImagesOverlap(const DvcImage& a, const DvcImage& b) {
    const std::size_t aBytes = RowBytes(a) * std::size_t(std::max(a.height, 0));
    const std::size_t bBytes = RowBytes(b) * std::size_t(std::max(b.height, 0));
    for (int p = 0; p < ImagePlaneCount(a); ++p)
        for (int q = 0; q < ImagePlaneCount(b); ++q) {
            const auto x = reinterpret_cast<std::uintptr_t>(ImagePlane(a, p));
            const auto y = reinterpret_cast<std::uintptr_t>(ImagePlane(b, q));
            // Half-open ranges: a plane of 50 bytes at address 100 and one starting at 150 only
            // touch and do not count as shared.
            if (x < y + bBytes && y < x + aBytes) return true;
        }
    return false;
}

namespace {

void SetPlane(DvcImage& image, int p, void* memory) {
    if (image.format == DVC_FORMAT_PLANES) image.plane[p] = memory;
    else image.data = memory;
}

} // namespace

int CImageSliceView::GetMainSlices(int n) {
    // Cleared first, so that a failed call leaves no slices that a later write-back could take for
    // valid ones.
    m_count = 0;
    if (m_image == nullptr || !ImageHasData(*m_image) || n < 1 || n > kMaxPipelineThreads) return 2;
    const DvcImage& image = *m_image;
    if (image.height < 2 * n) return 2;
    int32_t heights[kMaxPipelineThreads];
    MainSliceHeights(image.height, n, heights);
    const std::size_t rowBytes = RowBytes(image);
    int top = 0;
    for (int i = 0; i < n; ++i) {
        DvcImage& slice = m_main[i];
        slice = image;
        slice.height = heights[i];
        // 'DIB ' rows run bottom-up: the top slice lies at the end.
        const int firstStoredRow = image.format == DVC_FORMAT_DIB ? image.height - top - heights[i] : top;
        // For a 'DIB ' image of 10 rows cut in two, the heights are 6 and 4: the top slice starts
        // at stored row 4, the bottom one at stored row 0.
        for (int p = 0; p < ImagePlaneCount(image); ++p)
            SetPlane(slice, p, static_cast<uint8_t*>(ImagePlane(image, p)) + std::size_t(firstStoredRow) * rowBytes);
        m_firstRow[i] = top;
        top += heights[i];
    }
    m_count = n;
    return 0;
}

int CImageSliceView::PrepareSeamSlices(int n, int seamRows) {
    m_seamCount = 0;
    if (m_image == nullptr || !ImageHasData(*m_image) || n < 2 || n > kMaxPipelineThreads || seamRows <= 0)
        return 2;
    const DvcImage& image = *m_image;
    // FillSeam and WriteBackSeam count rows from the top of the memory, which a bottom-up 'DIB '
    // image does not match.
    if (image.format == DVC_FORMAT_DIB) return 2;
    const int bandRows = 3 * seamRows;
    const std::size_t rowBytes = RowBytes(image);
    for (int j = 0; j < n - 1; ++j) {
        const int start = SeamStartRow(image.height, n, j, seamRows);
        if (start < 0 || start + bandRows > image.height) return 2;
        DvcImage& band = m_seam[j];
        band = image;
        band.height = bandRows;
        for (int p = 0; p < ImagePlaneCount(image); ++p) {
            TKMemory& block = m_seamBlocks[j][p];
            // Only ever grown: the stages of one frame ask for bands of
            // different sizes, and new memory costs its page faults again
            // on every frame.
            const std::size_t bytes = rowBytes * std::size_t(bandRows);
            try {
                if (block.GetSize() < bytes && block.Resize(bytes) != 0) return 2;
            } catch (const std::bad_alloc&) {
                return 2;
            }
            SetPlane(band, p, block.GetBlock());
        }
        m_seamFirstRow[j] = start;
    }
    // Set only after every band has its memory, so FillSeam ignores all bands of a preparation
    // that failed halfway.
    m_seamCount = n - 1;
    return 0;
}

void CImageSliceView::FillSeam(int j) {
    if (m_image == nullptr || j < 0 || j >= m_seamCount) return;
    const DvcImage& image = *m_image;
    const std::size_t rowBytes = RowBytes(image);
    const DvcImage& band = m_seam[j];
    for (int p = 0; p < ImagePlaneCount(image); ++p)
        std::memcpy(ImagePlane(band, p),
                    static_cast<const uint8_t*>(ImagePlane(image, p)) + std::size_t(m_seamFirstRow[j]) * rowBytes,
                    rowBytes * std::size_t(band.height));
}

int CImageSliceView::GetSeamSlices(int n, int seamRows) {
    const int r = PrepareSeamSlices(n, seamRows);
    if (r != 0) return r;
    for (int j = 0; j < n - 1; ++j) FillSeam(j);
    return 0;
}

namespace {

// The first image row that band j of n writes back.
int WriteBackRow(int height, int n, int j, int seamRows) {
    const int border = (height / n) * (j + 1);
    // Matches the band's middle third when seamRows is even. With 1000 rows, 4 slices and 32 seam
    // rows, band 0 starts at row 202 and this gives 234, which is 202 + 32.
    return (border - seamRows / 2) & ~1;
}

} // namespace

int CImageSliceView::BeginWriteBack(int seamRows) {
    if (m_image == nullptr || m_count < 2) return 2;
    DvcImage& image = *m_image;
    if (image.format == DVC_FORMAT_DIB) return 2;
    int sum = 0;
    for (int i = 0; i < m_count; ++i) sum += m_main[i].height;
    image.height = sum;
    for (int j = 0; j < m_count - 1; ++j) {
        const int to = WriteBackRow(image.height, m_count, j, seamRows);
        // The last test makes sure that the band holds rows seamRows to 2 seamRows - 1, which
        // WriteBackSeam copies without a check of its own.
        if (to < 0 || to + seamRows > image.height || 2 * seamRows > m_seam[j].height) return 2;
    }
    return 0;
}

bool CImageSliceView::WriteBacksApart(int seamRows) const {
    if (m_image == nullptr) return false;
    // Neighbouring starts lie about height / n rows apart. At 25 rows per slice and 32 seam rows,
    // band 0 covers rows 8 to 39 and band 1 starts at 34, so the order of the copies would matter.
    for (int j = 0; j + 1 < m_count - 1; ++j)
        if (WriteBackRow(m_image->height, m_count, j, seamRows) + seamRows >
            WriteBackRow(m_image->height, m_count, j + 1, seamRows))
            return false;
    return true;
}

void CImageSliceView::WriteBackSeam(int j, int seamRows) {
    if (m_image == nullptr || j < 0 || j >= m_count - 1) return;
    DvcImage& image = *m_image;
    const std::size_t rowBytes = RowBytes(image);
    const int to = WriteBackRow(image.height, m_count, j, seamRows);
    for (int p = 0; p < ImagePlaneCount(image); ++p)
        std::memcpy(static_cast<uint8_t*>(ImagePlane(image, p)) + std::size_t(to) * rowBytes,
                    static_cast<const uint8_t*>(ImagePlane(m_seam[j], p)) + std::size_t(seamRows) * rowBytes,
                    rowBytes * std::size_t(seamRows));
}

int CImageSliceView::WriteBackSeams(int seamRows) {
    const int r = BeginWriteBack(seamRows);
    if (r != 0) return r;
    for (int j = 0; j < m_count - 1; ++j) WriteBackSeam(j, seamRows);
    return 0;
}

} // namespace devcore
