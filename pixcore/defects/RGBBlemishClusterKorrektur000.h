#pragma once
// Cluster defect correction in place on the three colour planes of a
// four-shot scan. Every mask pixel of a cluster spoils a 2 x 2 block of the
// plane its Bayer phase selects; the blocks are marked per plane and peeled
// from the outside in: first from the other planes by colour ratios, then
// within each plane alone. A pass fills every marked pixel that has enough
// clean directions and leaves the rest for the next pass.
//
// Each cluster starts with the full patience, so whether one is given up
// does not depend on the clusters before it. The three mark images live
// only while one cluster is repaired; a cluster whose mark images cannot be
// had stays as it was, the run goes on and answers 2.
#include "defects/BlemishKorrekturFelder.h"

class CBlemishPixel1;
class ClusterDefektVektor;

class RGBBlemishClusterKorrektur000 : public BlemishBildFelder {
public:
    RGBBlemishClusterKorrektur000();
    virtual ~RGBBlemishClusterKorrektur000();
    RGBBlemishClusterKorrektur000(const RGBBlemishClusterKorrektur000&) = default;
    RGBBlemishClusterKorrektur000& operator=(const RGBBlemishClusterKorrektur000&) = default;

    virtual int ParameterInitUndCheck();
    // 0; 2 when a cluster's mark images could not be had (that cluster
    // unchanged, the others corrected); -1 with nothing written when a
    // plane or the map is missing or the planes differ in size.
    virtual int Korrektur(CI2Matrix* first, CI2Matrix* green, CI2Matrix* third, CBlemishPixel1* map);
    // 1; -1 when the cluster lies in the border margin; 2 when its mark
    // images cannot be had.
    virtual int ClusterdefektKorrektur(int index);
    // One pass over the marks of one plane; 0.
    virtual int DurchlaufFarbInterpolation(unsigned char* marks, unsigned char* marks1, unsigned char* marks2,
                                           unsigned short* plane, unsigned short* ref1, unsigned short* ref2);
    virtual int DurchlaufFarbExtrapolation(unsigned char* marks, unsigned char* marks1, unsigned char* marks2,
                                           unsigned short* plane, unsigned short* ref1, unsigned short* ref2);
    virtual int DurchlaufExtrapolation(unsigned char* marks, unsigned short* plane);
    virtual int DurchlaufInterpolation(unsigned char* marks, unsigned short* plane);
    // Candidates of one pixel (pointers at the pixel); the candidate count.
    virtual int FarbExtrapolationAlleRichtungen(unsigned char* m, unsigned char* mr, unsigned short* c,
                                                unsigned short* r);
    virtual int FarbInterpolationAlleRichtungen(unsigned char* m, unsigned char* mr, unsigned short* c,
                                                unsigned short* r);
    virtual int ExtrapolationAlleRichtungen(unsigned char* m, unsigned short* c);
    virtual int InterpolationAlleRichtungen(unsigned char* m, unsigned short* c);
    // 0 when count is 0; else marks 2 become 0 and the marks 1 are counted.
    virtual int UpdateMarkierung(int count, unsigned char* marks);
    // One candidate along a direction (mark step, image step): 0 when
    // usable (then error and value are in lastError, lastValue and
    // appended), else the sum of the blocking marks.
    virtual int FarbExtrapolationInRichtung(unsigned char* m, unsigned char* mr, unsigned short* c, unsigned short* r,
                                            int markStep, int step);
    virtual int FarbInterpolationInRichtung(unsigned char* m, unsigned char* mr, unsigned short* c, unsigned short* r,
                                            int markStep, int step);
    virtual int ExtrapolationInRichtung(unsigned char* m, unsigned short* c, int markStep, int step);
    virtual int InterpolationInRichtung(unsigned char* m, unsigned short* c, int markStep, int step);
    // Value of the candidate with the smallest error, the first on ties.
    virtual int BesterKandidat();
    // ints[0] row offset, ints[1] column offset; 1, or -1 for no ints.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    // Builds the three mark images of a cluster: 0; -1 when the cluster
    // lies in the border margin (no mark images then); 2 when they cannot
    // be had (none kept).
    int InitMatrizen(int index);

    enum { kEbenen = 3, kMaxKandidaten = 16 };
    struct Kandidat {
        int error;
        int value;
    };

    CBlemishPixel1* map;  // borrowed
    CI2Matrix* firstPlane;
    CI2Matrix* greenPlane;
    CI2Matrix* thirdPlane;
    uint16_t* greenData;
    uint16_t* firstData;
    uint16_t* thirdData;
    int clusterCount;
    ClusterDefektVektor* clusters;
    int clusterColumn;
    int clusterRow;
    int clusterWidth;
    int clusterHeight;
    int clusterArea;
    int markStride;  // width + 8
    int markRows;    // height + 8
    int markSize;
    int total;
    int counts[kEbenen];            // first, green, third
    unsigned char* marks[kEbenen];  // owned while one cluster is repaired
    int candidateCount;
    int patience;
    Kandidat candidates[kMaxKandidaten];
    int lastError;
    int lastValue;
    int minimum;
    int maximum;
    int phase;  // red pixel: column parity + 2 x row parity, 0 to 3

protected:
    void FreeMatrizen();
    void NeuerKandidat(int error, int value);
    int Klemme(long long v) const;
    // Data of plane p (0 first, 1 green, 2 third).
    uint16_t* Daten(int p) const;
    // Visits every mark 1 of a plane; `lauf` collects the candidates of one
    // pixel (mark offset, image offset) and answers whether to accept.
    template <class F>
    void Durchlauf(unsigned char* m, unsigned short* plane, F&& lauf);
};
