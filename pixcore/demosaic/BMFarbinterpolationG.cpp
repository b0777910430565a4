/*
 * Demosaics whole images plane by plane: a full green plane, then colour differences spread along
 * the rows, then across the rows, and finally added back to the green. G000 holds the checks, the
 * sizes, the time table and the progress count, G001 adds the stages, and G002 puts a sharpening
 * step between the green plane and the differences. Beginne must succeed before any stage runs, as
 * the stages take rows and columns from the object and do not check the matrices again.
 */
#include "demosaic/BMFarbinterpolationG.h"

#include <cstdio>

#include "core/GruenBild.h"
#include "demosaic/BMFarbinterpolation000.h"
#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"

namespace {

inline int16_t Differenz(int v) {
    // Held at the ends of the signed 16-bit range: a wrapped difference
    // would turn a bright colour dark.
    if (v < INT16_MIN) return INT16_MIN;
    if (v > INT16_MAX) return INT16_MAX;
    return static_cast<int16_t>(v);
}

// The unsigned planes carry signed differences bit for bit: -5 is stored as 65531 and read back as
// -5. Differences must go through this pair, as a plain read would take them for large positive
// values.
inline int16_t Lese(const uint16_t* p) { return static_cast<int16_t>(*p); }
inline void Schreibe(uint16_t* p, int16_t v) { *p = static_cast<uint16_t>(v); }

}  // namespace

// ---------------------------------------------------------------- G000

BMFarbinterpolationG000::BMFarbinterpolationG000()
    : ueberwachung(nullptr), rows(0), columns(0), minGrauwert(1), maxGrey(16383), eintragNummer(0),
      zeitTabelle(new CTimeTable) {}

// The time table belongs to the object. The monitor does not: it is only pointed to, is shared by
// copies and has to outlive its use here.
BMFarbinterpolationG000::~BMFarbinterpolationG000() { delete zeitTabelle; }

BMFarbinterpolationG000::BMFarbinterpolationG000(const BMFarbinterpolationG000& o)
    : ueberwachung(o.ueberwachung), rows(o.rows), columns(o.columns), minGrauwert(o.minGrauwert),
      maxGrey(o.maxGrey), eintragNummer(o.eintragNummer), zeitTabelle(new CTimeTable(*o.zeitTabelle)) {}

BMFarbinterpolationG000& BMFarbinterpolationG000::operator=(const BMFarbinterpolationG000& o) {
    // The table's contents are copied into the table this object already owns, so no pointer
    // changes hands and nothing has to be freed.
    if (this != &o) {
        ueberwachung = o.ueberwachung;
        rows = o.rows;
        columns = o.columns;
        minGrauwert = o.minGrauwert;
        maxGrey = o.maxGrey;
        eintragNummer = o.eintragNummer;
        *zeitTabelle = *o.zeitTabelle;
    }
    return *this;
}

// A text too long for the line is cut by snprintf, and a null text is written as empty.
int BMFarbinterpolationG000::UpdateZeitTabelle(const char* text) {
    char line[CTimeTable::kTextLength];
    std::snprintf(line, sizeof line, "%s : %d %d %d %d ", text ? text : "", rows, columns, 0, 0);
    zeitTabelle->AddEintrag(eintragNummer++, line);
    return 1;
}

int BMFarbinterpolationG000::SetAblaufUeberwachung(AblaufUeberwachung* monitor) {
    ueberwachung = monitor;
    return 1;
}

// The count has to match the number of Zaehle calls in a run. G001 makes 4, one for the green and
// three in Farbstufen; G002 makes 5 because of the sharpening.
int BMFarbinterpolationG000::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 6; }
int BMFarbinterpolationG000::GetMaxRand() { return 0; }
int BMFarbinterpolationG000::SetParameter(int*, double*) { return 1; }
int BMFarbinterpolationG000::GetParameter(int*, double*) { return 1; }

// The mosaic comes first in the list, so it is known to be present before the sizes of the other
// matrices are compared with it. The null test also has to stand before the reads of data, rows
// and columns.
int BMFarbinterpolationG000::Pruefe(int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                                    CI2Matrix* blue) const {
    if (phase < 0 || phase > 3) return BM_FEHLER_GROESSE;
    CI2Matrix* all[] = {bayer, red, green, blue};
    for (CI2Matrix* m : all) {
        if (!m || !m->data || m->rows < 1 || m->columns < 1) return BM_FEHLER_GROESSE;
        if (m->rows != bayer->rows || m->columns != bayer->columns) return BM_FEHLER_GROESSE;
    }
    return 0;
}

int BMFarbinterpolationG000::Beginne(int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                                     CI2Matrix* blue) {
    if (int rc = Pruefe(phase, bayer, red, green, blue)) return rc;
    // Set only after the check, so a refused call leaves the sizes, the time table and the monitor
    // as they were.
    rows = bayer->rows;
    columns = bayer->columns;
    zeitTabelle->Reset();
    UpdateZeitTabelle("Start");
    if (ueberwachung) ueberwachung->SetSendCountIntervall(1);
    return 0;
}

void BMFarbinterpolationG000::Zaehle() {
    if (ueberwachung) ueberwachung->UpdatePixelCounter(1);
}

// ---------------------------------------------------------------- G001

int BMFarbinterpolationG001::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 4; }

int BMFarbinterpolationG001::InterpolateGruen(int parity, CI2Matrix* bayer, CI2Matrix* green) {
    return SchachbrettFilter(bayer, green, parity);
}

// Fills only the rows that carry the colour, every second one from r0; the rows between are left
// for FarbdifferenzInGruenzeile. Within a row all measured differences are written before the
// means, which read them back from the same row.
int BMFarbinterpolationG001::FarbdifferenzInFarbzeile(int phase, CI2Matrix* bayer, CI2Matrix* green,
                                                      CI2Matrix* out) {
    const int p = phase & 1;
    const int r0 = (phase >> 1) & 1;
    const int w = columns;
    if (p >= w) return 0;  // no colour column at all
    // The last column that carries the colour: for w = 8 it is 7 with p = 1 and 6 with p = 0. The
    // loop for the means stops before it, so the right neighbour always exists.
    const int lastColour = (w - 1 - p) / 2 * 2 + p;
    for (int r = r0; r < rows; r += 2) {
        const uint16_t* b = bayer->data + static_cast<int64_t>(r) * w;
        const uint16_t* g = green->data + static_cast<int64_t>(r) * w;
        uint16_t* o = out->data + static_cast<int64_t>(r) * w;
        for (int c = p; c < w; c += 2) Schreibe(o + c, Differenz(static_cast<int>(b[c]) - g[c]));
        for (int c = p + 1; c < lastColour; c += 2)
            Schreibe(o + c, static_cast<int16_t>((Lese(o + c - 1) + Lese(o + c + 1)) >> 1));
        // Edge columns with a colour neighbour on one side only take over its difference.
        if (p == 1) o[0] = o[1];
        if (lastColour < w - 1) o[w - 1] = o[lastColour];
    }
    return 0;
}

// Needs the colour rows complete in every column, so it must run after FarbdifferenzInFarbzeile
// with the same phase. Each row between becomes the mean of the rows above and below. A first or
// last row without colour is copied from its only colour neighbour: with 6 rows and r0 = 0 the
// last colour row is 4, and row 5 is a copy of it.
int BMFarbinterpolationG001::FarbdifferenzInGruenzeile(int phase, CI2Matrix* out) {
    const int r0 = (phase >> 1) & 1;
    const int w = columns;
    if (r0 >= rows) return 0;  // no colour row at all
    uint16_t* d = out->data;
    auto zeile = [&](int r) { return d + static_cast<int64_t>(r) * w; };
    if (r0 == 1)
        for (int c = 0; c < w; ++c) zeile(0)[c] = zeile(1)[c];
    const int lastColour = (rows - 1 - r0) / 2 * 2 + r0;
    for (int r = r0 + 1; r < lastColour; r += 2) {
        const uint16_t* a = zeile(r - 1);
        const uint16_t* b = zeile(r + 1);
        uint16_t* o = zeile(r);
        for (int c = 0; c < w; ++c) Schreibe(o + c, static_cast<int16_t>((Lese(a + c) + Lese(b + c)) >> 1));
    }
    if (lastColour < rows - 1)
        for (int c = 0; c < w; ++c) zeile(rows - 1)[c] = zeile(rows - 2)[c];
    return 0;
}

// Turns the plane from differences into colours in place, so it may run only once per plane. The
// sum is formed as int and then limited: with the default limits a green of 200 and a difference
// of -250 give -50, which becomes 1.
int BMFarbinterpolationG001::FarbRekonstruktion(CI2Matrix* green, CI2Matrix* plane) {
    const int64_t n = static_cast<int64_t>(rows) * columns;
    for (int64_t i = 0; i < n; ++i) {
        int v = green->data[i] + Lese(plane->data + i);
        if (v < minGrauwert) v = minGrauwert;
        if (v > maxGrey) v = maxGrey;
        plane->data[i] = static_cast<uint16_t>(v);
    }
    return 0;
}

void BMFarbinterpolationG001::Farbstufen(int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                                         CI2Matrix* blue) {
    // Blue lies diagonally to red in the cell, so both parity bits are flipped: phase 0 gives 3,
    // and phase 1 gives 2.
    const int bluePhase = ~phase & 3;
    FarbdifferenzInFarbzeile(phase, bayer, green, red);
    FarbdifferenzInFarbzeile(bluePhase, bayer, green, blue);
    Zaehle();
    UpdateZeitTabelle("FarbdifferenzInFarbzeile...");
    // Both planes finish one stage before the next is counted and logged, so a progress step
    // stands for red and blue together.
    FarbdifferenzInGruenzeile(phase, red);
    FarbdifferenzInGruenzeile(bluePhase, blue);
    Zaehle();
    UpdateZeitTabelle("FarbdifferenzInGruenzeile...");
    FarbRekonstruktion(green, red);
    FarbRekonstruktion(green, blue);
    Zaehle();
    UpdateZeitTabelle("FarbRekonstruktion...");
}

int BMFarbinterpolationG001::Interpolate(int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                                         CI2Matrix* blue) {
    if (int rc = Beginne(phase, bayer, red, green, blue)) return rc;
    // The filter gets the column parity of the greens in row 0, not the phase: for phase 0 it is
    // 1, for phase 1 it is 0.
    InterpolateGruen(GruenParitaet(phase), bayer, green);
    Zaehle();
    UpdateZeitTabelle("InterpolateGruen...");
    Farbstufen(phase, bayer, red, green, blue);
    return 0;
}

// ---------------------------------------------------------------- G002

int BMFarbinterpolationG002::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 5; }

int BMFarbinterpolationG002::SchaerfungGruen(CI2Matrix* in, CI2Matrix* out) {
    return GaussSchaerfungsFilter(in, out, maxGrey);
}

int BMFarbinterpolationG002::Interpolate(int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                                         CI2Matrix* blue) {
    if (int rc = Beginne(phase, bayer, red, green, blue)) return rc;
    // The unsharpened green waits in the red plane, which the differences
    // overwrite afterwards.
    InterpolateGruen(GruenParitaet(phase), bayer, red);
    Zaehle();
    UpdateZeitTabelle("InterpolateGruen...");
    // Has to run before Farbstufen, which overwrites the red plane. The differences are then
    // formed against the sharpened green, the same plane that is added back at the end.
    SchaerfungGruen(red, green);
    Zaehle();
    UpdateZeitTabelle("SchaerfungGruen...");
    Farbstufen(phase, bayer, red, green, blue);
    return 0;
}
