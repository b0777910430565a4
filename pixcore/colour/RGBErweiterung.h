#pragma once
// Term expansions of the colour calibration models: one R, G, B triple
// becomes the vector of terms (channels, products, ratios, chromaticities)
// that a fitted 3 x n coefficient matrix maps to X, Y, Z.
class DVektor;
class Sensor_RGB;

constexpr int kMaxTerme = 50;  // capacity of every term vector

// A term vector: n terms in use out of the fixed capacity.
class RGBErweiterung000 {
public:
    RGBErweiterung000();
    RGBErweiterung000(const RGBErweiterung000&) = default;
    RGBErweiterung000& operator=(const RGBErweiterung000&) = default;
    virtual ~RGBErweiterung000();

    int n;
    double terms[kMaxTerme];
};

// An expansion: writes its n terms of a triple.
class RGBErweiterung001 : public RGBErweiterung000 {
public:
    RGBErweiterung001();
    ~RGBErweiterung001() override;
    virtual int UpdateVektor(double R, double G, double B, double* out) = 0;
    virtual int UpdateVektor(int R, int G, int B, double* out);
    virtual int UpdateVektor(int R, int G, int B, DVektor* out);  // into out's data
    virtual int InitVektor(Sensor_RGB* rgb);                      // into terms
};

// The fourteen expansions; the comment gives the term count and terms, with
// S = R + G + B (1 when exactly 0) and r, g, b = R/S, G/S, B/S.
#define PIXCORE_ERWEITERUNG(Name)                                        \
    class Name : public RGBErweiterung001 {                              \
    public:                                                              \
        Name();                                                          \
        ~Name() override;                                                \
        using RGBErweiterung001::UpdateVektor;                           \
        int UpdateVektor(double R, double G, double B, double* out) override; \
    }

PIXCORE_ERWEITERUNG(RGBErweiterung002);  //  3: R, G, B
PIXCORE_ERWEITERUNG(RGBErweiterung003);  //  6: + RG/S, RB/S, GB/S
PIXCORE_ERWEITERUNG(RGBErweiterung004);  //  9: + R²/(G+B), G²/(R+B), B²/(R+G)
PIXCORE_ERWEITERUNG(RGBErweiterung005);  // 16: + RGB/S², R²G/(BS), R²B/(GS), RG²/(BS), G²B/(RS), RB²/(GS), GB²/(RS)
PIXCORE_ERWEITERUNG(RGBErweiterung006);  // 20: cubic polynomial with constant
PIXCORE_ERWEITERUNG(RGBErweiterung007);  //  6: R, G, B, R², G², B²
PIXCORE_ERWEITERUNG(RGBErweiterung008);  // 11: quadratic with RGB and constant
PIXCORE_ERWEITERUNG(RGBErweiterung009);  //  6: R, G, B, r, g, b
PIXCORE_ERWEITERUNG(RGBErweiterung010);  //  9: + r², g², b²
PIXCORE_ERWEITERUNG(RGBErweiterung011);  // 12: + r³, g³, b³
PIXCORE_ERWEITERUNG(RGBErweiterung012);  //  9: R, G, B, Rr, Gg, Bb, Rr², Gg², Bb²
PIXCORE_ERWEITERUNG(RGBErweiterung013);  // 12: + Rr³, Gg³, Bb³
PIXCORE_ERWEITERUNG(RGBErweiterung014);  //  6: R, G, B, Rr, Gg, Bb
PIXCORE_ERWEITERUNG(RGBErweiterung015);  //  6: R, G, B, R'²/S', G'²/S', B'²/S' in units of 256

#undef PIXCORE_ERWEITERUNG

// Vector of term vectors, one per chart patch, all from one expansion.
class RGBErweiterungVektor {
public:
    explicit RGBErweiterungVektor(int capacity = 1);
    RGBErweiterungVektor(const RGBErweiterungVektor&) = delete;
    RGBErweiterungVektor& operator=(const RGBErweiterungVektor&) = delete;
    virtual ~RGBErweiterungVektor();

    // Resizes the storage to n records, keeping kept records; n, or 0 for
    // n < 0 (capacity 0).
    int Create(int n);
    // Appends a record of n values (at most kMaxTerme are taken); new count.
    int AddRGBErweiterung(int n, double* values);
    int AddRGBErweiterung(RGBErweiterung000* e);
    int GetRGBLen();  // term count of record 0
    // Record i; record 0 for an index outside 0 .. count - 1.
    RGBErweiterung000* GetRGBErweiterung(int i);

    int capacity;
    int count;

private:
    void Allocate(int wanted);

    // Never empty: without capacity one default record is still held, so
    // that record 0 always exists for the answers above.
    RGBErweiterung000* records;
    int slots;
};
