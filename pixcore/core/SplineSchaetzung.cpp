/*
 * Fits a uniform B-spline, cubic except near the ends, to integer samples by least squares, with
 * one coefficient per h samples. Speichern keeps the caller's pointers, then Y (values) and X (0/1
 * weights) are built from them, padded, mirrored to the left of sample z, continued to the right,
 * and padded again. The fit reads only X, Y, h and extra, so one of the two vector builders has to
 * succeed first. Its coefficients stay in the object until UpdateSplineVektoren copies them out.
 */
#include "core/SplineSchaetzung.h"

#include "pixcore/DMatrix.h"

#include <cstddef>

namespace {

// Piece `o` (0 .. k, counted from the segment the B-spline starts at) of the
// uniform B-spline of degree k at local parameter t.
double Stueck(int k, int o, double t) {
    const double u = 1.0 - t;
    switch (k) {
        case 0: return 1.0;
        case 1: return o == 0 ? t : u;
        case 2:
            if (o == 0) return t * t / 2.0;
            if (o == 1) return (-2.0 * t * t + 2.0 * t + 1.0) / 2.0;
            return u * u / 2.0;
        // Degree 3 and above land here; the fit caps k at 3. At t = 0 the four pieces give 0, 1/6,
        // 4/6, 1/6, and for each degree the pieces sum to 1 at every t.
        default:
            if (o == 0) return t * t * t / 6.0;
            if (o == 1) return (-3.0 * t * t * t + 3.0 * t * t + 3.0 * t + 1.0) / 6.0;
            if (o == 2) return (3.0 * t * t * t - 6.0 * t * t + 4.0) / 6.0;
            return u * u * u / 6.0;
    }
}

}  // namespace

int CSplineSchaetzung::XYVektorInit() {
    if (n <= 0 || eingabeGewichte == nullptr || eingabeWerte == nullptr) return 1;
    Y.assign(static_cast<size_t>(n), 0.0);
    X.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        Y[i] = eingabeWerte[i];
        // A weight is only a switch: 5 counts no more than 1, and 0 takes the sample out of the
        // fit.
        X[i] = eingabeGewichte[i] != 0 ? 1 : 0;
    }
    // The offsets grow with each padding, so a rebuild must start them at 0.
    xLinks = yLinks = 0;
    return 0;
}

// Pads both vectors by E entries on each side, repeating the end entry: with E = 2, {5, 7} becomes
// {5, 5, 5, 7, 7, 7}.
int CSplineSchaetzung::XYVektorErweiterung() {
    if (X.empty() || Y.empty()) return 1;
    const int E = Rand();
    std::vector<double> y(Y.size() + 2 * static_cast<size_t>(E));
    std::vector<int> x(X.size() + 2 * static_cast<size_t>(E));
    for (size_t i = 0; i < y.size(); ++i) {
        const long long q = static_cast<long long>(i) - E;
        y[i] = Y[q < 0 ? 0 : q >= static_cast<long long>(Y.size()) ? Y.size() - 1 : static_cast<size_t>(q)];
    }
    for (size_t i = 0; i < x.size(); ++i) {
        const long long q = static_cast<long long>(i) - E;
        x[i] = X[q < 0 ? 0 : q >= static_cast<long long>(X.size()) ? X.size() - 1 : static_cast<size_t>(q)];
    }
    Y.swap(y);
    X.swap(x);
    // Input sample i now sits at i + xLinks; after the second padding that is i + 2E.
    xLinks += E;
    yLinks += E;
    return 0;
}

namespace {

template <typename T>
void SpiegelnLinks(std::vector<T>& v, int mitte, bool negieren) {
    const int len = static_cast<int>(v.size());
    if (mitte < 0 || mitte >= len) return;
    // Stops at whichever side is shorter; entries further left keep their padded value. Negated
    // about index 2, {0, 0, 0, 3, 4} becomes {-4, -3, 0, 3, 4}.
    const int m = len < 2 * mitte + 1 ? len - mitte - 1 : mitte;
    for (int t = 0; t < m; ++t) v[mitte - 1 - t] = negieren ? -v[mitte + 1 + t] : v[mitte + 1 + t];
}

}  // namespace

int CSplineSchaetzung::YNullPunktSpiegelungLinks() {
    if (Y.empty()) return 1;
    // Overwrites the z input samples before the zero sample as well as the padding. The entry at z
    // itself stays as it is.
    SpiegelnLinks(Y, z + yLinks, true);
    return 0;
}

int CSplineSchaetzung::XSpiegelungLinks() {
    if (X.empty()) return 1;
    SpiegelnLinks(X, z + xLinks, false);
    return 0;
}

int CSplineSchaetzung::YPunktSpiegelungRechts() {
    if (Y.empty()) return 1;
    const int len = static_cast<int>(Y.size()), a = yLinks;
    if (len - 2 * a - 1 < 0) return 1;
    const double x = Y[len - a - 1];
    // Point reflection about the last sample carries the slope on: an end of 3, 5 continues with
    // 7, since 2 * 5 - 3 = 7.
    for (int t = 0; t < a; ++t) Y[len - a + t] = 2 * x - Y[len - a - 2 - t];
    return 0;
}

int CSplineSchaetzung::XSpiegelungRechts() {
    if (X.empty()) return 1;
    const int len = static_cast<int>(X.size()), a = xLinks;
    if (len - 2 * a - 1 < 0) return 1;
    // Mirrors the weights with the same indices as Y, so each reflected value keeps the switch of
    // its source.
    for (int t = 0; t < a; ++t) X[len - a + t] = X[len - a - 2 - t];
    return 0;
}

int CSplineSchaetzung::XYVektorErweiterungRechts() {
    if (Y.empty() || X.size() != Y.size()) return 1;
    const int len = static_cast<int>(Y.size()), a = yLinks;
    // The loop reads the caller's arrays up to index n + a - 1, so they must hold that many
    // samples.
    if (gesamt < n + a || len < a) return 1;
    for (int t = 0; t < a; ++t) {
        Y[len - a + t] = eingabeWerte[n + t];
        X[len - a + t] = eingabeGewichte[n + t] != 0 ? 1 : 0;
    }
    return 0;
}

int CSplineSchaetzung::Speichern(int total, int nn, int hh, int* weights, int* values, int zz, bool fortgesetzt) {
    if (nn < 1 || hh < 1 || weights == nullptr || values == nullptr) return 1;
    // The mirror needs its zero sample among the input; the continued form
    // needs E further samples behind the curve.
    if (zz < 0 || zz >= nn) return 1;
    if (fortgesetzt && static_cast<long long>(total) < static_cast<long long>(nn) + (extra + 1) * hh) return 1;
    // Nothing is stored before all checks pass, so a refused call keeps the previous settings. The
    // arrays are not copied and must outlive the vector building.
    gesamt = total;
    n = nn;
    h = hh;
    eingabeGewichte = weights;
    eingabeWerte = values;
    z = zz;
    return 0;
}

int CSplineSchaetzung::BerechneErweiterungsVektoren(int nn, int hh, int* weights, int* values, int zz) {
    if (Speichern(nn, nn, hh, weights, values, zz, false) != 0) return 1;
    XYVektorInit();
    XYVektorErweiterung();
    // Left before right: when n <= E, the right reflection reaches back into the left margin and
    // needs it already mirrored.
    YNullPunktSpiegelungLinks();
    XSpiegelungLinks();
    YPunktSpiegelungRechts();
    XSpiegelungRechts();
    // The second padding repeats the end entries. With a 0 here the whole outer margin would be
    // switched off, leaving the outermost equations without samples.
    X.front() = 1;
    X.back() = 1;
    XYVektorErweiterung();
    return 0;
}

int CSplineSchaetzung::BerechneErweiterungsVektoren2(int total, int nn, int hh, int* weights, int* values, int zz) {
    if (Speichern(total, nn, hh, weights, values, zz, true) != 0) return 1;
    XYVektorInit();
    XYVektorErweiterung();
    YNullPunktSpiegelungLinks();
    XSpiegelungLinks();
    // Real samples behind the curve replace the right padding here, where the other builder
    // reflects.
    XYVektorErweiterungRechts();
    X.front() = 1;
    X.back() = 1;
    XYVektorErweiterung();
    return 0;
}

int CSplineSchaetzung::Spline3DStuetzpunktschaetzungPlus() {
    koeffizienten.clear();
    if (X.empty() || Y.size() != X.size()) return 0;
    // Whole segments only; samples beyond d * h take no part.
    const int d = static_cast<int>(X.size()) / h;
    if (d < 1) return 0;
    DMatrix A(d, d), inv(d, d);
    DVektor rechts(d), loesung(d);
    for (int i = 0; i < d * d; ++i) A.data[i] = 0.0;
    for (int j = 0; j < d; ++j) {
        // Function j spans segments j to j + k, so the degree drops towards both ends to keep it
        // inside: for d = 10 the degrees are 0, 1, 2, 3, 3, 3, 3, 2, 1, 0.
        int k = j < d - 1 - j ? j : d - 1 - j;
        if (k > 3) k = 3;
        double b = 0.0;
        for (int g = j; g <= j + k && g < d; ++g)
            for (int i = 0; i < h; ++i) {
                const size_t s = static_cast<size_t>(g) * h + i;
                if (X[s] == 0) continue;
                const double t = static_cast<double>(i) / h;
                const double f = Stueck(k, g - j, t);
                b += Y[s] * f;
                // Only functions starting 0 to k segments before g reach it. Neighbours are
                // evaluated with row j's degree, so A need not be symmetric near the ends.
                for (int m = j - k; m <= j + k; ++m) {
                    if (m < 0 || m >= d || g - m < 0 || g - m > k) continue;
                    A.data[static_cast<size_t>(j) * d + m] += f * Stueck(k, g - m, t);
                }
            }
        rechts.data[j] = b;
    }
    MInvers(&A, &inv, 0.001, 1000);
    MatrixVektorMultiplikation(&inv, &rechts, &loesung);
    // Drops extra + 2 coefficients in front and 2 * extra + 2 behind, which belong to the margins.
    // For d = 30 and extra = 2, 20 remain, from index 4 to 23; a result below 1 keeps none.
    const int behalten = d - 3 * extra - 4;
    for (int i = 0; i < behalten; ++i) koeffizienten.push_back(loesung.data[extra + 2 + i]);
    return 0;
}

int CSplineSchaetzung::SplineKurvenSchaetzungMitOffset(int nn, int hh, int* weights, int* values, int zz) {
    if (BerechneErweiterungsVektoren(nn, hh, weights, values, zz) != 0) return 1;
    return Spline3DStuetzpunktschaetzungPlus();
}

int CSplineSchaetzung::SplineKurvenSchaetzungMitOffset2(int total, int nn, int hh, int* weights, int* values,
                                                        int zz) {
    if (BerechneErweiterungsVektoren2(total, nn, hh, weights, values, zz) != 0) return 1;
    return Spline3DStuetzpunktschaetzungPlus();
}

// Leaves header[0] to the caller; values must have room for every coefficient, and the return
// value is their number.
int CSplineSchaetzung::UpdateSplineVektoren(int* header, double* values) const {
    header[1] = extra;
    header[2] = h;
    header[3] = n;
    for (size_t i = 0; i < koeffizienten.size(); ++i) values[i] = koeffizienten[i];
    return static_cast<int>(koeffizienten.size());
}

int CSplineSchaetzung::GetErweiterungsVektorenLen(int& length) const {
    if (X.empty() && Y.empty()) return -1;
    length = static_cast<int>(Y.size());
    return 0;
}

// The capacity counts entries per array, as given by GetErweiterungsVektorenLen; the weights come
// out as 0 or 1, not as passed in.
int CSplineSchaetzung::GetErweiterungsVektoren(int capacity, int* weights, int* values) const {
    if ((X.empty() && Y.empty()) || capacity < static_cast<int>(Y.size())) return -1;
    for (size_t i = 0; i < Y.size(); ++i) {
        weights[i] = i < X.size() ? X[i] : 0;
        values[i] = static_cast<int>(Y[i] + 0.5);
    }
    return 0;
}
