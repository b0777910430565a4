#pragma once
// Cluster defect correction from the border inwards on a 16-bit Bayer image.
// Each pass replaces every still defective pixel of a cluster that has a
// clean line of four pixels leading away from it, extrapolating its own
// colour from the pixels two and four places away; pixels repaired in a pass
// serve as good pixels only from the next pass on. Passes repeat until the
// whole cluster is repaired, the extrapolated step halving each pass.
//
// A cluster is used only when its box lies at least four pixels inside the
// image (after the offsets), so no line sample leaves the image. Work
// buffers exist while one cluster is corrected; a copy of the object never
// takes over the buffers of its source.
#include "defects/BlemishClusterFelder.h"

#include <cstdint>

class BlemishClusterKorrektur3 : public BlemishClusterFelder {
public:
    BlemishClusterKorrektur3();
    virtual ~BlemishClusterKorrektur3();
    BlemishClusterKorrektur3(const BlemishClusterKorrektur3& other);
    BlemishClusterKorrektur3& operator=(const BlemishClusterKorrektur3& other);

    // 1; 2 when the work buffers of a cluster could not be allocated (that
    // cluster stays as it was, the others are corrected); -1 without touching
    // anything for a missing image or map or an image without a buffer.
    int Korrektur(CI2Matrix* image, CBlemishPixel1* map);
    // 1, or -1 when the cluster lies too close to the border or its buffers
    // could not be allocated.
    int ClusterdefektKorrektur(int index);
    int InitMatrizen(int index);
    int BlemishIteration();
    int Korrektur2(unsigned short* pixel, unsigned char* mark);
    int KorrekturInRichtung2(unsigned short* pixel, unsigned char* mark, int step, int markStep, int& reference,
                             int& gradient, int& mismatch);
    int GewichtetesMittel(int a, int b, int wb, int wa);
    int UpdateMarkierung();
    int ExitMatrizen();
    int ParameterInitUndCheck();
    int InitPointerBlm();
    int UpdatePointerZeilenanfangBlm();
    int UpdatePointerZeilenende();
    int UpdatePointerPixel();
    // ints[0] row offset, ints[1] column offset, ints[2] acceptance
    // threshold, doubles[0] gain decay; 1, or -1 for missing arrays.
    int SetParameter(int* ints, double* doubles);
    int GetParameter(int* ints, double* doubles);

    // Mark values.
    enum { kGut = 0, kDefekt = 1, kRepariert = 2 };

    int markStride;  // width + 8
    int markRows;    // height + 8
    int markSize;
    int twoMarkStride;
    uint8_t* marks;    // owned while a cluster is corrected
    int* rowCounters;  // marks still 1 per cluster row; same lifetime
    int stillMarked;
    uint8_t* markRowStart;
    uint8_t* markEnd;
    uint8_t* markPixel;
    uint8_t* markRowEnd;
    int* counterCursor;
    int minimum;
    int maximum;
    double gain;
    double gainDecay;
    int threshold;

private:
    void CopyFrom(const BlemishClusterKorrektur3& o);
    bool allocationFailed_;
};
