#pragma once
// Cluster defect search on a Bayer image with a 3-pixel border: marks pixels
// that depart from a running mean of their own Bayer phase along the row,
// groups nearby marks into regions and turns finished regions into clusters,
// sorting degenerate ones out into points and runs.
#include "defects/BlemishSuchKern.h"

class CBlemishPixel1;
class PunktDefektVektor;
class SpaltenDefektVektor;
class ZeilenDefektVektor;
class ClusterDefektVektor;

class BlemishClusterSuche1 : protected BlemishSuchKern {
public:
    BlemishClusterSuche1();
    virtual ~BlemishClusterSuche1();
    BlemishClusterSuche1(const BlemishClusterSuche1&) = default;
    BlemishClusterSuche1& operator=(const BlemishClusterSuche1&) = default;

    // 1; 2 when the mark buffer cannot be obtained (the map's lists are
    // then unchanged); 8 without image or map.
    virtual int Suchen(CI2Matrix* image, CBlemishPixel1* map);
    virtual int ParameterInitUndCheck();
    virtual int InitPointer();
    virtual int InitMittelwerte();
    virtual int BlemishMarkierung();
    virtual int InitMittelwerteInvers();
    virtual int BlemishMarkierungInvers();
    virtual int BlemishClusterung(int row, int column);
    virtual int ClusterungBereichAussortierung(int row);
    virtual int ClusterungBereichReinigung(int index);
    virtual int BlemishBereichsvergleich(CBereich* region, int row, int column, int distance);
    // values[2..5]: mark above, update above, mark below, update below, in
    // percent of the local mean; the ints are not used.
    virtual int SetParameter(int* ints, double* values);
    virtual int GetParameter(int* ints, double* values);

    using BlemishSuchKern::factorMarkAbove;
    using BlemishSuchKern::factorMarkBelow;
    using BlemishSuchKern::factorUpdateAbove;
    using BlemishSuchKern::factorUpdateBelow;
    using BlemishSuchKern::weight;

protected:
    void SelectWorkRow(int r);
    void SetMapCounts();

    CBlemishPixel1* map;
    PunktDefektVektor* points;
    SpaltenDefektVektor* columnDefects;
    ZeilenDefektVektor* rowDefects;
    ClusterDefektVektor* clusters;
};
