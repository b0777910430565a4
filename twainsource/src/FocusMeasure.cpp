/*
 * Rates the sharpness of a 24-bit bitmap from the brightness steps between neighbouring columns.
 * MeasureFocus feeds one bitmap row at a time through SetValue and closes each with AccumulateRow,
 * which smooths the row and adds up its steps. Evaluate then divides by the mean brightness and
 * updates the maximum and reference, against which GetIndicatorPos places a measure on a scale.
 * SetWidth must come first, as it sizes the buffers the others share.
 */
#include "FocusMeasure.h"
#include "Hardware.h"

#include "common/Dib.h"
#include "twain/Constants.h"

#include <algorithm>
#include <cmath>
#include <new>

void CFindFocus::SetWidth(int width) {
    m_nWidth = width;
    Allocate();
}

// A width of zero or less, or a failed allocation, leaves both buffers empty, so SetValue then
// refuses every column.
void CFindFocus::Allocate() {
    FreeBuffers();
    if (m_nWidth <= 0) return;
    try {
        m_pColumnSums.assign(size_t(m_nWidth), 0);
        m_pRow.assign(size_t(m_nWidth), 0);
    } catch (const std::bad_alloc&) {
        FreeBuffers();
    }
}

void CFindFocus::FreeBuffers() {
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<uint32_t>().swap(m_pColumnSums);
    std::vector<uint32_t>().swap(m_pRow);
}

void CFindFocus::Reset() {
    FreeBuffers();
    m_nWidth = 0;
}

bool CFindFocus::SetValue(int column, uint32_t value) {
    if (column < 0 || size_t(column) >= m_pRow.size()) return false;
    m_pRow[size_t(column)] = value;
    return true;
}

void CFindFocus::AccumulateRow() {
    if (!HasWidth() || m_nWindow <= 0) {
        ++m_nRows;
        return;
    }
    const int width = m_nWidth;
    const uint32_t window = uint32_t(m_nWindow);
    const int half = int(uint8_t(m_nWindow)) / 2;
    // Columns half to the left and cut to the right, plus the column itself, make up the window: 5
    // gives 2 and 2, 4 gives 2 and 1.
    const int cut = int(std::trunc(m_nWindow * 0.5 - 0.5));
    const uint32_t* row = m_pRow.data();
    uint64_t sum = 0;
    uint32_t previous = 0;
    for (int x = 0; x < width; ++x) {
        uint32_t v;
        // Too near an edge for a full window, the raw value is kept and adds no step to the
        // measure.
        if (x < half || x >= width - cut) {
            v = row[x];
        } else {
            if (x == half) {
                sum = 0;
                for (int i = x - half; i <= x + cut; ++i) sum += row[i];
            } else {
                // The sum slides instead of being rebuilt: with a window of 5, column 3 adds
                // row[5] and drops row[0].
                sum += row[x + cut];
                sum -= row[x - half - 1];
            }
            v = uint32_t(sum / window);
            if (x > 0) m_nMeasure += previous > v ? previous - v : v - previous;
        }
        m_pColumnSums[size_t(x)] += v;
        previous = v;
    }
    ++m_nRows;
}

uint32_t CFindFocus::Evaluate() {
    if (m_nRows != 0 && HasWidth()) {
        uint64_t total = 0;
        for (uint32_t& s : m_pColumnSums) {
            // Turns the column's sum into its average over the rows, rounded down.
            s /= uint32_t(m_nRows);
            total += s;
        }
        const double mean = double(total) / m_nWidth;
        if (mean != 0) {
            const double normalised = std::trunc(m_nMeasure / mean + 0.5);
            // Converting a double beyond 32 bits would be undefined, so the result is capped.
            m_nMeasure = normalised >= 4294967295.0 ? UINT32_MAX : uint32_t(normalised);
        }
    }
    m_nMax = std::max(m_nMax, m_nMeasure);
    // The first evaluation sets the reference that later measures are compared with.
    if (m_nReference == kNoReference) m_nReference = m_nMeasure;
    std::fill(m_pColumnSums.begin(), m_pColumnSums.end(), 0u);
    std::fill(m_pRow.begin(), m_pRow.end(), 0u);
    m_nRows = 0;
    return m_nMeasure;
}

void CFindFocus::ResetReference() {
    m_nMax = m_nMeasure;
    m_nReference = m_nMeasure;
}

uint32_t CFindFocus::GetIndicatorPos(uint32_t measure, uint32_t low, uint32_t high) {
    // An empty or inverted range has only one place.
    if (high <= low) return low;
    const uint32_t range = high - low;
    const uint32_t mid = low + uint32_t(std::trunc(range * 0.5 + 0.5));
    const uint32_t margin = std::max(1u, range / 50);
    // In double: the product of the middle and the measure does not fit 32
    // bits for a large measure.
    double pos = low;
    // A measure equal to the reference lands in the middle: for 0 to 100 and reference 200, 200
    // gives 50 and 300 gives 75.
    if (m_nReference != 0) pos = std::trunc(double(mid) * measure / m_nReference + 0.5);
    // Near the top the scale starts afresh: in that example 400 gives 100, above 98, so the
    // current measure becomes the reference and the indicator returns to 50.
    if (pos > double(range - margin)) {
        ResetReference();
        pos = mid;
    }
    return uint32_t(std::clamp(pos, double(low), double(high)));
}

// ---------------------------------------------------------------------------

void CHardware::MeasureFocus(pfbase::GlobalHandle bitmap) {
    if (!(GetCapNumber(CAP_FIND_FOCUS) > 0 || GetCapNumber(CAP_USE_ZOOM_FOCUS) != 0)) return;
    auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(bitmap));
    if (!header) return;
    if (header->biBitCount == 24 && header->biWidth > 0) {
        const int width = header->biWidth;
        const int height = std::abs(header->biHeight);
        if (GetCapNumber(CAP_ZOOM_FOCUS) == 1) {
            const pfui::RECT whole{0, 0, width, height};
            // Rebuilt only when the bitmap's size changes the rectangle.
            if (!(whole == m_focusRect)) {
                m_findFocus.Reset();
                m_findFocus.SetWidth(width);
                m_focusRect = whole;
            }
        }
        if (m_findFocus.HasWidth()) {
            const uint32_t stride = DIBBytesPerLine(uint32_t(width), 24);
            const uint8_t* bits = DIBBitsPointer(header);
            const pfui::RECT r = m_focusRect;
            // Rows and columns within the bitmap and the accumulator only.
            const int firstRow = std::max(0, height - r.bottom);
            // Rows count from the bitmap's bottom, the rectangle from its top: top 100 and bottom
            // 200 of 480 rows are rows 280 to 379.
            const int endRow = std::min(height - r.top, height - 1);
            const int firstColumn = std::max(0, r.left);
            const int endColumn = std::min({r.right, width - 1, r.left + m_findFocus.m_nWidth});
            for (int y = firstRow; y < endRow; ++y) {
                const uint8_t* row = bits + size_t(y) * stride;
                // Only each pixel's first byte, blue, is read, tripled in place of a sum of three
                // channels.
                for (int x = firstColumn; x < endColumn; ++x) m_findFocus.SetValue(x - r.left, 3u * row[3 * x]);
                m_findFocus.AccumulateRow();
            }
            m_findFocus.Evaluate();
        }
    }
    pfbase::GlobalUnlock(bitmap);
    if (CTWAINCap* value = FindCap(CAP_FOCUS_VALUE))
        value->SetValue(double(m_findFocus.m_nMeasure), CAPITEM_CURRENT, false, nullptr, false);
}
