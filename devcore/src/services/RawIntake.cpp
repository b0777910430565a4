/*
 * Turns a sensor's raw read-out into a frame that the first processing step can take.
 * SetReadoutReorder sizes the reorder buffer; TakeFrame then places the samples in it through
 * ReorderFrame and replaces the frame's pointer and size by the buffer's. In the five-phase mode
 * several frames fill the buffer, and the channel means gathered on the way let CorrectPhases
 * level the phases once the last one is in. The smear and line-pair functions work beside this
 * path and hand samples to the facade as matrix views. PrepareRawInput and LoadSubstituteImage
 * share one substitute image, so a new fill by either replaces the earlier contents.
 */
#include "services/RawIntake.h"

#include "kernels/KernelGeometry.h"
#include "kernels/Shading.h"
#include "kernels/TransferExpansion.h"

#include "core/Numerik.h"

#include <pixcore/Matrizen.h>
#include <pixcore/PavetInterpolationsInterface.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace devcore {

namespace {

constexpr int kLinePairAlgorithm = 3015;
// Parameters for both smear algorithms go through this block; the next two numbers select the
// algorithm that is run.
constexpr int kDesmearBlock = 13001;
constexpr int kDesmearPure = 13003;
constexpr int kDesmearFull = 13002;
constexpr int kPhaseSampleLimit = 254;

} // namespace

int CRawIntake::SetReadoutReorder(int mode, int width, int height, int bytesPerSample, int eightBit) {
    if (mode == kReorderNone) {
        m_buffer.Free();
        m_mode = kReorderNone;
        m_width = m_height = m_bytes = 0;
        return 0;
    }
    // The 8-bit flag wins before the range check, so bytesPerSample is ignored when it is set.
    const int bytes = eightBit ? 1 : bytesPerSample;
    if (mode < kReorderTwoRows || mode > kReorderFivePhases || width <= 0 || height <= 0 || bytes < 1 || bytes > 2)
        return 1;
    // A failure code and an exception both end in 1. The members are assigned only after this
    // point, so the size they describe changes only once the buffer has been resized.
    try {
        if (m_buffer.Resize(std::size_t(width) * std::size_t(height) * std::size_t(bytes)) != 0) return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    m_mode = mode;
    m_width = width;
    m_height = height;
    m_bytes = bytes;
    return 0;
}

void CRawIntake::SetBinning(int mode, int horizontal, int vertical, int horizontal2, int vertical2) {
    m_binning = mode;
    m_factors[0] = horizontal;
    m_factors[1] = vertical;
    m_factors[2] = horizontal2;
    m_factors[3] = vertical2;
}

void CRawIntake::SetKernelParameters(const int offsets[4]) { std::copy(offsets, offsets + 4, m_offsets); }

void CRawIntake::BinnedPosition(int& x, int& y) const {
    // A divisor below 1 leaves the position as it is.
    const int dx = std::max({m_factors[0], m_factors[2], 1});
    const int dy = std::max({m_factors[1], m_factors[3], 1});
    // The larger of the two vertical factors divides the row: with 2 and 4, y = 103 gives 25, then
    // 24. Clearing the low bit keeps the result on an even row, so the Bayer colours still match
    // the maps. Mode none leaves even an odd position untouched.
    if (m_binning == kBinningRows || m_binning == kBinningRowsColumns) y = (y / dy) & ~1;
    if (m_binning == kBinningRowsColumns) x = (x / dx) & ~1;
}

// Copies one flat run of bytes, limited by the smaller of buffer and frame. Rows are not realigned
// if the widths differ, and a short frame leaves the rest of the buffer as it was.
void CRawIntake::CopyUnchanged(const void* frame, int width, int height, bool evenBytes) {
    std::size_t bytes = BufferBytes();
    if (evenBytes) bytes &= ~std::size_t(1);
    const std::size_t available = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * std::size_t(m_bytes);
    std::memcpy(m_buffer.GetBlock(), frame, std::min(bytes, available));
}

// Splits each source row into two image rows: even samples go to the upper one, odd samples to the
// lower one. Samples are moved by memcpy of their byte size, so one loop serves 8-bit and 16-bit
// data.
void CRawIntake::ReorderTwoRowInterleave(const void* frame, int width, int height) {
    const auto* src = static_cast<const uint8_t*>(frame);
    auto* dst = static_cast<uint8_t*>(m_buffer.GetBlock());
    const std::size_t e = std::size_t(m_bytes);
    const int pairs = std::min(m_width, width / 2);
    if (pairs <= 0) return;
    // The 234-row sensor starts one image row early: its first source row
    // carries only the second image row.
    const int shift = m_height == kHalfRowHeight ? 1 : 0;
    for (int k = 0; k < height; ++k) {
        const uint8_t* row = src + std::size_t(k) * std::size_t(width) * e;
        const int upper = 2 * k - shift, lower = 2 * k + 1 - shift;
        // With the shift, source row 0 gives upper = -1, which is skipped, and lower = 0. Source
        // row 117 gives 233 and 234, and only the first fits, so 118 source rows fill the 234
        // image rows.
        if (upper >= 0 && upper < m_height) {
            uint8_t* out = dst + std::size_t(upper) * std::size_t(m_width) * e;
            for (int j = 0; j < pairs; ++j) std::memcpy(out + std::size_t(j) * e, row + std::size_t(2 * j) * e, e);
        }
        if (lower >= 0 && lower < m_height) {
            uint8_t* out = dst + std::size_t(lower) * std::size_t(m_width) * e;
            for (int j = 0; j < pairs; ++j) {
                // Odd samples land one column further right and the last wraps to the front: with
                // four pairs they go to columns 1, 2, 3 and 0.
                const int column = j == pairs - 1 ? 0 : j + 1;
                std::memcpy(out + std::size_t(column) * e, row + std::size_t(2 * j + 1) * e, e);
            }
        }
    }
}

void CRawIntake::ReorderFiveBlocks(const void* frame, int width, int height) {
    const auto* src = static_cast<const uint8_t*>(frame);
    auto* dst = static_cast<uint8_t*>(m_buffer.GetBlock());
    const std::size_t e = std::size_t(m_bytes);
    const int rows = height / kPhases;
    const std::size_t copy = std::size_t(std::min(width, m_width)) * e;
    for (int b = 0; b < kPhases; ++b)
        for (int i = 0; i < rows; ++i) {
            // Row i of block b becomes image row 5 * i + b. With 20 source rows each block has 4,
            // so source row 6 is b = 1, i = 2 and goes to row 11. Source rows beyond a multiple of
            // five are not used.
            const int target = kPhases * i + b;
            if (target >= m_height) break;
            std::memcpy(dst + std::size_t(target) * std::size_t(m_width) * e,
                        src + std::size_t(b * rows + i) * std::size_t(width) * e, copy);
        }
}

void CRawIntake::AssemblePhase(const uint8_t* frame, int width, int height, int a) {
    if (a < 0 || a >= kPhases || width <= 0) return;
    auto* dst = static_cast<uint8_t*>(m_buffer.GetBlock());
    const int rows = std::min(m_height / kPhases, height);
    // Phases fill the slots in reverse: phase 0 takes slot 4 and, when interleaved, image rows 4,
    // 9, 14 and so on.
    const int slot = kPhases - 1 - a;
    if (m_phaseStatistics) {
        // Bit 1 of c is the row parity and bit 0 the column parity. A channel holds a quarter of
        // the samples, hence the factor 4: 100 columns by 40 rows give an area of 4000 and 1000
        // samples per channel. The parity is that of the phase's own rows, not of the image.
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = (c >> 1) & 1; k < rows; k += 2)
                for (int x = c & 1; x < width; x += 2) sum += frame[std::size_t(k) * std::size_t(width) + std::size_t(x)];
            const double area = double(width) * double(rows);
            m_stats[4 * slot + c] = area > 0 ? sum * 4 / area : 0;
        }
    }
    const std::size_t copy = std::size_t(std::min(width, m_width));
    for (int k = 0; k < rows; ++k) {
        const int target = m_interleaved ? kPhases * k + slot : slot * (m_height / kPhases) + k;
        if (target >= m_height) break;
        std::memcpy(dst + std::size_t(target) * std::size_t(m_width), frame + std::size_t(k) * std::size_t(width), copy);
    }
}

void CRawIntake::ReorderFrame(const void* frame, int width, int height, int phaseIndex) {
    if (!frame || !m_buffer.GetBlock() || width <= 0 || height <= 0) return;
    switch (m_mode) {
        case kReorderTwoRows:
            if (m_interleaved) ReorderTwoRowInterleave(frame, width, height);
            else CopyUnchanged(frame, width, height, true);
            break;
        case kReorderFiveBlocks:
            if (m_interleaved) ReorderFiveBlocks(frame, width, height);
            else CopyUnchanged(frame, width, height, false);
            break;
        case kReorderFivePhases:
            // The modulo allows a running index: 7 with a count of 5 is phase 2. A negative index
            // places nothing.
            if (phaseIndex >= 0 && m_phaseCount > 0)
                AssemblePhase(static_cast<const uint8_t*>(frame), width, height, phaseIndex % m_phaseCount);
            break;
        default: break;
    }
}

// Raises each phase to the brightest one, separately for each channel. Means of 100 and 80 give
// gains of 1.0 and 1.25, so a sample of 80 in the darker phase becomes 100.
void CRawIntake::CorrectPhases(uint8_t* frame, int width, int height) const {
    if (!frame || width <= 0 || height <= 0) return;
    // Phases placed on odd slots start on an odd image row: their own row
    // parity is the image's swapped.
    double gain[kPhases][4];
    for (int ch = 0; ch < 4; ++ch) {
        // For slot 1, phase row 1 is image row 6, so an even image row comes from an odd phase
        // row. Image channel 0 therefore reads statistic 2 of that slot.
        auto meanOf = [&](int slot) { return m_stats[4 * slot + (ch ^ ((slot & 1) << 1))]; };
        double top = 0;
        int topSlot = 0;
        for (int s = 0; s < kPhases; ++s)
            if (meanOf(s) > top) {
                top = meanOf(s);
                topSlot = s;
            }
        for (int s = 0; s < kPhases; ++s) {
            const double m = meanOf(s);
            // A phase whose mean is zero keeps a gain of 1, which also avoids the division by
            // zero.
            gain[s][ch] = s == topSlot || !(m > 0) ? 1.0 : top / m;
        }
    }
    for (int r = 0; r < height; ++r) {
        uint8_t* row = frame + std::size_t(r) * std::size_t(width);
        const double* g = gain[r % kPhases];
        for (int c = 0; c < width; ++c) {
            const double v = row[c] * g[((r & 1) << 1) | (c & 1)];
            row[c] = uint8_t(pixcore::TruncClamp<int>(v, 0, kPhaseSampleLimit));
        }
    }
}

bool CRawIntake::TakeFrame(IntakeFrame& f) {
    if (m_mode == kReorderNone) return true;
    if (!m_buffer.GetBlock()) return false;
    if (m_mode == kReorderFivePhases) {
        // No phase set: nothing to place and no frame to complete.
        if (m_phaseIndex < 0 || m_phaseCount <= 0) return false;
        ReorderFrame(f.samples, f.width, f.height, m_phaseIndex);
        // Completion is judged by the index alone: with a count of 5, indexes 4, 9 and 14 hand on
        // the buffer. The phases must therefore arrive in order, with the last one at the end.
        if (m_phaseIndex % m_phaseCount != m_phaseCount - 1) return false;
    } else {
        ReorderFrame(f.samples, f.width, f.height, m_phaseIndex);
    }
    // The frame now points into the intake's own buffer, which the next frame overwrites and a
    // change of mode may free.
    f.samples = m_buffer.GetBlock();
    f.width = m_width;
    f.height = m_height;
    f.fieldIndex = 2;
    // Runs only after the last phase, because the gains compare the means of all slots and the
    // samples are changed in place.
    if (m_mode == kReorderFivePhases && m_phaseCorrection && m_phaseStatistics)
        CorrectPhases(static_cast<uint8_t*>(m_buffer.GetBlock()), m_width, m_height);
    return true;
}

int CRawIntake::ExpandLinePairs(PavetInterpolationsInterface* facade, const DvcImage& linePairs, DvcImage& target) {
    if (!facade || !linePairs.data || !target.data || linePairs.width <= 0 || linePairs.height <= 0)
        return DVC_BAD_ARGUMENT;
    CI2Matrix source, out;
    // Init takes rows before columns, the reverse of the width and height order used elsewhere
    // here. The matrices are given the images' own sample pointers.
    source.Init(linePairs.height, linePairs.width, static_cast<uint16_t*>(linePairs.data));
    out.Init(target.height, target.width, static_cast<uint16_t*>(target.data));
    CBereich_Offset region;
    region.firstRow = 0;
    region.firstColumn = 0;
    region.lastRow = linePairs.height;
    region.lastColumn = linePairs.width;
    region.flag = 0;
    return facade->HFGrauInterpolationB8(kLinePairAlgorithm, &region, &source, &out);
}

int CRawIntake::Desmear(PavetInterpolationsInterface* facade, uint16_t* samples, int width, int height, int mode,
                        double strength) {
    if (!samples || !facade) return DVC_BAD_ARGUMENT;
    int ni = 0, nd = 0;
    facade->GetParameterLen(kDesmearBlock, ni, nd);
    // At least 20 zeroed entries are kept whatever lengths the facade reports, so entry 0 exists
    // for the writes below. Reading the block first preserves its other parameters when it is
    // written back.
    std::vector<int> ints(std::size_t(std::max(ni, 20)), 0);
    std::vector<double> doubles(std::size_t(std::max(nd, 20)), 0.0);
    facade->GetParameter(kDesmearBlock, ints.data(), doubles.data());
    ints[0] = mode;
    doubles[0] = strength;
    facade->SetParameter(kDesmearBlock, ints.data(), doubles.data());
    CI2Matrix view;
    view.Init(height, width, samples);
    if (mode < 2) facade->DesmearPur(kDesmearPure, &view);
    else facade->Desmear(kDesmearFull, &view);
    return DVC_SUCCESS;
}

const void* CRawIntake::PrepareRawInput(PavetInterpolationsInterface* facade, void* frame, int width, int height,
                                        int bits, int smearMode, int transferKind, double smearStrength) {
    if (!frame || width <= 0 || height <= 0) return nullptr;
    // Kind 0 means the frame already holds 16-bit samples; they are corrected in place, so the
    // caller's frame changes. Without a facade Desmear does nothing and the samples pass on
    // uncorrected.
    if (transferKind == 0) {
        Desmear(facade, static_cast<uint16_t*>(frame), width, height, smearMode, smearStrength);
        return frame;
    }
    // The expanded samples are 16-bit whatever the depth.
    if (m_substitute.Create(width, height, std::max(bits, 9)) != kBufferOk || !m_substitute.image.data)
        return nullptr;
    // As only the storage needed the minimum of 9 bits, the record returns to the real depth.
    m_substitute.image.bitDepth = bits;
    uint32_t table[256];
    BuildByteExpansionTable(transferKind, 8, nullptr, table, MaxSample(bits));
    auto* out = static_cast<uint16_t*>(m_substitute.image.data);
    ExpandBytesByTable(static_cast<const uint8_t*>(frame), width, height, table, out);
    Desmear(facade, out, width, height, smearMode, smearStrength);
    return out;
}

const DvcImage* CRawIntake::LoadSubstituteImage(const void* frame, int width, int height, int, int xMargin,
                                                int yMargin, const DvcImage& templ, int bits, int packing,
                                                const ReferenceRows* readoutRows) {
    if (!frame || width <= 0 || height <= 0 || templ.width <= 0 || templ.height <= 0) return nullptr;
    // Sized for the wider of the two depths, so a template deeper than the
    // depth given still gets whole samples.
    if (m_substitute.Create(templ.width, templ.height, std::max(bits, templ.bitDepth)) != kBufferOk ||
        !m_substitute.image.data)
        return nullptr;
    // Copying the template overwrites the whole image record, including its data pointer. The
    // owned block is saved first and put back afterwards; otherwise the correction would write
    // into the template's samples.
    void* block = m_substitute.image.data;
    m_substitute.image = templ;
    m_substitute.image.data = block;
    // These pointers came from the template too and are cleared so that the substitute does not
    // refer to the template's planes.
    m_substitute.image.plane[0] = m_substitute.image.plane[1] = m_substitute.image.plane[2] = nullptr;
    m_substitute.image.format = DVC_FORMAT_SINGLE_PLANE;
    ColumnOffsetRecord r;
    r.frame = frame;
    r.width = width;
    r.rowLimit = height;
    r.bits = bits;
    r.x0 = xMargin;
    r.y0 = yMargin;
    r.transferKind = packing;
    r.out = block;
    // The output takes its size and depth from the template, while the limits for reading come
    // from the frame.
    r.outWidth = templ.width;
    r.outHeight = templ.height;
    r.outBits = templ.bitDepth;
    if (readoutRows) r.reference = *readoutRows;
    if (CorrectColumnOffsets(r) != 0) return nullptr;
    return &m_substitute.image;
}

} // namespace devcore
