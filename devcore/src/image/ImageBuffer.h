#pragma once
// Image records that own their memory. Each belongs to one camera object,
// engine or scan assembly and is used only from the threads that owner
// serialises; no locks here.
#include "devcore/DvcRecords.h"
#include "tk/TKMemory.h"

#include <optional>
#include <string>

namespace devcore {

enum BufferResult : int {
    kBufferOk = 0,
    kBufferAllocFailed = 1,   // also a geometry whose size cannot be expressed
};

// A DvcImage over one owned block.
class CImageBuffer {
public:
    CImageBuffer();
    CImageBuffer(const CImageBuffer&) = delete;
    CImageBuffer& operator=(const CImageBuffer&) = delete;

    // A block of width*ceil(bits/8)*height bytes (old content lost), the
    // record described as one plane over it. A negative or overflowing size
    // is refused and leaves block and record as they were; when the new
    // block cannot be had the record is left describing no memory.
    int Create(int width, int height, int bits);
    void Free();
    // The ".bia" dump of the record (WriteImageBia).
    int WriteBia(const std::string& path, std::optional<int32_t> frameNumber = std::nullopt) const;

    DvcImage image;

private:
    TKMemory m_block;
};

// A DvcImage over up to three owned blocks: one plane, a 'DIB ' image or
// three planes.
class CPlaneImageBuffer {
public:
    CPlaneImageBuffer();
    CPlaneImageBuffer(const CPlaneImageBuffer&) = delete;
    CPlaneImageBuffer& operator=(const CPlaneImageBuffer&) = delete;

    // format 'DIB ': block 0 of the DIB size; format 1: one plane; any other
    // format: three planes (format 3). Failures as CImageBuffer::Create.
    int Create(int width, int height, int bits, int format);
    void Free();
    int WriteBia(const std::string& path, std::optional<int32_t> frameNumber = std::nullopt) const;

    DvcImage image;

private:
    TKMemory m_blocks[3];
};

} // namespace devcore
