#pragma once
// Row-pointer tables over image memory. Owned by one object and used from
// the threads it serialises.
#include "tk/TKMemory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace devcore {

class CRowTable {
public:
    // Room for `capacity` row pointers (none for 0).
    explicit CRowTable(int capacity = 0);
    CRowTable(const CRowTable&) = delete;
    CRowTable& operator=(const CRowTable&) = delete;

    // Row i = base + i*rowLength*bytes. Returns the row count, or -1 when the
    // pointer array cannot be had (the table is then empty).
    int Set(void* base, int rowLength, int rows, int bytesPerElement);
    // shift <= 1: as Set. Otherwise rows 0..rows-shift-1 point at the base's
    // rows shift..rows-1 and the last shift rows into the scratch block.
    int SetWithScratch(void* base, int rowLength, int rows, int bytesPerElement, int shift);
    // Adopts the given row pointers. With shift > 1, entry j takes pointer
    // j+shift, the last shift entries point into the scratch block, and the
    // image is copied down by shift rows (last row first), so the rows of
    // this table hold the given image while the first shift given rows are
    // free to be overwritten.
    int SetFromRows(void* const* rowPointers, int rowLength, int rows, int bytesPerElement, int shift);
    void ReleasePointers();

    uint8_t* Row(int i) const { return m_rows[std::size_t(i)]; }
    void* const* Rows() const { return reinterpret_cast<void* const*>(m_rows.data()); }
    int RowCount() const { return m_rowCount; }
    int RowLength() const { return m_rowLength; }
    int BytesPerElement() const { return m_bytes; }

private:
    bool Reserve(int rows);
    // Points the last `count` entries (from `first`) at scratch rows.
    bool PointIntoScratch(int first, int count);

    void* m_base = nullptr;
    int m_rowLength = 0;
    int m_rowCount = 0;
    int m_bytes = 0;
    std::vector<uint8_t*> m_rows;   // its size is the capacity
    TKMemory m_scratch;
};

// Row pointers of the demosaicing kernels: for a mosaic only the first
// array; for planes the first array is over plane 2 (blue), the second over
// plane 1, the third over plane 0 (red).
class CDemosaicRows {
public:
    CDemosaicRows() { Init(); }
    void Init();
    // False when the arrays cannot be had (the record is then empty).
    bool SetMosaic(uint16_t* base, int rowLength, int rows, int bits);
    bool SetPlanes(uint16_t* plane0, uint16_t* plane1, uint16_t* plane2, int rowLength, int rows, int bits);
    void Free();

    std::vector<uint16_t*> rows[3];
    int rowLength = 0;
    int rowCount = 0;
    int bytesPerPixel = 0;
};

} // namespace devcore
