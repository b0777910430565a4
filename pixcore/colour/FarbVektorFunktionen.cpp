/*
 * Filters lists of colour triples and measures how strongly Lab values react to changes in XYZ.
 * RGBVektorKorrelation gives each element a mark, 0 meaning keep, and the mask form of
 * RGBBereichsAusblendung accepts such marks; run in that order, they reduce a list to colours that
 * differ in more than brightness. The derivative functions share one loop and differ only in the
 * component moved and the one read.
 */
#include "colour/FarbVektorFunktionen.h"

#include <algorithm>
#include <cmath>

#include "pixcore/FarbTripel.h"
#include "pixcore/DMatrix.h"

int RGBBereichsAusblendung(FarbTripelVektor* in, FarbTripelVektor* out, int first, int end) {
    // With 10 elements, first = 2 and end = 5, room for 7 is reserved and elements 0, 1 and 5 to 9
    // are copied. A range reaching past the list makes this too small, and appending then grows
    // it.
    out->Create(in->count + first - end);
    // Create keeps the old count, so it is reset here. For the same reason in and out must be
    // different vectors.
    out->count = 0;
    for (int i = 0; i < in->count; ++i) {
        if (i < first || i >= end) {
            const FarbTripel* e = in->GetElement(i);
            out->AddFarbTripel(e->p1, e->p2, e->p3);
        }
    }
    return 1;
}

int RGBBereichsAusblendung(FarbTripelVektor* in, FarbTripelVektor* out, IVektor* mask) {
    // Elements beyond the end of the mask are dropped, and a mask without data gives an empty
    // result.
    const int n = std::min(mask->data ? mask->n : 0, in->count);
    out->Create(n);
    out->count = 0;
    for (int i = 0; i < n; ++i) {
        if (mask->data[i] == 0) {
            const FarbTripel* e = in->GetElement(i);
            out->AddFarbTripel(e->p1, e->p2, e->p3);
        }
    }
    return 1;
}

int RGBVektorKorrelation(FarbTripelVektor* v, double minimum, IVektor* marks) {
    const int n = v->count;
    marks->Create(n, 0);
    auto summe = [v](int i) {
        const FarbTripel* e = v->GetElement(i);
        return e->p1 + e->p2 + e->p3;
    };
    // The limit applies to the channel sum and loses its fraction: a minimum of 10.5 gives 31, and
    // a sum of exactly 31 passes.
    const double schwelle = std::trunc(3.0 * minimum);
    for (int i = 0; i < n; ++i)
        if (summe(i) < schwelle) marks->data[i] = -1;
    // Black elements (sum 0) give a NaN distance below and so are never
    // taken as proportional to anything.
    for (int i = 0; i < n; ++i) {
        if (marks->data[i] != 0) continue;
        const FarbTripel* a = v->GetElement(i);
        const double si = summe(i);
        const double na = std::sqrt(a->p1 * a->p1 + a->p2 * a->p2 + a->p3 * a->p3);
        for (int j = i + 1; j < n; ++j) {
            if (marks->data[j] != 0) continue;
            const FarbTripel* b = v->GetElement(j);
            // Scales b to the sum of a, so that only the colour direction is compared: (50, 100,
            // 50) against (100, 200, 100) gives f = 2 and distance 0.
            const double f = si / summe(j);
            const double d1 = a->p1 - f * b->p1, d2 = a->p2 - f * b->p2, d3 = a->p3 - f * b->p3;
            const double d = std::sqrt(d1 * d1 + d2 * d2 + d3 * d3) / na;
            // The mark is the 1-based index of the kept element, which itself stays 0; of several
            // proportional colours the first survives.
            if (d < 0.02) marks->data[j] = i + 1;
        }
    }
    return static_cast<int>(std::count(marks->data, marks->data + n, 0));
}

namespace {

enum class Komponente { L, a, b };

// Which tristimulus value is moved by +-1, and which Lab component is read.
int LabAbleitung(CIE_XYZVektor* v, CIE_XYZ* white, DVektor* out, int xyz, Komponente k) {
    out->Create(v->count);
    for (int i = 0; i < v->count; ++i) {
        const CIE_XYZ* e = v->GetElement(i);
        double hoch[3] = {e->p1, e->p2, e->p3};
        double tief[3] = {e->p1, e->p2, e->p3};
        hoch[xyz] += 1;
        // This may fall below 0, where XYZInit clamps it, so near black the span is shorter than
        // two units.
        tief[xyz] -= 1;
        CIE_Lab plus, minus;
        plus.XYZInit(hoch[0], hoch[1], hoch[2], white);
        minus.XYZInit(tief[0], tief[1], tief[2], white);
        switch (k) {
            // The difference covers the whole span from -1 to +1 and is not divided by it. For Y =
            // 50 and a white Y of 100 it is L(51) - L(49), about 1.23.
            case Komponente::L: out->data[i] = plus.p1 - minus.p1; break;
            case Komponente::a: out->data[i] = plus.p2 - minus.p2; break;
            case Komponente::b: out->data[i] = plus.p3 - minus.p3; break;
        }
    }
    return 1;
}

}  // namespace

// L depends on Y alone, a on X and Y, b on Y and Z, so these five pairs cover the derivatives that
// are not constantly 0.
int CreateCIE_LabAbleitung_LY(CIE_XYZVektor* v, CIE_XYZ* w, DVektor* o) { return LabAbleitung(v, w, o, 1, Komponente::L); }
int CreateCIE_LabAbleitung_aX(CIE_XYZVektor* v, CIE_XYZ* w, DVektor* o) { return LabAbleitung(v, w, o, 0, Komponente::a); }
int CreateCIE_LabAbleitung_aY(CIE_XYZVektor* v, CIE_XYZ* w, DVektor* o) { return LabAbleitung(v, w, o, 1, Komponente::a); }
int CreateCIE_LabAbleitung_bY(CIE_XYZVektor* v, CIE_XYZ* w, DVektor* o) { return LabAbleitung(v, w, o, 1, Komponente::b); }
int CreateCIE_LabAbleitung_bZ(CIE_XYZVektor* v, CIE_XYZ* w, DVektor* o) { return LabAbleitung(v, w, o, 2, Komponente::b); }
