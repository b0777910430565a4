#pragma once
// White-balance gains on a raw Bayer mosaic or on three colour planes. The
// gain of a colour is W / white, W the largest of the three white values, so
// the strongest channel keeps gain 1. Gains scale about the black level
// `offset`: out = gain * in + (1 - gain) * offset, clamped to 0..max.
class CI2Matrix;

// white: three values (red, green, blue). type: 1 = G R / B G,
// 2 = G B / R G, 3 = B G / G R, other = R G / G B. 0; -1 (nothing written)
// when a white value is not positive.
int WeissAbgleichBayermatrix(CI2Matrix* mosaic, int max, const double* white, int type,
                             int offset);
// The same in fixed point with 10 fraction bits.
int WeissAbgleichBayermatrixFix(CI2Matrix* mosaic, int max, const double* white, int type,
                                int offset);
int WeissAbgleichRGB(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int max,
                     const double* white, int offset);
