/*
 * Turns a Bayer mosaic into full red, green and blue planes through a chain of passes over an area
 * that shrinks from pass to pass. The D000 class is the frame: it checks the planes, moves the
 * area, logs stages and estimates the progress count. The D001 class holds the algorithm: two
 * green estimates per colour site, the red and blue shares each implies, a choice between them by
 * smoothness, a second round on the green plane, then smoothing of the shares and colours computed
 * from them. The stages talk through the work planes pA, pB and pC, which later stages overwrite,
 * so their order is fixed. ParameterInitUndCheck must succeed before a stage runs, because it sets
 * the plane pointers and strides.
 */
#include "demosaic/BMFarbinterpolationD000bisD001.h"

#include "colour/KehrwertLut.h"
#include "demosaic/DSerieKerne.h"
#include "core/Vektorpfad.h"

#include "base/Alloc.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <typeinfo>

using dserie::TruncClamp;

namespace {

const int kMaxMass = 0x3fffffff;  // a measure beyond this says no more

// Limits the upper end alone, so callers pass magnitudes. Two limited measures add up to at most
// 0x7ffffffe, which still fits an int.
int BegrenzeMass(float v) {
    const int m = TruncClamp<int>(v);
    return m > kMaxMass ? kMaxMass : m;
}

// Both neighbours usable: their relative differences, each weighted by how far
// the centre green lies from the other neighbour's green.
float BeidseitigeSchaetzung(float g0, float gp, float gm, float dp, float dm) {
    // The weights are crossed: wm, the distance to the minus side, multiplies the plus side's
    // difference. With g0 = 100, gp = 110 and gm = 80, wm is 20 and wp is 10, so the nearer plus
    // side counts two thirds.
    const float wm = g0 > gm ? g0 - gm : gm - g0;
    const float wp = g0 > gp ? g0 - gp : gp - g0;
    const float ws = wm + wp;
    // ws is 0 when both neighbours equal the centre green; the plain mean then replaces the
    // division.
    return ws != 0.0f ? g0 + g0 * (dp * wm + dm * wp) / ws : g0 + g0 * (dp + dm) / 2.0f;
}

// PikDetektion, FarbtonGlaettung(h, g, s), FarbtonGlaettung(h, g) and
// FarbtonInterpolation as plain functions the passes can inline.
int Pik(const uint16_t* v, long s) {
    // The result is how far the centre lies outside the span of its two neighbours, and 0 inside
    // it or on its edge. Neighbours 40 and 60 with centre 70 give 10; with centre 50 they give 0.
    const int a = v[-s], b = v[s];
    const int lo = a < b ? a : b;
    const int hi = a < b ? b : a;
    if (v[0] < lo) return lo - v[0];
    if (v[0] > hi) return v[0] - hi;
    return 0;
}

int GlaettungLaengs(const uint16_t* h, const uint16_t* g, long s) {
    // Crossed weights again: dp, the green distance on the plus side, multiplies the share on the
    // minus side. With dp = 30, dm = 10, h[-s] = 400 and h[s] = 800 the result is (12000 + 8000) /
    // 40 = 500, closer to the side whose green resembles the centre. The products of two 16-bit
    // values can exceed an int, hence the 64-bit type.
    const long long dp = pixcore::Abs(g[0] - g[s]);
    const long long dm = pixcore::Abs(g[0] - g[-s]);
    if (dp + dm == 0) return (h[s] + h[-s]) >> 1;
    return static_cast<int>((h[-s] * dp + h[s] * dm) / (dp + dm));
}

// The candidate from the peaks a (anti-diagonal) and b (main diagonal) and
// the smoothings along them.
template <class L>
int Kandidat(long long a, long long b, L&& laengs, int w) {
    // A candidate of 0 tells the replacement pass to leave the share alone. An added 0x8000
    // records that the main diagonal led, so it is part of the code and must be kept when the
    // value is stored.
    if (a < 1 && b < 1) return 0;
    if (a < 1) return laengs(w + 1) + 0x8000;
    if (b < 1) return laengs(w - 1);
    // Each smoothing is weighted by the peak along its own diagonal, so the direction with the
    // stronger outlier is corrected more. With a = 30, b = 10, 1000 along the main diagonal and
    // 2000 along the other, the value is (10000 + 60000) / 40 = 1750, unmarked because a is
    // larger. A tie stays unmarked too.
    const long long c = (b * laengs(w + 1) + a * laengs(w - 1)) / (a + b);
    return static_cast<int>(a < b ? c + 0x8000 : c);
}

// Builds a vertical and a horizontal estimate from the four direct neighbours of h, each weighted
// by green similarity, and then blends the two. The centre h[0] is not read, so the caller may
// overwrite it with the result.
uint16_t AnteilAmGruen(const uint16_t* h, const uint16_t* g, long w) {
    const long long g0 = g[0];
    const long long wo = std::llabs(g0 - g[w]), wu = std::llabs(g0 - g[-w]);
    const long long V = wo + wu > 0 ? (h[-w] * wo + h[w] * wu) / (wo + wu) : (h[-w] + h[w]) / 2;
    const long long wl = std::llabs(g0 - g[1]), wr = std::llabs(g0 - g[-1]);
    const long long H = wl + wr > 0 ? (h[-1] * wl + h[1] * wr) / (wl + wr) : (h[-1] + h[1]) / 2;
    // The activity of green along each axis, curvature plus gradient. It weights the other axis's
    // estimate: with aH = 30, aV = 10, V = 600 and H = 200 the result is (18000 + 2000) / 40 =
    // 500, leaning to the calmer vertical direction.
    const long long aH = std::llabs(g[-1] + g[1] - 2 * g0) + std::llabs(g[1] - g[-1]);
    const long long aV = std::llabs(g[-w] + g[w] - 2 * g0) + std::llabs(g[-w] - g[w]);
    return static_cast<uint16_t>(aH + aV > 0 ? (V * aH + H * aV) / (aH + aV) : (V + H) / 2);
}

}  // namespace

// ---------------------------------------------------------------------------
// D000: run frame

BMFarbinterpolationD000::BMFarbinterpolationD000()
    : passCount(0), passIndex(0), marginTop(0), marginLeft(0), marginBottom(0), marginRight(0),
      zeitEintrag(0), monitor(nullptr), zeitTabelle(nullptr), ein(nullptr), einSpalten(0),
      wartenderVersatz(0) {
    // Neutral defaults: no shrinking, and a progress step of 10000 pixels for each pass. Derived
    // constructors set their own borders.
    for (int i = 0; i < kMaxDurchlaeufe; ++i) {
        border[i] = 0;
        pixelsPerStep[i] = 10000;
    }
    minGrey = 1;
    maxGrey = 0x3fff;
    // A failed allocation leaves the object usable: runs then log nothing.
    if (!pfbase::AllocationShouldFail()) zeitTabelle = new (std::nothrow) CTimeTable;
}

BMFarbinterpolationD000::~BMFarbinterpolationD000() { delete zeitTabelle; }

// Returns 0 on success, unlike the step methods, which return 1. Any other value means the run
// must not start.
int BMFarbinterpolationD000::ParameterInitUndCheck() {
    const int rc = SetUpWorkArea();
    if (rc != 0) return rc;
    if (!bayer->data || !PlanesUsable()) return BM_FEHLER_GROESSE;
    // Each output plane holds its own colour and the passes read the
    // mosaic to the end: planes that share memory with each other or with
    // the mosaic could not hold what separate planes get.
    {
        // Sizes in bytes, because the overlap test works on memory ranges. The size of the green
        // plane stands for all three output planes.
        const std::size_t ebene = static_cast<std::size_t>(green->rows) * static_cast<std::size_t>(green->columns) *
                                  sizeof(uint16_t);
        const std::size_t mosaik = static_cast<std::size_t>(bayer->rows) *
                                   static_cast<std::size_t>(bayer->columns) * sizeof(uint16_t);
        const CI2Matrix* planes[3] = {red, green, blue};
        for (int i = 0; i < 3; ++i) {
            if (pixcore::Ueberlappen(planes[i]->data, ebene, bayer->data, mosaik)) return BM_FEHLER_GROESSE;
            // Starting at i + 1 tests each of the three plane pairs once and keeps a plane from
            // being compared with itself.
            for (int j = i + 1; j < 3; ++j)
                if (pixcore::Ueberlappen(planes[i]->data, ebene, planes[j]->data, ebene)) return BM_FEHLER_GROESSE;
        }
    }
    outRows = green->rows;
    outColumns = green->columns;
    outRows2 = 2 * outRows;
    outColumns2 = 2 * outColumns;
    // The stages write the output planes over the whole area set up here
    // (the border of the first pass is what they read around it), so that
    // area, placed relative to the region, must lie inside the planes.
    if (rows > 0 && columns > 0 &&
        (static_cast<long long>(outFirstRow) + rows > outRows ||
         static_cast<long long>(outFirstColumn) + columns > outColumns))
        return BM_FEHLER_GROESSE;
    // An area without a cell computes nothing, but its start and size can
    // lie anywhere in the int range (a region far off the mosaic); the
    // passes keep moving them, so they start from nothing at the origin.
    if (rows <= 0 || columns <= 0) {
        firstRow = firstColumn = outFirstRow = outFirstColumn = 0;
        rows = columns = outWorkRows = outWorkColumns = 0;
    }
    // The passes read their input through ein and einSpalten rather than through the mosaic
    // object, so that a topology change can put the green plane in its place.
    ein = bayer->data;
    einSpalten = bayerColumns;
    // UpdateArbeitsbereich counts up before it looks up the border, so -1 makes the first pass use
    // entry 0.
    passIndex = -1;
    wartenderVersatz = 0;
    return 0;
}

int BMFarbinterpolationD000::ParameterExit() { return 1; }

// Moves the area to the one the next pass works on: the start advances by the border and the size
// loses twice that, on the mosaic side and the output side alike. A border of 2 turns first row 4
// and 100 rows into first row 6 and 96 rows. Call it once per pass, since each call shrinks again.
int BMFarbinterpolationD000::UpdateArbeitsbereich() {
    ++passIndex;
    const int i = passIndex < kMaxDurchlaeufe ? passIndex : kMaxDurchlaeufe - 1;
    if (monitor) monitor->SetSendCountIntervall(pixelsPerStep[i]);
    // Passes beyond the table no longer shrink the area, while the monitor keeps the last step
    // size.
    const int w = passIndex < kMaxDurchlaeufe ? border[i] : 0;
    // A shift requested by a topology change is applied here once and then cleared. It moves the
    // start columns of both grids together, so mosaic and output stay aligned, and leaves the
    // width as it is.
    firstColumn += wartenderVersatz;
    outFirstColumn += wartenderVersatz;
    wartenderVersatz = 0;
    firstRow += w;
    firstColumn += w;
    outFirstRow += w;
    outFirstColumn += w;
    rows -= 2 * w;
    columns -= 2 * w;
    outWorkRows -= 2 * w;
    outWorkColumns -= 2 * w;
    return 1;
}

int BMFarbinterpolationD000::InitPointerBereich() {
    // The area must move first, so that StartArea sets up the pass on the new bounds.
    UpdateArbeitsbereich();
    StartArea();
    return 1;
}

int BMFarbinterpolationD000::UpdatePointerUndWerteZeilenanfang() {
    StartRow();
    return 1;
}

int BMFarbinterpolationD000::UpdatePointerBayerzelle() {
    NextCell();
    return 1;
}

int BMFarbinterpolationD000::UpdatePointerZeilenende() {
    NextRowStep();
    return 1;
}

// The log text is the label followed by the output size and two zeros; a null label counts as
// empty. The entry index advances even when no table could be allocated.
int BMFarbinterpolationD000::UpdateZeitTabelle(const char* label) {
    char text[CTimeTable::kTextLength * 2];
    std::snprintf(text, sizeof text, "%s : %d %d %d %d ", label ? label : "", outRows, outColumns,
                  0, 0);
    if (zeitTabelle) zeitTabelle->AddEintrag(zeitEintrag, text);
    ++zeitEintrag;
    return 1;
}

int BMFarbinterpolationD000::GetMaxRand() { return 20; }

// The monitor stays the caller's: the destructor does not delete it, so it must outlive the runs
// that use it. Null switches the counting off.
int BMFarbinterpolationD000::SetAblaufUeberwachung(AblaufUeberwachung* m) {
    monitor = m;
    return 1;
}

int BMFarbinterpolationD000::GetMaxSendCount(CBereich_Offset* rg, CI2Matrix* bay) {
    return ZaehlSchaetzung(rg, bay);
}

int BMFarbinterpolationD000::SetParameter(int*, double*) { return 1; }
int BMFarbinterpolationD000::GetParameter(int*, double*) { return 1; }

// Replays the shrinking of the passes on local sizes to predict the progress messages, and leaves
// the area members as SetUpWorkArea set them. It does replace the stored region and mosaic
// pointers. A failed set-up gives 0, any other outcome at least 1.
int BMFarbinterpolationD000::ZaehlSchaetzung(CBereich_Offset* rg, CI2Matrix* bay) {
    region = rg;
    bayer = bay;
    if (SetUpWorkArea() != 0) return 0;
    const int n = passCount < 0 ? 0 : (passCount > kMaxDurchlaeufe ? kMaxDurchlaeufe : passCount);
    long long r = rows, c = columns, summe = 0, rest = 0;
    // Steps below 1 count as 1, which keeps the divisions below defined.
    const long long v0 = pixelsPerStep[0] < 1 ? 1 : pixelsPerStep[0];
    for (int i = 0; i < n; ++i) {
        r -= 2LL * border[i];
        c -= 2LL * border[i];
        const long long vi = pixelsPerStep[i] < 1 ? 1 : pixelsPerStep[i];
        // An area that has shrunk away counts nothing (two negative sizes
        // would otherwise make a positive product).
        rest = rest * vi / v0 + (r > 0 && c > 0 ? r * c : 0);
        // Pixels that do not fill a step carry over to the next pass. With steps of 10000 and a
        // border of 2, an area of 104 x 154 gives 15000 pixels in the first pass: one message,
        // 5000 left. The second pass adds 96 x 146 = 14016, making 19016: one more message, 9016
        // left. After those two passes the result is 2 / 2 + 1 = 2.
        summe += rest / vi;
        rest %= vi;
    }
    const long long ergebnis = summe / 2 + 1;
    return pixcore::ToInt(ergebnis);
}

// The sum of the borders of the passes in use plus a fixed 4. With the D001 defaults that is 14
// passes of 2, so 4 + 28 = 32, provided kMaxDurchlaeufe does not cut the count.
int BMFarbinterpolationD000::RandAusBreiten() const {
    const int n = passCount > kMaxDurchlaeufe ? kMaxDurchlaeufe : passCount;
    int summe = 4;
    for (int i = 0; i < n; ++i) summe += border[i];
    return summe;
}

void BMFarbinterpolationD000::ZaehlePixel(long long pixels) {
    if (!monitor) return;
    monitor->UpdatePixelCounter(pixcore::ToInt(pixels));
}

// ---------------------------------------------------------------------------
// D001

BMFarbinterpolationD001::BMFarbinterpolationD001()
    : diagMinus(0), diagPlus(0), outDiagMinus(0), outDiagPlus(0), letztesMass(0),
      anteilSkala(0x7fff), helligkeitsGrenze(2u * 0x3fff), rotH_R(0), rotV_R(0), blauH_R(0),
      blauV_R(0), rotH_B(0), rotV_B(0), blauH_B(0), blauV_B(0), glaettungen(2), anteilOffset(1),
      kntAnz(0), extAnz(0), ersetzungen(0), vorratElemente(0), pWorkA(&workA), pWorkB(&workB), pWorkC(&workC),
      kehrwerte(GetKehrwertLut()), obergrenze(0x3fff), zm(0), zo(0), pA(nullptr), pB(nullptr),
      pC(nullptr), pR(nullptr), pG(nullptr), pBl(nullptr), gruenZiel(nullptr), gespeichert{},
      gespeicherteEingabe(nullptr), gespeichertesBayer(nullptr) {
    // A starting value; DurchlaufZahl replaces it as soon as the margin or the message count is
    // asked for.
    passCount = 20;
    for (int i = 0; i < kMaxDurchlaeufe; ++i) {
        // The Bayer pattern repeats every two samples, so an even border keeps each cell's first
        // sample on the same colour. An odd one would swap the roles of the sites in every later
        // pass.
        border[i] = 2;
        pixelsPerStep[i] = 10000;
    }
    marginTop = marginLeft = marginBottom = marginRight = 4;
}

// The deleter of the buffers in vorrat: they come from pfbase::Calloc and must go back through
// pfbase::Free, not delete.
void BMFarbinterpolationD001::Freigabe::operator()(uint16_t* p) const { pfbase::Free(p); }

BMFarbinterpolationD001::~BMFarbinterpolationD001() {
    // Released by every run already; kept safe should a run have left early.
    workA.Clear();
    workB.Clear();
    workC.Clear();
}

// The fixed 10 are the three green passes, run twice, plus colour adaptation, final shares, share
// interpolation and colour computation. Each smoothing adds two, one for the candidates and one
// for the replacements. A stage added to or taken from Interpolate must change this number as
// well.
int BMFarbinterpolationD001::DurchlaufZahl() {
    if (glaettungen > 10) glaettungen = 10;
    return MitGlaettungen(10);
}

int BMFarbinterpolationD001::MitGlaettungen(int rest) const {
    // Computed in 64 bits because SetParameter caps the smoothings at 10 but sets no lower limit;
    // doubling a very negative count would leave the int range.
    const long long n = 2LL * glaettungen + rest;
    return n < INT_MIN ? INT_MIN : static_cast<int>(n);
}

int BMFarbinterpolationD001::GetMaxRand() {
    passCount = DurchlaufZahl();
    // Without a pass there is no border to add up, and the fixed 4 remains.
    return passCount <= 0 ? 4 : RandAusBreiten();
}

int BMFarbinterpolationD001::GetMaxSendCount(CBereich_Offset* rg, CI2Matrix* bay) {
    passCount = DurchlaufZahl();
    return ZaehlSchaetzung(rg, bay);
}

// Reads entries 4 and 5, so the array needs at least six ints. Null changes nothing. The cap on
// the smoothings acts at once, while an offset below 1 is raised when a run is set up.
int BMFarbinterpolationD001::SetParameter(int* p, double*) {
    if (!p) return 1;
    glaettungen = p[4] > 10 ? 10 : p[4];
    anteilOffset = p[5];
    return 1;
}

int BMFarbinterpolationD001::GetParameter(int* p, double*) {
    if (!p) return 1;
    p[4] = glaettungen;
    p[5] = anteilOffset;
    return 1;
}

int BMFarbinterpolationD001::ParameterInitUndCheck() {
    // The base comes first because it checks the planes and sets outRows and outColumns, from
    // which the strides and the buffer size below are derived.
    const int rc = BMFarbinterpolationD000::ParameterInitUndCheck();
    if (rc != 0) return rc;
    if (glaettungen > 10) glaettungen = 10;
    if (anteilOffset < 1) anteilOffset = 1;
    diagMinus = bayerColumns - 1;
    diagPlus = bayerColumns + 1;
    outDiagMinus = outColumns - 1;
    outDiagPlus = outColumns + 1;
    // Results are stored as 16-bit samples after clamping, so the upper limit must not exceed
    // 0xffff or the casts would wrap.
    obergrenze = maxGrey > 0xffff ? 0xffff : maxGrey;
    // The most by which Berechne lets the sum of the three colours exceed the green: 32766 for a
    // maxGrey of 0x3fff.
    helligkeitsGrenze = 2u * static_cast<unsigned>(maxGrey < 0 ? 0 : maxGrey);
    // Edges of a shifted grid read a sample or two that no earlier pass
    // wrote; zeroed planes keep such samples the same from run to run.
    const size_t elemente = static_cast<size_t>(outRows) * outColumns;
    // The buffers outlive a run and are reused when the element count matches, whatever the shape
    // of the planes. Otherwise the old ones are released before the new ones are requested, so
    // both sets are not held at once.
    if (vorrat[0] && vorratElemente == elemente) {
        for (auto& v : vorrat) std::memset(v.get(), 0, elemente * sizeof(uint16_t));
    } else {
        for (auto& v : vorrat) v.reset();
        vorratElemente = 0;
        for (auto& v : vorrat) {
            v.reset(static_cast<uint16_t*>(pfbase::Calloc(elemente, sizeof(uint16_t))));
            if (!v) {
                // One failed buffer releases all three, and the element count is already 0, so the
                // next set-up starts with fresh allocations.
                for (auto& w : vorrat) w.reset();
                return BM_FEHLER_SPEICHER;
            }
        }
        vorratElemente = elemente;
    }
    CI2Matrix* const planes[3] = {pWorkA, pWorkB, pWorkC};
    for (int i = 0; i < 3; ++i) planes[i]->Init(outRows, outColumns, vorrat[i].get());  // not owned
    pA = workA.data;
    pB = workB.data;
    pC = workC.data;
    pR = red->data;
    pG = green->data;
    pBl = blue->data;
    // The green choice writes through gruenZiel, separate from pG, so the target can be redirected
    // without touching the readers of pG.
    gruenZiel = pG;
    kntAnz = extAnz = 0;
    return 0;
}

int BMFarbinterpolationD001::ParameterExit() {
    // Detaches the work matrices and the pointers into them; the memory itself stays in vorrat for
    // the next run.
    for (CI2Matrix* m : {pWorkA, pWorkB, pWorkC})
        if (m->data) m->Clear();
    pA = pB = pC = nullptr;
    return 1;
}

void BMFarbinterpolationD001::Beschrifte(const char* format, int a, int b) {
    // The text is cut to the length of a table entry. The format takes up to two ints; a format
    // with fewer placeholders ignores the rest.
    char text[CTimeTable::kTextLength];
    std::snprintf(text, sizeof text, format, a, b);
    UpdateZeitTabelle(text);
}

// ---------------------------------------------------------------------------
// The D001 run

int BMFarbinterpolationD001::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r,
                                         CI2Matrix* g, CI2Matrix* b) {
    return Lauf(rg, bay, r, g, b, [this] {
        // The first round works on the mosaic and fills green in at the red and blue sites. The
        // second takes the filled green plane as its input, one column further on, and recomputes
        // the green at the sites that were measured. The colour adaptation then needs both the
        // measured and the new green, which is why it follows the change back to the mosaic.
        StufeGruenSchaetzung("GruenAufBlauInterpolation...");
        StufeAnteile();
        StufeGruenWahl("GruenWichtungAufRot...", true);
        ChangeTopologieBMtoGruen();
        StufeGruenSchaetzung("2. IP GruenAufBlauInterpolation...");
        StufeAnteile();
        StufeGruenWahl("2. IP GruenWichtungAufRot...", false);
        ChangeTopologieBMtoGruenBack();
        StufeFarbAnpassung();
        StufeEndAnteile();
        for (int i = 0; i < glaettungen; ++i) StufeGlaettung();
        StufeFarbtonInterpolation();
        StufeFarbBerechnung();
    });
}

void BMFarbinterpolationD001::SchritteJeZelle(std::initializer_list<Schritt> schritte) {
    // The steps take no arguments and find their cell through zm, the mosaic offset, and zo, the
    // output offset, so both are set before the first step. The captured list still refers to the
    // caller's array, so the lambda must not be kept beyond this call.
    Durchlauf([this, schritte](long m, long o) {
        zm = m;
        zo = o;
        for (Schritt s : schritte) (this->*s)();
    });
}

namespace {

// The green estimates of one cell row (n cells): the fits along the row and
// the column at each red site (e[2j], into a[2j] and a[2j + 1]) and at each
// blue site (e[2j + n + 1], into a[2j + w + 1] and a[2j + w + 2]), held in
// lo .. hi as Klemme holds them. The work plane a is a buffer of the run's
// own, never the input, and each estimate is written once, so the cells are
// independent and the loop vectorises; every operation is that of the cell
// form, so its values are the same.
template <class T>
PIXCORE_KERN inline void GruenSchaetzungZeile(const uint16_t* __restrict e, uint16_t* __restrict a,
                                              long n, long w, int zellen, int lo, int hi) {
    auto klemme = [lo, hi](int v) PIXCORE_KERN { return v < lo ? lo : (v > hi ? hi : v); };
    for (int j = 0; j < zellen; ++j) {
        // A cell is two samples wide. The row and column estimates of a site sit side by side, the
        // second in the slot of the green site to its right. In the blue row that puts the last
        // cell's column estimate one column past the cells, which the planes must have room for.
        const long x = 2L * j;
        const uint16_t* v = e + x + n + 1;
        a[x + w + 1] = static_cast<uint16_t>(klemme(dserie::KruemmungsFit<T, true>(v, 1, nullptr)));
        a[x + w + 2] = static_cast<uint16_t>(klemme(dserie::KruemmungsFit<T, true>(v, n, nullptr)));
        v = e + x;
        a[x] = static_cast<uint16_t>(klemme(dserie::KruemmungsFit<T, true>(v, 1, nullptr)));
        a[x + 1] = static_cast<uint16_t>(klemme(dserie::KruemmungsFit<T, true>(v, n, nullptr)));
    }
}

}  // namespace

template <class T>
void BMFarbinterpolationD001::GruenSchaetzungDirekt() {
    // Two strides are in play: n for the plane being read, w for the output-sized work planes.
    // They differ while the mosaic is the input.
    const long n = einSpalten, w = outColumns;
    const uint16_t* const e = ein;
    uint16_t* const a = pA;
    // Klemme's limits as ints: the minimum grey is an int and the upper
    // limit at most 0xffff.
    const int lo = minGrey, hi = obergrenze;
    ZeilenDurchlauf([n, w, e, a, lo, hi](long m, long o, int zellen) {
        pixcore::Vektorisiert(
            [=]() PIXCORE_KERN { GruenSchaetzungZeile<T>(e + m, a + o, n, w, zellen, lo, hi); });
    });
}

void BMFarbinterpolationD001::StufeGruenSchaetzung(const char* label) {
    // If the steps are not known to be this class's own, they run as member calls cell by cell, so
    // a derived class's versions take effect. Otherwise row loops do the same work, with the fit
    // in float or in int.
    const Direkt d = DirekteSchritte();
    if (!d.bekannt)
        SchritteJeZelle({&BMFarbinterpolationD001::GruenAufBlauInterpolation,
                         &BMFarbinterpolationD001::GruenAufRotInterpolation});
    else if (d.fitFloat)
        GruenSchaetzungDirekt<float>();
    else
        GruenSchaetzungDirekt<int>();
    UpdateZeitTabelle(label);
}

void BMFarbinterpolationD001::StufeAnteile() {
    // An exact type test, not a cast: a derived object must fail it, because the direct pass is
    // bound to Korrelation3 and would bypass steps the derived class replaces.
    if (typeid(*this) == typeid(BMFarbinterpolationD001)) {
        AnteilPassDirekt<BMFarbinterpolationD001, &BMFarbinterpolationD001::Korrelation3>(false);
        return;
    }
    SchritteJeZelle({&BMFarbinterpolationD001::FarbtonAufRotBerechnung,
                     &BMFarbinterpolationD001::FarbtonAufBlauBerechnung});
    Beschrifte("FarbtonAufRotBerechnung... KntAnz %d ExtAnz %d", kntAnz, extAnz);
}

namespace {

// GruenWichtung<true> at k sites two samples apart: estimates a (row and
// column estimate side by side), shares b and c, the choice into z.
// Ranges: each curvature measure is below 3 x 2^16, each direction's sum
// of two below 2^19 and the sum of both below 2^20, so the table's
// reciprocal is KehrwertBis2hoch20's; the numerator h x b + v x a (below
// 2^36) is rounded to float as the 64-bit integer is
// (dserie::FloatSummeZweierProdukte). Every value is that of the cell form.
PIXCORE_KERN inline void GruenWahlZeile(const uint16_t* __restrict a, const uint16_t* __restrict b,
                                        const uint16_t* __restrict c, uint16_t* __restrict z, long w, int k,
                                        int lo, int hi) {
    auto mass = [](const uint16_t* v, long s) PIXCORE_KERN {
        // Gradient plus curvature over the three samples. For 100, 120, 180 the gradient is 80 and
        // the curvature 100 + 180 - 240 = 40, so the measure is 120.
        const int32_t m = v[-s], p = v[s], d = p - m, k2 = m + p - 2 * v[0];
        return (d < 0 ? -d : d) + (k2 < 0 ? -k2 : k2);
    };
    for (int j = 0; j < k; ++j) {
        const long x = 2L * j;
        // The shares of the row estimates lie at x, those of the column estimates at x + 1. Steps
        // of 2 and 2 * w reach the same kind of estimate at the next site along the direction; a
        // step of 1 would mix the two kinds.
        const int32_t mh = mass(b + x, 2) + mass(c + x, 2);
        const int32_t mv = mass(b + x + 1, 2 * w) + mass(c + x + 1, 2 * w);
        const int32_t h = a[x], v = a[x + 1], s = mh + mv;
        // Each estimate is weighted by the other direction's measure, so the smoother direction
        // wins. With h = 500, v = 900, mh = 100 and mv = 300 the result is (150000 + 90000) / 400
        // = 600.
        const float zaehler = dserie::FloatSummeZweierProdukte(h, mv, v, mh);
        const int32_t q = dserie::TruncClampInt(zaehler * dserie::KehrwertBis2hoch20(s));
        // Both outcomes are computed and one is selected, which avoids a branch in the loop. The
        // plain mean serves when both measures are 0.
        const int32_t e = dserie::Waehle(s > 0, q, (h + v) / 2);
        z[x] = static_cast<uint16_t>(e < lo ? lo : (e > hi ? hi : e));
    }
}

}  // namespace

void BMFarbinterpolationD001::StufeGruenWahl(const char* label, bool kopiereGruen) {
    const long n = einSpalten, w = outColumns;
    // Row loops where the target plane shares no memory with the planes
    // the pass reads (the estimates and shares, and the mosaic it copies
    // greens from): the order of the samples then changes nothing.
    const std::size_t ebene = static_cast<std::size_t>(outRows) * static_cast<std::size_t>(w) * sizeof(uint16_t);
    const std::size_t mosaik = static_cast<std::size_t>(bayerRows) * static_cast<std::size_t>(n) * sizeof(uint16_t);
    // In the second round ein is the green plane, which is also the target as set up, so this test
    // fails and the cell loop further down does the work in its fixed order.
    bool getrennt = !pixcore::Ueberlappen(gruenZiel, ebene, ein, mosaik);
    for (const uint16_t* p : {pA, pB, pC}) getrennt = getrennt && !pixcore::Ueberlappen(gruenZiel, ebene, p, ebene);
    if (DirekteSchritte().bekannt && getrennt) {
        const uint16_t* const e = ein;
        const uint16_t *const a = pA, *const b = pB, *const c = pC;
        uint16_t* const z = gruenZiel;
        const int lo = minGrey, hi = obergrenze;
        ZeilenDurchlauf([=](long m, long o, int zellen) {
            pixcore::Vektorisiert([=]() PIXCORE_KERN {
                // The measured greens (odd samples of the first row, even
                // ones of the second) go in with whole rows: the samples
                // between them are the choice's, written right after.
                if (kopiereGruen) {
                    const std::size_t zeile = 2 * static_cast<std::size_t>(zellen) * sizeof(uint16_t);
                    std::memcpy(z + o, e + m, zeile);
                    std::memcpy(z + o + w, e + m + n, zeile);
                }
                GruenWahlZeile(a + o, b + o, c + o, z + o, w, zellen, lo, hi);
                // The second call covers the blue sites, one row down and one column to the right
                // of the red ones.
                GruenWahlZeile(a + o + w + 1, b + o + w + 1, c + o + w + 1, z + o + w + 1, w, zellen, lo, hi);
            });
        });
    } else if (DirekteSchritte().bekannt) {
        Durchlauf([this, kopiereGruen, n, w](long m, long o) {
            if (kopiereGruen) {
                gruenZiel[o + 1] = ein[m + 1];
                gruenZiel[o + w] = ein[m + n];
            }
            GruenWichtung<true>(o);
            GruenWichtung<true>(o + w + 1);
        });
    } else {
        Durchlauf([this, kopiereGruen, n, w](long m, long o) {
            zm = m;
            zo = o;
            // The measured greens go in at the two green sites of the cell, while the choice
            // writes to the other two. The second round passes false, because its targets are
            // those measured sites and its input is no longer the mosaic.
            if (kopiereGruen) {
                gruenZiel[o + 1] = ein[m + 1];
                gruenZiel[o + w] = ein[m + n];
            }
            GruenWichtungAufRot();
            GruenWichtungAufBlau();
        });
    }
    UpdateZeitTabelle(label);
}

void BMFarbinterpolationD001::StufeFarbAnpassung() {
    if (DirekteSchritte().bekannt) {
        // Reuses pB, whose shares have served their purpose by now. It then holds two adapted
        // colour values per site, by row neighbours at o and by column neighbours at o + 1, in the
        // paired layout the final shares expect.
        const long n = einSpalten, w = outColumns;
        Durchlauf([this, n, w](long m, long o) {
            const uint16_t* c = ein + m;
            pB[o] = static_cast<uint16_t>(AnpassungsWert(c, pG + o, 1, 1));
            pB[o + 1] = static_cast<uint16_t>(AnpassungsWert(c, pG + o, n, w));
            c = ein + m + n + 1;
            const long ob = o + w + 1;
            pB[ob] = static_cast<uint16_t>(AnpassungsWert(c, pG + ob, 1, 1));
            pB[ob + 1] = static_cast<uint16_t>(AnpassungsWert(c, pG + ob, n, w));
        });
    } else {
        SchritteJeZelle({&BMFarbinterpolationD001::RotWertAnpassungAnGruenRichtung,
                         &BMFarbinterpolationD001::BlauWertAnpassungAnGruenRichtung});
    }
    UpdateZeitTabelle("RotWertAnpassungAnGruenRichtung...");
}

void BMFarbinterpolationD001::StufeEndAnteile() {
    // Here the direct pass is called with true for the final shares, where StufeAnteile passes
    // false.
    if (typeid(*this) == typeid(BMFarbinterpolationD001)) {
        AnteilPassDirekt<BMFarbinterpolationD001, &BMFarbinterpolationD001::Korrelation3>(true);
        return;
    }
    // The mixing step must come last in each cell: it reads the eight share members that the two
    // steps before it have just set for this cell.
    SchritteJeZelle({&BMFarbinterpolationD001::FarbtonAufRotBerechnungNeu,
                     &BMFarbinterpolationD001::FarbtonAufBlauBerechnungNeu,
                     &BMFarbinterpolationD001::FarbtonAnpassungRotUndBlau});
    Beschrifte("FarbtonAufRotBerechnung... KntAnz %d ExtAnz %d", kntAnz, extAnz);
}

void BMFarbinterpolationD001::StufeGlaettung() {
    // Smoothing takes two passes. The first writes candidates for red and blue shares into pB and
    // pC, the second puts them into pR and pBl. Replacing at once would let later samples be
    // judged against neighbours already changed.
    const long w = outColumns;
    if (DirekteSchritte().bekannt) {
        const int wi = outColumns;
        auto kandidat = [wi](const uint16_t* h, const uint16_t* g) {
            return Kandidat(Pik(h, wi - 1), Pik(h, wi + 1),
                            [h, g](long s) { return GlaettungLaengs(h, g, s); }, wi);
        };
        Durchlauf([this, w, &kandidat](long, long o) {
            // Red and blue sites are diagonal neighbours of each other, and these are the sites
            // that hold shares so far. That is why the peaks are sought along the diagonals, at w
            // - 1 and w + 1.
            for (long x : {o, o + w + 1}) {
                pB[x] = static_cast<uint16_t>(kandidat(pR + x, pG + x));
                pC[x] = static_cast<uint16_t>(kandidat(pBl + x, pG + x));
            }
        });
    } else {
        Durchlauf([this, w](long, long o) {
            for (long x : {o, o + w + 1}) {
                pB[x] = static_cast<uint16_t>(FarbtonGlaettung(pR + x, pG + x));
                pC[x] = static_cast<uint16_t>(FarbtonGlaettung(pBl + x, pG + x));
            }
        });
    }
    UpdateZeitTabelle("FarbtonGlaettung...");
    // Starts again for each smoothing, so the logged number counts this round's replacements, red
    // and blue together.
    ersetzungen = 0;
    if (DirekteSchritte().bekannt) {
        int anzahl = 0;
        auto ersetze = [w, &anzahl](const uint16_t* k, uint16_t* h) {
            if (k[0] == 0) return;
            ++anzahl;
            *h = static_cast<uint16_t>(dserie::KandidatAnwenden(k, *h, w));
        };
        Durchlauf([this, w, &ersetze](long, long o) {
            for (long x : {o, o + w + 1}) {
                ersetze(pB + x, pR + x);
                ersetze(pC + x, pBl + x);
            }
        });
        ersetzungen = anzahl;
    } else {
        Durchlauf([this, w](long, long o) {
            for (long x : {o, o + w + 1}) {
                FarbtonGlaettung1(pB + x, pR + x);
                FarbtonGlaettung1(pC + x, pBl + x);
            }
        });
    }
    Beschrifte("FarbtonGlaettung1... Anz %d ", ersetzungen, 0);
}

void BMFarbinterpolationD001::StufeFarbtonInterpolation() {
    const long w = outColumns;
    if (DirekteSchritte().anteilD001)
        Durchlauf([this, w](long, long o) {
            // The two green sites of the cell. Their four direct neighbours are all red or blue
            // sites, so the pass reads no share that it also writes, and planes can be updated in
            // place.
            for (long x : {o + 1, o + w}) {
                pR[x] = AnteilAmGruen(pR + x, pG + x, w);
                pBl[x] = AnteilAmGruen(pBl + x, pG + x, w);
            }
        });
    else
        Durchlauf([this, w](long, long o) {
            for (long x : {o + 1, o + w}) {
                FarbtonInterpolation(pR + x, pG + x);
                FarbtonInterpolation(pBl + x, pG + x);
            }
        });
    UpdateZeitTabelle("FarbtonInterpolation...");
}

void BMFarbinterpolationD001::StufeFarbBerechnung() {
    const long w = outColumns;
    if (DirekteSchritte().bekannt)
        Durchlauf([this, w](long, long o) {
            // All four samples of the cell are converted in place: the shares in pR and pBl become
            // colours. This has to be the last stage, since a second visit would take colours for
            // shares.
            for (long x : {o, o + 1, o + w, o + w + 1}) Berechne(pR + x, pG + x, pBl + x);
        });
    else
        Durchlauf([this, w](long, long o) {
            for (long x : {o, o + 1, o + w, o + w + 1}) FarbBerechnung(pR + x, pG + x, pBl + x);
        });
    UpdateZeitTabelle("FarbBerechnung...");
}

// ---------------------------------------------------------------------------
// Topology change

void BMFarbinterpolationD001::TopologieAuf(uint16_t* ebene) {
    // The mosaic's geometry goes into numbered slots that TopologieZurueck reads back by the same
    // numbers. There is one set of slots, so a second change before the way back would overwrite
    // the mosaic's values.
    gespeichert[0] = bayerColumns;
    gespeichert[1] = bayerRows;
    gespeichert[2] = bayerColumns2;
    gespeichert[3] = diagMinus;
    gespeichert[4] = diagPlus;
    gespeichert[5] = firstRow;
    gespeichert[6] = firstColumn;
    gespeichert[7] = outFirstRow;
    gespeichert[8] = outFirstColumn;
    gespeicherteEingabe = ein;
    gespeichertesBayer = bayer;
    // From here on input and output share one geometry, so the mosaic strides and starts equal the
    // output ones and the same stage code can read the green plane.
    bayerColumns = outColumns;
    bayerRows = outRows;
    bayerColumns2 = outColumns2;
    bayerRows2 = outRows2;
    diagMinus = outDiagMinus;
    diagPlus = outDiagPlus;
    firstRow = outFirstRow;
    firstColumn = outFirstColumn;
    rows = outWorkRows;
    columns = outWorkColumns;
    ein = ebene;
    einSpalten = outColumns;
    // The grid's origin moves onto the green site of the red row.
    wartenderVersatz += 1;
}

void BMFarbinterpolationD001::TopologieZurueck(int versatz) {
    // Shifts and shrinks made meanwhile carry over to the mosaic area.
    const int dr = outFirstRow - gespeichert[7];
    // The columns moved by the shift and by the borders of the passes in between. In D001 that is
    // 1 + 3 x 2 = 7, so a mosaic start column of 14 comes back as 21.
    const int dc = outFirstColumn - gespeichert[8];
    bayerColumns = gespeichert[0];
    bayerRows = gespeichert[1];
    bayerColumns2 = gespeichert[2];
    bayerRows2 = 2 * bayerRows;
    diagMinus = gespeichert[3];
    diagPlus = gespeichert[4];
    firstRow = gespeichert[5] + dr;
    firstColumn = gespeichert[6] + dc;
    rows = outWorkRows;
    columns = outWorkColumns;
    ein = gespeicherteEingabe;
    bayer = gespeichertesBayer;
    einSpalten = bayerColumns;
    // Added to any shift still waiting, and applied with the next pass.
    wartenderVersatz += versatz;
}

int BMFarbinterpolationD001::ChangeTopologieBMtoGruen() {
    TopologieAuf(pG);
    return 1;
}

int BMFarbinterpolationD001::ChangeTopologieBMtoGruenBack() {
    // One more column after the one from the change to green makes two, a full Bayer period, so
    // cells start on a red site again.
    TopologieZurueck(1);
    return 1;
}

// ---------------------------------------------------------------------------
// Stage steps

int BMFarbinterpolationD001::GruenAufBlauInterpolation() {
    const long w = outColumns;
    // The blue site lies one row and one column into the cell. Its row estimate goes to zo + w + 1
    // and its column estimate to the slot right of it, the layout in which the share stage reads
    // pairs.
    const uint16_t* v = ein + zm + einSpalten + 1;
    pA[zo + w + 1] = static_cast<uint16_t>(KruemmungsInterpolationW(v));
    pA[zo + w + 2] = static_cast<uint16_t>(KruemmungsInterpolationS(v));
    return 1;
}

int BMFarbinterpolationD001::GruenAufRotInterpolation() {
    const uint16_t* v = ein + zm;
    pA[zo] = static_cast<uint16_t>(KruemmungsInterpolationW(v));
    pA[zo + 1] = static_cast<uint16_t>(KruemmungsInterpolationS(v));
    return 1;
}

using dserie::Anteile;
using dserie::AnteileMitOffset;

int BMFarbinterpolationD001::FarbtonAufRotBerechnung() {
    const uint16_t* m = ein + zm;
    // One turn per green estimate. The paired layout makes the diagonals match: from zo + 1 a step
    // of w + 1 leads to zo + w + 2, the blue site's column estimate, so row estimates are compared
    // with row estimates and column ones with column ones.
    for (long x : {zo, zo + 1}) {
        const int b = FarbKorrelation3m2(pA + x, m);
        Anteile(anteilSkala, pA[x], m[0], b, pB + x, pC + x);
    }
    return 1;
}

int BMFarbinterpolationD001::FarbtonAufBlauBerechnung() {
    const uint16_t* m = ein + zm + einSpalten + 1;
    const long ob = zo + outColumns + 1;
    for (long x : {ob, ob + 1}) {
        const int r = FarbKorrelation3m2(pA + x, m);
        // At a blue site the measured value is blue and red is the estimate, so the two change
        // places compared with the red site. pB thus holds red shares and pC blue shares at both
        // kinds of site.
        Anteile(anteilSkala, pA[x], r, m[0], pB + x, pC + x);
    }
    return 1;
}

int BMFarbinterpolationD001::FarbtonAufRotBerechnungNeu() {
    const long o = zo;
    // Both hypotheses share the final green; they differ in the adapted red of pB, by row or by
    // column, and in the blue estimated from the like-adapted diagonal neighbours. The results
    // stay in members until FarbtonAnpassungRotUndBlau mixes them for this cell.
    const int g = pG[o];
    AnteileMitOffset(anteilSkala, anteilOffset, pB[o], g, FarbKorrelation3m2Neu(pG + o, pB + o),
                     &rotH_R, &blauH_R);
    AnteileMitOffset(anteilSkala, anteilOffset, pB[o + 1], g,
                     FarbKorrelation3m2Neu(pG + o, pB + o + 1), &rotV_R, &blauV_R);
    return 1;
}

int BMFarbinterpolationD001::FarbtonAufBlauBerechnungNeu() {
    const long o = zo + outColumns + 1;
    const int g = pG[o];
    AnteileMitOffset(anteilSkala, anteilOffset, FarbKorrelation3m2Neu(pG + o, pB + o), g, pB[o],
                     &rotH_B, &blauH_B);
    AnteileMitOffset(anteilSkala, anteilOffset, FarbKorrelation3m2Neu(pG + o, pB + o + 1), g,
                     pB[o + 1], &rotV_B, &blauV_B);
    return 1;
}

int BMFarbinterpolationD001::FarbtonAnpassungRotUndBlau() {
    // The hypothesis with the less saturated colour gets the larger weight.
    auto mische = [](int rH, int rV, int bH, int bV, uint16_t* r, uint16_t* b) {
        // The distance between red and blue share serves as saturation. With shares 600 and 500 by
        // row and 900 and 600 by column, dH is 100 and dV is 300; red becomes (180000 + 90000) /
        // 400 = 675 and blue 525. If both distances are 0 the row's values stand.
        const long long dH = std::llabs(static_cast<long long>(rH) - bH);
        const long long dV = std::llabs(static_cast<long long>(rV) - bV);
        if (dH + dV == 0) {
            *r = static_cast<uint16_t>(rH);
            *b = static_cast<uint16_t>(bH);
            return;
        }
        *r = static_cast<uint16_t>((rH * dV + rV * dH) / (dH + dV));
        *b = static_cast<uint16_t>((bH * dV + bV * dH) / (dH + dV));
    };
    mische(rotH_R, rotV_R, blauH_R, blauV_R, pR + zo, pBl + zo);
    const long ob = zo + outColumns + 1;
    mische(rotH_B, rotV_B, blauH_B, blauV_B, pR + ob, pBl + ob);
    return 1;
}

template <bool direkt>
void BMFarbinterpolationD001::GruenWichtung(long o) {
    const long w = outColumns;
    auto mass = [this](const uint16_t* v, const uint16_t* u, int s) -> long long {
        // The direct variant uses the free kernel; the other goes through the member function, so
        // that a class with a measure of its own is respected.
        if (direkt) return dserie::KruemmungsMass(v, s) + dserie::KruemmungsMass(u, s);
        return FarbtonKruemmungsMass(v, u, s);
    };
    const long long a = mass(pB + o, pC + o, 2);
    const long long b = mass(pB + o + 1, pC + o + 1, static_cast<int>(2 * w));
    const long long h = pA[o], v = pA[o + 1];
    gruenZiel[o] = static_cast<uint16_t>(
        Klemme(a + b > 0 ? TabellenMittel(h * b + v * a, a + b) : (h + v) / 2));
}

int BMFarbinterpolationD001::GruenWichtungAufRot() {
    GruenWichtung<false>(zo);
    return 1;
}

int BMFarbinterpolationD001::GruenWichtungAufBlau() {
    GruenWichtung<false>(zo + outColumns + 1);
    return 1;
}

void BMFarbinterpolationD001::GruenUndFarbtonWichtung(long o) {
    const long w = outColumns;
    // Makes the same choice as GruenWichtung but carries the shares along: one pair of weights
    // mixes green, red share and blue share, so the three stay consistent. If both measures are 0,
    // plain means replace the division.
    const long long a = FarbtonKruemmungsMass(pB + o, pC + o, 2);
    const long long b = FarbtonKruemmungsMass(pB + o + 1, pC + o + 1, static_cast<int>(2 * w));
    if (a + b == 0) {
        gruenZiel[o] = static_cast<uint16_t>(Klemme((pA[o] + pA[o + 1]) >> 1));
        pR[o] = static_cast<uint16_t>((pB[o] + pB[o + 1]) >> 1);
        pBl[o] = static_cast<uint16_t>((pC[o] + pC[o + 1]) >> 1);
        return;
    }
    const float fa = static_cast<float>(a), fb = static_cast<float>(b), s = fa + fb;
    auto mische = [fa, fb, s](const uint16_t* p) {
        return TruncClamp<int>((static_cast<float>(p[0]) * fb + static_cast<float>(p[1]) * fa) / s);
    };
    gruenZiel[o] = static_cast<uint16_t>(Klemme(mische(pA + o)));
    pR[o] = static_cast<uint16_t>(mische(pB + o));
    pBl[o] = static_cast<uint16_t>(mische(pC + o));
}

int BMFarbinterpolationD001::GruenUndFarbtonWichtungAufRot() {
    GruenUndFarbtonWichtung(zo);
    return 1;
}

int BMFarbinterpolationD001::GruenUndFarbtonWichtungAufBlau() {
    GruenUndFarbtonWichtung(zo + outColumns + 1);
    return 1;
}

int BMFarbinterpolationD001::RotWertAnpassungAnGruenRichtung() {
    const uint16_t* m = ein + zm;
    const long o = zo;
    pB[o] = static_cast<uint16_t>(FarbAnpassung(m, pG + o, 1, 1));
    pB[o + 1] = static_cast<uint16_t>(FarbAnpassung(m, pG + o, einSpalten, outColumns));
    return 1;
}

int BMFarbinterpolationD001::BlauWertAnpassungAnGruenRichtung() {
    const uint16_t* m = ein + zm + einSpalten + 1;
    const long o = zo + outColumns + 1;
    pB[o] = static_cast<uint16_t>(FarbAnpassung(m, pG + o, 1, 1));
    pB[o + 1] = static_cast<uint16_t>(FarbAnpassung(m, pG + o, einSpalten, outColumns));
    return 1;
}

// ---------------------------------------------------------------------------
// Kernels

int BMFarbinterpolationD001::KruemmungsInterpolation(const uint16_t* v, int s) {
    // The three variants differ in their step alone: a given one, 1 along the row, or the current
    // input stride along the column. The last follows a topology change through einSpalten.
    return Klemme(dserie::KruemmungsFit<int>(v, s, nullptr));
}

int BMFarbinterpolationD001::KruemmungsInterpolationW(const uint16_t* v) {
    return Klemme(dserie::KruemmungsFit<int>(v, 1, nullptr));
}

int BMFarbinterpolationD001::KruemmungsInterpolationS(const uint16_t* v) {
    return Klemme(dserie::KruemmungsFit<int>(v, einSpalten, nullptr));
}

int BMFarbinterpolationD001::FarbKorrelation3(const uint16_t* v, const uint16_t* u, int sv,
                                              int su) {
    // The smoothness measure comes back through letztesMass, which the next call overwrites;
    // callers must fetch it in between.
    return Korrelation3(v, u, sv, su, &letztesMass);
}

inline int BMFarbinterpolationD001::Korrelation3(const uint16_t* v, const uint16_t* u, long sv,
                                                long su, int* mass) const {
    // Estimates the colour at the centre of v from the colours at the two neighbours in u, guided
    // by the greens in v. The two strides are separate because v and u can be planes of different
    // width.
    const float g0 = v[0], gp = v[sv], gm = v[-sv], yp = u[su], ym = u[-su];
    const bool posP = v[sv] > 0, posM = v[-sv] > 0;
    // The colour's excess over green, relative to the green. A green of 0 would divide by zero, so
    // that side's difference counts as 0.
    const float dp = posP ? (yp - gp) / gp : 0.0f;
    const float dm = posM ? (ym - gm) / gm : 0.0f;
    const float lo = gp < gm ? gp : gm;
    const float hi = gp < gm ? gm : gp;
    float f;
    if (gp == gm) {
        // With equal greens on both sides there is no slope to follow, so the centre green is
        // scaled by the mean relative difference. Greens of 128 with colours 192 and 160 give 0.5
        // and 0.25; a centre green of 256 yields 256 + 256 x 0.75 / 2 = 352.
        f = posM ? g0 + g0 * (dp + dm) / 2.0f : (yp + ym) / 2.0f;
    } else if (g0 < lo || g0 > hi) {
        // The centre green lies outside its neighbours' span, where a straight line would
        // extrapolate. Relative differences are used instead, from one side alone if the other
        // side's green is 0.
        if (posP && posM) {
            f = BeidseitigeSchaetzung(g0, gp, gm, dp, dm);
        } else if (posM) {
            f = g0 + g0 * dm;
        } else if (posP) {
            f = g0 + g0 * dp;
        } else {
            f = 0.0f;
        }
    } else {
        // Inside the span the colour follows the green linearly. With greens 100 and 200, centre
        // 150 and colours 50 and 90 the result is 50 + 0.5 x 40 = 70.
        f = ym + (g0 - gm) / (gp - gm) * (yp - ym);
    }
    // The measure is the colour's curvature around the estimate plus its gradient. For colours 50
    // and 90 and estimate 70 that is 0 + 40 = 40. A small value marks a direction in which the
    // estimate is well supported.
    const float k = yp + ym - 2.0f * f;
    const float d = yp - ym;
    const long long summe =
        static_cast<long long>(BegrenzeMass(k < 0 ? -k : k)) + BegrenzeMass(d < 0 ? -d : d);
    *mass = static_cast<int>(summe > kMaxMass ? kMaxMass : summe);
    return Klemme(TruncClamp<int>(f));
}

int BMFarbinterpolationD001::FarbKorrelation3alt(const uint16_t* v, const uint16_t* u, int sv,
                                                 int su) {
    const float g0 = v[0], gp = v[sv], gm = v[-sv], yp = u[su], ym = u[-su];
    const bool posP = v[sv] > 0, posM = v[-sv] > 0;
    // The relative difference of a missing side counts as 0.
    const float dp = posP ? (yp - gp) / gp : 0.0f;
    const float dm = posM ? (ym - gm) / gm : 0.0f;
    float f;
    if (gp == gm) {
        f = posM ? g0 + g0 * (dp + dm) / 2.0f : (yp + ym) / 2.0f;
    } else if (posP && posM) {
        // Unlike Korrelation3, this one has no linear case: any two different, non-zero greens
        // lead to the weighted relative differences.
        f = BeidseitigeSchaetzung(g0, gp, gm, dp, dm);
    } else if (posM) {
        f = g0 + g0 * dm;
    } else if (posP) {
        f = g0 + g0 * dp;
    } else {
        f = (yp + ym) / 2.0f;
    }
    // The measure here is the disagreement of the two relative differences, or the colour
    // difference when both greens are 0.
    const float d = posP || posM ? dp - dm : ym - yp;
    letztesMass = BegrenzeMass(d < 0 ? -d : d);
    return Klemme(TruncClamp<int>(f));
}

int BMFarbinterpolationD001::AchsenKreuzInterpolation(uint16_t* v) {
    const long w = outColumns;
    // Replaces v[0] by a blend of its row mean and its column mean, each weighted by the other
    // axis's difference. With dh = 10, dv = 30, a row mean of 200 and a column mean of 400 the
    // result is (6000 + 4000) / 40 = 250. The old v[0] is not read.
    const long long dh = std::llabs(static_cast<long long>(v[1]) - v[-1]);
    const long long dv = std::llabs(static_cast<long long>(v[-w]) - v[w]);
    const long long mh = (v[-1] + v[1]) >> 1, mv = (v[-w] + v[w]) >> 1;
    v[0] = static_cast<uint16_t>(dh + dv != 0 ? (dv * mh + dh * mv) / (dh + dv) : (mv + mh) >> 1);
    return 1;
}

int BMFarbinterpolationD001::FarbKorrelation3m2(const uint16_t* v, const uint16_t* u) {
    // One estimate along each diagonal, blended with crossed measures so that the smoother
    // diagonal counts more. Each measure is copied before the next call overwrites it. Greens are
    // stepped with output strides and colours with the input's, which equal the output's during
    // the second green round.
    const long long e1 = FarbKorrelation3(v, u, outDiagMinus, diagMinus);
    const long long m1 = letztesMass;
    const long long e2 = FarbKorrelation3(v, u, outDiagPlus, diagPlus);
    const long long m2 = letztesMass;
    if (m1 + m2 > 0) return TabellenMittel(e2 * m1 + e1 * m2, m1 + m2);
    return static_cast<int>((e1 + e2) / 2);
}

int BMFarbinterpolationD001::FarbKorrelation3m2Neu(const uint16_t* v, const uint16_t* u) {
    // As FarbKorrelation3m2, but here the colours come from an output-sized work plane, so both
    // arguments use the output strides.
    const long long e1 = FarbKorrelation3(v, u, outDiagMinus, outDiagMinus);
    const long long m1 = letztesMass;
    const long long e2 = FarbKorrelation3(v, u, outDiagPlus, outDiagPlus);
    const long long m2 = letztesMass;
    if (m1 + m2 > 0) return TabellenMittel(e2 * m1 + e1 * m2, m1 + m2);
    return static_cast<int>((e1 + e2) / 2);
}

int BMFarbinterpolationD001::KruemmungsMass(const uint16_t* v, int s) {
    return dserie::KruemmungsMass(v, s);
}

int BMFarbinterpolationD001::FarbtonKruemmungsMass(const uint16_t* v, const uint16_t* u, int s) {
    return KruemmungsMass(v, s) + KruemmungsMass(u, s);
}

int BMFarbinterpolationD001::FarbAnpassung(const uint16_t* c, const uint16_t* g, int sc, int sg) {
    return AnpassungsWert(c, g, sc, sg);
}

inline int BMFarbinterpolationD001::AnpassungsWert(const uint16_t* c, const uint16_t* g, long sc,
                                                  long sg) const {
    // Around a colour site the mosaic's direct neighbours are measured greens, so qm and qp say by
    // what factor the green changed there. The colour is scaled by their blend, which favours the
    // side whose green is closer to the centre. If both neighbours went from 128 to 192, the
    // factor is 1.5 and a colour of 200 becomes 300.
    const float qm = static_cast<float>(g[-sg]) * Kehrwert(c[-sc]);
    const float qp = static_cast<float>(g[sg]) * Kehrwert(c[sc]);
    const int dm = pixcore::Abs(g[0] - g[-sg]);
    const int dp = pixcore::Abs(g[0] - g[sg]);
    const float q = dm + dp > 0 ? (static_cast<float>(dm) * qp + static_cast<float>(dp) * qm) *
                                      Kehrwert(dm + dp)
                                : (qp + qm) * 0.5f;
    return Klemme(TruncClamp<int>(static_cast<float>(c[0]) * q));
}

int BMFarbinterpolationD001::PikDetektion(const uint16_t* v, int s) { return Pik(v, s); }

int BMFarbinterpolationD001::FarbtonGlaettung(const uint16_t* h, const uint16_t* g, int s) {
    return GlaettungLaengs(h, g, s);
}

int BMFarbinterpolationD001::FarbtonGlaettung(const uint16_t* h, const uint16_t* g) {
    const int w = outColumns;
    // The same rule as the direct loop in StufeGlaettung, but run through the class's own peak and
    // smoothing methods.
    return Kandidat(PikDetektion(h, w - 1), PikDetektion(h, w + 1),
                    [this, h, g](long s) { return FarbtonGlaettung(h, g, static_cast<int>(s)); },
                    w);
}

int BMFarbinterpolationD001::FarbtonGlaettung1(const uint16_t* k, uint16_t* h) {
    // A candidate of 0 leaves the share as it is and is not counted.
    if (k[0] == 0) return 1;
    ++ersetzungen;
    *h = static_cast<uint16_t>(dserie::KandidatAnwenden(k, *h, outColumns));
    return 1;
}

int BMFarbinterpolationD001::FarbtonInterpolation(uint16_t* h, const uint16_t* g) {
    *h = AnteilAmGruen(h, g, outColumns);
    return 1;
}

int BMFarbinterpolationD001::FarbBerechnung(uint16_t* r, const uint16_t* g, uint16_t* b) {
    Berechne(r, g, b);
    return 1;
}

inline void BMFarbinterpolationD001::Berechne(uint16_t* r, const uint16_t* g, uint16_t* b) const {
    // Unsigned as the shares and the green are; 64 bits so that a colour
    // sum of 16-bit data times a share cannot wrap.
    const uint64_t skala = static_cast<uint64_t>(anteilSkala);
    // The red and blue shares are parts of the scale, and what they leave is green's part.
    const uint64_t t = static_cast<uint64_t>(*r) + *b;
    const uint64_t gr = *g;
    // With a scale in the int range every product here stays below 2^50,
    // so the exact double quotient may stand in for the integer division.
    const bool doppelt = anteilSkala >= 0;
    auto teile = [doppelt](uint64_t a, uint64_t d) -> uint64_t {
        return doppelt ? static_cast<uint64_t>(dserie::Quot(static_cast<long long>(a),
                                                            static_cast<long long>(d)))
                       : a / d;
    };
    // Dividing the green by its own part gives the sum of the three colours. With scale 32767,
    // green 1000 and shares 10000 and 6383, t is 16383 and s = 32767000 / 16384 = 1999; red
    // becomes 610 and blue 389. When the shares use up the scale, three times the green stands in,
    // which avoids a zero or wrapped divisor.
    uint64_t s = t < skala ? teile(skala * gr, skala - t) : 3 * gr;
    // A tiny green part would blow the sum up, so it may exceed the green by the brightness limit
    // at most.
    if (s > gr + helligkeitsGrenze) s = gr + helligkeitsGrenze;
    // s is 0 when the green is 0. Both colours are then 0 before Klemme holds them in the grey
    // range.
    const long long rot = s == 0 ? 0 : static_cast<long long>(teile(s * *r, skala));
    const long long blau = s == 0 ? 0 : static_cast<long long>(teile(s * *b, skala));
    *r = static_cast<uint16_t>(Klemme(rot));
    *b = static_cast<uint16_t>(Klemme(blau));
}
