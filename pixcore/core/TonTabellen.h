#pragma once
// Tone curves as 16-bit tables of count + 1 entries indexed by grey value
// (count is the maximum grey value), and their application to planes. The
// look-up-table operations of the image-algorithms interface rest on these.
// All return 0.
#include <cstdint>

// Every sample v becomes table[min(v, count)] (nothing for count < 0).
int LookUpTransformationEbene(int rows, int columns, uint16_t* plane, int count,
                              const uint16_t* table);
int LookUpTransformationRGB(int rows, int columns, uint16_t* first, uint16_t* second,
                            uint16_t* third, int count, const uint16_t* table);

int LinearLutErzeugen(int count, uint16_t* table);
// count * (i / count)^power, truncated.
int PotenzLutErzeugen(int count, uint16_t* table, double power);
// count^(i / count), rounded: from 1 to count.
int ExpLutErzeugen(int count, uint16_t* table);
// (count / ln count) * ln i, rounded; table[0] = 0.
int LogLutErzeugen(int count, uint16_t* table);
// height * exp(-i^2 / (2 sigma^2)), rounded.
int GaussLutErzeugen(int count, uint16_t* table, double height, double sigma);
// inverse[i] = the smallest j below count with table[j] >= targets[i], or
// count when there is none, for i = 0..count.
int InverseLutErzeugen(int count, const uint16_t* table, const uint16_t* targets,
                       uint16_t* inverse);
// Entries 0..knee-1 a cubic Bezier from 0 to knee (slopes s0, s1), entries
// knee..count one from knee to count (slopes s1, s2). A segment with fewer
// than two samples, or one that would not fit the table, is not drawn.
int BezierLutErzeugen(int count, int knee, float s0, float s1, float s2, uint16_t* table);
// The same two segments as two-line polygons.
int PolygonLutErzeugen(int count, int knee, float s0, float s1, float s2, uint16_t* table);
// curve[i] moved toward polygon[i] by x (limited to -1..1), then limited by
// the polygon: from below where polygon[i] < i, from above elsewhere.
int LutMischung(int count, uint16_t* curve, const uint16_t* polygon, float x);
