#pragma once
// The light-source functions of the library's face, and the chromaticity
// helpers they share inside the colour code.
#include "pixcore/Lichtquellen.h"

// x and y of a triple with negative components taken as 0 (0 when the
// component is 0).
double ChromatizitaetX(FarbTripel* t);
double ChromatizitaetY(FarbTripel* t);
// Negative components raised to 0, then divided by their sum when it is
// positive; 0.
int NormiereFarbTripel(FarbTripel* t);
// Cosine of the angle at A between the directions to B and to C in the
// chromaticity plane.
double WinkelKosinus(FarbTripel* A, FarbTripel* B, FarbTripel* C);
