#pragma once
// Point operations on 16-bit images, in place, pixel by pixel in row-major
// order: shifts, offsets, scaling, complement, reciprocals, and sums,
// differences, products and blends of two images (the second one, inout,
// receives the result). Unless a rule clamps, a result is stored as its low
// 16 bits; integer division truncates toward zero.
//
// Results: 0, or -1 when the two images differ in rows or columns; a
// refused call writes nothing. A divisor the caller supplies (blend weights,
// the normalising divisor) is refused when it is 0, and a reciprocal shift
// outside 0..31, instead of trapping.
class CI2Matrix;
class C3I2Matrizen;

// ---- Exported image arithmetic ----
// inout = min(max, in + inout); -1 also for max below 2.
int BildSumme(int max, CI2Matrix* in, CI2Matrix* inout);
// inout = (in + inout) >> shift; -1 for shift < 0, -2 for shift > 32.
int BildSummeShift(int shift, CI2Matrix* in, CI2Matrix* inout);
// inout = |in - inout|; one routine under two names.
int BildDifferenzBetrag(CI2Matrix* in, CI2Matrix* inout);
int BildDifferenzAbsolut(CI2Matrix* in, CI2Matrix* inout);
// inout = |(in - inout) x 100 / max(inout, 1)|.
int BildDifferenzRelativ(CI2Matrix* in, CI2Matrix* inout);
int BildDifferenzPlusNull(CI2Matrix* in, CI2Matrix* inout);   // inout = max(0, in - inout)
int BildDifferenzPlusNull_1(CI2Matrix* a, CI2Matrix* b);      // a = max(0, a - b)
int BildProdukt(int max, CI2Matrix* in, CI2Matrix* inout);    // inout = min(max, in x inout)
int BildProdukt(CI2Matrix* in, CI2Matrix* inout);             // inout = in x inout
// inout = (in x inout) >> shift; a negative shift counts as 0.
int BildProduktShift(int shift, CI2Matrix* in, CI2Matrix* inout);
// -1 (nothing written) for an empty image.
int BildMaximum(CI2Matrix* m, int& max);
int BildMinimum(CI2Matrix* m, int& min);
int BildExtrema(CI2Matrix* m, int& min, int& max);
// v = max(0, max - v); max < 1 takes the image maximum. Always 1.
int GrauwertKomplement(int max, CI2Matrix* m);

// ---- Point operations of the image-algorithms interface ----
// Shifts outside 1..31 are refused (-1).
int GrauwertShiftLinks(int shift, CI2Matrix* m);
int GrauwertShiftLinksBegrenzt(int shift, int max, CI2Matrix* m);
int GrauwertShiftRechts(int shift, CI2Matrix* m);
int GrauwertAdditionPositiv(int offset, CI2Matrix* m);           // v + offset, or 0 when not above 0
int GrauwertAdditionBegrenzt(int offset, int max, CI2Matrix* m);  // clamp(v + offset, 0, max)
int FarbGrauwertAdditionBegrenzt(int offset, int max, C3I2Matrizen* planes);
// The three planes, v + value or 0; mode 1 plane after plane, others pixel
// by pixel, with the same result.
int GrauwertAddition(int value, C3I2Matrizen* planes, int mode);
int GrauwertMultiplikation(float factor, CI2Matrix* m);          // trunc(factor x v), or 0
// v = (numerator << shift) / v, v = 0 becomes numerator << shift.
int GrauwertKehrwert(int numerator, int shift, CI2Matrix* m);
// The same with the numerator of the pixel's place in its 2 x 2 cell (0 even
// row and column, 1 even row odd column, 2 odd row even column, 3 both odd).
int BayerKehrwert(const int* numerators, int shift, CI2Matrix* bayer);
int BildSummeOffset(int offset, CI2Matrix* in, CI2Matrix* inout);     // inout + offset + in
int BildDifferenzOffset(int offset, CI2Matrix* in, CI2Matrix* inout); // clamp(in + offset - inout)
// inout = (b x inout + a x in) / (a + b); -2 when a + b is 0.
int BildMischung(int a, int b, CI2Matrix* in, CI2Matrix* inout);
// inout = (in x in + (max - in) x inout) / max; 1 size mismatch, 2 max = 0.
int BildMischungMitEigengewicht(int max, CI2Matrix* in, CI2Matrix* inout);
// inout = (inout x (max - w) + w x in) / max; 1 any size mismatch, 2 max = 0.
int BildMischungMitGewichtsbild(int max, CI2Matrix* in, CI2Matrix* inout, CI2Matrix* weight);
// q x scale / p with p = inout - level, q = in - level where both have one
// sign, else 0.
int BildQuotientUmNiveau(int scale, int level, CI2Matrix* in, CI2Matrix* inout);
// inout = inout x in / divisor; -2 for divisor 0.
int BildProduktNormiert(int divisor, CI2Matrix* in, CI2Matrix* inout);
