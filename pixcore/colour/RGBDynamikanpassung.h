#pragma once
// RGB dynamic adaptation: removes a black offset, stretches the range and
// maps the luma of every pixel so that a reference level lands on a target,
// multiplying all three channels of a pixel by one gain so that their ratios
// stay. One object serves one thread at a time.
class CI2Matrix;

class RGBDynamikanpassungIfc {
public:
    virtual ~RGBDynamikanpassungIfc();
    // Adapts the three planes in place for the given reference level; 0.
    virtual int Anpassung(int level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) = 0;
    // Anpassung(*level), then *level becomes the target it was mapped to; 0.
    virtual int AnpassungMitPegel(int* level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) = 0;
    // values[0..4] = target factor, black factor, luma weights R, G, B; 0.
    virtual int SetParameter(int* ignored, double* values) = 0;
    virtual int GetParameter(int* ignored, double* values) = 0;
    // ints[0] = maximum value; 0.
    virtual int SetGwMax(int* ints, double* ignored) = 0;
};

// Exact division per pixel.
class RGBDynamikanpassung000 : public RGBDynamikanpassungIfc {
public:
    RGBDynamikanpassung000();
    ~RGBDynamikanpassung000() override;
    int Anpassung(int level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) override;
    int AnpassungMitPegel(int* level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) override;
    int SetParameter(int* ignored, double* values) override;
    int GetParameter(int* ignored, double* values) override;
    int SetGwMax(int* ints, double* ignored) override;

    int gwMax;
    double p1;  // target = level x p1
    double p2;  // black = level x p2
    double wR, wG, wB;

protected:
    // Level-dependent constants of the luma map, in single precision as the
    // pixel loop uses them; false when the level makes the map degenerate.
    struct Abbildung {
        int schwarz;
        float streckung, referenz, steigung, ziel;
    };
    bool Berechne(int level, Abbildung& a) const;
    template <class Verstaerkung>
    void Durchlauf(const Abbildung& a, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                   Verstaerkung verstaerkung) const;
};

// Division replaced by the shared reciprocal table, indexed by the truncated
// luma.
class RGBDynamikanpassung001 : public RGBDynamikanpassung000 {
public:
    RGBDynamikanpassung001();
    ~RGBDynamikanpassung001() override;
    int Anpassung(int level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) override;

private:
    const float* kehrwerte;
};
