/*
 * Reduces colour moire in a region of a three-plane image by filtering plane 1 and plane 3 as
 * shares of the sum of all three planes. Lauf drives a run: it checks the planes, copies plane 2
 * to out2, writes the shares to out1 and out3 and keeps the sums, then calls an inner step that
 * must leave its results in redShare and blueShare. After that it rebuilds grey values from shares
 * and sums, or for diagnostics copies the two planes out as they are. The inner steps compare
 * Gauss and box means of growing length; the classes differ in how they decide where a band
 * between two means is taken away. Planes, sizes and work buffers are members set up per run, so
 * inner steps work only inside Lauf.
 */
#include "filters/BPMoireFilter.h"

#include "core/BildFunktionen.h"
#include "core/GaussFilter.h"
#include "core/GlaettungsFilter.h"
#include "core/GrauwertArithmetik.h"
#include "core/Numerik.h"
#include "filters/KastenFilter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

// Pixels per count step for each stage; the constructor copies them into unitsPerStep, where both
// the forecast and the running counter read them.
constexpr int kStufenEinheiten[3] = {2967, 20410, 19230};
constexpr int kSchrittEinheiten = 100;  // monitor units per count step of a run
constexpr int kLaengsteGauss = 1000;     // the fast Gauss mean's own limit

// Saturates instead of wrapping: 70000 becomes 65535 and -5 becomes 0.
uint16_t Wert16(int64_t v) { return static_cast<uint16_t>(pixcore::Clamp<int64_t>(v, 0, 65535)); }

int64_t Betrag(int64_t v) { return v < 0 ? -v : v; }

bool Gleich(const CI2Matrix* a, const CI2Matrix* b) { return a->rows == b->rows && a->columns == b->columns; }

size_t Pixel(const CI2Matrix* m) { return static_cast<size_t>(m->rows) * static_cast<size_t>(m->columns); }

// A plane that frees its buffer when it goes out of scope (a plain matrix
// leaves that to its owner).
struct Arbeitsebene : CI2Matrix {
    Arbeitsebene() = default;
    Arbeitsebene(const Arbeitsebene&) = delete;
    Arbeitsebene& operator=(const Arbeitsebene&) = delete;
    ~Arbeitsebene() override { Clear(); }
};

// A work plane of the given size; a plane that cannot be had ends the run
// with the memory code.
void Ebene(CI2Matrix& m, int rows, int columns) {
    // Turns the return code into an exception so that inner steps need no checks of their own;
    // Lauf catches it and returns BPMOIRE_FEHLER_SPEICHER.
    if (m.Create(rows, columns) != 0) throw std::bad_alloc();
}

// Per pixel over planes of one size: out[i] = f(i).
template <class F>
void JedesPixel(CI2Matrix* out, F&& f) {
    // The size comes from the output alone, so callers compare the planes with Gleich first. The
    // output may also be an input, because f(i) has read its pixel before the result is stored;
    // the reductions that overwrite a coarse mean in place rely on this.
    const size_t n = Pixel(out);
    for (size_t i = 0; i < n; ++i) out->data[i] = f(i);
}

bool HatGroesse(const CI2Matrix* m, int rows, int columns) {
    return m && m->data && m->rows == rows && m->columns == columns;
}

bool Enthaelt(const CI2Matrix* m, const CBereich_Offset* r) {
    // lastRow and lastColumn belong to the region, so they must stay below the plane's size, and a
    // region holds at least one pixel.
    return m && m->data && r->firstRow >= 0 && r->firstColumn >= 0 && r->lastRow >= r->firstRow &&
           r->lastColumn >= r->firstColumn && r->lastRow < m->rows && r->lastColumn < m->columns;
}

}  // namespace

// ---------------------------------------------------------------------------
// 000: shares, rebuild, bookkeeping

BPMoireFilter000::BPMoireFilter000()
    : FilterRahmen(kGeliehen), region(nullptr), in1(nullptr), in2(nullptr), in3(nullptr), out1(nullptr), out2(nullptr), out3(nullptr),
      stageCount(1), currentStage(0), stageMargin(), unitRest(0), unitsPerStep(),
      currentUnits(1000), count(0), maximum(0), interval(1), inRows(0), inColumns(0), regionFirstRow(0),
      regionFirstColumn(0), regionRows(0), regionColumns(0), outRows(0), outColumns(0), maxGrey(0x3fff) {
    for (int i = 0; i < 3; ++i) unitsPerStep[i] = kStufenEinheiten[i];
}

BPMoireFilter000::~BPMoireFilter000() { ParameterExit(); }

int BPMoireFilter000::LaengenPruefen() { return 0; }

// Checks run from the cheapest to the allocation, and the output planes are not written here, so a
// refused run leaves them as they were. Inputs must contain the region, while outputs must have
// exactly its size. Returns 0 when the run may start.
int BPMoireFilter000::ParameterInitUndCheck() {
    // The region's null test has to stand first, since Enthaelt reads its fields without asking.
    if (!region || !Enthaelt(in1, region) || !Enthaelt(in2, region) || !Enthaelt(in3, region))
        return BPMOIRE_FEHLER_GROESSE;
    // The shares read the three inputs with one stride.
    if (!Gleich(in1, in2) || !Gleich(in1, in3)) return BPMOIRE_FEHLER_GROESSE;
    inRows = in1->rows;
    inColumns = in1->columns;
    regionFirstRow = region->firstRow;
    regionFirstColumn = region->firstColumn;
    // Both ends count: rows 10 to 109 are 100 rows.
    regionRows = region->lastRow - region->firstRow + 1;
    regionColumns = region->lastColumn - region->firstColumn + 1;
    if (!HatGroesse(out1, regionRows, regionColumns) || !HatGroesse(out2, regionRows, regionColumns) ||
        !HatGroesse(out3, regionRows, regionColumns))
        return BPMOIRE_FEHLER_GROESSE;
    outRows = out1->rows;
    outColumns = out1->columns;
    // Has to follow the region sizes, because the check measures the filter windows against
    // regionRows and regionColumns.
    const int laengen = LaengenPruefen();
    if (laengen != 0) return laengen;
    try {
        Ebene(redShare, outRows, outColumns);
        Ebene(blueShare, outRows, outColumns);
        // A sum of three 16-bit values reaches 196605, too much for a plane, hence the separate
        // 32-bit buffer.
        sums.assign(Pixel(out1), 0);
    } catch (const std::bad_alloc&) {
        ParameterExit();
        return BPMOIRE_FEHLER_SPEICHER;
    }
    currentUnits = 1000;
    unitRest = 0;
    return 0;
}

int BPMoireFilter000::ParameterExit() {
    redShare.Clear();
    blueShare.Clear();
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<int32_t>().swap(sums);
    return 1;
}

// Splits colour from brightness: a share is value x maxGrey / sum, cut to an integer. With maxGrey
// 16383 and the pixel 100, 200, 100 the sum is 400 and the first share is 1638300 / 400 = 4095. A
// black pixel has no ratio and gets shares of 0.
int BPMoireFilter000::FarbtonErzeugung() {
    const int64_t m = maxGrey;
    for (int r = 0; r < outRows; ++r) {
        // The source offset uses the input stride and the region's corner, while the target is
        // packed from 0. One offset serves all three inputs, which is why they must be of equal
        // size.
        const std::ptrdiff_t quelle = static_cast<std::ptrdiff_t>(regionFirstRow + r) * inColumns + regionFirstColumn;
        const std::ptrdiff_t ziel = static_cast<std::ptrdiff_t>(r) * outColumns;
        for (int c = 0; c < outColumns; ++c) {
            const int64_t R = in1->data[quelle + c], G = in2->data[quelle + c], B = in3->data[quelle + c];
            const int64_t S = R + G + B;
            out1->data[ziel + c] = S ? Wert16(R * m / S) : 0;
            out3->data[ziel + c] = S ? Wert16(B * m / S) : 0;
            sums[static_cast<size_t>(ziel + c)] = static_cast<int32_t>(S);
        }
    }
    return 1;
}

// The inverse of FarbtonErzeugung, using the sums of the unfiltered input. Both divisions cut off,
// so even an unfiltered share can come back one lower: 400 x 4095 / 16383 gives 99 where the input
// was 100.
int BPMoireFilter000::FarbErzeugung() {
    const int64_t m = maxGrey;
    const size_t n = Pixel(out1);
    for (size_t i = 0; i < n; ++i) {
        const int64_t S = sums[i];
        // A maximum below 1 gives no shares to rebuild from.
        if (S == 0 || m < 1) {
            out1->data[i] = out3->data[i] = 0;
            continue;
        }
        // The cap at maxGrey also applies to pixels whose input was brighter than that.
        out1->data[i] = Wert16(std::min(m, S * redShare.data[i] / m));
        out3->data[i] = Wert16(std::min(m, S * blueShare.data[i] / m));
    }
    return 1;
}

// Diagnostic counterpart of FarbErzeugung: the two planes are bands, marks or factors, so
// multiplying them by the sums would make no sense.
int BPMoireFilter000::FarbUebernahme() {
    std::copy(redShare.data, redShare.data + Pixel(out1), out1->data);
    std::copy(blueShare.data, blueShare.data + Pixel(out3), out3->data);
    return 1;
}

// Closes a stage: the region shrinks by the stage's margin on all four sides and the counter
// changes to that stage's units. The last stage index is kept on further calls, so the arrays are
// not overrun.
int BPMoireFilter000::UpdateArbeitsbereich() {
    const int margin = stageMargin[currentStage];
    regionFirstRow += margin;
    regionFirstColumn += margin;
    regionRows -= 2 * margin;
    regionColumns -= 2 * margin;
    const int units = unitsPerStep[currentStage];
    if (units > 0 && currentUnits > 0) {
        // Carries the started count step over in proportion: a rest of 500 out of 1000 becomes
        // 1483 out of 2967. This has to happen before currentUnits is replaced.
        unitRest = pixcore::ToInt(static_cast<int64_t>(unitRest) * units / currentUnits);
        currentUnits = units;
    }
    if (currentStage < kMaxStufen - 1) ++currentStage;
    return 1;
}

// Books one output row per call. With 1000 units and 2500 columns the first call adds 2 and keeps
// 500, the second reaches 3000 and adds 3, so no pixels are lost between rows.
int BPMoireFilter000::UpdatePixelCounter() {
    if (currentUnits <= 0) return 1;
    unitRest += outColumns;
    count += unitRest / currentUnits;
    unitRest %= currentUnits;
    return 1;
}

// Forecasts the count steps by adding up the pixels of the stages, plus one for the unfinished
// step. One stage without margin over 100 x 100 pixels gives 10000 / 2967 = 3, so 4 is returned.
// Without a region the answer is 1.
int BPMoireFilter000::GetMaxSendCount(CBereich_Offset* r, CI2Matrix* in) {
    region = r;
    in1 = in;
    if (!r) return 1;
    int64_t rows = r->lastRow - r->firstRow + 1, columns = r->lastColumn - r->firstColumn + 1, u = 0, n = 0;
    const int64_t erste = unitsPerStep[0] > 0 ? unitsPerStep[0] : 1;
    for (int s = 0; s < stageCount && s < kMaxStufen; ++s) {
        rows -= 2 * stageMargin[s];
        columns -= 2 * stageMargin[s];
        const int64_t units = unitsPerStep[s] > 0 ? unitsPerStep[s] : 1;
        u = u * units / erste;
        // Both sides are tested because two negative lengths would multiply to a positive pixel
        // count.
        if (rows > 0 && columns > 0) u += rows * columns;
        n += u / units;
        u %= units;
    }
    return pixcore::ToInt(n + 1);
}

void BPMoireFilter000::Masse(int& a, int& b) const {
    a = outRows;
    b = outColumns;
}

void BPMoireFilter000::Eintrag(const char* format, int value) {
    char text[CTimeTable::kTextLength];
    // Texts longer than the buffer are cut off. Formats without a placeholder are allowed; the
    // value is then ignored.
    std::snprintf(text, sizeof text, format, value);
    UpdateZeitTabelle(text);
}

int BPMoireFilter000::SetParameter(int*, double*) { return 1; }
int BPMoireFilter000::GetParameter(int*, double*) { return 1; }

int BPMoireFilter000::SetParameterPVIA(int* ints, double*) {
    // Stored unchecked: a value below 1 makes FarbErzeugung write zeros to planes 1 and 3.
    if (ints) maxGrey = ints[0];
    return 1;
}

int BPMoireFilter000::GetParameterPVIA(int* ints, double*) {
    if (ints) ints[0] = maxGrey;
    return 1;
}

// Frame shared by the runs. The inner step finds the shares in out1 and out3 and plane 2 in out2,
// all of region size, and must fill redShare and blueShare. Running out of memory becomes a return
// code; another exception passes on to the caller, but only after the work buffers are freed.
template <class F>
int BPMoireFilter000::Lauf(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3, CI2Matrix* o1,
                           CI2Matrix* o2, CI2Matrix* o3, F&& inner, Laufart art) {
    region = r;
    in1 = i1, in2 = i2, in3 = i3, out1 = o1, out2 = o2, out3 = o3;
    const bool counted = art == kFilterlauf;
    if (counted) Zaehlschritt(kSchrittEinheiten);
    Neubeginn(true);
    UpdateZeitTabelle("Start BP");
    const int rc = ParameterInitUndCheck();
    if (rc != 0) return rc;
    try {
        currentStage = 0;
        // Done before the inner step because that step reads green from out2; some diagnostics
        // overwrite it there afterwards.
        BVA_CopyMatrix(region, in2, out2);  // green passes unchanged
        FarbtonErzeugung();
        UpdateZeitTabelle("FarbtonErzeugung");
        if (counted) Fortschritt(kSchrittEinheiten);
        inner();
        if (art != kOhneFilter) UpdateZeitTabelle("BandpassFilter");
        if (art != kDiagnose)
            FarbErzeugung();
        else
            FarbUebernahme();
        UpdateZeitTabelle("FarbErzeugung");
        if (counted) Fortschritt(kSchrittEinheiten);
    } catch (const std::bad_alloc&) {
        // The output planes may already hold shares rather than grey values, so after this code
        // their contents are not an image.
        ParameterExit();
        return BPMOIRE_FEHLER_SPEICHER;
    } catch (...) {
        ParameterExit();
        throw;
    }
    ParameterExit();
    return 0;
}

int BPMoireFilter000::Korrektur(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3, CI2Matrix* o1,
                                CI2Matrix* o2, CI2Matrix* o3) {
    return Lauf(
        r, i1, i2, i3, o1, o2, o3,
        [this] {
            // No filtering: the shares go straight to the place the rebuild reads from, so planes
            // 1 and 3 come back unchanged apart from rounding and the cap at maxGrey.
            std::copy(out1->data, out1->data + Pixel(out1), redShare.data);
            std::copy(out3->data, out3->data + Pixel(out3), blueShare.data);
        },
        kOhneFilter);
}

// ---------------------------------------------------------------------------
// 001: relative band reduction and the band magnitudes

BPMoireFilter001::BPMoireFilter001() : mode(0), L1(1), L2(20) {}

// This class opens no window of middle length, so it answers with L1, which the check covers
// anyway.
int BPMoireFilter001::MittlereLaenge() const { return L1; }

int BPMoireFilter001::LaengenPruefen() {
    // Every window a run of the family may open: the Gauss and box means of
    // L1, 2 x L1, the middle length, L2, and the widest dilation (3).
    const int64_t l1 = L1, l2 = L2, lmid = MittlereLaenge();
    if (l1 < 1 || l2 < 1 || lmid < 1 || l1 > kLaengsteGauss) return BPMOIRE_FEHLER_LAENGE;
    // Computed in 64 bits because twice a large L2 would overflow an int. With L1 = 1 and L2 = 20
    // the widest radius is 20, its window 41, and the shorter side of the region must be at least
    // 43.
    const int64_t weiteste = std::max({2 * l1, l2, lmid, int64_t{3}});
    const int64_t kleinste = std::min(regionRows, regionColumns);
    if (2 * weiteste + 1 > kleinste - 2) return BPMOIRE_FEHLER_LAENGE;
    return 0;
}

// Each box mean is taken from the same Gauss-smoothed plane, not from the previous mean. Null
// outputs are skipped, and lmid matters only when cm is given, so callers without it pass 0. The
// input c stays untouched, since the Gauss mean goes to a temporary.
void BPMoireFilter001::Baender(CI2Matrix* c, CI2Matrix* c1, CI2Matrix* cm, CI2Matrix* c2, int lmid) {
    Arbeitsebene t;
    Ebene(t, outRows, outColumns);
    SchnelleGaussMittelung(L1, c, &t);
    if (c1) SchnelleKastenMittelung(L1, &t, c1);
    if (cm) SchnelleKastenMittelung(lmid, &t, cm);
    if (c2) SchnelleKastenMittelung(L2, &t, c2);
}

// Limits the colour band, c1 minus c2, to the relative strength of the green band at the same
// pixel. Structure that green shows too is kept, and what only the colour shows is damped. The
// plane g serves the size check alone, and c2 is both coarse mean and result.
int BPMoireFilter001::BandPassReduktion(CI2Matrix* g, CI2Matrix* g1, CI2Matrix* g2, CI2Matrix* c, CI2Matrix* c1,
                                        CI2Matrix* c2) {
    if (!Gleich(g, g1)) return -1;
    if (!Gleich(g, g2) || !Gleich(g, c) || !Gleich(g, c1) || !Gleich(g, c2)) return -2;
    JedesPixel(c2, [&](size_t i) {
        const int64_t k = g2->data[i] ? g2->data[i] : 1;
        const int64_t m = Betrag(g1->data[i] - k) * 1000 / k;
        const int64_t s = c2->data[i] ? c2->data[i] : 1;
        const int64_t o = c1->data[i] - s;
        // Strengths are per mille of the coarse mean. Green 1100 over 1000 gives m = 100; colour
        // 1200 over 1000 gives o = 200 and t = 200, so half the band stays and c = 1250 becomes
        // 1150. If green is the stronger one, t equals m and c is unchanged. The 1 prevents a
        // division by zero where both bands are flat.
        const int64_t t = std::max({Betrag(o) * 1000 / s, m, int64_t{1}});
        return Wert16(std::max<int64_t>(1, m * o / t + c->data[i] - o));
    });
    return 1;
}

// Shows how much of the band the reduction would take, in per mille: m = 100 and t = 200 give 500.
// The result is at least 1, and a pixel with a flat green band gives 1000 even if the colour is
// flat too.
int BPMoireFilter001::BandPassReduktionFaktor(CI2Matrix* g, CI2Matrix* g1, CI2Matrix* g2, CI2Matrix* c,
                                              CI2Matrix* c1, CI2Matrix* c2) {
    if (!Gleich(g, g1)) return -1;
    if (!Gleich(g, g2) || !Gleich(g, c) || !Gleich(g, c1) || !Gleich(g, c2)) return -2;
    JedesPixel(c2, [&](size_t i) {
        const int64_t k = g2->data[i] ? g2->data[i] : 1;
        const int64_t m = Betrag(g1->data[i] - k) * 1000 / k;
        const int64_t s = c2->data[i] ? c2->data[i] : 1;
        const int64_t t = std::max({Betrag(c1->data[i] - s) * 1000 / s, m, int64_t{1}});
        return Wert16(std::max<int64_t>(1, 1000 - m * 1000 / t));
    });
    return 1;
}

int BPMoireFilter001::BandpassFilter() {
    Arbeitsebene g1, g2, r1, b1;
    for (CI2Matrix* m : {&g1, &g2, &r1, &b1}) Ebene(*m, outRows, outColumns);
    Baender(out2, &g1, nullptr, &g2, 0);
    // redShare first receives the coarse mean and is then overwritten with the reduced share;
    // blueShare is used in the same way.
    Baender(out1, &r1, nullptr, &redShare, 0);
    Baender(out3, &b1, nullptr, &blueShare, 0);
    BandPassReduktion(out2, &g1, &g2, out1, &r1, &redShare);
    BandPassReduktion(out2, &g1, &g2, out3, &b1, &blueShare);
    return 1;
}

int BPMoireFilter001::BandpassFilterFaktor() {
    Arbeitsebene g1, g2, r1, b1;
    for (CI2Matrix* m : {&g1, &g2, &r1, &b1}) Ebene(*m, outRows, outColumns);
    Baender(out2, &g1, nullptr, &g2, 0);
    Baender(out1, &r1, nullptr, &redShare, 0);
    Baender(out3, &b1, nullptr, &blueShare, 0);
    BandPassReduktionFaktor(out2, &g1, &g2, out1, &r1, &redShare);
    BandPassReduktionFaktor(out2, &g1, &g2, out3, &b1, &blueShare);
    return 1;
}

int BPMoireFilter001::BandpassExtraktion(CI2Matrix* plane, CI2Matrix* fine, CI2Matrix* coarse) {
    if (!Gleich(plane, fine)) return -1;
    if (!Gleich(plane, coarse)) return -2;
    JedesPixel(coarse, [&](size_t i) {
        // A coarse mean of 0 counts as 1, so 0 over 0 yields a magnitude of 1.
        const int64_t k = coarse->data[i] ? coarse->data[i] : 1;
        return Wert16(Betrag(fine->data[i] - k));
    });
    return 1;
}

int BPMoireFilter001::BandpassExtraktion() {
    Arbeitsebene g1, r1, b1;
    for (CI2Matrix* m : {&g1, &r1, &b1}) Ebene(*m, outRows, outColumns);
    Arbeitsebene g2;
    Ebene(g2, outRows, outColumns);
    Baender(out2, &g1, nullptr, &g2, 0);
    Baender(out1, &r1, nullptr, &redShare, 0);
    Baender(out3, &b1, nullptr, &blueShare, 0);
    BandpassExtraktion(out2, &g1, &g2);
    // Green's magnitude is built in g2 and moved to out2 only now, because out2 was the source of
    // the green means.
    std::copy(g2.data, g2.data + Pixel(&g2), out2->data);
    BandpassExtraktion(out1, &r1, &redShare);
    BandpassExtraktion(out3, &b1, &blueShare);
    return 1;
}

// The numbered modes all equal mode 0 in this class; 011 brings its own versions of the first two.
int BPMoireFilter001::BandpassExtraktion1() { return BandpassExtraktion(); }
int BPMoireFilter001::BandpassExtraktion2() { return BandpassExtraktion(); }
int BPMoireFilter001::BandpassExtraktion3() { return BandpassExtraktion(); }
int BPMoireFilter001::BandpassExtraktion4() { return BandpassExtraktion(); }
int BPMoireFilter001::BandpassExtraktion5() { return BandpassExtraktion(); }

int BPMoireFilter001::Korrektur(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3, CI2Matrix* o1,
                                CI2Matrix* o2, CI2Matrix* o3) {
    return Lauf(r, i1, i2, i3, o1, o2, o3, [this] { BandpassFilter(); }, kFilterlauf);
}

int BPMoireFilter001::KorrekturFaktor(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3,
                                      CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) {
    return Lauf(r, i1, i2, i3, o1, o2, o3, [this] { BandpassFilterFaktor(); }, kDiagnose);
}

int BPMoireFilter001::Bandpass(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3, CI2Matrix* o1,
                               CI2Matrix* o2, CI2Matrix* o3) {
    return Lauf(
        r, i1, i2, i3, o1, o2, o3,
        [this] {
            switch (mode) {
                case 1: BandpassExtraktion1(); break;
                case 2: BandpassExtraktion2(); break;
                case 3: BandpassExtraktion3(); break;
                case 4: BandpassExtraktion4(); break;
                case 5: BandpassExtraktion5(); break;
                default: BandpassExtraktion(); break;  // 0, and any mode outside 0 to 5
            }
        },
        kDiagnose);
}

// ---------------------------------------------------------------------------
// 009: moire and edge marks

BPMoireFilter009::BPMoireFilter009() : Lmid(L2 / 2), TM(50), TK(400), moireRadius(2), edgeRadius(3) {}

int BPMoireFilter009::MittlereLaenge() const { return Lmid; }

int BPMoireFilter009::LaengenPruefen() { return BPMoireFilter001::LaengenPruefen(); }

// Expects four ints in the order L1, L2, TM, TK. Nothing is checked here; the lengths are judged
// when the next run starts. Lmid keeps its value.
int BPMoireFilter009::SetParameter(int* ints, double*) {
    if (!ints) return 1;
    L1 = ints[0];
    L2 = ints[1];
    TM = ints[2];
    TK = ints[3];
    return 1;
}

int BPMoireFilter009::GetParameter(int* ints, double*) {
    if (!ints) return 1;
    ints[0] = L1;
    ints[1] = L2;
    ints[2] = TM;
    ints[3] = TK;
    return 1;
}

// Marks pixels where the red and blue means depart from their planes in opposite directions, each
// by more than TM; the mark is the size of blue's departure. With TM = 50, a red difference of -80
// and a blue one of 70 give 70, while -80 and -70 give 0.
int BPMoireFilter009::MoireMarkierung(CI2Matrix* cb, CI2Matrix* b1, CI2Matrix* cr, CI2Matrix* r1, CI2Matrix* marks) {
    if (!Gleich(cb, b1) || !Gleich(cb, cr) || !Gleich(cb, r1) || !Gleich(cb, marks)) return -2;
    JedesPixel(marks, [&](size_t i) {
        const int64_t dX = static_cast<int64_t>(r1->data[i]) - cr->data[i];
        const int64_t dY = static_cast<int64_t>(b1->data[i]) - cb->data[i];
        if (dX < -TM && dY > TM) return Wert16(dY);
        if (dX > TM && dY < -TM) return Wert16(-dY);
        return uint16_t{0};
    });
    return 1;
}

int BPMoireFilter009::KantenMarkierung(CI2Matrix* bm, CI2Matrix* b2, CI2Matrix* rm, CI2Matrix* r2, CI2Matrix* marks) {
    if (!Gleich(bm, b2) || !Gleich(bm, rm) || !Gleich(bm, r2) || !Gleich(bm, marks)) return -2;
    JedesPixel(marks, [&](size_t i) {
        // The stronger of the two colours decides. With TK = 400, differences of 300 and 450 give
        // the mark 450, and exactly 400 gives none.
        const int64_t k = std::max(Betrag(rm->data[i] - r2->data[i]), Betrag(bm->data[i] - b2->data[i]));
        return k > TK ? Wert16(k) : uint16_t{0};
    });
    return 1;
}

int BPMoireFilter009::BandPassReduktion(CI2Matrix* c, CI2Matrix* c1, CI2Matrix* cm, CI2Matrix* moire,
                                        CI2Matrix* kante, CI2Matrix* result) {
    if (!Gleich(c, c1) || !Gleich(c, cm) || !Gleich(c, moire) || !Gleich(c, kante) || !Gleich(c, result)) return -2;
    JedesPixel(result, [&](size_t i) {
        // An edge zone overrides a moire zone, which protects real colour edges. Elsewhere in the
        // moire zone the band between the two means is removed: c = 1000, c1 = 980 and cm = 900
        // give 920.
        if (moire->data[i] != 0 && kante->data[i] == 0)
            return Wert16(std::max<int64_t>(1, static_cast<int64_t>(c->data[i]) + cm->data[i] - c1->data[i]));
        return c->data[i];
    });
    return 1;
}

// Fills the means the caller needs for the reduction and widens both kinds of marks to zones. The
// coarse means and raw marks are needed only here and are freed on return.
void BPMoireFilter009::Zonen(CI2Matrix* r1, CI2Matrix* rm, CI2Matrix* b1, CI2Matrix* bm, CI2Matrix* moireZone,
                             CI2Matrix* edgeZone, int zone) {
    Arbeitsebene r2, b2, moire, kante;
    for (CI2Matrix* m : {&r2, &b2, &moire, &kante}) Ebene(*m, outRows, outColumns);
    Baender(out1, r1, rm, &r2, Lmid);
    Baender(out3, b1, bm, &b2, Lmid);
    MoireMarkierung(out3, b1, out1, r1, &moire);
    KantenMarkierung(bm, &b2, rm, &r2, &kante);
    // LaengenPruefen allows for a dilation radius of 3 as a fixed number, so a larger radius here
    // or below needs a change there.
    SchnelleDilatation(edgeRadius, 1, zone, &kante, edgeZone);
    SchnelleDilatation(moireRadius, 1, zone, &moire, moireZone);
}

int BPMoireFilter009::BandpassFilter() {
    Arbeitsebene r1, rm, b1, bm, moireZone, edgeZone;
    for (CI2Matrix* m : {&r1, &rm, &b1, &bm, &moireZone, &edgeZone}) Ebene(*m, outRows, outColumns);
    // The reduction only asks whether a zone pixel is zero, so the zone value 10 has no weight of
    // its own.
    Zonen(&r1, &rm, &b1, &bm, &moireZone, &edgeZone, 10);
    BandPassReduktion(out1, &r1, &rm, &moireZone, &edgeZone, &redShare);
    BandPassReduktion(out3, &b1, &bm, &moireZone, &edgeZone, &blueShare);
    return 1;
}

int BPMoireFilter009::BandpassFilterFaktor() {
    Arbeitsebene r1, rm, b1, bm;
    for (CI2Matrix* m : {&r1, &rm, &b1, &bm}) Ebene(*m, outRows, outColumns);
    // The zones themselves are the result: edges end up in out1, moire in out3.
    Zonen(&r1, &rm, &b1, &bm, &blueShare, &redShare, 1000);
    return 1;
}

int BPMoireFilter009::BandpassFilterSchwellen() {
    Arbeitsebene r1, rm, r2, b1, bm, b2, moire, kante;
    for (CI2Matrix* m : {&r1, &rm, &r2, &b1, &bm, &b2, &moire, &kante}) Ebene(*m, outRows, outColumns);
    Baender(out1, &r1, &rm, &r2, Lmid);
    Baender(out3, &b1, &bm, &b2, Lmid);
    MoireMarkierung(out3, &b1, out1, &r1, &moire);
    KantenMarkierung(&bm, &b2, &rm, &r2, &kante);
    // Second moire test, between the short and the middle mean; it replaces the green copy in
    // out2. The test of the planes against their short means goes to out3 and the edge marks go to
    // out1, all before any widening.
    MoireMarkierung(&b1, &bm, &r1, &rm, out2);
    std::copy(kante.data, kante.data + Pixel(&kante), redShare.data);
    std::copy(moire.data, moire.data + Pixel(&moire), blueShare.data);
    return 1;
}

int BPMoireFilter009::BandpassFilterSchwellenGruen() {
    Arbeitsebene g1, gm, g2, erste, mittlere;
    for (CI2Matrix* m : {&g1, &gm, &g2, &erste, &mittlere}) Ebene(*m, outRows, outColumns);
    Baender(out2, &g1, &gm, &g2, Lmid);
    // Passing the same pair twice turns the two-colour test into a test of green alone. The three
    // calls step from the plane to its coarsest mean; out2 is replaced only after its last use as
    // a source.
    KantenMarkierung(out2, &g1, out2, &g1, &erste);
    KantenMarkierung(&g1, &gm, &g1, &gm, &mittlere);
    KantenMarkierung(&gm, &g2, &gm, &g2, &redShare);
    std::copy(mittlere.data, mittlere.data + Pixel(&mittlere), out2->data);
    std::copy(erste.data, erste.data + Pixel(&erste), blueShare.data);
    return 1;
}

int BPMoireFilter009::FilterSchwellen(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3,
                                      CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) {
    return Lauf(r, i1, i2, i3, o1, o2, o3, [this] { BandpassFilterSchwellen(); }, kDiagnose);
}

int BPMoireFilter009::FilterSchwellenGruen(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3,
                                           CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) {
    return Lauf(r, i1, i2, i3, o1, o2, o3, [this] { BandpassFilterSchwellenGruen(); }, kDiagnose);
}

// ---------------------------------------------------------------------------
// 010: marks from the green band

int BPMoireFilter010::MoireMarkierung(CI2Matrix* a, CI2Matrix* b, CI2Matrix* marks) {
    // A plain magnitude without threshold; TM is applied later, when the reduction reads the
    // marks.
    if (!Gleich(a, b) || !Gleich(a, marks)) return -2;
    JedesPixel(marks, [&](size_t i) { return Wert16(Betrag(a->data[i] - b->data[i])); });
    return 1;
}

int BPMoireFilter010::BandPassReduktion(CI2Matrix* c, CI2Matrix* f, CI2Matrix* k, CI2Matrix* d1, CI2Matrix* d2,
                                        CI2Matrix* marks, CI2Matrix* result) {
    for (CI2Matrix* p : {f, k, d1, d2, marks, result})
        if (!Gleich(c, p)) return -2;
    JedesPixel(result, [&](size_t i) {
        // Three conditions must hold: green shows a fine band above TM, the colour's fine band
        // exceeds its coarse one, and the coarse one stays below TK. With TM = 50 and TK = 400, a
        // mark of 60 with d1 = 120 and d2 = 80 corrects the pixel, while d2 = 130 leaves it alone.
        if (marks->data[i] > TM && d1->data[i] > d2->data[i] && d2->data[i] < TK)
            return Wert16(std::max<int64_t>(0, static_cast<int64_t>(c->data[i]) + k->data[i] - f->data[i]));
        return c->data[i];
    });
    return 1;
}

int BPMoireFilter010::BandPassReduktionFaktor(CI2Matrix*, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* marks,
                                              CI2Matrix* result) {
    for (CI2Matrix* p : {b, c, marks, result})
        if (!Gleich(a, p)) return -2;
    JedesPixel(result, [&](size_t i) {
        if (marks->data[i] <= TM) return uint16_t{0};
        const int64_t x = static_cast<int64_t>(a->data[i]) - b->data[i];
        const int64_t y = static_cast<int64_t>(b->data[i]) - c->data[i];
        const bool schwaecher = x >= 0 ? y < x : y > x;
        return schwaecher ? Wert16(Betrag(x - y)) : uint16_t{0};
    });
    return 1;
}

// The marks come once from green, as the smoothed distance between out2 and its short mean, and
// steer both colours. The band removed reaches from the short mean to the coarse one; the middle
// mean only serves to compare the two halves of that band.
int BPMoireFilter010::BandpassFilter() {
    Arbeitsebene a, diff, gb, c1, cm, c2, d1, d2, t;
    for (CI2Matrix* m : {&a, &diff, &gb, &c1, &cm, &c2, &d1, &d2, &t}) Ebene(*m, outRows, outColumns);
    Baender(out2, &a, nullptr, nullptr, 0);
    MoireMarkierung(&a, out2, &diff);
    SchnelleKastenMittelung(1, &diff, &gb);
    // Both colours share the same work planes, so each share must be finished before the next pass
    // overwrites them.
    for (auto [c, share] : {std::pair<CI2Matrix*, CI2Matrix*>{out1, &redShare}, {out3, &blueShare}}) {
        Baender(c, &c1, &cm, &c2, Lmid);
        MoireMarkierung(&cm, &c1, &d1);
        MoireMarkierung(&c2, &cm, &t);
        SchnelleKastenMittelung(1, &t, &d2);
        BandPassReduktion(c, &c1, &c2, &d1, &d2, &gb, share);
    }
    return 1;
}

// Looks at the first colour only: out2 gets its fine band, out1 the coarse band, and out3 the
// coarse band after smoothing.
int BPMoireFilter010::BandpassFilterFaktor() {
    Arbeitsebene r1, rm, r2, t;
    for (CI2Matrix* m : {&r1, &rm, &r2, &t}) Ebene(*m, outRows, outColumns);
    Baender(out1, &r1, &rm, &r2, Lmid);
    MoireMarkierung(&rm, &r1, out2);
    MoireMarkierung(&r2, &rm, &t);
    std::copy(t.data, t.data + Pixel(&t), redShare.data);
    SchnelleKastenMittelung(1, &t, &blueShare);
    return 1;
}

// ---------------------------------------------------------------------------
// 011: the facade's filter run and its diagnostics

BPMoireFilter011::BPMoireFilter011() {
    L1 = 1;
    L2 = 20;
    TM = 50;
    TK = 400;
}

int BPMoireFilter011::MittlereLaenge() const {
    // Both the stored middle length (read by the blue diagnostics) and the
    // one a filter run computes must fit.
    const int64_t berechnet = static_cast<int64_t>(L1) + (static_cast<int64_t>(L2) - L1 + 1) / 2;
    const int64_t laengste = std::max<int64_t>(berechnet, Lmid);
    const int64_t kuerzeste = std::min<int64_t>(berechnet, Lmid);
    if (kuerzeste < 1) return 0;
    // Zero makes the length check refuse the run. The cap keeps the value within an int and is
    // still far too long for the check to accept. For L1 = 1 and L2 = 20 the computed length is
    // 11.
    return static_cast<int>(std::min<int64_t>(laengste, 1 << 30));
}

int BPMoireFilter011::GetMaxSendCount(CBereich_Offset* r, CI2Matrix* in) {
    region = r;
    in1 = in;
    // Independent of the region, since progress goes by steps: two in Lauf, eight for the green
    // marks, eight for the colour means, four differences and two reductions make 24, plus one as
    // in the base class.
    return 25;
}

// Gauss and Kasten are the points where 013 puts its filter objects in; the steps below go through
// them instead of calling the fast means directly.
void BPMoireFilter011::Gauss(int length, CI2Matrix* in, CI2Matrix* out) { SchnelleGaussMittelung(length, in, out); }

void BPMoireFilter011::Kasten(int length, CI2Matrix* in, CI2Matrix* out) {
    SchnelleKastenMittelung(length, in, out);
}

int BPMoireFilter011::MoireMarkierung(CI2Matrix* fine, CI2Matrix* coarse, CI2Matrix* marks) {
    if (!Gleich(fine, coarse) || !Gleich(fine, marks)) return -2;
    // TM + 1 is the smallest mark that passes the reduction's test for marks above TM; with TM =
    // 50 it is 51.
    const uint16_t marke = Wert16(static_cast<int64_t>(TM) + 1);
    JedesPixel(marks, [&](size_t i) {
        return coarse->data[i] < fine->data[i] && fine->data[i] > TM ? marke : uint16_t{0};
    });
    return 1;
}

int BPMoireFilter011::BandPassReduktion(CI2Matrix* c, CI2Matrix* f, CI2Matrix* k, CI2Matrix* marks,
                                        CI2Matrix* result) {
    for (CI2Matrix* p : {f, k, marks, result})
        if (!Gleich(c, p)) return -2;
    JedesPixel(result, [&](size_t i) {
        if (marks->data[i] > TM)
            return Wert16(std::max<int64_t>(0, static_cast<int64_t>(c->data[i]) + k->data[i] - f->data[i]));
        return c->data[i];
    });
    return 1;
}

// Builds the marks in three reused planes, so the order of the steps is binding. On return g1
// holds the smoothed fine band and g0 the smoothed coarse band of green, which the diagnostics
// copy out. With entries false it neither writes time entries nor reports progress.
void BPMoireFilter011::GruenMarken(CI2Matrix* g0, CI2Matrix* g1, CI2Matrix* g2, CI2Matrix* marks, int secondLength,
                                   bool entries) {
    auto schritt = [&](const char* format, int value) {
        if (!entries) return;
        Eintrag(format, value);
        Fortschritt(kSchrittEinheiten);
    };
    Gauss(L1, out2, g0);
    schritt("Gauss Len = %d ", L1);
    Kasten(L1, g0, g1);
    schritt("Kasten Len = %d ", L1);
    // Starts from the first box mean, not from the Gauss plane as the colour means do.
    Kasten(secondLength, g1, g2);
    schritt("Kasten Len = %d ", secondLength);
    BildDifferenzAbsolut(g1, g2);
    schritt("Differenz Betrag = ", 0);
    // Both differences need the box mean in g1, so they must be done before the next step
    // overwrites it.
    BildDifferenzAbsolut(g1, g0);
    schritt("Differenz Betrag ", 0);
    Kasten(1, g0, g1);
    schritt("Kasten Len = %d ", 1);
    Kasten(1, g2, g0);
    schritt("Kasten Len = %d ", 1);
    MoireMarkierung(g1, g0, marks);
    schritt("MoireMarkierung ", 0);
}

// Same scheme as Baender, with the three box means from one Gauss plane, but each step writes a
// time entry and reports progress. Adding or dropping a step changes the sum behind
// GetMaxSendCount.
void BPMoireFilter011::FarbBaender(CI2Matrix* c, const char* label, CI2Matrix* t, CI2Matrix* c1, CI2Matrix* cm,
                                   CI2Matrix* c2) {
    Gauss(L1, c, t);
    Eintrag(label, L1);
    Fortschritt(kSchrittEinheiten);
    Kasten(L1, t, c1);
    Eintrag(label, L1);
    Fortschritt(kSchrittEinheiten);
    Kasten(Lmid, t, cm);
    Eintrag(label, Lmid);
    Fortschritt(kSchrittEinheiten);
    Kasten(L2, t, c2);
    Eintrag(label, L2);
    Fortschritt(kSchrittEinheiten);
}

void BPMoireFilter011::Differenzen(CI2Matrix* c1, CI2Matrix* cm, CI2Matrix* c2, CI2Matrix* d1, CI2Matrix* d2) {
    // The difference is formed in its second plane, so the means are copied first: cm is still
    // needed for the second difference and c2 for the reduction.
    std::copy(cm->data, cm->data + Pixel(cm), d1->data);
    BildDifferenzBetrag(c1, d1);
    Eintrag("Differenz Betrag ", 0);
    Fortschritt(kSchrittEinheiten);
    std::copy(c2->data, c2->data + Pixel(c2), d2->data);
    BildDifferenzBetrag(cm, d2);
    Eintrag("Differenz Betrag ", 0);
    Fortschritt(kSchrittEinheiten);
}

namespace {

// The fourteen work planes of a filter run.
struct Arbeitsebenen {
    Arbeitsebene g0, g1, g2, marks, rt, r1, rm, r2, bt, b1, bm, b2, d1, d2;
    Arbeitsebenen(int rows, int columns) {
        // If one plane cannot be had, the destructors of the members free those already created.
        for (CI2Matrix* m : {&g0, &g1, &g2, &marks, &rt, &r1, &rm, &r2, &bt, &b1, &bm, &b2, &d1, &d2})
            Ebene(*m, rows, columns);
    }
};

}  // namespace

int BPMoireFilter011::BandpassFilter() {
    Arbeitsebenen e(outRows, outColumns);
    UpdateZeitTabelle("Speicherallokierungen");
    GruenMarken(&e.g0, &e.g1, &e.g2, &e.marks, 2 * L1, true);
    // The new middle length stays in the object after the run, and later diagnostics that do not
    // compute it themselves use it.
    Lmid = L1 + (L2 - L1 + 1) / 2;
    FarbBaender(out1, "Rot Kasten Len = %d ", &e.rt, &e.r1, &e.rm, &e.r2);
    FarbBaender(out3, "Blau Kasten Len = %d ", &e.bt, &e.b1, &e.bm, &e.b2);
    Differenzen(&e.r1, &e.rm, &e.r2, &e.d1, &e.d2);
    // Must come before the blue differences, which reuse d1 and d2. The green marks serve both
    // colours.
    BandPassReduktion(out1, &e.r1, &e.r2, &e.d1, &e.d2, &e.marks, &redShare);
    UpdateZeitTabelle("BandPassReduktion ");
    Fortschritt(kSchrittEinheiten);
    Differenzen(&e.b1, &e.bm, &e.b2, &e.d1, &e.d2);
    BandPassReduktion(out3, &e.b1, &e.b2, &e.d1, &e.d2, &e.marks, &blueShare);
    UpdateZeitTabelle("BandPassReduktion ");
    Fortschritt(kSchrittEinheiten);
    return 1;
}

int BPMoireFilter011::BandpassExtraktion() {
    Arbeitsebene g0, g1, g2, marks;
    for (CI2Matrix* m : {&g0, &g1, &g2, &marks}) Ebene(*m, outRows, outColumns);
    UpdateZeitTabelle("Speicherallokierungen");
    GruenMarken(&g0, &g1, &g2, &marks, 2 * L1, true);
    // Output layout of this diagnosis: fine green band in out1, marks in out2, coarse green band
    // in out3.
    std::copy(g1.data, g1.data + Pixel(&g1), redShare.data);
    std::copy(g0.data, g0.data + Pixel(&g0), blueShare.data);
    std::copy(marks.data, marks.data + Pixel(&marks), out2->data);
    return 1;
}

// Runs the steps of the filter for one colour and shows what its decision rests on. Since out2 is
// the source of the green marks, it is overwritten last.
void BPMoireFilter011::FarbDiagnose(CI2Matrix* c, const char* label, CI2Matrix* share, bool neueMitte) {
    Arbeitsebenen e(outRows, outColumns);
    UpdateZeitTabelle("Speicherallokierungen");
    GruenMarken(&e.g0, &e.g1, &e.g2, &e.marks, 2 * L1, true);
    if (neueMitte) Lmid = L1 + (L2 - L1 + 1) / 2;
    FarbBaender(c, label, &e.rt, &e.r1, &e.rm, &e.r2);
    Differenzen(&e.r1, &e.rm, &e.r2, &e.d1, &e.d2);
    BandPassReduktion(c, &e.r1, &e.r2, &e.d1, &e.d2, &e.marks, share);
    UpdateZeitTabelle("BandPassReduktion ");
    Fortschritt(kSchrittEinheiten);
    // The band planes take both share buffers, including the one just written by the reduction, so
    // the outputs show d1, marks and d2.
    std::copy(e.d1.data, e.d1.data + Pixel(&e.d1), redShare.data);
    std::copy(e.d2.data, e.d2.data + Pixel(&e.d2), blueShare.data);
    std::copy(e.marks.data, e.marks.data + Pixel(&e.marks), out2->data);
}

int BPMoireFilter011::BandpassExtraktion1() {
    FarbDiagnose(out1, "Rot Kasten Len = %d ", &redShare, true);
    return 1;
}

// The blue bands with the middle length the object holds.
int BPMoireFilter011::BandpassExtraktion2() {
    FarbDiagnose(out3, "Blau Kasten Len = %d ", &blueShare, false);
    return 1;
}

int BPMoireFilter011::BandpassFilterFaktor() {
    Arbeitsebene g0, g1, g2, marks;
    for (CI2Matrix* m : {&g0, &g1, &g2, &marks}) Ebene(*m, outRows, outColumns);
    // Here the second box mean uses the stored middle length instead of twice L1, which shows the
    // marks for another band width.
    GruenMarken(&g0, &g1, &g2, &marks, Lmid, false);
    std::copy(g1.data, g1.data + Pixel(&g1), redShare.data);
    std::copy(g0.data, g0.data + Pixel(&g0), blueShare.data);
    std::copy(marks.data, marks.data + Pixel(&marks), out2->data);
    return 1;
}

// ---------------------------------------------------------------------------
// 013: the same run through Gauss and box filter objects

void BPMoireFilter013::Gauss(int length, CI2Matrix* in, CI2Matrix* out) {
    // Outside this class's own BandpassFilter the flag is off, so inherited diagnostics keep using
    // the fast functions.
    if (!mitObjekten) return BPMoireFilter011::Gauss(length, in, out);
    gauss.GaussMittelung(length, in, out);
}

void BPMoireFilter013::Kasten(int length, CI2Matrix* in, CI2Matrix* out) {
    if (!mitObjekten) return BPMoireFilter011::Kasten(length, in, out);
    kasten.KastenMittelung(length, in, out);
}

// Repeats the inherited run with the filter objects switched in. The flag is reset on the
// exception path too; otherwise a failed run would leave later diagnostics on the objects.
int BPMoireFilter013::BandpassFilter() {
    mitObjekten = true;
    try {
        BPMoireFilter011::BandpassFilter();
    } catch (...) {
        mitObjekten = false;
        throw;
    }
    mitObjekten = false;
    return 1;
}
