/*
 * Works out where the four border strips of an area are read and written, and moves their samples
 * in both directions. The constructors fix the area and its output size; the strip getters combine
 * these with the steps, widths and offsets from the virtual Geometrie(), so a derived class
 * reshapes its strips by overriding that method. For each strip a getter supplies source and
 * destination, CreateBrcAlgRandCopy fills the temporary matrix, and CopyBrc takes the useful part
 * of the algorithm's result back. The getters and CopyBrc each evaluate Geometrie() afresh, so the
 * border width must not change between them.
 */
#include "facade/RandBereiche.h"

#include "core/Numerik.h"
#include "core/RandRegeln.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using pixcore::PeriodischVerschoben;
using pixcore::RandGehalten;
using pixcore::SpiegelOhneRand;
using pixcore::ToInt;

// Bounds are inclusive, hence the + 1: rows 0 to 99 count as 100. Widening before the subtraction
// keeps bounds that lie far apart from overflowing an int. Zero or less means an empty region.
long long ZeilenZahl(const CBereich& b) { return static_cast<long long>(b.lastRow) - b.firstRow + 1; }
long long SpaltenZahl(const CBereich& b) { return static_cast<long long>(b.lastColumn) - b.firstColumn + 1; }

// The parity a phase bit compares against: that of the first red column
// (row), taken as the mirrored copy keeps it also for negative positions.
bool Ungerade(int v) { return (v & 1) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// RandBereiche000

RandBereiche000::RandBereiche000(const CI2Matrix* input, const CBereich_Offset* region)
    : randFaktor(2), randExtra(2), rows(input ? input->rows : 0), columns(input ? input->columns : 0), w(3),
      areaRows(0), areaColumns(0) {
    // Without a region the area keeps its default-constructed state, and the sizes below are
    // measured from that.
    if (region) area = *region;
    areaRows = ToInt(ZeilenZahl(area));
    areaColumns = ToInt(SpaltenZahl(area));
}

RandBereiche000::~RandBereiche000() = default;

// Strips and cores already handed out belong to the old width, so this goes before the getters and
// SetKernBrc.
int RandBereiche000::SetRand(int breite) {
    w = std::max(breite, 2);
    return 1;
}

// One input pixel per output pixel, so both steps are 1 and the useful result starts m rows and
// columns into the temporary matrix; for w = 3 that is 2 * 3 + 2 = 8. The getters compute their
// row margin as 2 * wr + 2 themselves, which agrees with Rand() only while randFaktor and
// randExtra are both 2.
RandBereiche000::Streifen RandBereiche000::Geometrie() const {
    const int m = Rand();
    return Streifen{1, 1, w, w, w, areaColumns, m, m};
}

void RandBereiche000::Quelle(CBereich_Offset* source, long long r0, long long c0, long long r1, long long c1) {
    source->firstRow = ToInt(r0);
    source->firstColumn = ToInt(c0);
    source->lastRow = ToInt(r1);
    source->lastColumn = ToInt(c1);
    source->flag = area.flag;
    // Has to come last, because the phase is derived from the first row and column stored above.
    SetRotOffset(source);
}

// A destination is pure coordinates, counted from the area's first output pixel, so flag and phase
// are cleared instead of inherited from the area.
void RandBereiche000::Ziel(CBereich_Offset* destination, int r0, int c0, int r1, int c1) {
    destination->firstRow = r0;
    destination->firstColumn = c0;
    destination->lastRow = r1;
    destination->lastColumn = c1;
    destination->flag = 0;
    destination->redPhase = 0;
}

// The source is the strip itself plus a margin on all four sides. For an area of rows and columns
// 0 to 99 with w = 3 and steps of 1, it spans rows -8 to 107 and columns -8 to 10, that is 3 + 2 *
// 8 = 19 columns. The destination is columns 0 to 2 over the full height, corners included. Either
// pointer may be null when only the other region is wanted.
int RandBereiche000::GetLinkenRandBereich(CBereich_Offset* source, CBereich_Offset* destination) {
    const Streifen g = Geometrie();
    const long long m = Rand(), mr = 2LL * g.wr + 2;
    if (source)
        Quelle(source, area.firstRow - g.s * mr, area.firstColumn - g.p * m, area.lastRow + g.s * mr,
               area.firstColumn + static_cast<long long>(g.p) * w - 1 + g.p * m);
    if (destination) Ziel(destination, 0, 0, areaRows - 1, g.W - 1);
    return 1;
}

// Mirror image of the left strip: in the same 100-column example the source columns are 89 to 107
// and the destination columns 97 to 99. Temporary column 8 then holds input column 97, which is
// the offset CopyBrc relies on.
int RandBereiche000::GetRechtenRandBereich(CBereich_Offset* source, CBereich_Offset* destination) {
    const Streifen g = Geometrie();
    const long long m = Rand(), mr = 2LL * g.wr + 2;
    if (source)
        Quelle(source, area.firstRow - g.s * mr, area.lastColumn - static_cast<long long>(g.p) * w - g.p * m + 1,
               area.lastRow + g.s * mr, area.lastColumn + g.p * m);
    if (destination) Ziel(destination, 0, g.ausgabeSpalten - g.W, areaRows - 1, g.ausgabeSpalten - 1);
    return 1;
}

// Here the height is the narrow side: s * wr strip rows with s * mr margin rows above and below.
// The destination spans the full output width, so it shares its corners with the left and right
// strips, and whichever strip is copied later decides them.
int RandBereiche000::GetOberenRandBereich(CBereich_Offset* source, CBereich_Offset* destination) {
    const Streifen g = Geometrie();
    const long long m = Rand(), mr = 2LL * g.wr + 2;
    if (source)
        Quelle(source, area.firstRow - g.s * mr, area.firstColumn - g.p * m,
               area.firstRow + static_cast<long long>(g.s) * g.wr + g.s * mr - 1, area.lastColumn + g.p * m);
    if (destination) Ziel(destination, 0, 0, g.H - 1, g.ausgabeSpalten - 1);
    return 1;
}

int RandBereiche000::GetUnterenRandBereich(CBereich_Offset* source, CBereich_Offset* destination) {
    const Streifen g = Geometrie();
    const long long m = Rand(), mr = 2LL * g.wr + 2;
    if (source)
        Quelle(source, area.lastRow - static_cast<long long>(g.s) * g.wr - g.s * mr + 1, area.firstColumn - g.p * m,
               area.lastRow + g.s * mr, area.lastColumn + g.p * m);
    if (destination) Ziel(destination, areaRows - g.H, 0, areaRows - 1, g.ausgabeSpalten - 1);
    return 1;
}

// The numbers are the values of pvi::Streifen, not the order in which kStreifenFolge runs the
// strips.
int RandBereiche000::GetRandBereich(int strip, CBereich_Offset* source, CBereich_Offset* destination) {
    switch (strip) {
        case 1: return GetRechtenRandBereich(source, destination);
        case 2: return GetUnterenRandBereich(source, destination);
        case 3: return GetOberenRandBereich(source, destination);
        default: return GetLinkenRandBereich(source, destination);
    }
}

// The area's phase counts from the input's origin, the result from the region's own first pixel.
// With area phase 0, a first column of 89 is odd and sets bit 0, while a first row of -8 is even
// and leaves bit 1 clear. Negative positions need no special case, since reflection about an edge
// pixel keeps parity: column -3 shows column 3.
int RandBereiche000::SetRotOffset(CBereich_Offset* region) {
    if (!region) return 1;
    const int spalte = Ungerade(region->firstColumn) != ((area.redPhase & 1) != 0) ? 1 : 0;
    const int zeile = Ungerade(region->firstRow) != ((area.redPhase & 2) != 0) ? 1 : 0;
    region->redPhase = spalte | zeile << 1;
    return 1;
}

// The last row and column are never left before the first, so at least one pixel remains. areaRows
// and areaColumns are not touched; the constructors of 001 and 003 therefore measure them after
// this call.
int RandBereiche000::RandBereichMatrixAbgleich() {
    area.firstColumn = RandGehalten(area.firstColumn, columns);
    area.lastColumn = std::max(RandGehalten(area.lastColumn, columns), area.firstColumn);
    area.firstRow = RandGehalten(area.firstRow, rows);
    area.lastRow = std::max(RandGehalten(area.lastRow, rows), area.firstRow);
    return 1;
}

int RandBereiche000::CreateBrcAlgRandCopy(const CBereich_Offset* source, const CI2Matrix* input,
                                          CI2Matrix* temporary) {
    if (!source || !input || !temporary || !input->data || !temporary->data || input->rows <= 0 ||
        input->columns <= 0)
        return -1;
    const long long nr = ZeilenZahl(*source), nc = SpaltenZahl(*source);
    // The temporary matrix may be larger than the source. Only its upper left block is written,
    // stepping by its own column count.
    if (nr <= 0 || nc <= 0 || temporary->rows < nr || temporary->columns < nc) return -1;
    const int n = input->columns;
    const long long c0 = source->firstColumn;
    // Columns left of the input, the run inside it, the columns beyond its
    // right edge. Every row mirrors the outside columns alike, so their
    // positions are found once per copy rather than once per sample.
    const long long links = std::clamp<long long>(-c0, 0, nc);
    // The lower bound keeps the three runs in order even when the region lies wholly outside:
    // beyond the right edge n - c0 is negative, so the inside run is empty and every column counts
    // as right of the input.
    const long long rechts = std::clamp<long long>(n - c0, links, nc);
    std::vector<int> aussen(static_cast<size_t>(links + (nc - rechts)));
    for (long long j = 0; j < links; ++j) aussen[static_cast<size_t>(j)] = SpiegelOhneRand(c0 + j, n);
    for (long long j = rechts; j < nc; ++j) aussen[static_cast<size_t>(links + j - rechts)] = SpiegelOhneRand(c0 + j, n);
    const int* jenseits = aussen.data() + links;
    // A single reflection is enough while the farthest column still lands inside the input: -c0
    // must not pass n - 1 on the left, and 2 * (n - 1) minus the last position must not fall below
    // 0 on the right. Otherwise the table of reflected positions is used.
    const bool einfachLinks = links == 0 || -c0 <= n - 1;
    const bool einfachRechts = rechts == nc || c0 + nc - 1 <= 2LL * (n - 1);
    for (long long i = 0; i < nr; ++i) {
        const int zeile = SpiegelOhneRand(source->firstRow + i, input->rows);
        const uint16_t* ein = input->data + static_cast<long>(zeile) * n;
        uint16_t* aus = temporary->data + static_cast<long>(i) * temporary->columns;
        // One reflection: the mirrored samples run backwards from the edge.
        if (einfachLinks) {
            // Position c0 + j reads column -(c0 + j). With c0 = -8 the first sample comes from
            // column 8 and the one next to the edge from column 1; the edge pixel is not repeated.
            const uint16_t* rueck = ein - c0;
            for (long long j = 0; j < links; ++j) aus[j] = rueck[-j];
        } else {
            for (long long j = 0; j < links; ++j) aus[j] = ein[aussen[static_cast<size_t>(j)]];
        }
        if (rechts > links)
            std::memcpy(aus + links, ein + (c0 + links), static_cast<size_t>(rechts - links) * sizeof(uint16_t));
        if (einfachRechts) {
            // Position c0 + j reads column 2 * (n - 1) - (c0 + j). With n = 100, position 100
            // takes column 98 and position 107 column 91.
            const uint16_t* rueck = ein + (2LL * (n - 1) - c0);
            for (long long j = rechts; j < nc; ++j) aus[j] = rueck[-j];
        } else {
            for (long long j = rechts; j < nc; ++j) aus[j] = ein[jenseits[j - rechts]];
        }
    }
    return 1;
}

// Destination row z reads temporary row z - firstRow + zeilenVersatz, and columns likewise, which
// skips the margin. The output's row 0 and column 0 stand for the area's first output pixel. The
// bounds below are cut against both matrices, so no copy leaves either one.
int RandBereiche000::CopyBrc(const CBereich_Offset* destination, const CI2Matrix* temporary, CI2Matrix* output) {
    if (!destination || !temporary || !output || !temporary->data || !output->data) return -1;
    const Streifen g = Geometrie();
    const long long d0 = destination->firstRow, e0 = destination->firstColumn;
    // Rows and columns of the destination that land inside the output and
    // read inside the temporary result.
    const long long zVon = std::max({d0, 0LL, d0 - g.zeilenVersatz});
    const long long zBis = std::min({static_cast<long long>(destination->lastRow), output->rows - 1LL,
                                     d0 + (temporary->rows - 1LL - g.zeilenVersatz)});
    const long long sVon = std::max({e0, 0LL, e0 - g.spaltenVersatz});
    const long long sBis = std::min({static_cast<long long>(destination->lastColumn), output->columns - 1LL,
                                     e0 + (temporary->columns - 1LL - g.spaltenVersatz)});
    const bool ganz = zVon == d0 && zBis == destination->lastRow && sVon == e0 && sBis == destination->lastColumn;
    if (zVon <= zBis && sVon <= sBis) {
        const size_t bytes = static_cast<size_t>(sBis - sVon + 1) * sizeof(uint16_t);
        for (long long z = zVon; z <= zBis; ++z) {
            const uint16_t* von = temporary->data + (z - d0 + g.zeilenVersatz) * temporary->columns +
                                  (sVon - e0 + g.spaltenVersatz);
            std::memcpy(output->data + z * output->columns + sVon, von, bytes);
        }
    }
    // 2 also covers a destination of which nothing could be copied.
    return ganz ? 1 : 2;
}

// Init takes the column before the row in both corners. An area 100 wide with w = 3 has core
// columns 3 to 96; one no wider than 2 * w gives a last column before the first, an empty core.
int RandBereiche000::SetKernBrc(CBereich* core) {
    if (core) core->Init(w, w, areaColumns - w - 1, areaRows - w - 1);
    return 0;
}

// ---------------------------------------------------------------------------
// RandBereiche001

RandBereiche001::RandBereiche001(const CI2Matrix* input, const CBereich_Offset* region, int zeilenSchritt,
                                 int periode)
    : RandBereiche000(input, region), s(std::max(zeilenSchritt, 1)), p(std::max(periode, 1)) {
    const long long c0 = area.firstColumn;
    long long anfang = c0;
    // Moves the start by one column when its parity is not the red one. Columns 5 to 14 with phase
    // bit 0 clear and p = 4 start at 6; their width of 10 rounds up to 12, giving columns 6 to 17.
    if (Ungerade(area.firstColumn) != ((area.redPhase & 1) != 0)) ++anfang;
    // The width rounded up to whole periods, from the region's own start.
    const long long breite = p * ((area.lastColumn + static_cast<long long>(p) - c0) / p);
    area.firstColumn = ToInt(anfang);
    area.lastColumn = ToInt(anfang + breite - 1);
    RandBereiche001::RandBereichMatrixAbgleich();
    // The base constructor measured the region as passed in, so the sizes are taken again from the
    // adjusted area.
    areaRows = ToInt(ZeilenZahl(area));
    areaColumns = ToInt(SpaltenZahl(area));
}

RandBereiche001::~RandBereiche001() = default;

int RandBereiche001::RandBereichMatrixAbgleich() {
    area.firstColumn = PeriodischVerschoben(area.firstColumn, p, columns);
    area.lastColumn = std::max(PeriodischVerschoben(area.lastColumn, p, columns), area.firstColumn);
    area.firstRow = RandGehalten(area.firstRow, rows);
    area.lastRow = std::max(RandGehalten(area.lastRow, rows), area.firstRow);
    return 1;
}

// Strip widths and offsets count output columns here, while areaColumns still counts input columns
// and is divided by p.
RandBereiche000::Streifen RandBereiche001::Geometrie() const {
    const int m = Rand();
    return Streifen{s, p, w, w, w, areaColumns / p, m, m};
}

int RandBereiche001::SetKernBrc(CBereich* core) {
    if (core) core->Init(w, w, areaColumns / p - w - 1, areaRows - w - 1);
    return 0;
}

// ---------------------------------------------------------------------------
// RandBereiche002

RandBereiche002::RandBereiche002(const CI2Matrix* input, const CBereich_Offset* region, int zeilenSchritt,
                                 int periode, int zeilenFaktor, int spaltenFaktor)
    : RandBereiche001(input, region, zeilenSchritt, periode), fr(zeilenFaktor), fc(spaltenFaktor) {
    // From here on areaColumns means output columns, which is why Geometrie and SetKernBrc of this
    // class no longer divide by p.
    areaRows = ToInt(ZeilenZahl(area) * fr);
    areaColumns = ToInt(SpaltenZahl(area) / p);
}

RandBereiche002::~RandBereiche002() = default;

RandBereiche000::Streifen RandBereiche002::Geometrie() const {
    const int m = Rand();
    return Streifen{s, p, w, ToInt(static_cast<long long>(w) * fc), ToInt(static_cast<long long>(w) * fr),
                    areaColumns, ToInt(static_cast<long long>(m) * fr), m};
}

int RandBereiche002::SetKernBrc(CBereich* core) {
    if (core) {
        const long long h = static_cast<long long>(fr) * w, b = static_cast<long long>(fc) * w;
        core->Init(ToInt(b), ToInt(h), ToInt(areaColumns - b - 1), ToInt(areaRows - h - 1));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// RandBereiche003

RandBereiche003::RandBereiche003(const CI2Matrix* input, const CBereich_Offset* region, int zeilenSchritt,
                                 int periode, int zeilenFaktor, int spaltenFaktor)
    : RandBereiche001(input, region, zeilenSchritt, periode), wr(w), fr(zeilenFaktor), fc(spaltenFaktor) {
    const long long r0 = area.firstRow;
    // Rounds the height up to whole row steps: rows 0 to 9 with s = 4 become 0 to 11. The
    // adjustment to the input follows, as the added rows may pass its last one.
    area.lastRow = ToInt(r0 + s * ((area.lastRow - r0 + s) / s) - 1);
    RandBereichMatrixAbgleich();
    // Multiplying before dividing keeps fractional scales exact: 12 rows with fr = 2 and s = 4
    // give 6 output rows.
    areaRows = ToInt(ZeilenZahl(area) * fr / s);
    areaColumns = ToInt(SpaltenZahl(area) * fc / p);
}

RandBereiche003::~RandBereiche003() = default;

// Overrides the one-argument form so that a caller holding a RandBereiche000 also sets wr and no
// stale row border remains.
int RandBereiche003::SetRand(int breite) { return SetRand(breite, breite); }

int RandBereiche003::SetRand(int breite, int zeilenBreite) {
    w = std::max(breite, 2);
    wr = std::max(zeilenBreite, 2);
    return 1;
}

// The row margin follows wr and the column margin w. mr must match the expression in the getters,
// because CopyBrc skips exactly this many rows after scaling by fr.
RandBereiche000::Streifen RandBereiche003::Geometrie() const {
    const int m = Rand(), mr = 2 * wr + 2;
    return Streifen{s,
                    p,
                    wr,
                    ToInt(static_cast<long long>(w) * fc),
                    ToInt(static_cast<long long>(wr) * fr),
                    areaColumns,
                    ToInt(static_cast<long long>(mr) * fr),
                    ToInt(static_cast<long long>(m) * fc)};
}

int RandBereiche003::SetKernBrc(CBereich* core) {
    if (core) {
        const long long h = static_cast<long long>(fr) * wr, b = static_cast<long long>(fc) * w;
        core->Init(ToInt(b), ToInt(h), ToInt(areaColumns - b - 1), ToInt(areaRows - h - 1));
    }
    return 0;
}
