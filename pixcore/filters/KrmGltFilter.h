#pragma once
// Single-pass 3 x 3 curvature-smoothing kernels. Each pixel becomes a mix of
// small directional means, each mean weighted by the curvature across its
// direction, so smoothing runs along structures rather than across them.
//
// The output is region-sized (for the whole-image form: the input's size).
// Region pixels on the image border are copied unchanged; all others are
// filtered from their 3 x 3 neighbourhood, which always lies in the image.
// Arithmetic is 64-bit: the strengths of 006 and 008 pass 2^31 with offsets
// of 2 or more, and 16-bit input would overflow the products of the others.
//
// Glaettung returns 0, or -1 without writing when the region does not lie
// inside the input, the output cannot hold it, or a plane (or the region)
// is missing or has no samples. Input and output must be
// different planes. Objects live on the stack for one call.
#include "pixcore/Matrizen.h"

#include <cstdint>

class CKrmGltFilter000 {
public:
    CKrmGltFilter000();
    virtual ~CKrmGltFilter000();
    CKrmGltFilter000(const CKrmGltFilter000&) = delete;
    CKrmGltFilter000& operator=(const CKrmGltFilter000&) = delete;

    virtual int Glaettung(CI2Matrix* input, CI2Matrix* output);
    virtual int Glaettung(CBereich* region, CI2Matrix* input, CI2Matrix* output);
    // Checks the region, prepares the row pointers and copies the border.
    virtual int InitPointerBereich();
    // The kernel loop over the pixels not on the image border.
    virtual int Filterung();

    CI2Matrix* in;
    CI2Matrix* out;
    int inRows;
    int inColumns;
    int outColumns;
    CBereich region;
    const uint16_t* inRow;   // input row of the current pixel
    const uint16_t* inEnd;
    uint16_t* outRow;        // output row of the current pixel
    int width;               // pixels of each row still to be filtered

protected:
    // Runs `kern(U, L, C, R, D, UL, UR, DL, DR)` on every inner region pixel.
    template <class Kern>
    void Schleife(Kern kern);
    // Runs `zeile(up, mid, down, out, n)` on every inner region row, the
    // pointers at its first filtered column.
    template <class Zeile>
    void Zeilen(Zeile zeile);
    int ersteZeile, letzteZeile, ersteSpalte, letzteSpalte;  // filtered part, image indexes
};

// 000 where the larger diagonal curvature is below the larger straight one
// shifted right by `shift`; elsewhere the centre unchanged.
class CKrmGltFilter001 : public CKrmGltFilter000 {
public:
    CKrmGltFilter001();
    int Filterung() override;
    int shift;  // 0 .. 31 meaningful; values beyond act as 63, below 0 as 0
};

class CKrmGltFilter002 : public CKrmGltFilter000 {
public:
    int Filterung() override;
};
class CKrmGltFilter003 : public CKrmGltFilter000 {
public:
    int Filterung() override;
};
class CKrmGltFilter004 : public CKrmGltFilter000 {
public:
    int Filterung() override;
};
class CKrmGltFilter005 : public CKrmGltFilter000 {
public:
    int Filterung() override;
};
// The curvature offset is added to every measure; below 1 it acts as 1.
class CKrmGltFilter006 : public CKrmGltFilter000 {
public:
    explicit CKrmGltFilter006(int offset);
    int Filterung() override;
    int offset;
};
class CKrmGltFilter007 : public CKrmGltFilter000 {
public:
    int Filterung() override;
};
class CKrmGltFilter008 : public CKrmGltFilter000 {
public:
    explicit CKrmGltFilter008(int offset);
    int Filterung() override;
    int offset;
};
