/*
 * Measures how sharp an image is from its rows and turns the result into an indicator position.
 * SetWidth must come first; then each row is filled through SetValue and added by AccumulateRow,
 * and Evaluate closes the image. The row buffer, column sums and row count are cleared per image,
 * while the measure, maximum and reference carry over to the next one.
 */
#include "hardware/parts/FocusMeasure.h"

#include "common/Dib.h"
#include "twain/Constants.h"

#include <algorithm>
#include <cmath>
#include <new>

void CFindFocus::SetWidth(int width) {
    m_nWidth = width;
    Allocate();
}

void CFindFocus::Allocate() {
    FreeBuffers();
    if (m_nWidth <= 0) return;
    try {
        m_pColumnSums.assign(size_t(m_nWidth), 0);
        m_pRow.assign(size_t(m_nWidth), 0);
    } catch (const std::bad_alloc&) {
        // Frees both, since HasWidth looks only at the column sums and would otherwise accept a
        // missing row buffer.
        FreeBuffers();
    }
}

void CFindFocus::FreeBuffers() {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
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
        // The row counts even when nothing can be measured.
        ++m_nRows;
        return;
    }
    const int width = m_nWidth;
    const uint32_t window = uint32_t(m_nWindow);
    const int half = int(uint8_t(m_nWindow)) / 2;
    // With a window of 9, half and cut are both 4, so column x averages x-4 to x+4; a window of 8
    // would give 4 and 3.
    const int cut = int(std::trunc(m_nWindow * 0.5 - 0.5));
    const uint32_t* row = m_pRow.data();
    uint64_t sum = 0;
    uint32_t previous = 0;
    for (int x = 0; x < width; ++x) {
        uint32_t v;
        // Columns without a full window keep their raw value and add no difference; at width 100
        // these are 0 to 3 and 96 to 99.
        if (x < half || x >= width - cut) {
            v = row[x];
        } else {
            if (x == half) {
                sum = 0;
                for (int i = x - half; i <= x + cut; ++i) sum += row[i];
            } else {
                // Slides the sum by one column instead of adding up the whole window again.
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
            // Turns each column sum into its average over the rows, from which the image's mean
            // brightness follows.
            s /= uint32_t(m_nRows);
            total += s;
        }
        const double mean = double(total) / m_nWidth;
        // A black image has no mean to divide by, so its measure stays as it is.
        if (mean != 0) {
            // Rounds to the nearest: differences of 5000 at mean 100 give 50, and 5000 more in the
            // next image make 5050, giving 51.
            const double normalised = std::trunc(m_nMeasure / mean + 0.5);
            m_nMeasure = normalised >= 4294967295.0 ? UINT32_MAX : uint32_t(normalised);
        }
    }
    m_nMax = std::max(m_nMax, m_nMeasure);
    // The first evaluated image sets the reference.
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
    // For 0 to 100 the middle is 50 and the margin 2: a measure 1.5 times the reference gives 75,
    // while twice it gives 100, beyond 98, and returns to 50. A zero reference leaves the position
    // at `low`.
    if (m_nReference != 0) pos = std::trunc(double(mid) * measure / m_nReference + 0.5);
    if (pos > double(range - margin)) {
        ResetReference();
        pos = mid;
    }
    return uint32_t(std::clamp(pos, double(low), double(high)));
}

// ---------------------------------------------------------------------------
