#pragma once
// Sensor-shift scan assembly: the camera moves its sensor through an n x n
// grid of sub-pixel positions and takes one raw frame at each; the assembly
// places the n*n frames into one image of n times the resolution
// (monochrome), of full colour at every pixel (colour, n = 2, 4, 6), or into
// a mosaic of three times the resolution (colour, n = 3, "packed"),
// optionally equalising the frames' brightness.
//
// One assembly belongs to one camera object's frame worker or to one of the
// manager's jobs (serialised under the manager's lock); no locks here.
// The output planes stay the caller's; only the second-green work plane is
// owned.
#include "devcore/DvcRecords.h"
#include "image/RowTable.h"
#include "tk/TKMemory.h"

#include <array>
#include <cstdint>
#include <vector>

namespace devcore {

// Index of the grid position that frame `index` of a scan in `order` (0..7,
// the caller's order minus 1) was taken at.
int ScanPositionIndex(int n, int index, int order);
// Fraction cut to [0, 1]; true when largest - smallest of the values exceeds
// fraction * largest.
bool ScanSpreadExceeds(const double* values, int count, double fraction);
// factors[j][k] = e * mean_k / value_jk, e the largest max_j / mean_k over
// the channels; a value or mean of 0 gives the factor 1.
void ScanChannelFactors(const std::vector<std::array<double, 4>>& stats,
                        std::vector<std::array<double, 4>>& factors);
// green = (green + work) >> 1 over count samples.
void ScanAverageGreens(uint16_t* green, const uint16_t* work, std::size_t count);

enum ScanState : int {
    kScanConfigured = 0,
    kScanNone = 1,          // scan type 0
    kScanBadType = 2,
    kScanBadRegion = 3,
    kScanNotConfigured = -1,
};

enum ScanResultKind : int { kScanThreePlanes = 0, kScanPacked = 1, kScanMonochrome = 2 };

// Bit of SplitProcessingSteps: a step was dropped for missing data.
constexpr int32_t kScanStepDropped = 2;

class CScanAssembly {
public:
    CScanAssembly();
    CScanAssembly(const CScanAssembly&) = delete;
    CScanAssembly& operator=(const CScanAssembly&) = delete;
    virtual ~CScanAssembly() = default;

    void SetBayerPhase(int phase);      // 1..4; any other value: monochrome
    void SetCombineMode(int order);     // 1..8
    void SetNormalisation(int flag, double gain);

    int Configure(int scanType, int sensorWidth, int sensorHeight, int bits, int x, int y, int width, int height);
    static bool IsBadRange(int length, int offset, int size);
    int IsDifferentInput(int width, int height, int bits) const;
    int GetOutputSize(int& width, int& height, int& planes) const;
    int GetScanFactor() const { return m_n; }
    int GetResultKind() const;

    // 16-bit planes of width x height (the row length is `width`). 0, or 1.
    int AttachOutput(uint16_t* red, uint16_t* green, uint16_t* blue, int width, int height);
    int AttachPackedOutput(uint16_t* buffer, int width, int height);
    int FitOutputSize(int& width, int& height) const;

    void ResetFrameCount() { m_frames = 0; }
    // A 16-bit frame of the configured sensor size and depth. 0, or 1 when
    // refused (no output, scan complete, a different input): nothing placed.
    int AddFrame(const DvcImage& frame);
    bool IsComplete() const { return m_n > 0 && m_frames >= m_n * m_n; }
    void GetFrameCounts(int& added, int& expected) const;
    int Normalise() const;
    // 0, or 1 without an attached output.
    int Finish();
    void FreeWorkBlock();

    // Sorts the record's steps into the list applied to each frame and the
    // list applied to the result. 0, or kScanStepDropped.
    int32_t SplitProcessingSteps(const DvcProcessParams& record, DvcProcessParams& rawSteps,
                                 DvcProcessParams& dibSteps) const;
    int HasDibFilterStep(const DvcProcessParams& record) const;

    int State() const { return m_state; }
    int NormalisationMode() const { return m_normMode; }

private:
    struct Plane {
        uint16_t* data = nullptr;
        int stride = 0;
    };
    void Put(const Plane& p, int row, int column, uint16_t v) const;
    void EqualiseColour(const std::vector<std::array<double, 4>>& factors);
    void EqualiseMonochrome();
    void EqualisePacked(const std::vector<std::array<double, 4>>& factors);
    void CompleteColour();
    void CompletePacked();

    int m_phaseCode = 0;
    bool m_mono = false;
    bool m_packed = false;
    Plane m_out[3];
    TKMemory m_work;
    Plane m_packedOut;
    int m_frames = 0;
    CRowTable m_workRows;
    Plane m_channel[4];
    int m_outWidth = 0;
    int m_outHeight = 0;
    int m_outPlanes = 0;
    int m_bits = 0;
    int m_n = 0;
    int m_order = 0;
    int m_normMode = 1;
    int m_state = kScanNotConfigured;
    int m_sensorWidth = 0;
    int m_sensorHeight = 0;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    double m_gain = 1.0;
    bool m_attached = false;
    std::vector<std::array<double, 4>> m_stats;   // channel means by grid position n*v + u
};

// One of the camera manager's assembly jobs.
class CScanAssemblyJob : public CScanAssembly {
public:
    void SetOwner(const void* owner) { m_owner = owner; }
    const void* GetOwner() const { return m_owner; }
    // Frees the work block and the row tables and clears the job state.
    void Release();

    CRowTable rows[4];
    int frameCount = 0;
    int jobState = 0;

private:
    const void* m_owner = nullptr;
};

} // namespace devcore
