#pragma once
// Hiding the seams of a sensor read out in sections: near a seam, samples of
// one side are replaced by samples of the same Bayer channel from the other
// side, densely next to the seam and more sparsely away from it, and only
// where both sides are flat (every sample involved within the noise
// tolerance of the local mean). Edges stay.
//
// CDualOutputCorrectionRR00 treats two vertical seams (a little left of one
// third and a little right of two thirds of the width) and the horizontal
// seam at the middle row; CDualOutputCorrectionRR01 treats the horizontal
// seam alone, whatever the mode bits, mixing with one density all the way
// out. A seam whose band does not fit the image, a statistics width outside
// 2 .. band width or a pool below 2 samples leaves the image unchanged there.
#include "pixcore/Matrizen.h"

#include <cstdint>

// Graded mixing of a band (rows x width samples, row after row) whose seam
// lies between columns width / 2 - 1 and width / 2.
void NahtMischung0(int width, int rows, uint16_t* band, int statistikBreite, float faktor);
// The same, every second usable sample replaced all the way out.
void NahtMischung1(int width, int rows, uint16_t* band, int statistikBreite, float faktor);

class CDualOutputCorrectionRR00 {
public:
    CDualOutputCorrectionRR00();
    virtual ~CDualOutputCorrectionRR00() = default;

    // Treats the image in place; 0.
    virtual int Korrektur(CI2Matrix* image);
    // ints: band width, statistics width, mode bits; doubles: noise factor.
    // Both 1.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

protected:
    // The a rows around the middle row, transposed so that the seam runs
    // down the band, mixed by `mischung` and put back.
    void HorizontaleNaht(CI2Matrix* image, void (*mischung)(int, int, uint16_t*, int, float)) const;
    void VertikaleNaht(CI2Matrix* image, int firstColumn, int a) const;
    int BandBreite(const CI2Matrix* image) const;

    int bandBreite;      // across the seam
    int statistikBreite; // band columns around the seam the means come from
    double rauschFaktor; // tolerance in multiples of the root of the mean
    int modus;           // bit 0 the vertical seams, bit 1 the horizontal one
};

class CDualOutputCorrectionRR01 : public CDualOutputCorrectionRR00 {
public:
    int Korrektur(CI2Matrix* image) override;
};
