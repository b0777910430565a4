#pragma once
// Defect correction through one direction estimator: every prediction comes
// from RichtungsKorrektur along a buffer step, which also leaves a quality
// (an error measure, at least 1). Points take the better of horizontal and
// vertical; columns and rows blend three directions by inverse quality.
//
// The estimator looks at the pixel's image position, not only at the buffer:
// a horizontal or diagonal line near the left or right edge takes its
// one-sided form instead of running on into the neighbouring row.
#include "defects/BlemishKorrektur000.h"

class BlemishKorrektur003 : public BlemishKorrektur000 {
public:
    BlemishKorrektur003();
    ~BlemishKorrektur003() override;
    BlemishKorrektur003(const BlemishKorrektur003&) = default;
    BlemishKorrektur003& operator=(const BlemishKorrektur003&) = default;

    int PunktdefektKorrektur(int index) override;
    int ZeilendefektKorrektur(int index) override;
    int SpaltendefektKorrektur(int index) override;
    // The pixel at image coordinates (no offsets): 1, or 0 outside the image.
    virtual int PunktdefektKorrektur(int row, int column);
    // Estimate for `pixel` along `step` (1: the row; columns: the column;
    // columns + 1 and columns - 1: the diagonals); the estimate and its
    // quality stay in lastEstimate and lastQuality. A pixel outside the
    // image, or a line with too few samples on either side, has no estimate:
    // it gives the pixel's own value (0 outside) and is left out wherever
    // the estimates are compared or blended.
    virtual int RichtungsKorrektur(unsigned short* pixel, int step);

    int lastEstimate;
    double lastQuality;

protected:
    // Inverse-quality blend of the usable ones of three directions, clamped
    // into *p; 0 (pixel unchanged) when none is usable.
    int Blend(uint16_t* p, int step1, int step2, int step3);

    // Whether the last RichtungsKorrektur found samples for its line.
    bool lastUsable_;
};
