/*
 * Expands a sensor triple into term vectors and turns them, with a fitted matrix, into X, Y, Z.
 * The derived classes differ only in how many powers of the chromaticities they produce. Both
 * estimates go through Schaetze, which uses the members chrom and RGB as working storage: an
 * estimate overwrites what the InitVektor methods stored, and one object must not run two
 * estimates at the same time.
 */
#include "colour/RGBrgbErweiterung.h"

#include "pixcore/FarbTripel.h"
#include "pixcore/DMatrix.h"

RGBrgbErweiterung000::RGBrgbErweiterung000() : nRGB(3), RGB{}, nChrom(3), chrom{} {}
RGBrgbErweiterung000::~RGBrgbErweiterung000() = default;

int RGBrgbErweiterung000::UpdateVektor_RGB(double R, double G, double B, double* out) {
    out[0] = R;
    out[1] = G;
    out[2] = B;
    return 1;
}

int RGBrgbErweiterung000::UpdateVektor_RGB(int R, int G, int B, double* out) {
    // The casts select the double overload; with int arguments the call would resolve to this
    // method again and never end.
    UpdateVektor_RGB(static_cast<double>(R), static_cast<double>(G), static_cast<double>(B), out);
    return 1;
}

int RGBrgbErweiterung000::UpdateVektor_RGB(int R, int G, int B, DVektor* out) {
    if (!out || !out->data || out->n < nRGB) return 0;  // would write past its end
    UpdateVektor_RGB(R, G, B, out->data);
    return 1;
}

int RGBrgbErweiterung000::InitVektor_RGB(Sensor_RGB* rgb) {
    UpdateVektor_RGB(rgb->p1, rgb->p2, rgb->p3, RGB);
    return 1;
}

int RGBrgbErweiterung000::UpdateVektor_rgb(int R, int G, int B, double* out) {
    UpdateVektor_rgb(static_cast<double>(R), static_cast<double>(G), static_cast<double>(B), out);
    return 1;
}

int RGBrgbErweiterung000::UpdateVektor_rgb(int R, int G, int B, DVektor* out) {
    if (!out || !out->data || out->n < nChrom) return 0;
    UpdateVektor_rgb(R, G, B, out->data);
    return 1;
}

int RGBrgbErweiterung000::InitVektor_rgb(Sensor_RGB* rgb) {
    UpdateVektor_rgb(rgb->p1, rgb->p2, rgb->p3, chrom);
    return 1;
}

bool RGBrgbErweiterung000::Schaetze(double R, double G, double B, const DMatrix* C, double& x, double& y,
                                    double& intensitaet) {
    // Extra rows and columns are tolerated. Row 1 is read over nRGB terms and the other two over
    // nChrom, so the width has to cover both counts.
    if (!C || !C->data || C->rows < 3 || C->columns < nChrom || C->columns < nRGB) return false;
    UpdateVektor_rgb(R, G, B, chrom);
    UpdateVektor_RGB(R, G, B, RGB);
    const double* z0 = C->data;
    // Rows lie one after another, so the stride is the matrix's own width, not the term count.
    const double* z1 = C->data + C->columns;
    const double* z2 = C->data + 2 * C->columns;
    x = 0;
    y = 0;
    intensitaet = 0;
    for (int j = 0; j < nChrom; ++j) {
        x += z0[j] * chrom[j];
        y += z2[j] * chrom[j];
    }
    for (int j = 0; j < nRGB; ++j) intensitaet += z1[j] * RGB[j];
    // Negative values are cut first and the sum is limited afterwards, so that 1 - x - y does not
    // turn negative beyond rounding. For example 0.9 and 0.6 add to 1.5 and become 0.6 and 0.4.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x + y > 1) {
        const double s = x + y;
        x /= s;
        y /= s;
    }
    return true;
}

int RGBrgbErweiterung000::ComputeXYZ(double R, double G, double B, DMatrix* C, double& X, double& Y, double& Z) {
    double x, y, Yv;
    if (!Schaetze(R, G, B, C, x, y, Yv)) return 0;
    // With y = 0 the division is undefined, so X and Z become 0 while Y keeps the estimated
    // intensity. Otherwise x = 0.25, y = 0.5 and Yv = 40 give X = 20 and Z = 20.
    if (y == 0) {
        X = 0;
        Z = 0;
    } else {
        X = x * Yv / y;
        Z = (1 - x - y) * Yv / y;
    }
    Y = Yv;
    return 1;
}

int RGBrgbErweiterung000::ComputeXYZ1(double R, double G, double B, DMatrix* C, double& X, double& Y, double& Z) {
    double x, y, I;
    if (!Schaetze(R, G, B, C, x, y, I)) return 0;
    // Here row 1 must have been fitted to the sum X + Y + Z: I = 40, x = 0.25 and y = 0.5 give 10,
    // 20, 10.
    X = I * x;
    Y = I * y;
    Z = I * (1 - x - y);
    return 1;
}

namespace {

// Powers 1 .. potenzen of the chromaticities, grouped by power.
void Chromatizitaeten(double R, double G, double B, int potenzen, double* o) {
    double S = R + G + B;
    // Keeps black from dividing by 0. Below a sum of 1 the three results no longer add to 1.
    if (S < 1) S = 1;
    const double c[3] = {R / S, G / S, B / S};
    double p[3] = {c[0], c[1], c[2]};
    for (int stufe = 0; stufe < potenzen; ++stufe) {
        for (int i = 0; i < 3; ++i) {
            // The power is stored before it is raised, so stage 0 holds the plain values. A
            // chromaticity of 0.5 with three stages fills o[0], o[3], o[6] with 0.5, 0.25, 0.125.
            o[3 * stufe + i] = p[i];
            p[i] *= c[i];
        }
    }
}

}  // namespace

// nChrom has to equal three times the number of powers requested in UpdateVektor_rgb; the size
// checks and the sums in Schaetze rely on it.
RGBrgbErweiterung001::RGBrgbErweiterung001() { nChrom = 3; }
RGBrgbErweiterung001::~RGBrgbErweiterung001() = default;
int RGBrgbErweiterung001::UpdateVektor_rgb(double R, double G, double B, double* out) {
    Chromatizitaeten(R, G, B, 1, out);
    return 1;
}

RGBrgbErweiterung002::RGBrgbErweiterung002() { nChrom = 6; }
RGBrgbErweiterung002::~RGBrgbErweiterung002() = default;
int RGBrgbErweiterung002::UpdateVektor_rgb(double R, double G, double B, double* out) {
    Chromatizitaeten(R, G, B, 2, out);
    return 1;
}

RGBrgbErweiterung003::RGBrgbErweiterung003() { nChrom = 9; }
RGBrgbErweiterung003::~RGBrgbErweiterung003() = default;
int RGBrgbErweiterung003::UpdateVektor_rgb(double R, double G, double B, double* out) {
    Chromatizitaeten(R, G, B, 3, out);
    return 1;
}
