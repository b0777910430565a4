#pragma once
// 3 x 3 colour matrix loops over three 16-bit planes (red, green, blue, in
// place). The matrix is nine doubles, row-major, applied to (R, G, B). Every
// input above max is first replaced by max; every output is clamped to
// [0, max]. All return 0 unless said.

int FarbTransformationDouble_3x3(int max, double* m, int columns, int rows,
                                 unsigned short* r, unsigned short* g, unsigned short* b);
// The coefficients rounded to single precision first.
int FarbTransformationFloat_3x3(int max, double* m, int columns, int rows,
                                unsigned short* r, unsigned short* g, unsigned short* b);
// Fixed point with 10 fractional bits.
int FarbTransformationInt_3x3(int max, double* m, int columns, int rows,
                              unsigned short* r, unsigned short* g, unsigned short* b);
// Product tables per coefficient and grey level; -1 (planes untouched) when
// max + 10 exceeds 65535, max is negative or the tables cannot be allocated.
int FarbTransformationEinfach_3x3(int max, double* m, int columns, int rows,
                                  unsigned short* r, unsigned short* g, unsigned short* b);

// Fixed point with one of two matrices per pixel: m1 when the first named
// channel is below the second, m2 otherwise (also when equal).
int FarbTransformationIntRG_3x3(int max, double* m1, double* m2, int columns, int rows,
                                unsigned short* r, unsigned short* g, unsigned short* b);
int FarbTransformationIntBG_3x3(int max, double* m1, double* m2, int columns, int rows,
                                unsigned short* r, unsigned short* g, unsigned short* b);
int FarbTransformationIntRB_3x3(int max, double* m1, double* m2, int columns, int rows,
                                unsigned short* r, unsigned short* g, unsigned short* b);
