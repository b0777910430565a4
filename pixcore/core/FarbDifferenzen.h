#pragma once
// Colour differences around green (or around the mean of the three colours)
// and back, in place on three planes of the red plane's size, inside a
// region clipped to that plane. All return 1.
class CBereich;
class CBereich_Offset;
class CI2Matrix;

// red, blue := value + (max + 1) - green: offset differences that the noise
// and sharpening filters smooth before adding green back.
int FarbDifferenzen(CBereich_Offset* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                    int max);
// Inverse of FarbDifferenzen: value + green - (max + 1), clamped to 0..max.
int FarbSummenMitGrenze(CBereich_Offset* region, CI2Matrix* red, CI2Matrix* green,
                        CI2Matrix* blue, int max);
// red, blue := half + (value - green) / 2 with half = (max + 1) / 2.
int FarbDifferenzenHalb(CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                        int max);
// Inverse of FarbDifferenzenHalb up to the lost lowest bit, clamped.
int FarbDifferenzenInvers(CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                          int max);
// Half differences red-green, red-blue, blue-green around half.
int FarbDifferenzenPaarweise(CBereich* region, CI2Matrix* red, CI2Matrix* green,
                             CI2Matrix* blue, int max);
// Half deviations from u = (R + G + B) / 3 around half.
int FarbAbweichungenVomMittel(CBereich* region, CI2Matrix* red, CI2Matrix* green,
                              CI2Matrix* blue, int max);
// Absolute deviations from u; max is not used.
int FarbAbweichungsBetraege(CBereich* region, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue, int max);
