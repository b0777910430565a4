#pragma once
// D-series members D030 to D032: the green part of D018, then a
// colour-difference model. Colour minus green is held with the offset
// 0x3fff in the red and blue planes, corrected for what the refinement
// changed of the green, smoothed, interpolated to the other sites and added
// back to the green. D032 is the camera's default colour interpolation.
#include "demosaic/BMFarbinterpolationD015bisD019.h"

class BMFarbinterpolationD030 : public BMFarbinterpolationD018 {
public:
    enum { kDifferenzOffset = 0x3fff };

    BMFarbinterpolationD030();
    ~BMFarbinterpolationD030() override;
    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;

    // Measured colour m[0] minus green g[0], moved toward 0 by the change the
    // refinement made to the green around it; returned as a stored difference.
    virtual int FarbDifferenzAnpassung(const uint16_t* m, const uint16_t* g, int sm, int sg);
    // out[0] := the differences around v[0] weighted against their curvature.
    virtual int FarbDifferenzKruemmungsreduktion(const uint16_t* v, uint16_t* out, int sh, int sv);
    // d[0] := the difference interpolated along the steps si and sj
    // (ratio form: differences over green, times the centre green).
    virtual int FarbDifferenzInterpolation(uint16_t* d, const uint16_t* g, int si, int sj);
    // Stored difference plus green, limited to 0 .. maximum value.
    virtual int FarbAddition(uint16_t* c, const uint16_t* g);

protected:
    int DurchlaufZahl() override;  // refinement passes + 8 (+ 2 x iterations)
    // Stored differences outside the 16-bit range (only 16-bit data makes
    // them) are held at its ends.
    static uint16_t Gespeichert(long long differenz) {
        const long long s = differenz + kDifferenzOffset;
        return static_cast<uint16_t>(s < 0 ? 0 : (s > 0xffff ? 0xffff : s));
    }
    // The four green neighbours of g[0] along the steps, 0 taken as 1.
    struct Nachbarn {
        long long im, ip, jm, jp;
    };
    static Nachbarn GruenNachbarn(const uint16_t* g, int si, int sj) {
        auto eins = [](long long v) { return v == 0 ? 1LL : v; };
        return {eins(g[-si]), eins(g[si]), eins(g[-sj]), eins(g[sj])};
    }
    // The interpolation on the differences themselves (D031, D032): weighted
    // means through the table or by integer division.
    int DifferenzenDirekt(uint16_t* d, const uint16_t* g, int si, int sj, bool tabelle);

    // The steps' values, without the virtual table. `Art` of the
    // interpolation: 0 ratio form (D030), 1 table (D031), 2 integer (D032).
    uint16_t AnpassungsWert(const uint16_t* m, const uint16_t* g, long sm, long sg) const;
    uint16_t ReduktionsWert(const uint16_t* v, long sh, long sv) const;
    template <int Art>
    uint16_t InterpolationsWert(const uint16_t* d, const uint16_t* g, long si, long sj) const;
    // What the interpolation on the differences takes from the green: the
    // distances of the centre to its neighbours and the activity, per
    // direction. Both colours at a site share it.
    struct GruenGewichte {
        long long dmI, dpI, dmJ, dpJ, aI, aJ;
    };
    static GruenGewichte Gewichte(const uint16_t* g, long si, long sj);
    template <int Art>
    uint16_t DifferenzAus(const uint16_t* d, const GruenGewichte& k, long si, long sj) const;
    uint16_t Summe(const uint16_t* c, const uint16_t* g) const;
    // The passes after the green part; `Art` below 0 calls every step
    // through the virtual table.
    template <int Art>
    void DifferenzStufen();
};

// Differences interpolated themselves, weighted means through the table.
class BMFarbinterpolationD031 : public BMFarbinterpolationD030 {
public:
    BMFarbinterpolationD031();
    ~BMFarbinterpolationD031() override;
    int FarbDifferenzInterpolation(uint16_t* d, const uint16_t* g, int si, int sj) override;
};

// Differences interpolated themselves with integer division.
class BMFarbinterpolationD032 : public BMFarbinterpolationD030 {
public:
    BMFarbinterpolationD032();
    ~BMFarbinterpolationD032() override;
    int FarbDifferenzInterpolation(uint16_t* d, const uint16_t* g, int si, int sj) override;
};
