#pragma once
// CFindFocus: the focus measure of the live display. Rows of brightness
// values are box-smoothed horizontally; the absolute differences between
// neighbouring smoothed columns add up to the measure, which an image's
// evaluation divides by its mean brightness so that it grows with
// sharpness and not with exposure. The measure is a running value: the
// next image's differences add to the last normalised result.
//
// Used on the thread that builds the live display, read by the dialog's
// indicator as plain words; no lock.
#include <cstdint>
#include <vector>

class CFindFocus {
public:
    static constexpr uint32_t kNoReference = 0xFFFFFFFFu;

    CFindFocus() = default;
    virtual ~CFindFocus() = default;

    // Sets the number of columns and allocates both buffers, zero-filled.
    void SetWidth(int width);
    // Allocates both buffers for m_nWidth columns; when that fails the
    // accumulator stays without buffers (and adds nothing).
    void Allocate();
    void FreeBuffers();
    // No buffers and no width: nothing is measured until SetWidth.
    void Reset();
    // One value of the row being added; false (nothing written) outside
    // the buffer.
    bool SetValue(int column, uint32_t value);
    void AccumulateRow();
    // Finishes one image: the normalised measure.
    uint32_t Evaluate();
    void ResetReference();
    // The indicator position of `measure` between low and high: the
    // reference sits in the middle; a position that would leave the range
    // makes the measure the new reference and gives the middle.
    uint32_t GetIndicatorPos(uint32_t measure, uint32_t low, uint32_t high);
    bool HasWidth() const { return m_nWidth > 0 && !m_pColumnSums.empty(); }
    int Width() const { return m_nWidth; }
    // Rows added to the image under way.
    int Rows() const { return m_nRows; }
    // The running measure (SetMeasure starts it over from a value), the
    // largest one so far and the indicator's reference.
    uint32_t Measure() const { return m_nMeasure; }
    void SetMeasure(uint32_t measure) { m_nMeasure = measure; }
    uint32_t Max() const { return m_nMax; }
    uint32_t Reference() const { return m_nReference; }
    void SetReference(uint32_t reference) { m_nReference = reference; }

private:
    uint32_t m_nMax = 0;
    uint32_t m_nMeasure = 0;
    uint32_t m_nReference = kNoReference;
    int m_nWindow = 9;
    std::vector<uint32_t> m_pColumnSums;
    std::vector<uint32_t> m_pRow;
    int m_nRows = 0;
    int m_nWidth = 0;
};
