#pragma once
// Tone curves as 16-bit tables: cubic Bezier curves and a two-segment
// polygon, each from a start value and slope to an end value and slope.
// Slopes are per table entry. The damping, sharpening and look-up-table
// code builds its tables from these.
#include <cstdint>

// table[0] = a, table[count - 1] = b, the entries between on the cubic with
// parameter t = i / count, truncated and clamped to 0..65535. Returns 0.
int CreateKubischeBezierKurve000(int a, int b, float slopeA, float slopeB, int count,
                                 uint16_t* table);
// The same with t = i / (count - 1) and rounding. -1 for count < 2, else 0.
int CreateKubischeBezierKurve001(int a, int b, float slopeA, float slopeB, int count,
                                 uint16_t* table);
// Two straight segments: from a with slopeA, then into b with slopeB. The
// values are stored as their low 16 bits. Returns 0.
int CreatePolygonKubischerBezierKurve000(int a, int b, float slopeA, float slopeB, int count,
                                         uint16_t* table);
