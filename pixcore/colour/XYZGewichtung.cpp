/*
 * Keeps a growable array of X, Y, Z weights, one per colour patch, and provides the steps that
 * fill and reshape it. The Create functions append neutral or colour-difference based weights, so
 * a vector that is not empty keeps its earlier entries in front. The multiplying functions then
 * scale the weights in place, pairing entries by index and refusing unequal counts before changing
 * anything. The Ausblendung forms set chosen weights to 0; as later multiplications keep a 0,
 * blanking can come before or after them.
 */
#include "colour/XYZGewichtung.h"

#include <algorithm>
#include <cmath>

#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"

XYZGewicht::~XYZGewicht() = default;
RGBIntTripel::~RGBIntTripel() = default;

// A negative size counts as 0, yet Allocate still provides one record for GetElement to answer
// with.
XYZGewichtVektor::XYZGewichtVektor(int n) : capacity(n < 0 ? 0 : n), count(0), storage(nullptr), slots(0) {
    Allocate(capacity);
}

XYZGewichtVektor::XYZGewichtVektor(const XYZGewichtVektor& other)
    : capacity(other.capacity), count(other.count), storage(nullptr), slots(0) {
    // Copies the whole storage, not just the records in use, so both vectors own separate arrays
    // of equal size.
    Allocate(other.slots);
    std::copy(other.storage, other.storage + other.slots, storage);
}

XYZGewichtVektor& XYZGewichtVektor::operator=(const XYZGewichtVektor& other) {
    if (this != &other) {
        // The copy is complete before anything here changes, so a failed allocation leaves this
        // vector as it was. After the swap kopie holds the old array and frees it on leaving the
        // block.
        XYZGewichtVektor kopie(other);
        std::swap(storage, kopie.storage);
        std::swap(slots, kopie.slots);
        capacity = other.capacity;
        count = other.count;
    }
    return *this;
}

XYZGewichtVektor::~XYZGewichtVektor() { delete[] storage; }

void XYZGewichtVektor::Allocate(int n) {
    const int neu = std::max(n, 1);
    // Allocated before the old array is released, so the surviving records can be copied across.
    // Pointers obtained from GetElement are invalid afterwards.
    XYZGewicht* s = new XYZGewicht[neu];
    if (storage) std::copy(storage, storage + std::min(slots, neu), s);
    delete[] storage;
    storage = s;
    slots = neu;
}

int XYZGewichtVektor::Create(int n) {
    if (n < 0) n = 0;
    Allocate(n);
    capacity = n;
    // Shrinking drops the records past the new end; growing leaves the count alone.
    count = std::min(count, capacity);
    return capacity;
}

int XYZGewichtVektor::AddGewicht(double x, double y, double z) {
    // Grows in steps of 250, so an append may move the storage and invalidate record pointers held
    // by the caller.
    if (count >= capacity) {
        Allocate(capacity + 250);
        capacity += 250;
    }
    storage[count] = XYZGewicht(x, y, z);
    return ++count;
}

// An index out of range yields record 0, not null. Writing through the result of an unchecked
// index would therefore change the first weight.
XYZGewicht* XYZGewichtVektor::GetElement(int i) { return (i < 0 || i >= count) ? storage : storage + i; }

namespace {

// x-bar, y-bar, z-bar from 360 to 740 nm; 0 outside.
constexpr double kBeobachter[39][3] = {
    {0.000, 0.000, 0.001}, {0.000, 0.000, 0.002}, {0.001, 0.000, 0.006}, {0.004, 0.000, 0.020},
    {0.014, 0.000, 0.068}, {0.044, 0.001, 0.207}, {0.134, 0.004, 0.646}, {0.284, 0.012, 1.386},
    {0.348, 0.023, 1.747}, {0.336, 0.038, 1.772}, {0.291, 0.060, 1.669}, {0.195, 0.091, 1.288},
    {0.096, 0.139, 0.813}, {0.032, 0.208, 0.465}, {0.005, 0.323, 0.272}, {0.009, 0.503, 0.158},
    {0.064, 0.710, 0.078}, {0.165, 0.862, 0.042}, {0.290, 0.954, 0.020}, {0.433, 0.995, 0.009},
    {0.594, 0.995, 0.004}, {0.762, 0.952, 0.002}, {0.916, 0.870, 0.002}, {1.026, 0.757, 0.001},
    {1.062, 0.631, 0.001}, {1.003, 0.503, 0.000}, {0.854, 0.381, 0.000}, {0.642, 0.265, 0.000},
    {0.448, 0.175, 0.000}, {0.283, 0.107, 0.000}, {0.165, 0.061, 0.000}, {0.087, 0.032, 0.000},
    {0.047, 0.017, 0.000}, {0.023, 0.008, 0.000}, {0.011, 0.004, 0.000}, {0.006, 0.002, 0.000},
    {0.003, 0.001, 0.000}, {0.001, 0.001, 0.000}, {0.001, 0.001, 0.000},
};

double DeltaE(double X1, double Y1, double Z1, double X2, double Y2, double Z2, CIE_XYZ* white) {
    CIE_Lab a, b;
    a.XYZInit(X1, Y1, Z1, white);
    b.XYZInit(X2, Y2, Z2, white);
    return a.Abstand(&b);
}

double Laenge(const FarbTripel* d) { return std::sqrt(d->p1 * d->p1 + d->p2 * d->p2 + d->p3 * d->p3); }

// Root mean square length of the differences with n - 1 in the divisor; 0
// for fewer than two (no spread is defined then).
double Streuung(CIE_LabVektor* d) {
    const int n = d->count;
    if (n < 2) return 0.0;
    double summe = 0.0;
    for (int i = 0; i < n; ++i) {
        const double l = Laenge(d->GetElement(i));
        summe += l * l;
    }
    // Two differences of length 3 and 4 give sqrt(25 / 1) = 5.
    return std::sqrt(summe / (n - 1));
}

void Skaliere(XYZGewicht* g, double f) {
    g->X *= f;
    g->Y *= f;
    g->Z *= f;
}

}  // namespace

int InitXYZSpektrum(FarbTripelVektor* out, int& start, int& end, int& step) {
    start = 300;
    end = 790;
    step = 10;
    out->Create(50);
    // Restarts the count so that the appended triples fill the vector from its first entry.
    out->count = 0;
    for (int k = 0; k < 50; ++k) {
        // Entry k stands for 300 + 10 * k nm, so k = 6 reads row 0 and k = 44 row 38. The six
        // entries before and the five after are zeros.
        const int zeile = k - 6;  // row 0 of the table is 360 nm
        if (zeile >= 0 && zeile < 39)
            out->AddFarbTripel(kBeobachter[zeile][0], kBeobachter[zeile][1], kBeobachter[zeile][2]);
        else
            out->AddFarbTripel(0, 0, 0);
    }
    return 0;
}

// Weights of 1 are neutral, so a later multiplication passes its factors through unchanged.
int CreateGewichtungsvektor000(int n, XYZGewichtVektor* w) {
    for (int i = 0; i < n; ++i) w->AddGewicht(1, 1, 1);
    return 1;
}

int CreateGewichtungsvektorLab(CIE_XYZVektor* patches, CIE_XYZ* white, XYZGewichtVektor* w) {
    for (int k = 0; k < patches->count; ++k) {
        const CIE_XYZ* p = patches->GetElement(k);
        const double X = p->p1, Y = p->p2, Z = p->p3;
        // Each weight is the colour difference across a step of 2 in one coordinate with the
        // others held. A coordinate whose errors show strongly at this colour thus gets a large
        // weight.
        w->AddGewicht(DeltaE(X - 1, Y, Z, X + 1, Y, Z, white), DeltaE(X, Y - 1, Z, X, Y + 1, Z, white),
                      DeltaE(X, Y, Z - 1, X, Y, Z + 1, white));
    }
    return 1;
}

int CreateGewichtungsvektorLab(CIE_xYyVektor* patches, CIE_XYZ* white, XYZGewichtVektor* w) {
    // Brings the white to the scale of x, y, z, whose sum is 1. The white's own sum must not be 0.
    const double s = white->p1 + white->p2 + white->p3;
    CIE_XYZ normiert(white->p1 / s, white->p2 / s, white->p3 / s);
    for (int k = 0; k < patches->count; ++k) {
        const FarbTripel* p = patches->GetElement(k);
        // The triple is ordered x, Y, y: the luminance sits between the two chromaticities.
        const double x = p->p1, Y = p->p2, y = p->p3;
        const double z = 1.0 - x - y;
        // A patch without luminance, or on the line y = 0, has no defined
        // X and Z; both are taken as 0.
        const bool definiert = Y > 0 && y != 0;
        // Y = 40, x = 0.25 and y = 0.5 give X = 20 and, with z = 0.25, Z = 20.
        const double X = definiert ? Y * x / y : 0.0;
        const double Z = definiert ? Y * z / y : 0.0;
        CIE_Lab a, b;
        a.XYZInit(X, Y - 1, Z, white);
        b.XYZInit(X, Y + 1, Z, white);
        // The chromaticities are shifted by 0.05 either way with z kept from the unshifted patch.
        // The middle weight compares only the first Lab component for Y - 1 and Y + 1.
        w->AddGewicht(DeltaE(x - 0.05, y, z, x + 0.05, y, z, &normiert), std::fabs(a.p1 - b.p1),
                      DeltaE(x, y - 0.05, z, x, y + 0.05, z, &normiert));
    }
    return 1;
}

int MultipliziereGewichtungsvektor000(XYZGewichtVektor* w, XYZGewichtVektor* v) {
    if (w->count != v->count) return 1;
    for (int i = 0; i < w->count; ++i) {
        XYZGewicht* a = w->GetElement(i);
        const XYZGewicht* b = v->GetElement(i);
        a->X *= b->X;
        a->Y *= b->Y;
        a->Z *= b->Z;
    }
    return 0;
}

int MultipliziereGewichtungsvektor001(XYZGewichtVektor* w, XYZGewichtVektor* v, double x) {
    if (w->count != v->count) return 1;
    // The maxima are complete before the first weight changes, so the floors stay fixed even if w
    // and v are the same vector.
    double mX = 0, mY = 0, mZ = 0;
    for (int i = 0; i < v->count; ++i) {
        const XYZGewicht* b = v->GetElement(i);
        mX = std::max(mX, b->X);
        mY = std::max(mY, b->Y);
        mZ = std::max(mZ, b->Z);
    }
    for (int i = 0; i < w->count; ++i) {
        XYZGewicht* a = w->GetElement(i);
        const XYZGewicht* b = v->GetElement(i);
        // Factors below the largest one divided by x are raised to that floor, which limits their
        // spread. With a maximum of 50 and x = 10 the floor is 5: a factor of 2 acts as 5, one of
        // 20 stays 20. x must be above 0.
        a->X *= std::max(mX / x, b->X);
        a->Y *= std::max(mY / x, b->Y);
        a->Z *= std::max(mZ / x, b->Z);
    }
    return 0;
}

int MultipliziereGewichtungsvektor002(XYZGewichtVektor* w, CIE_LabVektor* d, double x) {
    if (w->count != d->count) return 1;
    const double s = Streuung(d);
    // Covers fewer than two differences and differences that are all 0, where l / s would be
    // undefined.
    if (s <= 0) return 0;
    for (int i = 0; i < w->count; ++i) {
        const double l = Laenge(d->GetElement(i));
        // Patches that fit badly gain weight with the square of their relative error. For s = 2, x
        // = 1.5 and l = 4, the limit 3 is passed and the weight is multiplied by 4.
        if (l > s * x) Skaliere(w->GetElement(i), (l / s) * (l / s));
    }
    return 0;
}

int MultipliziereGewichtungsvektor003(XYZGewichtVektor* w, CIE_LabVektor* d, double x) {
    if (w->count != d->count) return 1;
    // Below two entries the spread is 0, and any nonzero difference would count as an outlier.
    if (d->count < 2) return 0;
    // The limit is fixed at twice the spread and x is the factor. As a squared length is at most
    // (n - 1) * s * s, no patch can pass the limit with fewer than six entries.
    const double s = Streuung(d);
    for (int i = 0; i < w->count; ++i)
        if (Laenge(d->GetElement(i)) > 2 * s) Skaliere(w->GetElement(i), x);
    return 0;
}

// The range excludes end: first = 3 and end = 5 blank weights 3 and 4. An error code means that
// nothing was changed, and first = end is a valid empty range.
int GewichtungsvektorAusblendung(XYZGewichtVektor* w, int first, int end) {
    if (end < first) return -1;
    if (end > w->count) return -2;
    // A negative start blanks from the first weight: the accessor would
    // answer weight 0 for each index before it.
    for (int i = std::max(first, 0); i < end; ++i) *w->GetElement(i) = XYZGewicht(0, 0, 0);
    return 1;
}

int GewichtungsvektorAusblendung(XYZGewichtVektor* w, IVektor* mask) {
    // A mask shorter than the vector leaves the remaining weights alone, and one without data
    // blanks nothing; the answer is 1 in both cases.
    const int n = std::min(w->count, mask->data ? mask->n : 0);
    for (int i = 0; i < n; ++i)
        if (mask->data[i] != 0) *w->GetElement(i) = XYZGewicht(0, 0, 0);
    return 1;
}
