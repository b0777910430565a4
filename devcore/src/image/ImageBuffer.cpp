/*
 * Allocates image memory and keeps a DvcImage record describing it. Both Create methods work out
 * the size first, then resize the blocks, and only then write the record, so its pointers come
 * from the blocks as they are after the resize. A caller who copied those pointers must fetch them
 * again after Create or Free.
 */
#include "image/ImageBuffer.h"

#include "image/BiaFile.h"
#include "image/ImageRecord.h"

#include <new>

namespace devcore {

namespace {

// Resizes a block; a failed allocation (thrown or reported) is one result.
bool ResizeBlock(TKMemory& block, std::size_t bytes) {
    try {
        return block.Resize(bytes) == 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

CImageBuffer::CImageBuffer() : image() {}

int CImageBuffer::Create(int width, int height, int bits) {
    std::size_t bytes = 0;
    if (!PlaneBytes(width, height, bits, bytes)) return kBufferAllocFailed;
    if (!ResizeBlock(m_block, bytes)) {
        SetSinglePlaneImage(nullptr, 0, 0, bits, image);
        return kBufferAllocFailed;
    }
    SetSinglePlaneImage(m_block.GetBlock(), width, height, bits, image);
    return kBufferOk;
}

// Only the pointer is cleared; width, height and format keep their last values, so test data
// before using them.
void CImageBuffer::Free() {
    m_block.Free();
    // The record must not keep pointing at the released block.
    image.data = nullptr;
}

int CImageBuffer::WriteBia(const std::string& path, std::optional<int32_t> frameNumber) const {
    return WriteImageBia(path, &image, frameNumber);
}

CPlaneImageBuffer::CPlaneImageBuffer() : image() {}

int CPlaneImageBuffer::Create(int width, int height, int bits, int format) {
    std::size_t plane = 0;
    if (!PlaneBytes(width, height, bits, plane)) return kBufferAllocFailed;
    if (format == DVC_FORMAT_DIB) {
        // GetDibSize gives 0 both for an empty image and for an overflow. With positive sides it
        // can only be the overflow, refused here before any block is touched.
        if (width > 0 && height > 0 && GetDibSize(width, height) == 0) return kBufferAllocFailed;
        std::size_t dib = GetDibSize(width, height);
        // Blocks left from an earlier three-plane image are released, as the record will no longer
        // point at them.
        m_blocks[1].Free();
        m_blocks[2].Free();
        if (!ResizeBlock(m_blocks[0], dib)) {
            SetSinglePlaneImage(nullptr, 0, 0, bits, image);
            return kBufferAllocFailed;
        }
        SetSinglePlaneImage(m_blocks[0].GetBlock(), width, height, bits, image);
        // Must follow SetSinglePlaneImage, which sets the format to one plane.
        image.format = DVC_FORMAT_DIB;
        return kBufferOk;
    }
    if (format == DVC_FORMAT_SINGLE_PLANE) {
        m_blocks[1].Free();
        m_blocks[2].Free();
        if (!ResizeBlock(m_blocks[0], plane)) {
            SetSinglePlaneImage(nullptr, 0, 0, bits, image);
            return kBufferAllocFailed;
        }
        SetSinglePlaneImage(m_blocks[0].GetBlock(), width, height, bits, image);
        return kBufferOk;
    }
    for (TKMemory& block : m_blocks) {
        if (!ResizeBlock(block, plane)) {
            // Blocks already resized stay owned until the next Create or Free, but the record
            // shows none of them.
            SetPlanarImage(nullptr, nullptr, nullptr, 0, 0, bits, image);
            return kBufferAllocFailed;
        }
    }
    SetPlanarImage(m_blocks[0].GetBlock(), m_blocks[1].GetBlock(), m_blocks[2].GetBlock(), width, height, bits,
                   image);
    return kBufferOk;
}

void CPlaneImageBuffer::Free() {
    for (TKMemory& block : m_blocks) block.Free();
    image.data = nullptr;
    image.plane[0] = image.plane[1] = image.plane[2] = nullptr;
}

int CPlaneImageBuffer::WriteBia(const std::string& path, std::optional<int32_t> frameNumber) const {
    return WriteImageBia(path, &image, frameNumber);
}

} // namespace devcore
