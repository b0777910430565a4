#pragma once
// Pasting one image into another: at a position (the target pixel that
// receives the source's first pixel), centred in the target, or centred on
// a point (row, column). Only the part of the source that falls inside the
// target is copied; the region copies of the basic image functions do the
// pixels and refuse (-1, nothing written) a position outside the target.
class CI2Matrix;
class C3I2Matrizen;
class CPunkt;

int BildEinfuegen(const CPunkt* at, CI2Matrix* in, CI2Matrix* out);
int BildEinfuegenZentriert(CI2Matrix* in, CI2Matrix* out);
int BildEinfuegenUmPunkt(const int* point, CI2Matrix* in, CI2Matrix* out);
// Pixels above the threshold only; the three-plane form takes a pixel's
// three values together where each plane reaches its threshold.
int BildEinfuegenUeberSchwelle(const CPunkt* at, C3I2Matrizen* in, C3I2Matrizen* out, int t1, int t2, int t3);
int BildEinfuegenUeberSchwelle(const CPunkt* at, CI2Matrix* in, CI2Matrix* out, int threshold);
int BildEinfuegenUeberSchwelleUmPunkt(const int* point, C3I2Matrizen* in, C3I2Matrizen* out, int t1, int t2,
                                      int t3);
int BildEinfuegenUeberSchwelleUmPunkt(const int* point, CI2Matrix* in, CI2Matrix* out, int threshold);
// out = (in XOR out) AND 0x3fff over the placed region.
int BildXOREinfuegen(const CPunkt* at, CI2Matrix* in, CI2Matrix* out);
int BildXOREinfuegenUmPunkt(const int* point, CI2Matrix* in, CI2Matrix* out);
