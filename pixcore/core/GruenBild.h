#pragma once
// Full green plane of a raw Bayer mosaic, its sharpening, and a half-size
// RGB image made against it (the facade's fast preview and the green plane
// of the G-series demosaicing).
class CI2Matrix;
class C3I2Matrizen;

// Greens smoothed by their diagonal greens, the other sites interpolated
// from their green neighbours. greenPhase: column parity of the greens in
// row 0. 0; 1 when the planes differ in size.
int SchachbrettFilter(CI2Matrix* bayer, CI2Matrix* green, int greenPhase);

// out = 2c - (4c + four neighbours) / 8, clamped to 0..max; the border is
// copied. 0; 1 when the planes differ in size.
int GaussSchaerfungsFilter(CI2Matrix* in, CI2Matrix* out, int max);

// One pixel per 2 x 2 cell (plane1 red, plane2 green, plane3 blue) by
// colour-difference interpolation against the full green plane. phase: the
// Bayer phase of red. 0; -1 when bayer and green differ in size or out has
// fewer than half the mosaic's rows or columns.
int RGBAbtastungAusBayermatrix(int phase, CI2Matrix* bayer, CI2Matrix* green, C3I2Matrizen* out);
