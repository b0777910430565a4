/*
 * Interleaves the samples of n x n shifted raw frames straight into the caller's memory, so the
 * frames themselves are not kept. Configure fixes the geometry, one of the two attach calls
 * supplies the output, AddFrame places a frame and records its channel means, and Finish levels
 * the brightness, fills edge gaps and merges the two greens. Phase, order and normalisation have
 * to be set before the calls that read them. The grid position n * v + u ties a frame's output
 * lattice to its entry in m_stats. Independently of the pixels, a record's processing steps are
 * divided between the frames and the result.
 */
#include "services/ScanAssembly.h"

#include "steps/StepCodes.h"
#include "kernels/KernelGeometry.h"
#include "services/ImageStatistics.h"

#include "core/Numerik.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace devcore {

namespace {

int FactorOfType(int scanType) {
    switch (scanType) {
        case 1: return 2;
        case 2: return 3;
        case 3: return 4;
        case 4: return 6;
        default: return 1;
    }
}

// Entry i = i * factor, cut to [0, top] and truncated.
std::vector<uint16_t> FactorTable(double factor, int top) {
    std::vector<uint16_t> t(static_cast<std::size_t>(top) + 1);
    for (int i = 0; i <= top; ++i) t[std::size_t(i)] = uint16_t(pixcore::TruncClamp<int>(i * factor, 0, top));
    return t;
}

} // namespace

// For b in 0 to n * n - 1 each order is a permutation, so no two frames of a scan share a
// position. Orders 1 to 3 mirror rows, columns or both; 4 to 7 also swap rows with columns. For n
// = 3 and b = 3, q is 1 and r is 0: order 0 gives 3, order 1 gives 5, order 4 gives 1 and order 7
// gives 7.
int ScanPositionIndex(int n, int b, int order) {
    if (n <= 0) return 0;
    const int q = b / n, r = b % n;
    switch (order) {
        case 1: return n * (n - q) - r - 1;
        case 2: return n * (q + 1) - r - 1;
        case 3: return r + n * (n - q - 1);
        case 4: return q + n * r;
        case 5: return n * (n - r) - q - 1;
        case 6: return n * (r + 1) - q - 1;
        case 7: return q + n * (n - r - 1);
        default: return b;
    }
}

// The comparison is strict: 75 and 100 with fraction 0.25 differ by exactly 25 and give false, 74
// and 100 give true. Fraction 0 reports any difference at all, and fraction 1 none as long as the
// values are not negative.
bool ScanSpreadExceeds(const double* values, int count, double fraction) {
    if (!values || count <= 0) return false;
    fraction = std::clamp(fraction, 0.0, 1.0);
    const auto mm = std::minmax_element(values, values + count);
    return (*mm.second - *mm.first) > fraction * *mm.second;
}

// Channel k is levelled to e * mean_k in each frame. Means of 100 and 200 in one channel average
// 150, so e is 4/3 and the factors are 2 and 1; a second channel at a steady 50 then gets 4/3 in
// both frames. Sharing e keeps the ratio between the channels' averages, and taking the largest
// ratio keeps factors from falling below 1, so no frame is darkened.
void ScanChannelFactors(const std::vector<std::array<double, 4>>& stats,
                        std::vector<std::array<double, 4>>& factors) {
    const std::size_t frames = stats.size();
    factors.assign(frames, {1.0, 1.0, 1.0, 1.0});
    if (frames == 0) return;
    double mean[4] = {};
    double e = 0;
    for (int k = 0; k < 4; ++k) {
        double sum = 0, top = 0;
        for (const auto& s : stats) {
            sum += s[std::size_t(k)];
            top = std::max(top, s[std::size_t(k)]);
        }
        mean[k] = sum / double(frames);
        if (mean[k] > 0) e = std::max(e, top / mean[k]);
    }
    for (std::size_t j = 0; j < frames; ++j)
        for (int k = 0; k < 4; ++k) {
            const double v = stats[j][std::size_t(k)];
            // A frame with no light in a channel keeps that channel as it is.
            if (v > 0 && mean[k] > 0 && e > 0) factors[j][std::size_t(k)] = e * mean[k] / v;
        }
}

// Halving truncates, so 5 and 8 give 6. The sum is formed in unsigned, where two full 16-bit
// samples still fit.
void ScanAverageGreens(uint16_t* green, const uint16_t* work, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) green[i] = uint16_t((unsigned(green[i]) + unsigned(work[i])) >> 1);
}

CScanAssembly::CScanAssembly() {
    m_gain = 1.0;
    m_state = kScanNotConfigured;
    m_normMode = 1;
}

// Configure chooses the geometry from m_mono, so the phase has to be set before it; a later change
// between colour and monochrome would not match the sizes already computed.
void CScanAssembly::SetBayerPhase(int phase) {
    m_mono = phase < 1 || phase > 4;
    m_phaseCode = m_mono ? 0 : phase - 1;
}

// Values outside 1 to 8 end in the default branch of ScanPositionIndex, which takes the frames in
// plain row order. AddFrame reads the order anew for each frame, so it has to stay the same during
// a scan.
void CScanAssembly::SetCombineMode(int order) { m_order = order - 1; }

// Mode 1 equalises unconditionally, mode 2 only when the spread of the means exceeds the fraction
// gain, and mode 0 not at all. AddFrame records no means in mode 0, so the choice has to be made
// before the first frame.
void CScanAssembly::SetNormalisation(int flag, double gain) {
    m_gain = gain;
    m_normMode = flag ? 1 : (gain < 1 ? 2 : 0);
}

// The sum is taken in 64 bits because offset + size could overflow an int. The minimum of 2 leaves
// room for a whole Bayer cell after Configure's rounding.
bool CScanAssembly::IsBadRange(int length, int offset, int size) {
    return offset < 0 || size < 2 || int64_t(offset) + size > length;
}

// Any earlier output is detached first, even if the new settings are refused, since its planes
// were checked against the old size. The region is tested before the type, so a bad region is
// reported even for scan type 0. On refusal the old geometry stays in the members, and m_state is
// what bars its use.
int CScanAssembly::Configure(int scanType, int sensorWidth, int sensorHeight, int bits, int x, int y, int width,
                             int height) {
    m_attached = false;
    if (IsBadRange(sensorWidth, x, width) || IsBadRange(sensorHeight, y, height)) {
        m_state = kScanBadRegion;
        return m_state;
    }
    if (scanType == 0) m_state = kScanNone;
    else if (scanType < 0 || scanType > 4) m_state = kScanBadType;
    else m_state = kScanConfigured;
    if (m_state != kScanConfigured) return m_state;
    m_n = FactorOfType(scanType);
    m_sensorWidth = sensorWidth;
    m_sensorHeight = sensorHeight;
    m_bits = bits;
    // Three steps per cell cannot be split evenly between its two samples, so a colour scan with n
    // = 3 gives a mosaic instead of three planes.
    m_packed = !m_mono && m_n == 3;
    if (m_mono || m_packed) {
        m_x = x;
        m_y = y;
        m_width = width;
        m_height = height;
        m_outWidth = m_n * width;
        m_outHeight = m_n * height;
        m_outPlanes = 1;
    } else {
        // Whole Bayer cells only.
        m_x = x & ~1;
        m_y = y & ~1;
        // Start and end are both rounded down to even. x = 1 and width = 3 become the columns 0 to
        // 3, width 4, which still end inside the sensor. The even origin lets a sample's parity
        // within the region serve as its Bayer position.
        m_width = ((x + width) & ~1) - m_x;
        m_height = ((y + height) & ~1) - m_y;
        // A Bayer cell two samples wide becomes n output pixels: n = 2 keeps the region's size and
        // n = 4 doubles it.
        m_outWidth = m_width * m_n / 2;
        m_outHeight = m_height * m_n / 2;
        m_outPlanes = 3;
    }
    m_stats.assign(std::size_t(m_n) * std::size_t(m_n), {0, 0, 0, 0});
    m_frames = 0;
    return m_state;
}

int CScanAssembly::IsDifferentInput(int width, int height, int bits) const {
    return width != m_sensorWidth || height != m_sensorHeight || bits != m_bits;
}

// The arguments are written only in the configured state, so the caller has to look at the
// returned state before using them.
int CScanAssembly::GetOutputSize(int& width, int& height, int& planes) const {
    if (m_state == kScanConfigured) {
        width = m_outWidth;
        height = m_outHeight;
        planes = m_outPlanes;
    }
    return m_state;
}

int CScanAssembly::GetResultKind() const {
    if (m_mono) return kScanMonochrome;
    return m_packed ? kScanPacked : kScanThreePlanes;
}

// Monochrome needs only the red pointer. The width passed in becomes the row stride and may exceed
// the output width. A successful attach also restarts the frame count, so a new scan can begin.
int CScanAssembly::AttachOutput(uint16_t* red, uint16_t* green, uint16_t* blue, int width, int height) {
    if (m_state != kScanConfigured || m_packed || width < m_outWidth || height < m_outHeight || !red) return 1;
    if (!m_mono && (!green || !blue)) return 1;
    m_out[0] = {red, width};
    m_out[1] = {green, width};
    m_out[2] = {blue, width};
    for (Plane& c : m_channel) c = Plane{};
    if (!m_mono) {
        const std::size_t bytes = std::size_t(m_outWidth) * std::size_t(m_outHeight) * sizeof(uint16_t);
        try {
            if (m_work.Resize(bytes) != 0) return 1;
        } catch (const std::bad_alloc&) {
            return 1;
        }
        m_workRows.Set(m_work.GetBlock(), m_outWidth, m_outHeight, 2);
        // Red position (row, column) of each phase; blue sits on the other
        // corner of that diagonal, the greens on the remaining two.
        static const int kRedPosition[4] = {1, 0, 2, 3};
        // Positions are coded as row * 2 + column, so 3 - red flips both bits and gives the
        // opposite corner. For phase code 0 red is 1 (row 0, column 1), blue is 2, and the greens
        // are 0 in the first row and 3 in the second.
        const int red = kRedPosition[m_phaseCode & 3];
        const int blue = 3 - red;
        const int greenFirstRow = (red >> 1) == 0 ? (red ^ 1) : (blue ^ 1);
        const int greenSecondRow = 3 - greenFirstRow;
        m_channel[red] = m_out[0];
        m_channel[blue] = m_out[2];
        m_channel[greenFirstRow] = m_out[1];
        // Over a full scan each of the two greens covers the whole output area, so they would
        // overwrite each other in one plane. The second one waits in the work block until
        // CompleteColour averages them.
        m_channel[greenSecondRow] = {static_cast<uint16_t*>(m_work.GetBlock()), m_outWidth};
    }
    m_packedOut = Plane{};
    m_frames = 0;
    m_attached = true;
    return 0;
}

// The mosaic is written directly into the caller's buffer, so the second-green block is given back
// and the channel planes are cleared.
int CScanAssembly::AttachPackedOutput(uint16_t* buffer, int width, int height) {
    if (m_state != kScanConfigured || !m_packed || !buffer || width < m_outWidth || height < m_outHeight) return 1;
    m_work.Free();
    m_workRows.ReleasePointers();
    for (Plane& c : m_channel) c = Plane{};
    m_packedOut = {buffer, width};
    m_frames = 0;
    m_attached = true;
    return 0;
}

// Returns bit 1 for a raised width and bit 2 for a raised height, so 3 means both; sizes that are
// already large enough are left alone.
int CScanAssembly::FitOutputSize(int& width, int& height) const {
    int raised = 0;
    if (width < m_outWidth) {
        width = m_outWidth;
        raised |= 1;
    }
    if (height < m_outHeight) {
        height = m_outHeight;
        raised |= 2;
    }
    return raised;
}

void CScanAssembly::GetFrameCounts(int& added, int& expected) const {
    added = m_frames;
    expected = m_n * m_n;
}

// The four means of all grid positions are compared as one run of doubles, which relies on the
// arrays lying in the vector without gaps. It only reports; Finish acts on the answer.
int CScanAssembly::Normalise() const {
    if (m_normMode == 0 || m_stats.empty()) return 0;
    return ScanSpreadExceeds(&m_stats[0][0], int(m_stats.size()) * 4, m_gain) ? 1 : 0;
}

// Only the upper limits are tested, so callers must form rows and columns from 0 upwards. Columns
// between m_outWidth and the stride are never written.
inline void CScanAssembly::Put(const Plane& p, int row, int column, uint16_t v) const {
    // Positions a shifted frame places beyond the output are dropped; the
    // completion fills the first rows and columns from their neighbours.
    if (row < m_outHeight && column < m_outWidth)
        p.data[std::size_t(row) * std::size_t(p.stride) + std::size_t(column)] = v;
}

// The grid position follows from the number of frames already accepted, so frames must arrive in
// the order they were taken. Once n * n are placed, more are refused until the count is reset or
// an output is attached again.
int CScanAssembly::AddFrame(const DvcImage& frame) {
    if (m_state != kScanConfigured || !m_attached || IsComplete() || !frame.data ||
        frame.format != DVC_FORMAT_SINGLE_PLANE || IsDifferentInput(frame.width, frame.height, frame.bitDepth))
        return 1;
    const auto* src = static_cast<const uint16_t*>(frame.data);
    const std::size_t stride = std::size_t(frame.width);
    const int n = m_n;
    const int t = ScanPositionIndex(n, m_frames, m_order);
    // The offsets run against the grid index: with n = 2 and order 0 the first frame lands at u =
    // v = 1 and the last at u = v = 0.
    const int u = n - 1 - t % n, v = n - 1 - t / n;
    if (m_mono) {
        // Each frame fills one place in every n x n block of the output, so a full monochrome scan
        // leaves no gaps.
        for (int r = 0; r < m_height; ++r)
            for (int c = 0; c < m_width; ++c)
                Put(m_out[0], v + n * r, u + n * c, src[std::size_t(m_y + r) * stride + std::size_t(m_x + c)]);
    } else if (m_packed) {
        // Neighbouring samples lie 3 apart and grid steps 2 apart. Since 2v is even and 3r has the
        // parity of r, a sample keeps its row and column parity, and the output is again a Bayer
        // mosaic. Row 1 and column 1 are never reached; CompletePacked fills them.
        for (int r = 0; r < m_height; ++r)
            for (int c = 0; c < m_width; ++c)
                Put(m_packedOut, 2 * v + 3 * r, 2 * u + 3 * c,
                    src[std::size_t(m_y + r) * stride + std::size_t(m_x + c)]);
    } else {
        const int half = n / 2;
        // Channel k starts p * half rows down and s * half columns across, its true offset within
        // the cell. With n = 4, v = 0 and u = 1, the first sample of k = 3 goes to row 2, column
        // 3.
        for (int k = 0; k < 4; ++k) {
            const int p = k >> 1, s = k & 1;
            for (int R = 0; R < m_height / 2; ++R)
                for (int C = 0; C < m_width / 2; ++C)
                    Put(m_channel[k], v + p * half + R * n, u + s * half + C * n,
                        src[std::size_t(m_y + 2 * R + p) * stride + std::size_t(m_x + 2 * C + s)]);
        }
    }
    // The means are taken over the whole frame, not just the region, and stored under the position
    // that the equalising loops later split back into u and v.
    if (m_normMode != 0) {
        double means[4];
        GetChannelMeans(src, frame.width, frame.height, means);
        std::copy(means, means + 4, m_stats[std::size_t(n * v + u)].begin());
    }
    ++m_frames;
    return 0;
}

// Walks the same lattice AddFrame wrote, so each sample meets the factor of its own frame and
// channel. The second green is scaled in the work plane, which is why this has to come before the
// greens are merged.
void CScanAssembly::EqualiseColour(const std::vector<std::array<double, 4>>& factors) {
    const int n = m_n, half = n / 2, top = MaxSample(m_bits);
    for (int pos = 0; pos < n * n; ++pos) {
        const int u = pos % n, v = pos / n;
        for (int k = 0; k < 4; ++k) {
            const std::vector<uint16_t> table = FactorTable(factors[std::size_t(pos)][std::size_t(k)], top);
            const Plane& plane = m_channel[k];
            const int p = k >> 1, s = k & 1;
            for (int row = v + p * half; row < m_outHeight; row += n)
                for (int col = u + s * half; col < m_outWidth; col += n) {
                    uint16_t& x = plane.data[std::size_t(row) * std::size_t(plane.stride) + std::size_t(col)];
                    // A sample above top takes the last table entry instead of reading past the
                    // table's end.
                    x = table[std::min<std::size_t>(x, std::size_t(top))];
                }
        }
    }
}

// Without colours the four means are summed to one brightness per frame. Totals of 400 and 500
// give the factors 1.25 and 1; a frame with total 0 keeps its values.
void CScanAssembly::EqualiseMonochrome() {
    const int n = m_n, top = MaxSample(m_bits);
    double largest = 0;
    std::vector<double> totals(m_stats.size());
    for (std::size_t j = 0; j < m_stats.size(); ++j) {
        totals[j] = m_stats[j][0] + m_stats[j][1] + m_stats[j][2] + m_stats[j][3];
        largest = std::max(largest, totals[j]);
    }
    for (int pos = 0; pos < n * n; ++pos) {
        const double total = totals[std::size_t(pos)];
        const std::vector<uint16_t> table = FactorTable(total > 0 ? largest / total : 1.0, top);
        for (int row = pos / n; row < m_outHeight; row += n)
            for (int col = pos % n; col < m_outWidth; col += n) {
                uint16_t& x = m_out[0].data[std::size_t(row) * std::size_t(m_out[0].stride) + std::size_t(col)];
                x = table[std::min<std::size_t>(x, std::size_t(top))];
            }
    }
}

// The region's origin may be odd here, so the channel index comes from the sensor position: with
// m_x = 1 and m_y = 0 the first region sample belongs to channel 1, not 0.
void CScanAssembly::EqualisePacked(const std::vector<std::array<double, 4>>& factors) {
    const int top = MaxSample(m_bits);
    for (int pos = 0; pos < 9; ++pos) {
        const int u = pos % 3, v = pos / 3;
        for (int p = 0; p < 2; ++p)
            for (int s = 0; s < 2; ++s) {
                // Region sample (r, c) of this frame lands at (2v + 3r, 2u + 3c);
                // its channel repeats every second sample, every 6 output positions.
                const int k = (((m_y + p) & 1) << 1) | ((m_x + s) & 1);
                const std::vector<uint16_t> table = FactorTable(factors[std::size_t(pos)][std::size_t(k)], top);
                for (int row = 2 * v + 3 * p; row < m_outHeight; row += 6)
                    for (int col = 2 * u + 3 * s; col < m_outWidth; col += 6) {
                        uint16_t& x = m_packedOut.data[std::size_t(row) * std::size_t(m_packedOut.stride) +
                                                       std::size_t(col)];
                        x = table[std::min<std::size_t>(x, std::size_t(top))];
                    }
            }
    }
}

void CScanAssembly::CompleteColour() {
    const int half = m_n / 2;
    for (int k = 0; k < 4; ++k) {
        const Plane& plane = m_channel[k];
        // Channels in the second column start half columns late, so columns 0 to half - 1 hold no
        // samples. They repeat the next half columns; with n = 4, columns 0 and 1 are taken from 2
        // and 3.
        if (k & 1)   // second cell column
            for (int row = 0; row < m_outHeight; ++row) {
                uint16_t* line = plane.data + std::size_t(row) * std::size_t(plane.stride);
                for (int col = 0; col < half && col + half < m_outWidth; ++col) line[col] = line[col + half];
            }
        // The copied rows already have their first columns filled, which also settles the corner
        // of channel 3. Only m_outWidth samples are copied, leaving any row padding alone.
        if (k & 2)   // second cell row
            for (int row = 0; row < half && row + half < m_outHeight; ++row)
                std::memcpy(plane.data + std::size_t(row) * std::size_t(plane.stride),
                            plane.data + std::size_t(row + half) * std::size_t(plane.stride),
                            std::size_t(m_outWidth) * sizeof(uint16_t));
    }
    // The two greens have their gaps at different edges, so both must be complete before
    // averaging, or unwritten values would enter the result.
    for (int row = 0; row < m_outHeight; ++row)
        ScanAverageGreens(m_out[1].data + std::size_t(row) * std::size_t(m_out[1].stride),
                          static_cast<const uint16_t*>(m_work.GetBlock()) + std::size_t(row) * std::size_t(m_outWidth),
                          std::size_t(m_outWidth));
}

// Column 1 and row 1 are copied from column 3 and row 3. Both are odd, so the copies keep the
// Bayer colour that belongs there.
void CScanAssembly::CompletePacked() {
    if (m_outWidth > 3)
        for (int row = 0; row < m_outHeight; ++row) {
            uint16_t* line = m_packedOut.data + std::size_t(row) * std::size_t(m_packedOut.stride);
            line[1] = line[3];
        }
    if (m_outHeight > 3)
        std::memcpy(m_packedOut.data + std::size_t(m_packedOut.stride),
                    m_packedOut.data + 3 * std::size_t(m_packedOut.stride), std::size_t(m_outWidth) * sizeof(uint16_t));
}

// Call it once per scan: it changes the planes in place, and a second run would scale and average
// them again. It does not check IsComplete. Equalisation comes first so that the edges are filled
// from samples already levelled.
int CScanAssembly::Finish() {
    if (m_state != kScanConfigured || !m_attached) return 1;
    if (m_normMode == 2 && Normalise()) m_normMode = 1;
    if (m_normMode == 1) {
        try {
            if (m_mono) {
                EqualiseMonochrome();
            } else {
                std::vector<std::array<double, 4>> factors;
                ScanChannelFactors(m_stats, factors);
                if (m_packed) EqualisePacked(factors);
                else EqualiseColour(factors);
            }
        } catch (const std::bad_alloc&) {
            // The frames stay as they were placed; the completion still runs.
        }
    }
    if (m_packed) CompletePacked();
    else if (!m_mono) CompleteColour();
    return 0;
}

// One channel plane points into the work block, so the planes are cleared with it. The
// configuration survives, but AddFrame and Finish refuse until an output is attached again.
void CScanAssembly::FreeWorkBlock() {
    m_work.Free();
    m_workRows.ReleasePointers();
    for (Plane& c : m_channel) c = Plane{};
    m_attached = false;
}

// The order of the steps is kept within each list. With a colour matrix, the steps 1, 7, 15 of a
// packed scan give 1 for the frames and 7, 15 for the result; with three planes, 7 is left out
// without being reported, because each pixel already has its full colour.
int32_t CScanAssembly::SplitProcessingSteps(const DvcProcessParams& record, DvcProcessParams& rawSteps,
                                            DvcProcessParams& dibSteps) const {
    rawSteps = record;
    dibSteps = record;
    int32_t result = 0;
    int raw = 0, dib = 0;
    const auto* shading = static_cast<const ShadingDescriptor*>(record.stepData[kDataShading]);
    for (int i = 0; i < kMaxSteps && record.steps[i] != kStepEnd; ++i) {
        const int32_t code = record.steps[i];
        bool toRaw = false, toDib = false, dropped = false;
        switch (code) {
            case 1: case 2: toRaw = true; break;
            case 3: case 4:
                // One of the two maps is enough; without either, the step is reported as dropped.
                toRaw = shading && (shading->gainMap || shading->offsetMap);
                dropped = !toRaw;
                break;
            case 5: case 6:
                toRaw = record.stepData[kDataDefects] != nullptr;
                dropped = !toRaw;
                break;
            case 32: case 33:
                toRaw = record.stepData[kDataColourMatrix] != nullptr;
                dropped = !toRaw;
                break;
            case 7: case 8: case 30: case 31: toDib = m_packed; break;
            case 10: toDib = true; break;
            case 14:
                toDib = record.stepData[kDataColourTransform] != nullptr;
                dropped = !toDib;
                break;
            case 15:
                toDib = record.stepData[kDataColourMatrix] != nullptr;
                dropped = !toDib;
                break;
            case 12:
                toDib = record.stepData[kDataStep12] != nullptr;
                dropped = !toDib;
                break;
            case 13:
                toDib = record.step13Data != nullptr;
                dropped = !toDib;
                break;
            // Step 11 enters neither list; only its missing data is reported.
            case 11: dropped = record.stepData[kDataStep11] == nullptr; break;
            default: break;
        }
        if (toRaw) rawSteps.steps[raw++] = code;
        if (toDib) dibSteps.steps[dib++] = code;
        if (dropped) result |= kScanStepDropped;
    }
    // An empty frame list gets one raw factor step with all factors 1, so the list always has a
    // step to run.
    if (raw == 0) {
        rawSteps.steps[raw++] = kStepRawFactors;
        for (double& f : rawSteps.rawFactors) f = 1.0;
    }
    // Both lists began as copies of the record, so the old codes behind the new ones have to be
    // overwritten.
    std::fill(rawSteps.steps + raw, rawSteps.steps + kMaxSteps, kStepEnd);
    std::fill(dibSteps.steps + dib, dibSteps.steps + kMaxSteps, kStepEnd);
    return result;
}

// Tests the same four codes that SplitProcessingSteps passes to the result of a packed scan.
// IsInterpolationCode would also accept 44 and 45, which are not passed on.
int CScanAssembly::HasDibFilterStep(const DvcProcessParams& record) const {
    if (!m_packed) return 0;
    for (int i = 0; i < kMaxSteps && record.steps[i] != kStepEnd; ++i) {
        const int32_t c = record.steps[i];
        if (c == 7 || c == 8 || c == 30 || c == 31) return 1;
    }
    return 0;
}

// The owner and the scan configuration are kept; only the attached output, the row tables and the
// job's counters are cleared.
void CScanAssemblyJob::Release() {
    FreeWorkBlock();
    for (CRowTable& r : rows) r.ReleasePointers();
    frameCount = 0;
    jobState = 0;
}

} // namespace devcore
