#pragma once
// Cluster search that classifies marks by direction: around every mark it
// looks along the row, the column and both diagonals within the correlation
// lengths and takes points, row defects, column defects and double columns
// straight from the isolation pattern; only what is left is clustered.
// Erzeugen turns a mark image into a map this way, which is how two maps
// are merged.
//
// The mark buffer carries a zero margin of K bytes (K = the target map's
// correlation length, clamped to 1 .. 255) on every side, so the direction
// tests never leave it.
#include "defects/BlemishClusterSuche3.h"

class BlemishClusterSuche4 : public BlemishClusterSuche3 {
public:
    explicit BlemishClusterSuche4(AblaufUeberwachung* monitor);
    ~BlemishClusterSuche4() override;
    BlemishClusterSuche4(const BlemishClusterSuche4&) = default;
    BlemishClusterSuche4& operator=(const BlemishClusterSuche4&) = default;

    int Suchen(CI2Matrix* image, CBlemishPixel2* map) override;
    int Erzeugen(CI2Matrix* markImage, CBlemishPixel2* map) override;
    int ParameterInitUndCheck() override;
    int InitPointer() override;
    int BlemishClusterung(int row, int column) override;
    int ClusterungBereichAussortierung(int row) override;
    int BlemishBereichsvergleich(CBereich* region, int row, int column, int distance) override;
    int GetMaxSendCount(int rows, int columns) override;

    virtual int Sortierung();
    virtual int InitPointerMM();
    virtual int InitPointerMM1();
    // Adds the isolation flags 2, 4, 8, 16 to the mark at p.
    virtual int BlemishMarkierungRtgAll(uint8_t* p);
    // Turns the mark at p into 33 (left) or 65 (right) of a double column.
    virtual int BlemishMarkierungRtgHalb(uint8_t* p);
    virtual int RtgTest(uint8_t* p, int step, int length);
    virtual int RtgTest1(uint8_t* p, int step, int length);

    int paddedRows, paddedColumns, paddedRows2, paddedColumns2;
    int directionCountStep, pointRowCountStep, columnCountStep, clusterSortCountStep;

protected:
    int Lauf(CI2Matrix* img, CBlemishPixel2* target, bool fromMarkImage);
    void AddTimeEntry(const char* label);
    void SortPointsAndRows();
    void SortColumns();
    void SortDoubleColumns();
    void SortClusters();
};

// The largest correlation length used as the margin of the mark buffer.
int BlemishMarginLength(int correlationLength);
