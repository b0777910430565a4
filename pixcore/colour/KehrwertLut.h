#pragma once
// The process-wide table of reciprocals shared by the D-series demosaicing
// and the RGB dynamic adaptation: they replace a division per pixel by a
// multiplication with the reciprocal of a whole number.

constexpr int kKehrwertLutLaenge = 262144;

// Entry 0 is 1, entry i is 1 / i (quotient in extended precision, rounded to
// float). Built on the first call; safe to call first from several threads at
// once. Readers keep the pointer; nothing frees the table.
const float* GetKehrwertLut();
