#pragma once
// The preview path: raw or demosaiced 16-bit images become 24-bit DIBs
// (blue, green, red; rows bottom-up, each padded with zeros to a multiple of
// 4 bytes) through four 8-bit tables: 0 grey, 1 red, 2 green, 3 blue.
//
// Samples at or above the table length are looked up at its last entry.
// A set of tables belongs to one engine; the parallel DIB stage converts
// disjoint row slices of one image with the same tables, reading only.
#include "devcore/DvcRecords.h"
#include "image/CountedBuffer.h"

#include <cstddef>
#include <cstdint>

namespace devcore {

enum DibResult : int {
    kDibOk = 0,
    kDibTooSmall = 1,      // destination memory below the DIB size; also a missing destination
    kDibTableTooShort = 2, // tables shorter than 2^max(bits, 8)
};

// Entry i of the rounded linear ramp of length n: 0 at the start, 255 at
// the end. A one-entry table holds 0.
uint8_t DibRampEntry(int i, int n);

class CDibLuts : public CCountedBuffer {
public:
    // Four tables of `length` entries, table 0 the ramp and tables 1-3 its
    // copies. 0 done, 1 allocation failed or negative length (tables empty).
    int Init(int length);
    // Copies min(own, given) entries of each table; a null table is refilled
    // with the ramp. Empty tables are first initialised with the given
    // length. 2 when the given length is longer than the own, 1 when shorter
    // (entries beyond it stay), 0 when equal.
    int Set(const uint8_t* grey, const uint8_t* red, const uint8_t* green, const uint8_t* blue, int length);

    int Length() const { return m_count; }
    const uint8_t* Table(int t) const;
    // 0 red, 1 green, 2 blue, any other value grey.
    const uint8_t* GetColourTable(int colour) const;

    int ConvertMono(const void* samples, int width, int height, int bits, uint8_t* dib, std::size_t dibSize) const;
    int ConvertBayer(const void* samples, int width, int height, int bits, int phase, uint8_t* dib,
                     std::size_t dibSize) const;
    int ConvertPlanes(const void* const planes[3], int width, int height, int bits, uint8_t* dib,
                      std::size_t dibSize) const;

private:
    void FillRamp(uint8_t* table) const;
};

// Samples are bytes up to 8 bits, else 16-bit. tables[0] is used for mono,
// the four by Bayer position for a mosaic, tables 1-3 for planes.
int ConvertMonoToDib(const void* samples, int width, int height, int bits, const uint8_t* table, int tableLength,
                     uint8_t* dib, std::size_t dibSize);
int ConvertBayerToDib(const void* samples, int width, int height, int bits, int phase, const uint8_t* const tables[4],
                      int tableLength, uint8_t* dib, std::size_t dibSize);
int ConvertPlanesToDib(const void* const planes[3], int width, int height, int bits, const uint8_t* const tables[4],
                       int tableLength, uint8_t* dib, std::size_t dibSize);

// Which table a Bayer sample uses: position k = 2*(row parity) + column
// parity, phase 1..4.
int BayerDibTable(int phase, int k);

enum DibKind : int { kDibKindNone = 0, kDibKindMono = 1, kDibKindBayer = 2, kDibKindPlanes = 3 };

// 0 with the kind, or 1 with kind 0; the DIB size is stored in either case
// (0 for a missing image).
int GetDibConversionKind(const DvcImage* image, int& kind, std::size_t& dibSize);
// 0 none, 1 for step 34, 2..5 for steps 512..515, scanning up to the first 0.
int FindDibOutputStep(const DvcProcessParams& params);
// Describes the destination as the DIB of the source and converts into its
// data. White level 255 in every case.
int ConvertImageToDib(const CDibLuts& tables, const DvcImage& source, int kind, std::size_t dibSize,
                      DvcImage* destination);
int MakeDibPreview(const CDibLuts& tables, const DvcImage* source, DvcImage* destination);

} // namespace devcore
