#pragma once
// Base of the adaptive cluster-search family: mean-based marking and region
// clustering over the whole image into a CBlemishPixel2 (double columns
// included), with progress and abort through a monitor, the rebuild of a map
// from a mark image and the histogram of pixel-to-local-mean ratios.
//
// Failures are thrown as an int: 2 (mark buffer not obtained), 6 (a row
// without an outlier-free initial window), 8 (no image or map given) or the
// monitor's abort code. Whatever is thrown, the mark buffer is released and
// the map's count fields agree with its lists.
#include "defects/BlemishSuchKern.h"

#include <functional>
#include <memory>

class AblaufUeberwachung;
class CBlemishPixel2;
class CTimeTable;
class PunktDefektVektor;
class SpaltenDefektVektor;
class ZeilenDefektVektor;
class ClusterDefektVektor;
class DoppelSpaltenDefektVektor;

class BlemishClusterSuche3 : protected BlemishSuchKern {
public:
    explicit BlemishClusterSuche3(AblaufUeberwachung* monitor);
    virtual ~BlemishClusterSuche3();
    // Copies share the time table (released with the last copy) and the
    // monitor; a copy never holds its source's mark buffer.
    BlemishClusterSuche3(const BlemishClusterSuche3&) = default;
    BlemishClusterSuche3& operator=(const BlemishClusterSuche3&) = default;

    virtual int Suchen(CI2Matrix* image, CBlemishPixel2* map);
    virtual int Erzeugen(CI2Matrix* markImage, CBlemishPixel2* map);
    virtual int SwlHistgramm(CI2Matrix* image, int n, int* binValues, int* binCounts);
    virtual int ParameterInitUndCheck();
    virtual int ParameterInitUndCheckSwlHist();
    virtual int ParameterExit();
    virtual int InitPointer();
    // Both return the pixels they skip (window offset + window length).
    virtual int InitMittelwerte();
    virtual int BlemishMarkierung();
    virtual int InitMittelwerteInvers();
    virtual int BlemishMarkierungInvers();
    virtual int BlemishSwlHistogramm();
    virtual int BlemishClusterung(int row, int column);
    virtual int ClusterungBereichAussortierung(int row);
    virtual int ClusterungBereichReinigung(int index);
    virtual int BlemishBereichsvergleich(CBereich* region, int row, int column, int distance);
    virtual int SetSpaltenKrlLen();
    virtual int SetClusterKrlLen();
    virtual int SetParameter(int* ints, double* values);
    virtual int GetParameter(int* ints, double* values);
    virtual int GetMaxSendCount(int rows, int columns);

    CTimeTable* GetTimeTable() const { return timeTable; }

    using BlemishSuchKern::factorMarkAbove;
    using BlemishSuchKern::factorMarkBelow;
    using BlemishSuchKern::factorUpdateAbove;
    using BlemishSuchKern::factorUpdateBelow;
    using BlemishSuchKern::weight;

    int krlBase;
    int krlHorizontal, krlVertical, krlDiagonalDownLeft, krlDiagonalDownRight;
    // Owned (shared by copies); reset at the start of every run that fills it.
    CTimeTable* timeTable;
    int timeTableId;
    AblaufUeberwachung* monitor;  // borrowed; may be null
    int markCountStep;
    int clusterCountStep;

protected:
    // Whole-image geometry, the map's vectors, the map reset to the image's
    // size (throws 8 without image or map).
    void TakeImageAndMap();
    void SelectPassRow(int r);
    void SetMapCounts();
    void Count(int pixels);
    void CountStep(int pixelsPerCount);
    void Begin(CI2Matrix* img, CBlemishPixel2* target);
    void MarkRows(bool withMonitor);
    // Every byte 1 where the mark image is nonzero, else 0.
    void CopyMarks(bool withMonitor);
    void ClusterRows(bool withMonitor);
    // Runs `body`; on any failure releases the mark buffer, brings the map's
    // counts in line with its lists and throws the int on.
    void Guarded(const std::function<void()>& body);

    CBlemishPixel2* map;
    int histogramBins;
    int* binValues;
    int* binCounts;
    PunktDefektVektor* points;
    SpaltenDefektVektor* columnDefects;
    ZeilenDefektVektor* rowDefects;
    ClusterDefektVektor* clusters;
    DoppelSpaltenDefektVektor* doubleColumns;

private:
    std::shared_ptr<CTimeTable> timeTableOwner_;
};
