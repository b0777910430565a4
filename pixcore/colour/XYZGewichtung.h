#pragma once
// The built-in colour-matching functions and the per-patch weight vectors of
// the weighted calibration fits, with the operations that scale or blank
// them.
class CIE_LabVektor;
class CIE_XYZ;
class CIE_XYZVektor;
class CIE_xYyVektor;
class FarbTripelVektor;
class IVektor;

// Weights of one patch for its X, Y and Z fits.
class XYZGewicht {
public:
    XYZGewicht(double X = 0, double Y = 0, double Z = 0) : X(X), Y(Y), Z(Z) {}
    XYZGewicht(const XYZGewicht&) = default;
    XYZGewicht& operator=(const XYZGewicht&) = default;
    virtual ~XYZGewicht();
    // Weights have no order; containers that ask get "equal" and "before"
    // for every pair.
    bool operator==(const XYZGewicht&) const { return true; }
    bool operator<(const XYZGewicht&) const { return true; }

    double X;
    double Y;
    double Z;
};

class XYZGewichtVektor {
public:
    // Count 0, capacity n (0 for n < 0), n zero weights stored.
    explicit XYZGewichtVektor(int n = 1);
    XYZGewichtVektor(const XYZGewichtVektor& other);
    XYZGewichtVektor& operator=(const XYZGewichtVektor& other);
    virtual ~XYZGewichtVektor();

    // Re-sizes the storage to n weights, keeping kept ones; the capacity (0
    // for n < 0). A count above the new capacity is cut to it.
    int Create(int n);
    // Appends a weight, growing by 250 when full; the new count.
    int AddGewicht(double x, double y, double z);
    // Weight i; weight 0 for an index outside 0 .. count - 1.
    XYZGewicht* GetElement(int i);
    XYZGewicht& operator[](int i) { return *GetElement(i); }

    int capacity;
    int count;

private:
    // Never empty: without capacity one zero weight is still held, so the
    // "weight 0" answer always exists.
    XYZGewicht* storage;
    int slots;
    void Allocate(int n);
};

// Three ints of a display colour.
class RGBIntTripel {
public:
    RGBIntTripel(int r = 0, int g = 0, int b = 0) : r(r), g(g), b(b) {}
    RGBIntTripel(const RGBIntTripel&) = default;
    RGBIntTripel& operator=(const RGBIntTripel&) = default;
    virtual ~RGBIntTripel();
    int Set(int r_, int g_, int b_) {
        r = r_;
        g = g_;
        b = b_;
        return 1;
    }

    int r;
    int g;
    int b;
};

// The CIE 1931 2-degree observer from 300 to 790 nm in 10 nm steps, to three
// decimals: out gets 50 triples (x-bar, y-bar, z-bar); 0.
int InitXYZSpektrum(FarbTripelVektor* out, int& start, int& end, int& step);

// Appends n weights (1, 1, 1); 1.
int CreateGewichtungsvektor000(int n, XYZGewichtVektor* w);
// Per patch the Lab distance between the patch with one tristimulus value
// lowered by 1 and raised by 1, per channel; 1.
int CreateGewichtungsvektorLab(CIE_XYZVektor* patches, CIE_XYZ* white, XYZGewichtVektor* w);
// The same for (x, Y, y) patches: chromaticities moved by 0.05 against the
// white's chromaticity, the luminance by 1 (its lightness change only); 1.
int CreateGewichtungsvektorLab(CIE_xYyVektor* patches, CIE_XYZ* white, XYZGewichtVektor* w);

// The scalings answer 1 when the counts differ (nothing changed), else 0.
// w[i] *= v[i] per component.
int MultipliziereGewichtungsvektor000(XYZGewichtVektor* w, XYZGewichtVektor* v);
// w[i] *= max(largest of v per component / x, v[i]).
int MultipliziereGewichtungsvektor001(XYZGewichtVektor* w, XYZGewichtVektor* v, double x);
// With s the root mean square length of d (n - 1 in the divisor), patches
// with |d| > s x get their weights times (|d| / s)².
int MultipliziereGewichtungsvektor002(XYZGewichtVektor* w, CIE_LabVektor* d, double x);
// Patches with |d| > 2 s get their weights times x.
int MultipliziereGewichtungsvektor003(XYZGewichtVektor* w, CIE_LabVektor* d, double x);

// Weights first .. end - 1 become 0; 1, or -1 (end < first), -2 (end beyond
// the count), nothing changed then.
int GewichtungsvektorAusblendung(XYZGewichtVektor* w, int first, int end);
// Weights whose mask entry is not 0 become 0 (as far as both reach); 1.
int GewichtungsvektorAusblendung(XYZGewichtVektor* w, IVektor* mask);
