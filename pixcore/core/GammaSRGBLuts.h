#pragma once
// Tone transfer of three 16-bit planes through a table indexed by grey
// value: power-law (gamma) curves and the sRGB transfer curve, each built
// for a maximum grey value `count`. Every routine returns 2 and does
// nothing when count > 0xffff.
#include <cstdint>

class CI2Matrix;

// Entry i = count * (i / count)^(1 / gamma); a gamma of 0 or less counts as
// 1. Samples of 0 are looked up as 1, samples above count become 0. 1 (also
// 1, doing nothing, for a negative count).
int GammaLutAnwenden(double gamma, int count, CI2Matrix* first, CI2Matrix* second,
                     CI2Matrix* third);
// The same with the exponent gamma.
int GammaInversLutAnwenden(double gamma, int count, CI2Matrix* first, CI2Matrix* second,
                           CI2Matrix* third);
// sRGB encoding; samples of 0 looked up as 1, samples above count become 0.
int SRGBLutAnwenden(int count, CI2Matrix* first, CI2Matrix* second, CI2Matrix* third);
// sRGB encoding, samples looked up as they are.
int SRGBLutAnwenden2(int count, CI2Matrix* first, CI2Matrix* second, CI2Matrix* third);
// sRGB decoding; samples of 0 looked up as 1. Samples above count take the
// last entry.
int SRGBInversLutAnwenden(int count, CI2Matrix* first, CI2Matrix* second, CI2Matrix* third);
int SRGBInversLutAnwenden2(int count, CI2Matrix* first, CI2Matrix* second, CI2Matrix* third);
// The count + 1 entries of the sRGB encoding into the caller's table. 0; 1
// for a negative count.
int SRGBLutErzeugen(int count, uint16_t* table);
