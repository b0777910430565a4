/*
 * Converts single colours between XYZ, xYy, xIy and Lab, and keeps lists of them in growable
 * vectors. The base vector does the storage work for its derived kinds through a small function
 * table, chosen at construction, that creates, frees and indexes elements of the right type. The
 * derived kinds add typed access and, for some, a conversion on append; the Convert functions at
 * the end read one vector and append to another. A pointer to an element is valid only until its
 * vector is resized, which appending can cause.
 */
#include "pixcore/FarbTripel.h"

#include <algorithm>
#include <cmath>

FarbTripel::~FarbTripel() = default;
CIE_XYZ::~CIE_XYZ() = default;
CIE_xYy::~CIE_xYy() = default;
CIE_xIy::~CIE_xIy() = default;
CIE_Lab::~CIE_Lab() = default;
Sensor_RGB::~Sensor_RGB() = default;

CIE_xYy::CIE_xYy(double X, double Y, double Z) : FarbTripel(0, Y, 0) {
    const double s = X + Y + Z;
    // Black keeps x = y = 0 instead of dividing by 0. For (20, 30, 50) the sum is 100 and the
    // triple becomes (0.2, 30, 0.3).
    if (s > 0) {
        p1 = X / s;
        p3 = Y / s;
    }
}

CIE_xIy::CIE_xIy(double X, double Y, double Z) : FarbTripel(0, X + Y + Z, 0) {
    const double i = p2;
    if (i > 0) {
        p1 = X / i;
        p3 = Y / i;
    }
}

namespace {
// Ratio to the white at which the cube root gives way to a straight line. The branches meet there:
// both forms of Wurzel3a give about 0.2069, and both forms of L about 8.0.
constexpr double kLabSchwelle = 0.008856;
}

int CIE_Lab::XYZInit(double X, double Y, double Z, CIE_XYZ* white) {
    // A white component of 0 gives infinities here; the callers' whites are
    // measured patches and never 0, and the results are kept as they come.
    const double tx = std::max(X, 0.0) / white->p1;
    const double ty = std::max(Y, 0.0) / white->p2;
    const double tz = std::max(Z, 0.0) / white->p3;
    // The threshold test also keeps a ratio of 0 away from the logarithm in Wurzel3. A colour
    // equal to the white has ratios of 1 and gives L = 100, a = b = 0.
    p1 = ty > kLabSchwelle ? 116.0 * Wurzel3(ty) - 16.0 : 903.3 * ty;
    const double fy = Wurzel3a(ty);
    p2 = 500.0 * (Wurzel3a(tx) - fy);
    p3 = 200.0 * (fy - Wurzel3a(tz));
    return 1;
}

int CIE_Lab::ConvertToXYZ(double& X, double& Y, double& Z, CIE_XYZ* white) {
    // Inverts the cube-root branch of XYZInit: L = 100 with a = b = 0 gives fx = fy = fz = 1,
    // hence the white itself.
    const double fy = (p1 + 16.0) / 116.0;
    const double fx = fy + p2 / 500.0;
    const double fz = fy - p3 / 200.0;
    X = white->p1 * (fx * fx * fx);
    Y = white->p2 * (fy * fy * fy);
    Z = white->p3 * (fz * fz * fz);
    return 0;
}

double CIE_Lab::Wurzel3(double t) { return std::exp(std::log(t) / 3.0); }

double CIE_Lab::Wurzel3a(double t) {
    return t > kLabSchwelle ? Wurzel3(t) : 7.787 * t + 16.0 / 116.0;
}

double CIE_Lab::Abstand(CIE_Lab* other) {
    const double dL = p1 - other->p1;
    const double da = p2 - other->p2;
    const double db = p3 - other->p3;
    return std::sqrt(dL * dL + da * da + db * db);
}

double CIELab_Abstand(CIE_Lab* p, CIE_Lab* q) { return p->Abstand(q); }

// ---------------------------------------------------------------------------

struct FarbTripelVektor::Art {
    void* (*make)(int n);
    void (*destroy)(void* storage);
    FarbTripel* (*at)(void* storage, int i);
};

namespace {

template <class T>
const FarbTripelVektor::Art* ArtFuer() {
    // One static table per element type, so vectors can share the pointer without owning it.
    static const FarbTripelVektor::Art art{
        [](int n) -> void* { return new T[n]; },
        [](void* s) { delete[] static_cast<T*>(s); },
        [](void* s, int i) -> FarbTripel* { return static_cast<T*>(s) + i; },
    };
    return &art;
}

constexpr int kWachstum = 250;

}  // namespace

FarbTripelVektor::FarbTripelVektor(int capacity) : FarbTripelVektor(capacity, ArtFuer<FarbTripel>()) {}

FarbTripelVektor::FarbTripelVektor(int cap, const Art* a)
    : capacity(0), count(0), art(a), storage(nullptr), slots(0) {
    Create(cap);
}

FarbTripelVektor::FarbTripelVektor(const FarbTripelVektor& other)
    : capacity(0), count(0), art(other.art), storage(nullptr), slots(0) {
    *this = other;
}

FarbTripelVektor& FarbTripelVektor::operator=(const FarbTripelVektor& other) {
    if (this == &other) return *this;
    // Build the copy first so that a failed allocation leaves this unchanged.
    void* fresh = art->make(other.slots);
    // Only element values are taken over; art stays as it is, so the elements keep the type of
    // this vector. Slots beyond count are copied as well.
    for (int i = 0; i < other.slots; ++i) *art->at(fresh, i) = *other.Slot(i);
    if (storage) art->destroy(storage);
    storage = fresh;
    slots = other.slots;
    capacity = other.capacity;
    count = other.count;
    return *this;
}

FarbTripelVektor::~FarbTripelVektor() {
    if (storage) art->destroy(storage);
}

FarbTripel* FarbTripelVektor::Slot(int i) const { return art->at(storage, i); }

void FarbTripelVektor::Allocate(int wanted) {
    // At least one slot exists even at capacity 0, which gives GetElement something to return for
    // an empty vector.
    const int n = std::max(wanted, 1);
    void* fresh = art->make(n);  // value-initialised: zero triplets
    const int keep = std::min(n, slots);
    for (int i = 0; i < keep; ++i) *art->at(fresh, i) = *Slot(i);
    if (storage) art->destroy(storage);
    storage = fresh;
    slots = n;
}

// Resizing keeps the leading elements and the count, so it does not empty the vector: a caller
// that wants to refill from the start sets count to 0 afterwards.
int FarbTripelVektor::Create(int n) {
    if (n < 0) n = 0;
    Allocate(n);
    capacity = n;
    // The count is meant to stay; it must not point past the storage though.
    count = std::min(count, capacity);
    return n;
}

int FarbTripelVektor::AddFarbTripel(double p1, double p2, double p3) {
    // Growth is by a fixed step: a vector of capacity 250 goes to 500 on the 251st append. The
    // slot is fetched afterwards because Create replaces the storage.
    if (count >= capacity) Create(capacity + kWachstum);
    FarbTripel* e = Slot(count);
    e->p1 = p1;
    e->p2 = p2;
    e->p3 = p3;
    // Returns the new count, not the index: the first append gives 1.
    return ++count;
}

FarbTripel* FarbTripelVektor::GetElement(int i) {
    // An index out of range falls back to slot 0 rather than to null, so a write through it
    // changes the first element.
    if (i < 0 || i >= count) i = 0;
    return Slot(i);
}

FarbTripel& FarbTripelVektor::operator[](int i) { return *GetElement(i); }

// The kinds' elements are created as their own type, so the downcasts of
// GetElement below are exact.
CIE_XYZVektor::CIE_XYZVektor(int c) : FarbTripelVektor(c, ArtFuer<CIE_XYZ>()) {}
CIE_XYZVektor::~CIE_XYZVektor() = default;
CIE_XYZ* CIE_XYZVektor::GetElement(int i) { return static_cast<CIE_XYZ*>(FarbTripelVektor::GetElement(i)); }

int CIE_XYZVektor::AddxYy(double x, double Y, double y) {
    double X = 0, Z = 0;
    // Y / y is the sum X + Y + Z, so y must not be 0 when Y is positive. (0.2, 30, 0.3) gives a
    // sum of 100 and the colour (20, 30, 50).
    if (Y > 0) {
        X = Y / y * x;
        Z = Y / y * (1.0 - x - y);
    }
    return AddFarbTripel(X, Y, Z);
}

CIE_xYyVektor::CIE_xYyVektor(int c) : FarbTripelVektor(c, ArtFuer<CIE_xYy>()) {}
CIE_xYyVektor::~CIE_xYyVektor() = default;
CIE_xYy* CIE_xYyVektor::GetElement(int i) { return static_cast<CIE_xYy*>(FarbTripelVektor::GetElement(i)); }

int CIE_xYyVektor::AddXYZ(double X, double Y, double Z) {
    const CIE_xYy t(X, Y, Z);
    return AddFarbTripel(t.p1, t.p2, t.p3);
}

CIE_xIyVektor::CIE_xIyVektor(int c) : FarbTripelVektor(c, ArtFuer<CIE_xIy>()) {}
CIE_xIyVektor::~CIE_xIyVektor() = default;
CIE_xIy* CIE_xIyVektor::GetElement(int i) { return static_cast<CIE_xIy*>(FarbTripelVektor::GetElement(i)); }

int CIE_xIyVektor::AddXYZ(double X, double Y, double Z) {
    const CIE_xIy t(X, Y, Z);
    return AddFarbTripel(t.p1, t.p2, t.p3);
}

CIE_LabVektor::CIE_LabVektor(int c) : FarbTripelVektor(c, ArtFuer<CIE_Lab>()) {}
CIE_LabVektor::~CIE_LabVektor() = default;
CIE_Lab* CIE_LabVektor::GetElement(int i) { return static_cast<CIE_Lab*>(FarbTripelVektor::GetElement(i)); }

Sensor_RGBVektor::Sensor_RGBVektor(int c) : FarbTripelVektor(c, ArtFuer<Sensor_RGB>()) {}
Sensor_RGBVektor::~Sensor_RGBVektor() = default;
Sensor_RGB* Sensor_RGBVektor::GetElement(int i) { return static_cast<Sensor_RGB*>(FarbTripelVektor::GetElement(i)); }

// ---------------------------------------------------------------------------

int ConvertCIEXYZToCIExYy(CIE_XYZVektor* in, CIE_xYyVektor* out) {
    // Reserves the whole length at once, so that appending to an initially empty out never has to
    // grow it.
    out->Create(in->count);
    for (int i = 0; i < in->count; ++i) {
        const CIE_XYZ* e = in->GetElement(i);
        out->AddXYZ(e->p1, e->p2, e->p3);
    }
    return 1;
}

int ConvertCIExYyToCIEXYZ(CIE_xYyVektor* in, CIE_XYZVektor* out) {
    out->Create(in->count);
    for (int i = 0; i < in->count; ++i) {
        const CIE_xYy* e = in->GetElement(i);
        out->AddxYy(e->p1, e->p2, e->p3);
    }
    return 1;
}

int ConvertCIEXYZToCIExIy(CIE_XYZVektor* in, CIE_xIyVektor* out) {
    out->Create(in->count);
    for (int i = 0; i < in->count; ++i) {
        const CIE_XYZ* e = in->GetElement(i);
        out->AddXYZ(e->p1, e->p2, e->p3);
    }
    return 1;
}

int ConvertCIExIyToCIEXYZ(CIE_xIyVektor* in, CIE_XYZVektor* out) {
    out->Create(in->count);
    for (int i = 0; i < in->count; ++i) {
        const CIE_xIy* e = in->GetElement(i);
        const double x = e->p1, I = e->p2, y = e->p3;
        out->AddXYZ(I * x, I * y, I * (1.0 - x - y));
    }
    return 1;
}
