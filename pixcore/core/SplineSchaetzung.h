#pragma once
// Weighted least-squares fit of a uniform cubic B-spline to a curve given as
// integer samples with validity weights. The curve is first extended on both
// sides so that the spline is well conditioned at its ends: on the left it is
// point-mirrored through a zero sample (an odd function about the black
// level), on the right point-mirrored through its last sample or continued
// with further measured samples, and both ends are padded with their edge
// values. Only the coefficients whose B-splines reach into the input samples
// are kept.
//
// The building operations return 1 and leave the vectors as they were for
// empty vectors, a sample count below 1, a zero index outside the input, or
// a continued form without n + E input samples (E = (e + 1) x h).
#include <vector>

class CSplineSchaetzung {
public:
    CSplineSchaetzung() = default;
    virtual ~CSplineSchaetzung() = default;

    int XYVektorInit();
    int XYVektorErweiterung();
    int YNullPunktSpiegelungLinks();
    int XSpiegelungLinks();
    int YPunktSpiegelungRechts();
    int XSpiegelungRechts();
    int XYVektorErweiterungRechts();

    // Mirrored form.
    int BerechneErweiterungsVektoren(int n, int h, int* weights, int* values, int z);
    // Continued form: the right end takes input samples n .. n + E - 1 of
    // the `total` the caller holds.
    int BerechneErweiterungsVektoren2(int total, int n, int h, int* weights, int* values, int z);
    int Spline3DStuetzpunktschaetzungPlus();
    int SplineKurvenSchaetzungMitOffset(int n, int h, int* weights, int* values, int z);
    int SplineKurvenSchaetzungMitOffset2(int total, int n, int h, int* weights, int* values, int z);

    // header[1] = e, [2] = h, [3] = n (header[0] untouched); the kept
    // coefficients go to `values`. Their number.
    int UpdateSplineVektoren(int* header, double* values) const;
    // -1 while no vector exists, else the extended length and 0.
    int GetErweiterungsVektorenLen(int& length) const;
    // -1 while no vector exists or below the extended length (nothing
    // written); values rounded by adding 0.5 and truncating toward zero.
    int GetErweiterungsVektoren(int capacity, int* weights, int* values) const;

    int KoeffizientenAnzahl() const { return static_cast<int>(koeffizienten.size()); }
    const double* Koeffizienten() const { return koeffizienten.data(); }

private:
    int Speichern(int total, int n, int h, int* weights, int* values, int z, bool fortgesetzt);
    int Rand() const { return (extra + 1) * h; }

    int gesamt = 0;
    int h = 1;
    int n = 0;
    int z = 0;
    const int* eingabeGewichte = nullptr;
    const int* eingabeWerte = nullptr;
    int xLinks = 0;
    int yLinks = 0;
    std::vector<double> Y;
    std::vector<int> X;
    int extra = 3;
    std::vector<double> koeffizienten;
};
