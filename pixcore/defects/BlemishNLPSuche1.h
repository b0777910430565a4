#pragma once
// Defect search over a series of frames of one scene at known exposures:
// per pixel a least-squares line v = a x + b through its grey values, and
// the largest deviation from the line relative to the value. A pixel whose
// response is that far from linear is a point defect; Klassifizieren writes
// the deviation in percent instead.
//
// A grey value of 0 counts as 1 when the deviation is measured (never a
// division by zero) but as 0 in the fit. Exposures that are all equal give
// no line: no defect, and 0 percent.
//
// The series, exposures, map and output stay the caller's.
#include <cstdint>
#include <vector>

class CBlemishPixel2;
class CI2Matrix;
class PunktDefektVektor;

class BlemishNLPSuche1 {
public:
    BlemishNLPSuche1();
    virtual ~BlemishNLPSuche1();
    BlemishNLPSuche1(const BlemishNLPSuche1&) = default;
    BlemishNLPSuche1& operator=(const BlemishNLPSuche1&) = default;

    // Both take any number n >= 2 of frames of one size with their n
    // exposures, and return 1 after a run. They refuse with -1, touching
    // neither map nor output, fewer than two frames, a missing or
    // differently sized frame or one without samples, missing exposures, a
    // missing map or output (or one of another size), and exposures whose
    // sums leave 64 bits.
    virtual int Klassifizieren(int n, CI2Matrix** frames, int* exposures, CI2Matrix* out);
    virtual int Suchen(int n, CI2Matrix** frames, int* exposures, CBlemishPixel2* map);
    virtual int ParameterInitUndCheck();
    virtual int ParameterInitUndCheckS();
    virtual int UpdateLinearParameter();
    virtual int UpdateError();
    virtual int UpdatePointer();
    virtual int UpdatePointerS();
    // doubles[6]: the threshold in percent; the ints are not used; 1.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    CI2Matrix** frames;
    CI2Matrix* out;
    int* exposures;
    int count;
    CBlemishPixel2* map;
    PunktDefektVektor* points;
    int rows;
    int columns;
    const uint16_t* firstStart;
    std::vector<const uint16_t*> walk;  // one walking pointer per frame
    const uint16_t* firstEnd;
    uint16_t* outWalk;
    // Inverse of the normal matrix: n / det, -Sx / det, -Sx / det, Sxx / det.
    double inverse11, inverse12, inverse21, inverse22;
    // False when all exposures are equal (det = 0): there is no line.
    bool fits;
    double slope;
    double intercept;
    double largestDeviation;
    double threshold;  // a fraction, 0.2 by default

private:
    // The series checks and the shared preparation; false when refused.
    bool Pruefen(int n, CI2Matrix** f, int* x) const;
    bool Normalmatrix();
    void Zeiger();
};
