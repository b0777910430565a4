/*
 * Builds arrays of row pointers so that code can address image rows without computing offsets.
 * CRowTable can also displace an image by some rows: its first entries point further down the
 * image and its last ones into a scratch block that the table owns. Each setter sizes the pointer
 * array first and records the geometry before it asks for scratch rows, which are sized from it.
 * CDemosaicRows keeps one array for a mosaic or three for planes. The image memory itself stays
 * the caller's.
 */
#include "image/RowTable.h"

#include "image/ImageRecord.h"

#include <cstring>
#include <new>

namespace devcore {

CRowTable::CRowTable(int capacity) {
    if (capacity > 0) m_rows.assign(std::size_t(capacity), nullptr);
}

// A table that already has the right size keeps its old pointers, so the setters must overwrite
// every entry after this call. A negative count is taken as 0.
bool CRowTable::Reserve(int rows) {
    if (rows < 0) rows = 0;
    if (std::size_t(rows) == m_rows.size()) return true;
    try {
        m_rows.assign(std::size_t(rows), nullptr);
        return true;
    } catch (const std::bad_alloc&) {
        ReleasePointers();
        return false;
    }
}

int CRowTable::Set(void* base, int rowLength, int rows, int bytesPerElement) {
    if (!Reserve(rows)) return -1;
    m_base = base;
    m_rowLength = rowLength;
    m_rowCount = rows < 0 ? 0 : rows;
    m_bytes = bytesPerElement;
    const std::size_t rowBytes = std::size_t(rowLength < 0 ? 0 : rowLength) * std::size_t(bytesPerElement);
    for (int i = 0; i < m_rowCount; ++i) m_rows[std::size_t(i)] = static_cast<uint8_t*>(base) + std::size_t(i) * rowBytes;
    return m_rowCount;
}

// Needs m_rowLength and m_bytes of the current image, and first + count within the table. All
// scratch rows share one block, so a later resize may invalidate these pointers.
bool CRowTable::PointIntoScratch(int first, int count) {
    const std::size_t rowBytes = std::size_t(m_rowLength < 0 ? 0 : m_rowLength) * std::size_t(m_bytes);
    try {
        if (m_scratch.Resize(rowBytes * std::size_t(count)) != 0) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int k = 0; k < count; ++k)
        m_rows[std::size_t(first + k)] = static_cast<uint8_t*>(m_scratch.GetBlock()) + std::size_t(k) * rowBytes;
    return true;
}

int CRowTable::SetWithScratch(void* base, int rowLength, int rows, int bytesPerElement, int shift) {
    if (shift <= 1) return Set(base, rowLength, rows, bytesPerElement);
    if (Set(base, rowLength, rows, bytesPerElement) < 0) return -1;
    // With fewer rows than the shift every row lives in the scratch block.
    const int kept = m_rowCount > shift ? m_rowCount - shift : 0;
    // With 10 rows and a shift of 2, entries 0..7 take rows 2..9 and entries 8 and 9 go to
    // scratch. Going upwards reads each entry before it is overwritten. Only pointers move here;
    // no samples are copied.
    for (int j = 0; j < kept; ++j) m_rows[std::size_t(j)] = m_rows[std::size_t(j + shift)];
    if (!PointIntoScratch(kept, m_rowCount - kept)) {
        ReleasePointers();
        return -1;
    }
    return m_rowCount;
}

int CRowTable::SetFromRows(void* const* rowPointers, int rowLength, int rows, int bytesPerElement, int shift) {
    if (!Reserve(rows)) return -1;
    // The given rows need not be contiguous, so there is no single base to record.
    m_base = nullptr;
    m_rowLength = rowLength;
    m_rowCount = rows < 0 ? 0 : rows;
    m_bytes = bytesPerElement;
    if (shift <= 1) {
        for (int i = 0; i < m_rowCount; ++i) m_rows[std::size_t(i)] = static_cast<uint8_t*>(rowPointers[i]);
        return m_rowCount;
    }
    const int kept = m_rowCount > shift ? m_rowCount - shift : 0;
    for (int j = 0; j < kept; ++j) m_rows[std::size_t(j)] = static_cast<uint8_t*>(rowPointers[j + shift]);
    if (!PointIntoScratch(kept, m_rowCount - kept)) {
        ReleasePointers();
        return -1;
    }
    // Adopted row k is given row k + shift (or scratch): copying from the
    // last row down never overwrites a given row before it has been copied.
    const std::size_t rowBytes = std::size_t(rowLength < 0 ? 0 : rowLength) * std::size_t(bytesPerElement);
    // With 5 rows and a shift of 2, rows 4 and 3 go to scratch first, then row 2 into given row 4,
    // row 1 into row 3 and row 0 into row 2.
    for (int k = m_rowCount - 1; k >= 0; --k)
        std::memmove(m_rows[std::size_t(k)], rowPointers[k], rowBytes);
    return m_rowCount;
}

void CRowTable::ReleasePointers() {
    // Swapping with an empty vector gives the memory back, which clear() would not do. The scratch
    // block is kept.
    std::vector<uint8_t*>().swap(m_rows);
    m_rowCount = 0;
}

void CDemosaicRows::Init() {
    for (auto& r : rows) r.clear();
    rowLength = 0;
    rowCount = 0;
    bytesPerPixel = 0;
}

bool CDemosaicRows::SetMosaic(uint16_t* base, int rowLength_, int rows_, int bits) {
    Free();
    if (rows_ < 0 || rowLength_ < 0) return false;
    try {
        rows[0].resize(std::size_t(rows_));
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    }
    // The offset counts 16-bit samples, not bytes, so rowLength_ is the distance between rows in
    // samples.
    for (int i = 0; i < rows_; ++i) rows[0][std::size_t(i)] = base + std::size_t(i) * std::size_t(rowLength_);
    rowLength = rowLength_;
    rowCount = rows_;
    bytesPerPixel = BytesPerSample(bits);
    return true;
}

bool CDemosaicRows::SetPlanes(uint16_t* plane0, uint16_t* plane1, uint16_t* plane2, int rowLength_, int rows_,
                              int bits) {
    Free();
    if (rows_ < 0 || rowLength_ < 0) return false;
    // Reversed on purpose: the first array must lie over plane 2 and the third over plane 0.
    uint16_t* planes[3] = {plane2, plane1, plane0};
    try {
        for (int a = 0; a < 3; ++a) {
            rows[a].resize(std::size_t(rows_));
            for (int i = 0; i < rows_; ++i)
                rows[a][std::size_t(i)] = planes[a] + std::size_t(i) * std::size_t(rowLength_);
        }
    } catch (const std::bad_alloc&) {
        // A failure at the second or third array also drops those already filled, so no partial
        // set remains.
        Free();
        return false;
    }
    rowLength = rowLength_;
    rowCount = rows_;
    bytesPerPixel = 3 * BytesPerSample(bits);
    return true;
}

void CDemosaicRows::Free() {
    for (auto& r : rows) std::vector<uint16_t*>().swap(r);
    rowLength = 0;
    rowCount = 0;
}

} // namespace devcore
