#pragma once
// Reduced-image builders: each turns a full-resolution raw Bayer frame into
// the row pattern one of the camera's fast read-out modes delivers, keeping
// a few rows of every group of rows, copied or averaged with the row of the
// same colour a few rows further down.
//
// Every builder starts on the red pixel's row and column parity in the
// region's first row and column pair (phase bit 0 column parity, bit 1 row
// parity of red) and writes from output row 0, column 0.
#include "pixcore/Matrizen.h"

// The working state every builder shares: the region clamped to the frame,
// the aligned start row r and column c and the row and column counts n, k.
class HFCreateRahmen {
public:
    virtual ~HFCreateRahmen();
    // PVI_OK, or PVI_FEHLER_GROESSE (nothing written) for missing planes or
    // an output smaller than the pattern produces.
    virtual int Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out, int redPhase);
    // Clamp, align and count for the phase; then the builder's own n.
    virtual int SetUp(int redPhase);

    CBereich_Offset bereich;
    CI2Matrix* raw = nullptr;
    CI2Matrix* out = nullptr;
    int r = 0, c = 0, n = 0, k = 0;

protected:
    // The builder's adjustment of n and the output rows and columns it
    // writes for the current counts.
    virtual void Anpassen() {}
    virtual void Groesse(long long& rows, long long& columns) const = 0;
    virtual void Bilde() = 0;

    const uint16_t* Zeile(int i) const { return raw->data + static_cast<long>(r + i) * raw->columns; }
    uint16_t* Ausgabe(int o) const { return out->data + static_cast<long>(o) * out->columns; }
    // Output row o := the mean of rows a and b (k columns from c).
    void Mittel(int o, int a, int b) const;
    void Kopie(int o, int a) const;
    // Output row o := 2 x 2 means of rows a and b, two pixels per four columns.
    void Viertel(int o, int a, int b) const;
    long long ViertelPixel() const;
};

// Groups of 12 rows: avg(R0, R2); avg(R7, R9).
class HFCreate000 : public HFCreateRahmen {
protected:
    void Anpassen() override;
    void Groesse(long long& rows, long long& columns) const override;
    void Bilde() override;
    virtual int Gruppe() const { return 12; }
    virtual int Abstand() const { return 2; }  // distance of the averaged rows
    virtual int Zweite() const { return 7; }   // first row of the group's second pair
};

// Groups of 16 rows: avg(R0, R4); avg(R9, R13).
class HFCreate001 : public HFCreate000 {
protected:
    void Anpassen() override;
    int Gruppe() const override { return 16; }
    int Abstand() const override { return 4; }
    int Zweite() const override { return 9; }
};

// Groups of 4 rows: R0; R1 copied.
class HFCreate002 : public HFCreateRahmen {
protected:
    void Groesse(long long& rows, long long& columns) const override;
    void Bilde() override;
    virtual int Gruppe() const { return 4; }
    virtual int Zweite() const { return 1; }
};

// As 002, two pixels at a time.
class HFCreate003 : public HFCreate002 {};

// Groups of 8 rows: R0; R3 (n a multiple of 4).
class HFCreate005 : public HFCreate002 {
protected:
    void Anpassen() override;
    int Gruppe() const override { return 8; }
    int Zweite() const override { return 3; }
};

// Groups of 10 rows: R0; R5 (n a multiple of 10).
class HFCreate008 : public HFCreate002 {
protected:
    void Anpassen() override;
    int Gruppe() const override { return 10; }
    int Zweite() const override { return 5; }
};

// Groups of 5 rows, one output row of 2 x 2 means of R0 and R2.
class HFCreate006 : public HFCreateRahmen {
protected:
    void Anpassen() override;
    void Groesse(long long& rows, long long& columns) const override;
    void Bilde() override;
};

// Groups of 20 rows from R2: 2 x 2 means of R2 and R8; of R13 and R17.
class HFCreate007 : public HFCreateRahmen {
protected:
    void Anpassen() override;
    void Groesse(long long& rows, long long& columns) const override;
    void Bilde() override;
};
