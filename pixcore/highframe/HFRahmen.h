#pragma once
// Frame shared by the high-frame demosaicing classes.
//
// In the camera's high-frame read-out modes a raw frame comes in column
// groups of a fixed period; each class demosaics a few columns of every
// period into output cells, so its planes have fewer columns than the frame
// (and, for the two-row classes, twice its rows). This frame holds what all
// of them share: the pointers of a run, the working areas in the frame and in
// the planes, the border list, the grey range, mirroring, and bounds-checked
// sample access.
//
// Every read and write goes through the checked accessors: a step whose
// samples are not all inside the frame and the planes writes nothing, so a
// run on any region (a corner strip included) stays inside its buffers while
// every value whose data exist is computed as usual.
//
// One thread at a time per object; nothing here locks.
#include "pixcore/Matrizen.h"

#include <cstdint>

struct HFUmgebung;

class HFRahmen {
public:
    enum { kRandEintraege = 20 };

    virtual ~HFRahmen();
    HFRahmen(const HFRahmen&) = default;
    HFRahmen& operator=(const HFRahmen&) = default;

    // 1 when the areas were set up; 0 when the images cannot be used (then a
    // run writes nothing).
    virtual int ParameterInitUndCheck() = 0;
    virtual int UpdateArbeitsbereich();
    virtual int RandSpiegelung(CI2Matrix* plane);
    virtual int RandSpiegelung(int top, int left, int bottom, int right);
    virtual int GetMaxRand() = 0;

    CBereich_Offset* region;
    CI2Matrix* bayer;
    CI2Matrix* red;
    CI2Matrix* green;
    CI2Matrix* blue;

    int randAnzahl;  // border entries the constructor cleared
    int randIndex;   // next border entry a pass takes
    int rand[kRandEintraege];

    int inputRows, inputColumns;
    int firstRow, firstColumn, rowCount, columnCount;  // working area in the frame
    int period;
    int outRows, outColumns;
    int outFirstRow, outFirstColumn, outRowCount, outColumnCount;  // in the planes
    int lowerLimit;
    int maxGrey;

protected:
    HFRahmen(int period, int randAnzahl);

    // Start of every run: stores the pointers, sets up the areas and resets
    // the border index; false when nothing is to be written.
    bool Beginne(CBereich_Offset* r, CI2Matrix* b, CI2Matrix* rot, CI2Matrix* gruen, CI2Matrix* blau);

    // How the frame's columns and rows map onto the planes.
    struct Abbildung {
        int minSpalte;      // least first column of the input area
        int zeilenFaktor;   // output rows per input row (1 or 2)
        int spaltenZaehler; // output columns = input columns x Zaehler / Nenner
        int spaltenNenner;
    };
    // Stores nothing; checks the planes the run writes (all three, or only
    // the one given) and sets up both working areas.
    bool Bereiche(const Abbildung& a, CI2Matrix* groesse);
    bool DreiEbenenGleich() const;

    // Checked access: a read outside its matrix marks the current step
    // invalid and gives 0; Setze writes only a valid step's value inside the
    // plane and starts the next step valid.
    int X(int r, int c) const;
    int E(const CI2Matrix* m, int r, int c) const;
    void Setze(CI2Matrix* m, int r, int c, int v) const;
    int Begrenzt(int v) const { return v < lowerLimit ? lowerLimit : v > maxGrey ? maxGrey : v; }

    // Odd output rows of the area take the mean of the rows above and below.
    void MittenZeilen(CI2Matrix* m) const;

    static int Richtung(int v1, int v2, int h1, int h2);

    // Green at the colour sample (r, c) by the class's rule; the second
    // neighbours are read only by the rules that use them.
    int Gruen(int r, int c) const;
    virtual int GruenRegel(const HFUmgebung& u) const;
    virtual bool ZweiteNachbarn() const { return false; }

    // The three passes of the two-row classes: cells of zellenBreite input
    // columns with the green-blue column e to the right of the red one, two
    // output columns each; input row pair i lands on output rows 4i and 4i + 2.
    // differenz: red and blue at the greens of their own row from colour
    // differences instead of plain means.
    void ZweiZeilenLauf(int zellenBreite, int e, bool differenz);
    void ZweiZeilenGrau(int zellenBreite, int e, CI2Matrix* grey);

    mutable bool gueltig;
};

namespace hf {
// Index S of the shift table runs 0 .. kLetzterEintrag; above it the entries
// are 0 and would turn the mix into a product.
enum { kTabellenLaenge = 65536, kLetzterEintrag = 24575 };
// Shift of the divisionless mix: entries 0..2 hold 1, entry i >= 3 holds
// floor(log2(i / 3)) + 2 up to kLetzterEintrag. Built once, read-only.
const int32_t* SchiebeTabelle();

}  // namespace hf

// The centre sample, its neighbours one and two samples away, and the
// gradient measures of the weighted green mix.
struct HFUmgebung {
    int c, u1, d1, l1, r1, u2, d2, l2, r2;
    int vMittel() const { return (u1 + d1) >> 1; }
    int hMittel() const { return (l1 + r1) >> 1; }
    int Mittel4() const { return (l1 + r1 + d1 + u1) >> 2; }
    int64_t V() const;
    int64_t H() const;
    int GewichteteMischung() const;  // weights by the other direction's measure
    int TabellenMischung() const;    // the same with a shift in place of the division
};
