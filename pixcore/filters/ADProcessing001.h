#pragma once
// Anisotropic-diffusion noise filter: iterates the steps of
// TImageAlgorithms001 over three full-resolution planes (Denoise) or over a
// Bayer mosaic split into half-size colour planes and one packed green
// plane, or four half-size planes (DenoiseBayermask). Each iteration is an
// eight-neighbour step at distance `stepInteger` + 1 and a 4-diagonal (or
// 4-nearest-green) step back at distance 1.
//
// The drivers return 1 and change nothing when a plane has no data, when
// planes 2 and 3 differ from plane 1 in size, or when no step is defined
// (K <= 0, a step integer below 0, planes under 2 rows or columns; for a
// mosaic under 4). A count callback that answers non-zero after an
// iteration ends the run by throwing the int 1: planes already written back
// stay filtered, the plane in work stays as it was. Exhausted memory leaves
// as std::bad_alloc.
//
// Built per call by the facade; one thread at a time.
#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"

#include <vector>

class ADProcessing001 {
public:
    ADProcessing001();
    virtual ~ADProcessing001();
    ADProcessing001(const ADProcessing001&) = delete;
    ADProcessing001& operator=(const ADProcessing001&) = delete;

    // 3 x iterations (0 for negative counts), also in four-plane mode.
    virtual int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* plane);
    // Ints 21 to 26 and doubles 3 and 4 of block 6001, unchecked; 0.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);
    // The maximum grey value, and the green-diagonal flag from the red
    // phase at the region's first pixel (where the filtered mosaic starts).
    virtual int SetBayerPhaseUndGwMax(CBereich_Offset* region, int maxGrey);

    int Denoise(CI2Matrix* plane1, CI2Matrix* plane2, CI2Matrix* plane3, CountMsgFunktion callback);
    int DenoiseBayermask(CI2Matrix* mosaic, CountMsgFunktion callback);

    int iterations;
    double lambda;
    double K;
    int floatingPoint;  // non-zero: floating-point steps
    int greenDiagonal;  // 1: greens at (0,0) and (1,1) of each cell
    int stepInteger;    // the eight-neighbour distance is stepInteger + 1
    int constant;
    int reserved;
    int tableMode;  // 1 (with floatingPoint 0): table-driven steps
    int fourPlane;  // 1: the two greens as two separate half-size planes
    int maxGrey;
    TImage work[6];
    std::vector<int> straightTable;
    std::vector<int> eightTable;

private:
    enum class Modus { Double, Int, Tabelle };
    Modus Arithmetik() const;
    bool Filterbar() const;
    int Iterationen() const { return iterations < 0 ? 0 : iterations; }
    void Tabellen(int straightStep, double straightScale, double eightScale);
    // The iterations of one plane from a to b and back; the count runs on.
    void Iteriere(TImage& a, TImage& b, int pass, CountMsgFunktion callback, int& count, int total);
};
