#pragma once
// The filter blocks the camera core writes before it develops colour
// images: the sharpening's length and amount (ints 0 and 1 of 11001) and
// the noise filter's passes for green, red and blue and its kernel constant
// (ints 31 to 34 of 6001: 2, 1, 1, 128).
#include "pixcore/PavetInterpolationsInterface.h"

inline void KameraBloecke(PavetInterpolationsInterface& f, int laenge, int staerke) {
    int schaerfe[14];
    f.GetParameter(ID_SCHAERFEFILTER_PRM, schaerfe, nullptr);
    schaerfe[0] = laenge;
    schaerfe[1] = staerke;
    f.SetParameter(ID_SCHAERFEFILTER_PRM, schaerfe, nullptr);
    int rauschen[40];
    double rauschenD[6];
    f.GetParameter(ID_NOISEFILTER_PRM, rauschen, rauschenD);
    rauschen[31] = 2;
    rauschen[32] = 1;
    rauschen[33] = 1;
    rauschen[34] = 128;
    f.SetParameter(ID_NOISEFILTER_PRM, rauschen, rauschenD);
}
