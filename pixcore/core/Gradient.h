#pragma once
// Gradient magnitudes: the absolute difference of neighbours along rows,
// columns or diagonals, or two directions combined with the second one
// counting half (halved, truncated, before the sum). Each writes the pixels
// whose neighbours all lie inside the image; the table in each comment says
// which border samples are set to 0 and which keep what out held.
// Results: 0, or -1 when in and out differ in rows or columns (nothing
// written then). Single passes without buffers.
#include "pixcore/Matrizen.h"

// Rows 1 .. R-2, columns 1 .. C-2; the rest untouched.
int GradientenBetrag1(CI2Matrix* in, CI2Matrix* out);
// Rows 2 .. R-3, columns 2 .. C-3; the rest untouched.
int GradientenBetrag2(CI2Matrix* in, CI2Matrix* out);
// |x(r-1,c-1) - x(r,c)| + (|x(r-1,c) - x(r,c-1)| >> 1); row 0 and column 0 are 0.
int DiagonalGradientenBetrag1(CI2Matrix* in, CI2Matrix* out);
// Along rows at distance 1 / 2 from the pixel; the outer 1 / 2 columns are 0.
int ZeilenGradientenBetrag1(CI2Matrix* in, CI2Matrix* out);
int ZeilenGradientenBetrag2(CI2Matrix* in, CI2Matrix* out);
// Along columns at distance 1 / 2; the outer 1 / 2 rows are 0.
int SpaltenGradientenBetrag1(CI2Matrix* in, CI2Matrix* out);
int SpaltenGradientenBetrag2(CI2Matrix* in, CI2Matrix* out);
