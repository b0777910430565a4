#pragma once
// The camera's cluster search (kind 11): the direction-classifying search
// with a running level and trend per Bayer phase (double exponential
// smoothing started from a least-squares line through a 20-pixel window).
// Pixels outside the update band take part in the update with a weight that
// falls with their distance; thresholds never drop below those of level 100.
#include "defects/BlemishClusterSuche4.h"

class BlemishClusterSuche5 : public BlemishClusterSuche4 {
public:
    explicit BlemishClusterSuche5(AblaufUeberwachung* monitor);
    ~BlemishClusterSuche5() override;
    BlemishClusterSuche5(const BlemishClusterSuche5&) = default;
    BlemishClusterSuche5& operator=(const BlemishClusterSuche5&) = default;

    int ParameterInitUndCheck() override;
    int InitMittelwerte() override;
    int BlemishMarkierung() override;
    int InitMittelwerteInvers() override;
    int BlemishMarkierungInvers() override;
    int BlemishSwlHistogramm() override;

    // x = pixel - level of phase A (B); marks the pixel being handled when x
    // lies outside the mark band and returns the smoothing weight b.
    virtual double UpdateMarkierung0(double x);
    virtual double UpdateMarkierung1(double x);
    virtual int UpdateZustand(double y, double& level, double& trend, double k);
    virtual int UpdateSchwellen0(double level);
    virtual int UpdateSchwellen1(double level);

    double trendA, trendB;
    int outliersA, outliersB;
    double fixedMarkAbove, fixedUpdateAbove, fixedMarkBelow, fixedUpdateBelow;
    double floorLevel;

    // Exposed for checks of single smoothing steps.
    using BlemishSuchKern::meanA;
    using BlemishSuchKern::meanB;
    using BlemishSuchKern::markAboveA;
    using BlemishSuchKern::updateAboveA;
    using BlemishSuchKern::markBelowA;
    using BlemishSuchKern::updateBelowA;

protected:
    double Weight(double x, bool phaseA, bool mayMark);
    void Step(int column, bool phaseA, bool mark);
    int InitLine(bool forward);

    int activeColumn;
};
