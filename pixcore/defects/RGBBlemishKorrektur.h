#pragma once
// Point, column and row defect correction in place on three demosaiced
// colour planes (first, green, third; the first and third are treated
// alike). Green is rebuilt first, from curvature-corrected estimates along
// two or three directions; the other two planes then follow by their colour
// ratio to the repaired green along the direction green trusted most.
//
// 001 takes the single best direction for columns instead of the blend. 002
// repairs four-shot scans, where a defective sensor pixel spoils a 2 x 2
// block of one plane only: the plane follows from the pixel's Bayer phase,
// and the block is rebuilt from colour ratios to a reference plane.
//
// Defects are walked points, then columns, then rows, each list in its
// stored order, writing as it goes: later defects see earlier repairs.
// Defects within the border margins are skipped. Ratio estimates are clamped
// in floating point before they become pixels, and the integer blends are
// formed in 64 bits.
#include "defects/BlemishKorrekturFelder.h"

class RGBBlemishKorrektur000 : public BlemishKorrekturFelder {
public:
    RGBBlemishKorrektur000();
    virtual ~RGBBlemishKorrektur000();
    RGBBlemishKorrektur000(const RGBBlemishKorrektur000&) = default;
    RGBBlemishKorrektur000& operator=(const RGBBlemishKorrektur000&) = default;

    // 1; -1 with nothing written when a plane or the map is missing or the
    // green and third planes differ in size from the first.
    virtual int Korrektur(CI2Matrix* first, CI2Matrix* green, CI2Matrix* third, CBlemishPixel* map);
    virtual int ParameterInitUndCheck();
    virtual int InitPointer();
    // 1 when done, 0 when the defect lies in the border margin.
    virtual int PunktdefektKorrektur(int index);
    virtual int ZeilendefektKorrektur(int index);
    virtual int SpaltendefektKorrektur(int index);
    // Estimate along `step` from the two samples on each side; `quality`
    // is the largest curvature it leaves (1 for none).
    virtual int GruenRtgInterpolation(unsigned short* green, int step, int& quality);
    // G(0) x (C(-1) + C(1)) / (G'(-1) + G'(1)), G' the green sample or 1
    // for 0; held inside the int range, the caller clamps.
    virtual int FarbRtgInterpolation(unsigned short* green, unsigned short* plane, int step);
    // ints[0] row offset, ints[1] column offset; 1, or -1 for no ints.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    CI2Matrix* firstPlane;  // borrowed
    CI2Matrix* greenPlane;
    CI2Matrix* thirdPlane;
    uint16_t* firstData;
    uint16_t* thirdData;

protected:
    // Green pixel and its partners at (r, c).
    std::ptrdiff_t Index(int r, int c) const { return static_cast<std::ptrdiff_t>(r) * columns + c; }
    int Clamp(long long v) const;
    // The two other planes by ratio along `step` at buffer position i.
    void FarbeNachziehen(std::ptrdiff_t i, int step);
    // Placed column rows or row columns; false when skipped.
    bool SpaltePlatzieren(int index, int& c, int& first, int& last) const;
    bool ZeilePlatzieren(int index, int& r, int& first, int& last) const;
};

class RGBBlemishKorrektur001 : public RGBBlemishKorrektur000 {
public:
    RGBBlemishKorrektur001();
    ~RGBBlemishKorrektur001() override;
    RGBBlemishKorrektur001(const RGBBlemishKorrektur001&) = default;
    RGBBlemishKorrektur001& operator=(const RGBBlemishKorrektur001&) = default;

    int SpaltendefektKorrektur(int index) override;
};

class RGBBlemishKorrektur002 : public RGBBlemishKorrektur000 {
public:
    RGBBlemishKorrektur002();
    ~RGBBlemishKorrektur002() override;
    RGBBlemishKorrektur002(const RGBBlemishKorrektur002&) = default;
    RGBBlemishKorrektur002& operator=(const RGBBlemishKorrektur002&) = default;

    // The one-index corrections choose plane and reference and return 0.
    int PunktdefektKorrektur(int index) override;
    int ZeilendefektKorrektur(int index) override;
    int SpaltendefektKorrektur(int index) override;
    // Rebuild the 2 x 2 block of `plane` that starts at the given position
    // from ratios to `reference` (both point at the same pixel); 0.
    virtual int PunktdefektKorrektur(unsigned short* reference, unsigned short* plane);
    virtual int SpaltendefektKorrektur(unsigned short* reference, unsigned short* plane);
    virtual int ZeilendefektKorrektur(unsigned short* reference, unsigned short* plane);
    // Estimates of the two adjacent samples C(0) and C(1) along `step`; 0.
    virtual int ZweiPixelKorrelation(unsigned short* reference, unsigned short* plane, int step, int& first,
                                     int& second, float& quality);

    int phase;  // red pixel: column parity + 2 x row parity, 0 to 3

protected:
    // Plane and reference of the pixel at (r, c) for a point.
    void PunktEbenen(int r, int c, uint16_t*& plane, uint16_t*& reference) const;
    // Plane and reference of one pixel of a line whose parity decides the
    // reference (`gegenPhase`: the line lies off the red pixels' line).
    void LinienEbenen(int r, int c, bool gegenPhase, uint16_t*& plane, uint16_t*& reference) const;
};
