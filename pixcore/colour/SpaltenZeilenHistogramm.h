#pragma once
// Evaluation of a 2-D histogram image (a chroma plane whose cells hold
// lightness): where its brightest cells lie, the spread of its occupied
// cells as an ellipse, and markers drawn into it so that it can be looked at.
// The image stays the caller's. In every coordinate sum a cell's row counts
// from 0 and its column from 1 (column index + 1).
//
// Operations that touch the image do nothing and return 1 without one.
#include <cstdint>
#include <vector>

class CI2Matrix;

class SpaltenZeilenHistogramm {
public:
    SpaltenZeilenHistogramm();
    virtual ~SpaltenZeilenHistogramm();
    SpaltenZeilenHistogramm(const SpaltenZeilenHistogramm&) = delete;
    SpaltenZeilenHistogramm& operator=(const SpaltenZeilenHistogramm&) = delete;

    int SetHistogramm(CI2Matrix* image);
    int InitMomente();
    // Weighted sums of the coordinates of every cell with a positive value.
    int BerechneMomente();
    // How many cells hold each value below the maximum; values at or above it
    // share the last bin. Counts the occupied cells below the maximum.
    int BerechneWertHistogramm();
    // The threshold above which at most min(limit, percent of the occupied
    // cells) cells lie; 1 without a value histogram.
    int BerechneWertHistogrammGrenzeOben(int limit, double percent);
    // Mean row and column of the cells from the threshold up to below the
    // maximum; both -1 when there is none.
    int BerechneMaximaSchwerpunkt(double& row, double& column);
    // An 8 x 8 square from (row - 4, column - 4), indices clamped into the
    // image.
    int MatrixBelegungQuadrat(int row, int column, int value);
    // 1 when the row (column) is outside the image.
    int MatrixBelegungZeile(int row, int value);
    int MatrixBelegungSpalte(int column, int value);
    int ZeichneKoordinatenAchsenInHistogramm();
    int BerechneUndZeichneMaximaSchwerpunkt(CI2Matrix* image, double& column, double& row, int limit,
                                            double percent);
    // The eigen-decomposition of the coordinate covariance; marks the centre
    // and the two axes' ends at three standard deviations.
    int ZeichneHaeufigkeitsellipseInHistogramm();
    // Mean column, mean row, the two standard deviations (minor, major), the
    // column components of both axes, then their row components.
    int BelegeHaeufigkeitsellipse(double* out8);
    int BerechneUndZeichneHaeufigkeitsellipse(CI2Matrix* image, double* out8);

    CI2Matrix* bild = nullptr;
    double summeRR = 0, summeCC = 0, summeRC = 0, summeR = 0, summeC = 0;
    // 64 bits: a 1000 x 1000 image of 16-bit weights passes 2^31.
    int64_t gewicht = 0;
    double lambda1 = 0, lambda2 = 0;
    double e1[2] = {0, 0}, e2[2] = {0, 0};  // row component first
    int halbeKante = 4;
    std::vector<double> wertHistogramm;  // empty until BerechneWertHistogramm
    int maximum = 1023;
    int schwelle = 1;
    double belegt = 0;

private:
    bool HatBild() const;
    void Setze(int64_t row, int64_t column, int value);
    void Mittelwerte(double& mr, double& mc) const;
};
