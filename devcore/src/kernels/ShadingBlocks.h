#pragma once
// Shading reference blocks and the maps computed from them.
//
// A black block ("KCLB") holds a dark frame and, for the two-exposure form,
// the column means of a second, shorter dark exposure; a white block
// ("ETHW") a bright frame with the black already subtracted, its four
// channel levels and factors. Both are arrays of little-endian 32-bit words
// that the caller stores and hands back, so every block is checked before
// use (magic words at both ends, a size word covering its geometry, a bit
// depth of 9 to 16, the data offset) and nothing outside its size word is
// read. Samples are 16-bit; Bayer position k = 2 * row parity + column
// parity.
//
// The converted copies (CShadingBlockBuffer) bring full-sensor blocks to the
// geometry of a readout mode or a binning.
//
// Free functions over plain arrays: reentrant, never throwing.
#include "tk/TKMemory.h"

#include <cstddef>
#include <cstdint>

namespace devcore {

constexpr uint32_t kBlackMagic = 0x424C434B;  // "KCLB"
constexpr uint32_t kWhiteMagic = 0x57485445;  // "ETHW"

// Word indexes of the black block.
constexpr int kBkSize = 0;
constexpr int kBkMagic = 1;
constexpr int kBkDataOffset = 2;
constexpr int kBkFour = 3;
constexpr int kBkWidth = 4;
constexpr int kBkHeight = 5;
constexpr int kBkBits = 6;
constexpr int kBkExposure = 7;
constexpr int kBkLevel = 8;
constexpr int kBkTime = 9;
constexpr int kBkValueA = 10;
constexpr int kBkValueB = 11;
constexpr int kBkTwoExposures = 12;
constexpr int kBkShortExposure = 13;
constexpr int kBkShortLevel = 14;
constexpr int kBkData = 15;
// Word indexes of the white block; the factors are doubles at words 12-19.
constexpr int kWtSize = 0;
constexpr int kWtMagic = 1;
constexpr int kWtDataOffset = 2;
constexpr int kWtFour = 3;
constexpr int kWtWidth = 4;
constexpr int kWtHeight = 5;
constexpr int kWtBits = 6;
constexpr int kWtExposure = 7;
constexpr int kWtLevels = 8;
constexpr int kWtFactors = 12;
constexpr int kWtValueA = 20;
constexpr int kWtValueB = 21;
constexpr int kWtTime = 22;
constexpr int kWtData = 23;
constexpr int kBlackDataOffset16 = 30;
constexpr int kWhiteDataOffset16 = 46;
constexpr std::size_t kRawFrameHeaderBytes = 608;

// Sizes in bytes (64-bit: a geometry whose block cannot exist gives a size
// above 32 bits that every check refuses).
uint64_t GetBlackShadingBlockSize(int width, int height, int bytes);
uint64_t GetWhiteShadingBlockSize(int width, int height, int bytes);
uint64_t GetRawFrameSize(int width, int height, int bytes);

// A checked block: its geometry and its samples inside the caller's buffer.
struct ShadingBlockView {
    uint32_t* words = nullptr;
    uint16_t* samples = nullptr;     // width x height
    uint16_t* columnMeans = nullptr; // black blocks: one row of width values
    int width = 0;
    int height = 0;
    int bits = 0;
    uint32_t size = 0;
};

// 0 with the view filled, or 2: a null or misaligned block, a magic word
// missing at either end, a size word smaller than the geometry needs, a
// width or height below 1, a bit depth outside 9..16 (the samples are
// 16-bit values, which the size rule of 8-bit blocks does not hold) or
// another data offset.
int CheckBlackBlock(const void* block, ShadingBlockView& view);
int CheckWhiteBlock(const void* block, ShadingBlockView& view);

// Write the header words, the time stamp and the trailing magic. The
// caller has checked that its buffer holds the block size. 2 for a
// geometry or bit depth a block cannot have.
int InitBlackShadingBlock(int width, int height, int bits, uint32_t valueA, uint32_t valueB, void* block);
int InitWhiteShadingBlock(int width, int height, int bits, uint32_t valueA, uint32_t valueB, void* block);

// The white block's channel factors (doubles at words 12-19).
void GetWhiteFactors(const uint32_t* words, double factors[4]);
void SetWhiteFactors(uint32_t* words, const double factors[4]);

// Rounded column means (sum + height / 2) / height.
void ComputeColumnMeans(const uint16_t* samples, int width, int height, uint16_t* out);

// white - black where white > black, else 1.
void SubtractBlackFrame(uint16_t* white, const uint16_t* black, std::size_t count);
// The black interpolated between a short exposure (its column means) and a
// long one for the white exposure; each sample at least 1. Equal exposures
// use the long black. 3 when the table cannot be had, else 0.
int SubtractInterpolatedBlack(uint16_t* white, const uint16_t* longBlack, const uint16_t* shortMeans, int width,
                              int height, int whiteTicks, int longTicks, int shortTicks, int bits);

// The two exposures behind a shading computation. `shortSamples` is a
// whole frame, or with `shortIsRow` one row of column means.
struct BlackPair {
    const uint16_t* shortSamples = nullptr;
    bool shortIsRow = false;
    const uint16_t* longSamples = nullptr;
    int shortTicks = 0;
    int longTicks = 0;
    int shortLevel = 0;
    int longLevel = 0;
};

// Maps of `width` x `height` written with row stride `stride`.
struct MapTarget {
    uint16_t* gain = nullptr;
    int16_t* offset = nullptr;
    int stride = 0;
};

// Interpolation factor of the target exposure between the two blacks; 1
// when the exposures are equal.
double BlackInterpolationFactor(int target, int shortTicks, int longTicks);

// Both maps: a white sample of channel k goes to level k * factor k, the
// black at the target exposure to about sqrt(black level) + 8.
void ComputeShadingMaps(const BlackPair& black, const uint16_t* white, int width, int height,
                        const int levels[4], const double factors[4], int target, const MapTarget& maps);
void ComputeWhiteGainMap(const uint16_t* white, int width, int height, const int levels[4], const double factors[4],
                         const MapTarget& maps);
void ComputeBlackOffsetMap(const BlackPair& black, int width, int height, int target, const MapTarget& maps);

// ---- readout modes and binnings ----

struct ReferenceGeometry {
    int width = 0;
    int height = 0;
    int kind = 0;   // conversion kind 0..8
};
// The reference geometry of a readout mode or a binning for a full-sensor
// reference of width x height: 0, or the size check's result (1, 2, 3), or
// 4 for a mode of its own geometry combined with a binning. Binning kind 1
// divides the height by the y bin, kind 2 also the width by the x bin; the
// height is rounded down to even with `even`.
int GetModeReferenceGeometry(int mode, int binningKind, int xBin, int yBin, int width, int height, bool even,
                             ReferenceGeometry& out);
bool HasModeGeometry(int mode);

// Converts a reference to the geometry of conversion kind 0..8. 1 when the
// destination is smaller than the kind needs, 2 when a fixed-sensor kind
// (5 to 8) gets a source smaller than 3120 x 2330 or the kind is unknown.
int ConvertReferenceToMode(int kind, const uint16_t* source, int width, int height, uint16_t* destination,
                           int destinationWidth, int destinationHeight);
// The summed four-sample binning of readout kinds 6 (variant 1) and 7
// (variant 2) over a 3120 x 2330 source.
void BuildBinnedModeReference(int variant, const uint16_t* source, int width, int height, uint16_t* destination,
                              int destinationWidth, int destinationHeight);

struct BinningRequest {
    int kind = 0;        // 1 rows only, 2 rows and columns
    bool bayer = false;  // keep the mosaic
    int xBin = 1;
    int yBin = 1;
    int xCount = 1;      // samples averaged across (at most x bin)
    int yCount = 1;      // rows averaged (at most y bin)
    bool bayerAveraging = false;
};
// Output geometry of a binning request; false when it gives no samples.
bool BinnedGeometry(const BinningRequest& r, int width, int height, int& outWidth, int& outHeight);
// Truncated integer means into the binned geometry (destination of
// BinnedGeometry's size).
void BinReference(const BinningRequest& r, const uint16_t* source, int width, int height, uint16_t* destination,
                  int destinationWidth, int destinationHeight);
void BinReferenceBayer(const BinningRequest& r, const uint16_t* source, int width, int height,
                       uint16_t* destination, int destinationWidth, int destinationHeight);

// Channel values mixed as a binning mixes the Bayer positions (kind 0 or
// `keep`: copied).
void MixChannelValuesForBinning(int kind, int xBin, int yBin, bool keep, const double in[4], double out[4]);
void MixChannelFactorsForBinning(int kind, int xBin, int yBin, bool keep, double factors[4]);
void MixChannelLevelsForBinning(int kind, int xBin, int yBin, bool keep, int32_t levels[4]);

// A converted copy of a black or white block, owned here until released.
class CShadingBlockBuffer {
public:
    CShadingBlockBuffer() = default;
    CShadingBlockBuffer(const CShadingBlockBuffer&) = delete;
    CShadingBlockBuffer& operator=(const CShadingBlockBuffer&) = delete;

    // 0, the geometry or conversion result (the copy released), 2 for a
    // block that fails its check or memory that cannot be had; a null
    // block releases the copy and gives 0.
    int ForModeBlack(int mode, const void* block);
    int ForModeWhite(int mode, const void* block);
    int ForBinningBlack(const BinningRequest& request, const void* block);
    int ForBinningWhite(const BinningRequest& request, const void* block);

    void* Block() const { return m_memory.GetBlock(); }
    void Release() { m_memory.Free(); }

private:
    int Build(bool white, const void* block, int newWidth, int newHeight, int kind, const BinningRequest* binning);

    TKMemory m_memory;
};

} // namespace devcore
