#pragma once
// Search for faint column defects in a 16-bit Bayer image: each column is
// smoothed over the pixels of its own Bayer colour, a direction-classifying
// cluster search runs on the smoothed image, and of what it finds only the
// column and double-column defects long enough to be real are kept, widened
// by the smoothing length and merged into the target map with column
// correlation. BlemishSpaltenSuche2 smooths without each window's smallest
// and largest value.
//
// The target map is reset by every search; points, row defects and clusters
// of the smoothed image are dropped. A small image lowers the smoothing
// length for good.
//
// Each object owns its cluster searches, filter, time table and work map;
// a copy gets its own and shares none of them. The work image's buffer
// exists only inside one search and is released on every way out.
#include "pixcore/BlemishPixel.h"
#include "pixcore/Matrizen.h"

#include <memory>

class AblaufUeberwachung;
class BlemishClusterSuche4;
class BlemishClusterSuche5;
class CTimeTable;
class SchnelleFilterBMmitAbbruch;

class BlemishSpaltenSuche1 {
public:
    // Throws std::bad_alloc when an owned object cannot be made.
    explicit BlemishSpaltenSuche1(AblaufUeberwachung* monitor);
    virtual ~BlemishSpaltenSuche1();
    BlemishSpaltenSuche1(const BlemishSpaltenSuche1& other);
    BlemishSpaltenSuche1& operator=(const BlemishSpaltenSuche1& other);

    // 0 after a search. The smoothing's own negative code for an image
    // under 20 rows (the target map is then reset and nothing searched);
    // -1, and nothing touched, without image, samples or map. Throws 2 when
    // the work image cannot be had (map untouched) and passes on the ints
    // the cluster search, the merge and the monitor throw.
    virtual int Suchen(CI2Matrix* image, CBlemishPixel2* map);
    // 1, or the smoothing's negative code when it refuses the image.
    virtual int SpaltenMittelung();
    virtual int SpaltenExtraktion();
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    // ints[1] the smoothing length, ints[4] the cluster-search type (10 the
    // direction-classifying search, any other the adaptive one), values[7]
    // to values[10] the four factors in percent; 1.
    virtual int SetParameter(int* ints, double* values);
    virtual int GetParameter(int* ints, double* values);
    virtual int GetMaxSendCount(int rows, int columns);

    CTimeTable* GetTimeTable() const { return timeTable.get(); }

    int columns;
    int rows;
    CI2Matrix* image;     // borrowed for one search
    CBlemishPixel2* map;  // borrowed for one search
    CI2Matrix work;       // the smoothed image
    CBlemishPixel2 workMap;
    int clusterType;
    std::unique_ptr<BlemishClusterSuche4> clusterSuche4;
    std::unique_ptr<BlemishClusterSuche5> clusterSuche5;
    std::unique_ptr<SchnelleFilterBMmitAbbruch> filter;
    int length;  // smoothing half-length L
    double factorMarkAbove, factorUpdateAbove, factorMarkBelow, factorUpdateBelow;
    std::unique_ptr<CTimeTable> timeTable;
    AblaufUeberwachung* monitor;  // borrowed; may be null

protected:
    BlemishClusterSuche4* GewaehlteSuche() const;
    void Eintrag(int id, const char* label);
};

class BlemishSpaltenSuche2 : public BlemishSpaltenSuche1 {
public:
    explicit BlemishSpaltenSuche2(AblaufUeberwachung* monitor);
    ~BlemishSpaltenSuche2() override;
    BlemishSpaltenSuche2(const BlemishSpaltenSuche2&) = default;
    BlemishSpaltenSuche2& operator=(const BlemishSpaltenSuche2&) = default;

    int SpaltenMittelung() override;
};
