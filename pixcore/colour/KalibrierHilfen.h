#pragma once
// Small steps shared by the calibration arithmetic and the comparison
// charts: a triple's component by index, a 3-row matrix applied to a term
// vector, and one Lab difference appended to a vector.
#include "colour/XYZGewichtung.h"
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"

namespace kalib {

inline double Komp(const FarbTripel* t, int c) { return c == 0 ? t->p1 : (c == 1 ? t->p2 : t->p3); }
inline double& Komp(XYZGewicht* g, int c) { return c == 0 ? g->X : (c == 1 ? g->Y : g->Z); }

inline void Tripel(const FarbTripel* t, double v[3]) {
    v[0] = t->p1;
    v[1] = t->p2;
    v[2] = t->p3;
}

// out := m times the first m->columns values of in; zeros when m has not 3
// rows or wants more values than the n in offers (the caller's matrix does
// not belong to these terms).
inline void Mal(const DMatrix* m, const double* in, int n, double out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (!m || m->rows != 3 || !m->data || m->columns > n) return;
    for (int r = 0; r < 3; ++r) {
        double s = 0;
        for (int k = 0; k < m->columns; ++k) s += m->data[r * m->columns + k] * in[k];
        out[r] = s;
    }
}

// Lab(ref) - Lab(estimate), both against white, appended to out.
inline void LabDifferenz(const double ref[3], const double schaetzung[3], CIE_XYZ* white, CIE_LabVektor* out) {
    CIE_Lab a, b;
    a.XYZInit(ref[0], ref[1], ref[2], white);
    b.XYZInit(schaetzung[0], schaetzung[1], schaetzung[2], white);
    out->AddLab(a.p1 - b.p1, a.p2 - b.p2, a.p3 - b.p3);
}

}  // namespace kalib
