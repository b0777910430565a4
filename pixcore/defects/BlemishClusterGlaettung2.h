#pragma once
// Smoothing of corrected clusters on a 16-bit Bayer image: every cluster
// pixel that still stands out from its surroundings along every line (row,
// column and both diagonals) becomes the mean of its two same-colour
// neighbours along the quietest line. All measures read the image, the
// results go to a work copy of the cluster box, so the order of the pixels
// does not matter.
//
// Clusters closer than four pixels to the border (after the offsets) are
// skipped. The work copy exists while one cluster is smoothed; a copy of the
// object never takes it over.
#include "defects/BlemishClusterFelder.h"

#include <cstdint>

class BlemishClusterGlaettung2 : public BlemishClusterFelder {
public:
    BlemishClusterGlaettung2();
    virtual ~BlemishClusterGlaettung2();
    BlemishClusterGlaettung2(const BlemishClusterGlaettung2& other);
    BlemishClusterGlaettung2& operator=(const BlemishClusterGlaettung2& other);

    // 1; 2 when the work copy of a cluster could not be allocated (that
    // cluster stays as it was); -1 without touching anything for a missing
    // image or map or an image without a buffer.
    int Glaettung(CI2Matrix* image, CBlemishPixel1* map);
    // 1, or -1 when the cluster lies too close to the border or its work
    // copy could not be allocated.
    int ClusterdefektGlaettung(int index);
    int InitMatrizen(int index);
    int BlemishGlaettung();
    int ExitMatrizen();
    int PixelFarbKontrastLine2(unsigned short* pixel, int step, int& contrast, int& mean);
    int PixelFarbKontrast2(unsigned short* pixel, int& contrast, int& mean);
    int ParameterInitUndCheck();
    int InitPointer();
    int UpdatePointerZeilenanfang();
    int UpdatePointerZeilenende();
    int UpdatePointerPixel();
    // ints[0] row offset, ints[1] column offset, ints[3] contrast threshold;
    // 1, or -1 for no ints.
    int SetParameter(int* ints, double* doubles);
    int GetParameter(int* ints, double* doubles);

    const uint8_t* mask;  // borrowed from the cluster record
    uint16_t* work;       // owned while a cluster is smoothed
    const uint8_t* maskCursor;
    uint16_t* workCursor;
    int contrastThreshold;

    // Grey range of the written means.
    enum { kMinimum = 0, kMaximum = 16383 };

private:
    void CopyFrom(const BlemishClusterGlaettung2& o);
    bool allocationFailed_;
};
