#pragma once
// Border regions. An algorithm that reads w pixels around each output pixel
// cannot compute the outer w rows and columns of an area from the area
// alone. The facade runs it on the area, then once per border strip on a
// temporary copy of the strip with its surroundings (mirrored where they
// leave the frame), and copies the strip's result back. These classes give
// the core, each strip's source region (input coordinates) and destination
// region (output coordinates relative to the area), make the mirrored copy
// and copy the results back.
//
// RandBereiche000 serves full-resolution Bayer data; 001 to 003 serve the
// high-frame read-out patterns, where one output column stands for a period
// of input columns and output rows may be scaled.
//
// Strips carry a margin of m = 2w + 2 (border factor 2, border extra 2)
// beyond the border width w, input rows scaled by the row step s and input
// columns by the column period p. A source region's red phase is the phase
// of its first pixel, so the strip can be demosaiced as a frame of its own.
#include "pixcore/Matrizen.h"

class RandBereiche000 {
public:
    // Area := region (not adjusted), w := 3.
    RandBereiche000(const CI2Matrix* input, const CBereich_Offset* region);
    virtual ~RandBereiche000();
    RandBereiche000(const RandBereiche000&) = default;
    RandBereiche000& operator=(const RandBereiche000&) = default;

    // w := max(w, 2); returns 1.
    virtual int SetRand(int w);
    // Source and destination of a strip; return 1.
    virtual int GetLinkenRandBereich(CBereich_Offset* source, CBereich_Offset* destination);
    virtual int GetRechtenRandBereich(CBereich_Offset* source, CBereich_Offset* destination);
    virtual int GetOberenRandBereich(CBereich_Offset* source, CBereich_Offset* destination);
    virtual int GetUnterenRandBereich(CBereich_Offset* source, CBereich_Offset* destination);
    // The strip of a number: 1 right, 2 bottom, 3 top, any other left.
    int GetRandBereich(int strip, CBereich_Offset* source, CBereich_Offset* destination);
    // The region's red phase for its first pixel, from the area's phase
    // (parities of negative rows and columns taken as the mirrored copy
    // keeps them); returns 1.
    virtual int SetRotOffset(CBereich_Offset* region);
    // Moves the area into the input matrix; returns 1.
    virtual int RandBereichMatrixAbgleich();
    // Fills the temporary matrix's first source-sized block with the source
    // region of the input, mirrored about the input's edges (the pixel k
    // places outside takes the value k places inside; overhangs as large as
    // the input keep reflecting). 1; -1 with nothing copied when the
    // temporary matrix is smaller than the source region or the input has
    // no pixels.
    virtual int CreateBrcAlgRandCopy(const CBereich_Offset* source, const CI2Matrix* input, CI2Matrix* temporary);
    // Copies the destination's part of a temporary result into the output;
    // rows and columns outside the output (or the temporary result) are
    // skipped. 1 when the destination lay wholly inside, 2 when clipped,
    // -1 for a missing matrix.
    virtual int CopyBrc(const CBereich_Offset* destination, const CI2Matrix* temporary, CI2Matrix* output);
    // The core (area less the border) relative to the area's first output
    // pixel; returns 0.
    virtual int SetKernBrc(CBereich* core);

    int randFaktor;  // 2
    int randExtra;   // 2
    int rows;        // of the input
    int columns;
    int w;
    CBereich_Offset area;
    int areaRows;     // R, output rows of the area
    int areaColumns;  // C, input columns for 000 and 001, output columns for 002 and 003

protected:
    // The strip geometry every class shares: margins, steps and the scaled
    // strip sizes of the destinations.
    struct Streifen {
        int s, p;                 // input rows per output row step, input columns per output column
        int wr;                   // border rows
        int W, H;                 // destination strip width and height
        int ausgabeSpalten;       // Cout
        int zeilenVersatz;        // temporary result row of the destination's first row
        int spaltenVersatz;       // ... column
    };
    virtual Streifen Geometrie() const;
    int Rand() const { return randFaktor * w + randExtra; }
    void Quelle(CBereich_Offset* source, long long r0, long long c0, long long r1, long long c1);
    static void Ziel(CBereich_Offset* destination, int r0, int c0, int r1, int c1);
};

// High-frame pattern with row step s and column period p: the area starts on
// a column of the red pixel's parity and spans whole periods.
class RandBereiche001 : public RandBereiche000 {
public:
    RandBereiche001(const CI2Matrix* input, const CBereich_Offset* region, int s, int p);
    ~RandBereiche001() override;
    RandBereiche001(const RandBereiche001&) = default;
    RandBereiche001& operator=(const RandBereiche001&) = default;

    int RandBereichMatrixAbgleich() override;
    int SetKernBrc(CBereich* core) override;

    int s;
    int p;

protected:
    Streifen Geometrie() const override;
};

// As 001, with output rows scaled by fr and output columns C / p.
class RandBereiche002 : public RandBereiche001 {
public:
    RandBereiche002(const CI2Matrix* input, const CBereich_Offset* region, int s, int p, int fr, int fc);
    ~RandBereiche002() override;
    RandBereiche002(const RandBereiche002&) = default;
    RandBereiche002& operator=(const RandBereiche002&) = default;

    int SetKernBrc(CBereich* core) override;

    int fr;
    int fc;

protected:
    Streifen Geometrie() const override;
};

// As 001, with whole row steps, its own row border wr and output rows and
// columns scaled by fr / s and fc / p.
class RandBereiche003 : public RandBereiche001 {
public:
    RandBereiche003(const CI2Matrix* input, const CBereich_Offset* region, int s, int p, int fr, int fc);
    ~RandBereiche003() override;
    RandBereiche003(const RandBereiche003&) = default;
    RandBereiche003& operator=(const RandBereiche003&) = default;

    int SetRand(int w) override;  // both w and wr
    virtual int SetRand(int w, int wr);
    int SetKernBrc(CBereich* core) override;

    int wr;
    int fr;
    int fc;

protected:
    Streifen Geometrie() const override;
};
