#pragma once
// Point, column and row defect search on one 16-bit calibration image.
// Every pixel is compared with a curvature-corrected prediction from its
// neighbours at distance one to three, once along its row and once along its
// column; a fixed table turns the two verdicts into a point, a column or a
// row defect. The thresholds come from the image itself (derived classes);
// the defects kept are bounded by a word budget measured like a version-0
// defect-map word buffer, the strongest first.
//
// The three-pixel border is never examined, so every neighbour read lies in
// the image; an image under 7 rows or columns gives empty lists. Nothing is
// reported or thrown but std::bad_alloc when a work list cannot grow.
#include "pixcore/BlemishDefekte.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CBlemishPixel;
class CI2Matrix;

class BlemishSuche1 {
public:
    // Word budget of the map the search fills (10000 for the facade).
    explicit BlemishSuche1(int limit = 10000);
    virtual ~BlemishSuche1();
    // Copies own their work lists; image and map stay the caller's.
    BlemishSuche1(const BlemishSuche1&) = default;
    BlemishSuche1& operator=(const BlemishSuche1&) = default;

    // Replaces the map's point, column and row lists (its clusters and
    // double columns stay); 1. Without map, image or the image's samples
    // nothing is touched and the answer is -1.
    virtual int Suchen(CI2Matrix* image, CBlemishPixel* map) = 0;
    virtual int ParameterInitUndCheck() = 0;
    virtual int InitPointer();
    // Per pixel: sums and sums of squares of both measures, both directions.
    virtual int SchwellenStatistik();
    virtual int SchwellenBerechnung() = 0;
    // Per pixel: the two verdicts through the decision table.
    virtual int PixelBlemishSuche();
    // The work lists, trimmed to the budget, into the map.
    virtual int PixelBlemishCopy();
    // ints[0] is the word limit; 0.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    CBlemishPixel* map;
    CI2Matrix* image;

    // Walking pointers: image start, start and end of the examined part of
    // the current row, end of the examined rows, current pixel.
    const uint16_t* imageStart;
    const uint16_t* rowStart;
    const uint16_t* examinedEnd;
    const uint16_t* pixel;
    const uint16_t* rowEnd;

    int rows, columns, rows2, columns2, columns3;
    int firstRow, firstColumn, examinedRows, examinedColumns;
    int borderRows, borderColumns;

    int pointCount, columnRunCount, rowRunCount, undecidableCount;
    PunktDefektVektormS pointList;      // key: the larger deviation
    SpaltenDefektVektormS columnRuns;   // key: summed horizontal deviation
    ZeilenDefektVektormS rowRuns;       // key: summed vertical deviation

    int thresholdH;  // homogeneity: a direction is judged only below it
    int thresholdD;  // deviation: a judged direction is defective above it
    double scaleH, scaleD;
    double sumH, sumSquaresH, sumD, sumSquaresD;
    int samples;
    int limit;

protected:
    // Geometry, walking pointers, counters, lists, thresholds and sums of a
    // new search; the map takes the image's size.
    void Vorbereiten();
    // Calls `step` with the walking pointers on every examined pixel.
    template <class F>
    void Durchlauf(F&& step);
    // Sample standard deviation of a measure over `samples` values, a
    // rounding that comes out negative counted as 0.
    double Streuung(double sum, double sumSquares) const;
    // Both scales from the sums (a quarter of each standard deviation).
    void Skalen();
    // The row and column of the current pixel.
    int Zeile() const;
    int Spalte() const;

private:
    // Per column: the index of the run that last took a pixel of it; per
    // row, the row run the previous pixel extended or started.
    std::vector<int> lastRunOfColumn_;
    int lastRowRun_;
};

// The per-pixel measures of one direction, `step` apart (1 along the row,
// the row length down the column).
struct BlemishRichtung {
    int curvatureDifference;  // |d - e|
    int homogeneity;          // H = |d - e| + |P(-1) - P(+1)|
    int deviation;            // D, signed: prediction minus pixel
};
BlemishRichtung BlemishMessung(const uint16_t* p, std::ptrdiff_t step);

// Threshold search with thresholds from 99.5 % quantiles of two histograms.
class BlemishSuche2 : public BlemishSuche1 {
public:
    explicit BlemishSuche2(int limit = 10000);
    ~BlemishSuche2() override;
    BlemishSuche2(const BlemishSuche2&) = default;
    BlemishSuche2& operator=(const BlemishSuche2&) = default;

    int Suchen(CI2Matrix* image, CBlemishPixel* map) override;
    int ParameterInitUndCheck() override;
    int SchwellenBerechnung() override;
    virtual int SchwellenStatistik0();
    virtual int SchwellenHistogramm();

    enum { kBins = 200, kOverflowBin = 150 };
    int histogramH[kBins];
    int histogramD[kBins];
};

// Threshold search with thresholds at a factor times the scales (five
// standard deviations with the default factors 20).
class BlemishSuche4 : public BlemishSuche1 {
public:
    explicit BlemishSuche4(int limit = 10000);
    ~BlemishSuche4() override;
    BlemishSuche4(const BlemishSuche4&) = default;
    BlemishSuche4& operator=(const BlemishSuche4&) = default;

    int Suchen(CI2Matrix* image, CBlemishPixel* map) override;
    int ParameterInitUndCheck() override;
    int SchwellenBerechnung() override;
    // ints[0] the word limit, doubles[0] and doubles[1] the factors; 0.
    int SetParameter(int* ints, double* doubles) override;
    int GetParameter(int* ints, double* doubles) override;

    double factorH;
    double factorD;
};
