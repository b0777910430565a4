#pragma once
// Finds and repairs blinking pixels directly in a raw 16-bit Bayer frame,
// without a defect map. All factor products come from tables of M + 1
// entries (M = 2^bits - 1) built per call; values above M are read as M and
// table entries above 65535 saturate.
#include <cstdint>

class BlinkerSucheUndKorrektur000 {
public:
    explicit BlinkerSucheUndKorrektur000(int bits);
    virtual ~BlinkerSucheUndKorrektur000();
    BlinkerSucheUndKorrektur000(const BlinkerSucheUndKorrektur000&) = default;
    BlinkerSucheUndKorrektur000& operator=(const BlinkerSucheUndKorrektur000&) = default;

    // out = in, except that every pixel of rows and columns 3 .. size - 4
    // that is brighter than f1 times at least minCount of its same-colour
    // neighbours, with at most maxCount bright other-colour steps around it,
    // becomes the median of those neighbours. 0; 3 (nothing written) for
    // f1 or f2 <= 0, a count above 8 or a missing frame.
    int SucheUndKorrektur(uint16_t columns, uint16_t rows, const uint16_t* in, uint16_t* out, uint16_t minCount,
                          float f1, uint16_t maxCount, float f2);
    // In place, row-major, over every pixel: mode 0 bright pass, 1 dark
    // pass, 2 both; other modes change nothing. 0; 3 for a missing frame or
    // f <= 0.
    int MusterSucheUndKorrektur(uint16_t columns, uint16_t rows, uint16_t* data, int mode, float f);

    uint16_t maximum;     // M
    uint16_t half;        // M / 2
    uint16_t dunkel5;     // 5 % of M
    uint16_t hell95;      // 95 % of M

private:
    bool Pass(uint16_t columns, uint16_t rows, uint16_t* data, bool hell, const uint16_t* table);
};
