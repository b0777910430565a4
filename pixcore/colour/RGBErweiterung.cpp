/*
 * Expands an RGB triple into a longer vector of terms, such as products, squares and channel
 * shares, and stores such vectors in a growing array. Classes 002 to 015 differ in their
 * UpdateVektor for doubles; the int overloads of 001 forward to it, and InitVektor writes the
 * terms into the object itself. Such an object can then be handed to RGBErweiterungVektor, which
 * copies its terms into a record. Terms are known by index alone, so reordering them changes the
 * meaning of stored vectors.
 */
#include "colour/RGBErweiterung.h"

#include <algorithm>

#include "pixcore/FarbTripel.h"
#include "pixcore/DMatrix.h"

namespace {

// Denominators the table replaces by 1 when they are exactly 0.
inline double Nenner(double d) { return d == 0 ? 1.0 : d; }

constexpr int kWachstum = 250;

}  // namespace

RGBErweiterung000::RGBErweiterung000() : n(3), terms{} {}
RGBErweiterung000::~RGBErweiterung000() = default;

// There are no terms until a derived constructor sets n, which the length check in UpdateVektor
// relies on.
RGBErweiterung001::RGBErweiterung001() { n = 0; }
RGBErweiterung001::~RGBErweiterung001() = default;

int RGBErweiterung001::UpdateVektor(int R, int G, int B, double* out) {
    UpdateVektor(static_cast<double>(R), static_cast<double>(G), static_cast<double>(B), out);
    return 1;
}

int RGBErweiterung001::UpdateVektor(int R, int G, int B, DVektor* out) {
    // A vector shorter than the term count would be written past its end.
    if (!out || out->n < n || !out->data) return 0;
    UpdateVektor(R, G, B, out->data);
    return 1;
}

int RGBErweiterung001::InitVektor(Sensor_RGB* rgb) {
    UpdateVektor(rgb->p1, rgb->p2, rgb->p3, terms);
    return 1;
}

#define PIXCORE_ERWEITERUNG_RAHMEN(Name, Anzahl) \
    Name::Name() { n = Anzahl; }                \
    Name::~Name() = default;

// The count must equal the number of entries the class's UpdateVektor writes: a DVektor of exactly
// n elements passes the length check, so a count too small would allow writes past its end.
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung002, 3)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung003, 6)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung004, 9)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung005, 16)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung006, 20)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung007, 6)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung008, 11)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung009, 6)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung010, 9)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung011, 12)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung012, 9)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung013, 12)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung014, 6)
PIXCORE_ERWEITERUNG_RAHMEN(RGBErweiterung015, 6)

#undef PIXCORE_ERWEITERUNG_RAHMEN

int RGBErweiterung002::UpdateVektor(double R, double G, double B, double* o) {
    o[0] = R;
    o[1] = G;
    o[2] = B;
    return 1;
}

namespace {

// The terms of 003; 004 and 005 extend them.
void Terme003(double R, double G, double B, double* o) {
    // Dividing by the sum keeps the products proportional to brightness: (2, 1, 1) gives 0.5, 0.5,
    // 0.25 and (4, 2, 2) gives 1, 1, 0.5.
    const double S = Nenner(R + G + B);
    o[0] = R;
    o[1] = G;
    o[2] = B;
    o[3] = R * G / S;
    o[4] = R * B / S;
    o[5] = G * B / S;
}

void Terme004(double R, double G, double B, double* o) {
    Terme003(R, G, B, o);
    o[6] = R * R / Nenner(G + B);
    o[7] = G * G / Nenner(R + B);
    o[8] = B * B / Nenner(R + G);
}

void Terme007(double R, double G, double B, double* o) {
    o[0] = R;
    o[1] = G;
    o[2] = B;
    o[3] = R * R;
    o[4] = G * G;
    o[5] = B * B;
}

// The nine terms of the full quadratic without constant, which 006 and 008
// begin with.
void Quadratisch(double R, double G, double B, double* o) {
    Terme007(R, G, B, o);
    o[6] = R * G;
    o[7] = R * B;
    o[8] = G * B;
}

}  // namespace

int RGBErweiterung003::UpdateVektor(double R, double G, double B, double* o) {
    Terme003(R, G, B, o);
    return 1;
}

int RGBErweiterung004::UpdateVektor(double R, double G, double B, double* o) {
    Terme004(R, G, B, o);
    return 1;
}

int RGBErweiterung005::UpdateVektor(double R, double G, double B, double* o) {
    Terme004(R, G, B, o);
    const double S = Nenner(R + G + B);
    o[9] = R * G * B / (S * S);
    // These divide by one channel; a channel of exactly 0 is treated like the
    // zero denominators above (replaced by 1) instead of giving infinities
    // that would poison a whole calibration fit.
    o[10] = R * R * G / Nenner(B * S);
    o[11] = R * R * B / Nenner(G * S);
    o[12] = R * G * G / Nenner(B * S);
    o[13] = G * G * B / Nenner(R * S);
    o[14] = R * B * B / Nenner(G * S);
    o[15] = G * B * B / Nenner(R * S);
    return 1;
}

// Terms of degree one to three plus a constant: doubling the channels multiplies them by 2, 4 or
// 8, so coefficients for these terms depend on the input scale. The final 1.0 allows a fixed
// offset.
int RGBErweiterung006::UpdateVektor(double R, double G, double B, double* o) {
    Quadratisch(R, G, B, o);
    o[9] = R * R * R;
    o[10] = G * G * G;
    o[11] = B * B * B;
    o[12] = R * R * G;
    o[13] = R * G * G;
    o[14] = R * B * B;
    o[15] = R * R * B;
    o[16] = G * G * B;
    o[17] = G * B * B;
    o[18] = R * G * B;
    o[19] = 1.0;
    return 1;
}

int RGBErweiterung007::UpdateVektor(double R, double G, double B, double* o) {
    Terme007(R, G, B, o);
    return 1;
}

int RGBErweiterung008::UpdateVektor(double R, double G, double B, double* o) {
    Quadratisch(R, G, B, o);
    o[9] = R * G * B;
    o[10] = 1.0;
    return 1;
}

namespace {

// R, G, B followed by `potenzen` groups; group k holds (f x c^k) for each
// channel c of the chromaticities, with f = 1 or the channel itself.
void Chromatisch(double R, double G, double B, int potenzen, bool malKanal, double* o) {
    const double S = Nenner(R + G + B);
    const double k[3] = {R, G, B};
    const double c[3] = {R / S, G / S, B / S};
    o[0] = R;
    o[1] = G;
    o[2] = B;
    double p[3] = {c[0], c[1], c[2]};
    // Power one is written first and p is multiplied afterwards; o needs 3 + 3 * potenzen entries.
    // For (2, 1, 1) the first group is 0.5, 0.25, 0.25 and the second 0.25, 0.0625, 0.0625, or
    // with malKanal 0.5, 0.0625, 0.0625.
    for (int stufe = 0; stufe < potenzen; ++stufe) {
        for (int i = 0; i < 3; ++i) o[3 + 3 * stufe + i] = malKanal ? k[i] * p[i] : p[i];
        for (int i = 0; i < 3; ++i) p[i] *= c[i];
    }
}

}  // namespace

int RGBErweiterung009::UpdateVektor(double R, double G, double B, double* o) {
    Chromatisch(R, G, B, 1, false, o);
    return 1;
}

int RGBErweiterung010::UpdateVektor(double R, double G, double B, double* o) {
    Chromatisch(R, G, B, 2, false, o);
    return 1;
}

int RGBErweiterung011::UpdateVektor(double R, double G, double B, double* o) {
    Chromatisch(R, G, B, 3, false, o);
    return 1;
}

int RGBErweiterung012::UpdateVektor(double R, double G, double B, double* o) {
    Chromatisch(R, G, B, 2, true, o);
    return 1;
}

int RGBErweiterung013::UpdateVektor(double R, double G, double B, double* o) {
    Chromatisch(R, G, B, 3, true, o);
    return 1;
}

int RGBErweiterung014::UpdateVektor(double R, double G, double B, double* o) {
    Chromatisch(R, G, B, 1, true, o);
    return 1;
}

int RGBErweiterung015::UpdateVektor(double R, double G, double B, double* o) {
    // The division by 256 shrinks just the last three terms, while the first three keep the raw
    // channels: (512, 256, 256) gives r = 2, S = 4 and o[3] = 1.
    const double r = R / 256.0, g = G / 256.0, b = B / 256.0;
    const double S = Nenner(r + g + b);
    o[0] = R;
    o[1] = G;
    o[2] = B;
    o[3] = r * r / S;
    o[4] = g * g / S;
    o[5] = b * b / S;
    return 1;
}

// ---------------------------------------------------------------------------

RGBErweiterungVektor::RGBErweiterungVektor(int cap) : capacity(0), count(0), records(nullptr), slots(0) {
    Create(cap);
}

RGBErweiterungVektor::~RGBErweiterungVektor() { delete[] records; }

// At least one record exists even for size 0, so records[0] can be read on an empty vector. The
// new array is allocated before the old one is freed, so a failed new leaves the vector as it was.
// Pointers handed out earlier become invalid.
void RGBErweiterungVektor::Allocate(int wanted) {
    const int n = std::max(wanted, 1);
    RGBErweiterung000* fresh = new RGBErweiterung000[n];
    std::copy(records, records + std::min(n, slots), fresh);
    delete[] records;
    records = fresh;
    slots = n;
}

// Can also shrink: records beyond n are dropped and count follows. capacity may be 0 while slots
// is 1.
int RGBErweiterungVektor::Create(int n) {
    if (n < 0) n = 0;
    Allocate(n);
    capacity = n;
    count = std::min(count, capacity);  // never past the storage
    return n;
}

int RGBErweiterungVektor::AddRGBErweiterung(int n, double* values) {
    // Copied first: the values may be a record of this vector, which growing
    // the storage would free.
    RGBErweiterung000 neu;
    // A negative n gives an empty record, and terms beyond kMaxTerme are dropped.
    neu.n = std::clamp(n, 0, kMaxTerme);
    std::copy(values, values + neu.n, neu.terms);
    // Growth is by a fixed step, so it also works from capacity 0, where the first add makes room
    // for 250.
    if (count >= capacity) Create(capacity + kWachstum);
    records[count] = neu;
    return ++count;
}

int RGBErweiterungVektor::AddRGBErweiterung(RGBErweiterung000* e) { return AddRGBErweiterung(e->n, e->terms); }

int RGBErweiterungVektor::GetRGBLen() { return records[0].n; }

// An index outside the stored records falls back to record 0, so the result is not null; it stays
// valid until the storage is reallocated.
RGBErweiterung000* RGBErweiterungVektor::GetRGBErweiterung(int i) {
    if (i < 0 || i >= count) i = 0;
    return &records[i];
}
