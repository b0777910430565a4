#pragma once
// Look-up tables of the image-algorithms interface that are more than one
// generator: the inverse of a table and the two Bezier tone curves. Tables
// have count + 1 entries (index 0 .. count); the caller owns them.
// Results: 0, or -1 (nothing written) for a count outside 0 .. 65535.

// inverse[i] = the smallest j in 0 .. count - 1 with lut[j] >= i, or count
// when there is none.
int CreateInverseLut(int count, const unsigned short* lut, unsigned short* inverse);
// params: knee position as a share of count, blend factor toward the
// reference polygon, slopes at the start, the knee and the end. The curve
// is pulled toward the polygon of the same two pieces and limited by it.
int CreateBezierLut(int count, const double* params, unsigned short* lut);
// params: knee position as a share of count, knee value as a share of the
// knee index, the three slopes. The curve never lies above the identity;
// up to 16 entries it is the identity.
int CreateBezierLut2(int count, const double* params, unsigned short* lut);
