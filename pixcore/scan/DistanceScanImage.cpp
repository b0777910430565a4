/*
 * Measures the sub-pixel displacement between shifted raw frames and, for a grid of frames, turns
 * it into piezo commands. Each raw frame becomes a green image in one of the rotating work planes,
 * with its mean kept per slot; the edge threshold is calibrated once from the first image and has
 * to exist before any pair is compared. At each edge pixel the brightness-equalised difference
 * divided by the gradient gives a shift, which is either collected by gradient direction and
 * fitted with a circle or a linear system, or averaged per axis. A grid run chains these pair
 * results from frame to frame into absolute positions. Failures travel as thrown int codes, and
 * each run releases its planes before passing them on.
 */
#include "scan/DistanceScanImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/BildFunktionen.h"
#include "pixcore/PavetInterpolationsInterface.h"

namespace {

constexpr int kGruenId = 2133;
// These codes are thrown as plain ints, as is any nonzero result of the facade, so the runs below
// release their memory in catch-all blocks and rethrow the value unchanged.
constexpr int kKeinSpeicher = 2;
constexpr int kMessfehler = 9;

int T(double v) { return static_cast<int>(v); }  // truncation of values bounded by the image

// No bounds check: the edge loops stay one pixel inside the image so that the four neighbours
// exist.
uint16_t Wert(const CI2Matrix& w, int r, int c) { return w.data[static_cast<size_t>(r) * w.columns + c]; }

void Leere(CI2Matrix* p) {
    if (p && p->data) std::fill(p->data, p->data + static_cast<size_t>(p->rows) * p->columns, uint16_t(0));
}

// plot pixel (row, column) inside the plot, or null.
uint16_t* Punkt(CI2Matrix* p, int row, int col) {
    if (row < 0 || col < 0 || row >= p->rows || col >= p->columns) return nullptr;
    return p->data + static_cast<size_t>(row) * p->columns + col;
}

int Begrenzt(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// ---- DistanceScanImage002 ----

DistanceScanImage002::DistanceScanImage002(PavetInterpolationsInterface* f)
    : timeTable(new CTimeTable()), facade(f), ownsFacade(f == nullptr) {
    if (!facade) {
        facade = CreatePavetInterpolationsInterface(0x3fff);
        if (!facade) throw kKeinSpeicher;
    } else {
        // The facade's maximum grey value is int 0 of its general block.
        int ints[64] = {0};
        double doubles[64] = {0};
        // A facade that refuses the query or reports 0 or less leaves maxGrey at its initial
        // value. maxGrey later sizes the threshold histograms and sets the lower difference limit.
        if (facade->GetParameter(1999, ints, doubles) == 0 && ints[0] > 0) maxGrey = ints[0];
    }
}

DistanceScanImage002::~DistanceScanImage002() {
    Freigeben();
    if (ownsFacade) delete facade;
    delete timeTable;
}

// Clears the pixels of planes that own them and then empties every slot. A plane borrowed from a
// caller merely loses its pointer here.
void DistanceScanImage002::Freigeben() {
    for (CI2Matrix& w : work) {
        if (w.ownsData) w.Clear();
        w.Init(0, 0, nullptr);
    }
}

int DistanceScanImage002::SetParameter(int* ints, double* doubles) {
    tolerance = ints[0];
    edgePixelCount = ints[1];
    minimumSamples = ints[2];
    reserved = ints[3];
    positionMethod = ints[4];
    smoothing = ints[5];
    // One incoming number feeds both fit selectors, so after a write they agree; GetParameter
    // reports just the first of them.
    fitMethodParameter = fitMethodDistance = ints[6];
    std::copy(doubles, doubles + 4, piezoLimits);
    return 1;
}

int DistanceScanImage002::GetParameter(int* ints, double* doubles) {
    const int werte[7] = {tolerance, edgePixelCount, minimumSamples, reserved, positionMethod, smoothing,
                          fitMethodParameter};
    std::copy(werte, werte + 7, ints);
    std::copy(piezoLimits, piezoLimits + 4, doubles);
    return 1;
}

int DistanceScanImage002::SetAblaufUeberwachung(AblaufUeberwachung* m) {
    monitor = m;
    return 1;
}

// The number of steps a grid run reports: 1 at the start, 2 for frame 0, 1 for the threshold, 3
// for each further frame and 1 for the final positions, that is 3nm + 2. A 3 x 3 grid gives 29.
// Adding or removing a step call means changing this formula too.
int DistanceScanImage002::GetMaxSendCount(int n, int m) { return n * m * 3 + 2; }

int DistanceScanImage002::UpdateZeitTabelle(const char* text) {
    char zeile[256];
    // A long text is cut at the line's length.
    if (std::snprintf(zeile, sizeof zeile, "%s : %d %d %d %d ", text, region ? region->Rows() : 0,
                      region ? region->Columns() : 0, 0, 0) < 0)
        zeile[0] = 0;
    timeTable->AddEintrag(entryCounter++, zeile);
    return 1;
}

int DistanceScanImage002::UpdateZeitTabelleUndAblaufUeberwachung(const char* text) {
    UpdateZeitTabelle(text);
    if (monitor) monitor->UpdatePixelCounter(1);
    return 0;
}

int DistanceScanImage002::InitZeitTabelleUndAblaufUeberwachung(const char* text) {
    if (monitor) monitor->SetSendCountIntervall(1);
    timeTable->Reset();
    UpdateZeitTabelleUndAblaufUeberwachung(text);
    return 0;
}

// Checks the conditions the loops rely on before any memory is taken. The edge tests need a
// neighbour on each side, hence 3 x 3; the smoothing window may reach no further than one adjacent
// sector, hence the upper bound; a grid line needs a second frame because Linien measures one
// unconditionally.
void DistanceScanImage002::PruefeLauf(bool gitter) const {
    if (!region || region->Rows() < 3 || region->Columns() < 3) throw kMessfehler;
    if (smoothing < 0 || smoothing > 100) throw kMessfehler;
    if (gitter && (perLine < 2 || lines < 1)) throw kMessfehler;
}

// Gives each slot a plane of the region's size, so region, perLine and lines must be set first.
// imageCount is derived here, which is why InitPosAktuell has to come later.
int DistanceScanImage002::ParameterInitUndCheck() {
    imageCount = perLine * lines;
    for (CI2Matrix& w : work) {
        if (w.ownsData) w.Clear();
        if (w.Create(region->Rows(), region->Columns()) != 0) throw kKeinSpeicher;
    }
    lowerDifferenceLimit = -maxGrey;
    return 0;
}

int DistanceScanImage002::ParameterExit() {
    Freigeben();
    return 0;
}

// Lets slots 0 and 1 work directly on the caller's pixels instead of allocating. ParameterExit1
// must detach them again, on failure as well, or the slots would keep pointers into the caller's
// images.
int DistanceScanImage002::ParameterInitUndCheck1(CI2Matrix* a, CI2Matrix* b) {
    work[0].Init(a->rows, a->columns, a->data);
    work[1].Init(b->rows, b->columns, b->data);
    lowerDifferenceLimit = -maxGrey;
    return 0;
}

int DistanceScanImage002::ParameterExit1() {
    work[0].Init(0, 0, nullptr);
    work[1].Init(0, 0, nullptr);
    return 0;
}

// Starts from the commanded positions: frame 0 keeps its target as the anchor of the chain, while
// the pixel coordinates of the later frames are overwritten as they are measured.
int DistanceScanImage002::InitPosAktuell() {
    std::copy(targets, targets + imageCount, measured);
    return 0;
}

// Picks the position model by positionMethod, with any unlisted number falling back to the base
// model. This is the one step of a grid run that is handed the targets, so a run that fails
// earlier leaves them as they were.
int DistanceScanImage002::BerechnePosAbsolut() {
    std::unique_ptr<PixelPosKalibrierung000> modell;
    const double* g = piezoLimits;
    switch (positionMethod) {
        case 1: modell.reset(new PixelPosKalibrierung001(g[0], g[1], g[2], g[3])); break;
        case 2: modell.reset(new PixelPosKalibrierung002(g[0], g[1], g[2], g[3])); break;
        case 3: modell.reset(new PixelPosKalibrierung003(g[0], g[1], g[2], g[3])); break;
        default: modell.reset(new PixelPosKalibrierung000(g[0], g[1], g[2], g[3])); break;
    }
    modell->PiezoPosUpdate(perLine, lines, measured, targets);
    return 0;
}

// Tests whether the pixel lies on an even ramp: it must be close to the mean of its neighbours in
// both directions, within tolerance thousandths of the gradient. With L = 100, R = 200, p = U = D
// = 155 and tolerance 200, the magnitude is 50 and the allowance 10; the deviation of 5 passes. An
// allowance of 0 rejects the pixel, since the comparison is strict.
DistanceScanImage002::Kante DistanceScanImage002::IntegerKante(const CI2Matrix& w, int r, int c) const {
    const int p = Wert(w, r, c), L = Wert(w, r, c - 1), R = Wert(w, r, c + 1), U = Wert(w, r - 1, c),
              D = Wert(w, r + 1, c);
    Kante k;
    k.gx = (R - L) / 2;
    k.gy = (D - U) / 2;
    // For 16-bit samples each half difference is at most 32767, so the sum of squares reaches at
    // most 2147352578 and just fits an int.
    k.m = k.gx * k.gx + k.gy * k.gy;
    k.betrag = T(std::sqrt(static_cast<double>(k.m)));
    // The product is formed in 64 bits because a large tolerance could overflow an int before the
    // division.
    const int erlaubt = static_cast<int>(static_cast<int64_t>(k.betrag) * tolerance / 1000);
    k.gerade = std::abs((L + R) / 2 - p) < erlaubt && std::abs((U + D) / 2 - p) < erlaubt;
    return k;
}

// The same ramp test with unrounded gradients, preceded by the threshold on the squared magnitude.
// The outputs are complete only when it returns true. A magnitude that truncates to 0 gives an
// allowance of 0 and fails, so callers can divide by betrag after a true result.
bool DistanceScanImage002::RealKante(const CI2Matrix& w, int r, int c, double& gx, double& gy, double& m,
                                     int& betrag) const {
    const int p = Wert(w, r, c), L = Wert(w, r, c - 1), R = Wert(w, r, c + 1), U = Wert(w, r - 1, c),
              D = Wert(w, r + 1, c);
    gx = 0.5 * (R - L);
    gy = 0.5 * (D - U);
    m = gx * gx + gy * gy;
    if (!(T(m) > threshold)) return false;
    betrag = T(std::sqrt(m));
    const double erlaubt = betrag * tolerance / 1000.0;
    return std::abs((L + R) / 2 - p) < erlaubt && std::abs((U + D) / 2 - p) < erlaubt;
}

// Scales the current image to the reference's mean before subtracting, so that a change of
// exposure is not taken for a shift. With means 1000 and 500, a current value of 300 counts as
// 600; against a reference of 550 the difference is 50.
double DistanceScanImage002::Normiert(int r, int c) const {
    const CI2Matrix &b = work[referenceSlot], &k = work[currentSlot];
    return means[referenceSlot] * Wert(k, r, c) / means[currentSlot] - Wert(b, r, c);
}

// Builds a histogram of the gradient magnitudes of the ramp pixels in the line start slot and
// walks down from the strongest until edgePixelCount pixels are collected. That slot must
// therefore hold the first image when this is called. Magnitudes beyond the histogram go to its
// last bin.
int DistanceScanImage002::SchwellenKalibrierung() {
    const CI2Matrix& w = work[lineStartSlot];
    std::vector<int> H;
    try {
        H.assign(static_cast<size_t>(std::max(maxGrey, 1)), 0);
    } catch (const std::bad_alloc&) {
        throw kKeinSpeicher;
    }
    int k = 0;
    for (int r = 1; r < w.rows - 1; ++r)
        for (int c = 1; c < w.columns - 1; ++c) {
            const Kante e = IntegerKante(w, r, c);
            if (!e.gerade) continue;
            const int bin = std::min(e.betrag, static_cast<int>(H.size()) - 1);
            ++H[bin];
            k = std::max(k, bin);
        }
    int summe = H[k], i = k - 1;
    while (i > 0 && summe < edgePixelCount) summe += H[i--];
    // i is now the first bin not counted, and its square is compared with squared magnitudes,
    // which saves a root per pixel. With 30, 40 and 50 pixels in bins 10, 9 and 8 and 100 wanted,
    // the sum reaches 120, i is 7 and the threshold 49.
    threshold = i * i;
    if (summe < edgePixelCount) throw kMessfehler;
    return 0;
}

// Maps a direction component between -0.7071 and 0.7071 to 0 .. 2a with 0 at a. For a = 100, x =
// 0.5 gives 100 + 70 = 170. The clamp catches components that come out slightly too large because
// they were divided by a truncated magnitude.
int DistanceScanImage002::GetGradIndex(double x, int a) { return Begrenzt(a - T(a * x / -0.707107), 0, 2 * a); }

// Writes a direction code for each edge pixel of the reference slot and 0 for the other inner
// pixels; the outermost rows and columns are not written. The larger component selects the quarter
// and the smaller one the place in it: gx = 30, gy = 40 has components 0.6 and 0.8, so the code is
// 184 + 200 = 384.
int DistanceScanImage002::KantenMarkierung() {
    const CI2Matrix& b = work[referenceSlot];
    CI2Matrix& aus = work[currentSlot];
    int zahl = 0;
    for (int r = 1; r < b.rows - 1; ++r)
        for (int c = 1; c < b.columns - 1; ++c) {
            uint16_t* ziel = &aus.data[static_cast<size_t>(r) * aus.columns + c];
            *ziel = 0;
            const Kante e = IntegerKante(b, r, c);
            if (!(e.m > threshold) || !e.gerade) continue;
            const double cx = static_cast<double>(e.gx) / e.betrag, cy = static_cast<double>(e.gy) / e.betrag;
            int code;
            if (std::fabs(cy) > std::fabs(cx))
                code = GetGradIndex(cx, 100) + (cy >= 0 ? 200 : 600);
            else
                code = GetGradIndex(cy, 100) + (cx >= 0 ? 0 : 400);
            *ziel = static_cast<uint16_t>(code);
            ++zahl;
        }
    return zahl;
}

// Fills the slot with the interpolated green image and stores its mean under the same slot, which
// Normiert depends on. alle may be null; schritte is false for pair measurements, which report no
// steps for this part.
void DistanceScanImage002::GruenBild(CI2Matrix* raw, int slot, double* alle, int image, bool schritte) {
    const int r = facade->GruenBildInterpolation(kGruenId, region, raw, &work[slot]);
    if (r != 0) throw r;
    if (schritte) UpdateZeitTabelleUndAblaufUeberwachung("BayermaskenInterpolationGruen");
    double mittel = 0;
    BildMittelwert(&work[slot], mittel);
    // A black image has no brightness to normalise by.
    if (!(mittel > 0)) throw kMessfehler;
    means[slot] = mittel;
    if (alle) alle[image] = mittel;
    if (schritte) UpdateZeitTabelleUndAblaufUeberwachung("BildMittelwert");
}

// The threshold comes from the first image alone and is computed before the second is loaded, so a
// first image with too few edges ends the run early.
void DistanceScanImage002::ZweiBilder(CI2Matrix* first, CI2Matrix* second) {
    lineStartSlot = 0;
    GruenBild(first, 0, meanScratch, 0, false);
    SchwellenKalibrierung();
    referenceSlot = 0;
    currentSlot = 1;
    GruenBild(second, 1, meanScratch, 1, false);
}

// Visits the grid with three slots: one holds the line's first image and the other two alternate
// as reference and current. For 3 x 2 frames the pairs are 1-0, 2-1, then 3-0 for the new line,
// then 4-3 and 5-4. The caller must have loaded frame 0 into the line start slot and set
// currentImage to 1. The argument of messe is the index of the reference frame.
void DistanceScanImage002::Linien(const std::function<void(int)>& messe) {
    const int N = perLine * lines;
    for (int zeile = 0; zeile < lines; ++zeile) {
        // Along the line each image against its predecessor; the line start
        // slot keeps the line's first image for the next line.
        referenceSlot = lineStartSlot;
        currentSlot = (referenceSlot + 1) % 3;
        messe(currentImage - 1);
        ++currentImage;
        referenceSlot = currentSlot;
        currentSlot = (currentSlot + 1) % 3;
        for (int k = 0; k < perLine - 2; ++k) {
            messe(currentImage - 1);
            ++currentImage;
            // The image just measured becomes the reference, and the older one's plane is free for
            // the next frame.
            std::swap(referenceSlot, currentSlot);
        }
        if (currentImage < N) {
            // The next line's first image against this line's first.
            referenceSlot = lineStartSlot;
            messe(lineStartImage);
            lineStartImage = currentImage;
            ++currentImage;
            // The new line's first image stays in the slot where it was just measured, so it need
            // not be interpolated again.
            lineStartSlot = currentSlot;
        }
    }
}

// Runs calibration and marking on the caller's own green and marks planes and returns the number
// of edge pixels. Both planes must have exactly the region's size, because nothing is allocated
// here.
int DistanceScanImage002::KantenMarkierung(CBereich_Offset* reg, CI2Matrix* raw, CI2Matrix* green, CI2Matrix* marks) {
    region = reg;
    if (!region || !green || !marks || green->rows != region->Rows() || green->columns != region->Columns() ||
        marks->rows != region->Rows() || marks->columns != region->Columns() || !green->data || !marks->data)
        throw kMessfehler;
    PruefeLauf(false);
    ParameterInitUndCheck1(green, marks);
    try {
        lineStartSlot = referenceSlot = 0;
        currentSlot = 1;
        const int r = facade->GruenBildInterpolation(kGruenId, region, raw, &work[0]);
        if (r != 0) throw r;
        SchwellenKalibrierung();
        const int zahl = KantenMarkierung();
        ParameterExit1();
        return zahl;
    } catch (...) {
        ParameterExit1();
        throw;
    }
}

// ---- DistanceScanImage003 ----

DistanceScanImage003::DistanceScanImage003(PavetInterpolationsInterface* f) : DistanceScanImage002(f) {}

DistanceScanImage003::~DistanceScanImage003() { ParameterExitGrad(); }

// Allocates the zeroed per-sector tables, one raw and one smoothed set. Old tables go first, which
// also sets all pointers to null, so that a failure halfway can release exactly what was obtained.
int DistanceScanImage003::ParameterInitGrad() {
    ParameterExitGrad();
    const size_t n = static_cast<size_t>(lastBin) + 1;
    try {
        for (int s = 0; s < 4; ++s) {
            rohAnzahl[s] = new int[n]();
            rohSumme[s] = new double[n]();
            anzahl[s] = new int[n]();
            summe[s] = new double[n]();
        }
    } catch (const std::bad_alloc&) {
        ParameterExitGrad();
        throw kKeinSpeicher;
    }
    return 0;
}

// Resetting the pointers makes a second call harmless; the destructor calls this again after a run
// has already released the tables.
int DistanceScanImage003::ParameterExitGrad() {
    for (int s = 0; s < 4; ++s) {
        delete[] rohAnzahl[s];
        delete[] rohSumme[s];
        delete[] anzahl[s];
        delete[] summe[s];
        rohAnzahl[s] = anzahl[s] = nullptr;
        rohSumme[s] = summe[s] = nullptr;
    }
    return 0;
}

// Brackets a measurement with allocation and release. The error code is rethrown after the
// cleanup, so f may throw at any point without leaving planes or tables behind.
template <class F>
int DistanceScanImage003::Lauf(F f) {
    try {
        ParameterInitUndCheck();
        ParameterInitGrad();
        f();
        ParameterExitGrad();
        ParameterExit();
        return 0;
    } catch (...) {
        ParameterExitGrad();
        ParameterExit();
        throw;
    }
}

int DistanceScanImage003::BerechneGruenBild(int image, int slot, double* alle) {
    GruenBild(&images[image], slot, alle, image, true);
    return 0;
}

int DistanceScanImage003::UpdateGradXY(double t, double s, int* counts, double* sums) {
    const int bin = Begrenzt(centreBin - T(centreBin * t / -0.707107), 0, lastBin);
    counts[bin] += 1;
    sums[bin] += s;
    return 0;
}

// Sorts each edge pixel into one of four sectors (0 and 1 for mainly positive and negative x, 2
// and 3 for y) and, by the smaller component, into a bin. Each bin collects a count and the sum of
// shifts.
int DistanceScanImage003::GradientenVermessung() {
    const size_t n = static_cast<size_t>(lastBin) + 1;
    for (int s = 0; s < 4; ++s) {
        std::fill(rohAnzahl[s], rohAnzahl[s] + n, 0);
        std::fill(rohSumme[s], rohSumme[s] + n, 0.0);
    }
    const CI2Matrix& b = work[referenceSlot];
    for (int r = 1; r < b.rows - 1; ++r)
        for (int c = 1; c < b.columns - 1; ++c) {
            double gx, gy, m;
            int betrag;
            if (!RealKante(b, r, c, gx, gy, m, betrag)) continue;
            // The difference over the gradient is the shift along the gradient direction. On a
            // ramp of 10 per pixel, a current value higher by 5 gives 0.5.
            const double s = Normiert(r, c) / betrag;
            const double ex = gx / betrag, ey = gy / betrag;
            int sektor;
            double t;
            if (std::fabs(ey) > std::fabs(ex)) {
                sektor = ey >= 0 ? 2 : 3;
                t = ex;
            } else {
                sektor = ex >= 0 ? 0 : 1;
                t = ey;
            }
            UpdateGradXY(t, s, rohAnzahl[sektor], rohSumme[sektor]);
        }
    return 0;
}

int DistanceScanImage003::GradientenZusammenfassungInit() {
    const size_t n = static_cast<size_t>(lastBin) + 1;
    for (int s = 0; s < 4; ++s) {
        std::copy(rohAnzahl[s], rohAnzahl[s] + n, anzahl[s]);
        std::copy(rohSumme[s], rohSumme[s] + n, summe[s]);
    }
    return 0;
}

namespace {

// The window sum over bins j - w .. j + w, reaching into the neighbouring
// sectors beyond the ends; computed at bin 0 and then moved bin by bin.
template <class V>
void Fenster(const V* vor, const V* eigen, const V* nach, V* aus, int letzter, int w) {
    auto wert = [&](int i) -> V {
        if (i < 0) return vor[letzter + 1 + i];
        if (i > letzter) return nach[i - letzter - 1];
        return eigen[i];
    };
    // With w = 1, own bins 1, 2, 3, a preceding sector ending in 4 and a following one starting
    // with 5, the sums are 7, 6 and 10. The cost per bin does not grow with w. The output must be
    // a separate array, since values already passed are read again when they leave the window.
    V s = V();
    for (int i = -w; i <= w; ++i) s += wert(i);
    aus[0] = s;
    for (int j = 1; j <= letzter; ++j) {
        s += wert(j + w);
        s -= wert(j - w - 1);
        aus[j] = s;
    }
}

// Neighbours of each sector: preceding and following.
constexpr int kVor[4] = {3, 2, 0, 1};
constexpr int kNach[4] = {2, 3, 1, 0};

}  // namespace

int DistanceScanImage003::GradientenZusammenfassung(double* vor, double* eigen, double* nach, double* aus) {
    Fenster(vor, eigen, nach, aus, lastBin, smoothing);
    return 0;
}

int DistanceScanImage003::GradientenZusammenfassung(int* vor, int* eigen, int* nach, int* aus) {
    Fenster(vor, eigen, nach, aus, lastBin, smoothing);
    return 0;
}

// Reads the raw tables and writes the smoothed ones. Smoothing in place would feed already summed
// bins of one sector into the next.
int DistanceScanImage003::GradientenZusammenfassung() {
    for (int s = 0; s < 4; ++s) {
        GradientenZusammenfassung(rohAnzahl[kVor[s]], rohAnzahl[s], rohAnzahl[kNach[s]], anzahl[s]);
        GradientenZusammenfassung(rohSumme[kVor[s]], rohSumme[s], rohSumme[kNach[s]], summe[s]);
    }
    return 0;
}

// Folds opposite directions together, because a shift of 0.5 along one direction is -0.5 along its
// reverse; hence the counts add and the sums subtract. Ten samples summing to 5 and ten summing to
// -5 become twenty summing to 10, mean 0.5. The odd sectors are emptied so that the fit does not
// use them twice.
int DistanceScanImage003::VerschiebungsRichtungsUeberlagerung() {
    for (int paar : {0, 2}) {
        int *a = anzahl[paar], *b = anzahl[paar + 1];
        double *sa = summe[paar], *sb = summe[paar + 1];
        for (int i = 0; i <= lastBin; ++i) {
            a[i] += b[lastBin - i];
            sa[i] -= sb[lastBin - i];
            b[lastBin - i] = 0;
            sb[lastBin - i] = 0;
        }
    }
    return 0;
}

// The inverse of the binning: recovers the unit vector for a bin from its smaller component u,
// with the larger one completing the length to 1. The centre bin of sector 0 yields (1, 0).
void DistanceScanImage003::Richtung(int sektor, int bin, double& x, double& y) const {
    const double u = (bin - centreBin) * 0.707107 / centreBin;
    const double v = std::sqrt(std::max(0.0, 1 - u * u));
    switch (sektor) {
        case 0: x = v; y = u; break;
        case 1: x = -v; y = u; break;
        case 2: x = u; y = v; break;
        default: x = u; y = -v; break;
    }
}

// Fits a circle through the origin. For a displacement d, the shift seen along direction n is n·d,
// so the points shift x n lie on a circle whose diameter runs from the origin to d. For d = (1, 0)
// the diagonal direction sees 0.707 and gives the point (0.5, 0.5). Bins enter with equal weight
// once they hold more than minimumSamples.
int DistanceScanImage003::VerschiebungsKreisParameterKMS() {
    double Sxx = 0, Syy = 0, Sxy = 0, Sxr = 0, Syr = 0;
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i <= lastBin; ++i) {
            if (!(anzahl[s][i] > minimumSamples) || anzahl[s][i] <= 0) continue;
            double nx, ny;
            Richtung(s, i, nx, ny);
            const double sq = summe[s][i] / anzahl[s][i];
            const double x = sq * nx, y = sq * ny, rr = x * x + y * y;
            Sxx += x * x;
            Syy += y * y;
            Sxy += x * y;
            Sxr += x * rr;
            Syr += y * rr;
        }
    const double D = 4 * Sxx * Syy - 4 * Sxy * Sxy;
    // A determinant of 0 means that the points do not span two directions and d is undetermined;
    // the negated comparison also catches NaN.
    if (!(D > 0)) throw kMessfehler;
    // The centre of the circle is half the displacement, hence the leading factor 2.
    dx = 2 * (2 * Syy * Sxr - 2 * Sxy * Syr) / D;
    dy = 2 * (2 * Sxx * Syr - 2 * Sxy * Sxr) / D;
    return 0;
}

// Solves n·d = shift by linear least squares over the bins. Unlike the circle fit, the bins are
// not weighted by the size of their shift, so directions that see almost no shift count fully.
int DistanceScanImage003::VerschiebungsKreisParameterVVS() {
    double Nxx = 0, Nyy = 0, Nxy = 0, Bx = 0, By = 0;
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i <= lastBin; ++i) {
            if (!(anzahl[s][i] > minimumSamples) || anzahl[s][i] <= 0) continue;
            double nx, ny;
            Richtung(s, i, nx, ny);
            const double sq = summe[s][i] / anzahl[s][i];
            Nxx += nx * nx;
            Nyy += ny * ny;
            Nxy += nx * ny;
            Bx += nx * sq;
            By += ny * sq;
        }
    const double D = Nxx * Nyy - Nxy * Nxy;
    if (!(D > 0)) throw kMessfehler;
    dx = (Bx * Nyy - By * Nxy) / D;
    dy = (By * Nxx - Bx * Nxy) / D;
    return 0;
}

int DistanceScanImage003::VerschiebungsKreisParameter() {
    return fitMethodParameter == 1 ? VerschiebungsKreisParameterVVS() : VerschiebungsKreisParameterKMS();
}

// The order is fixed: the window sums need the raw tables, the folding needs the window sums, and
// the fits need the folded tables. The result stays in dx and dy.
int DistanceScanImage003::BerechneBildAbstand() {
    GradientenVermessung();
    GradientenZusammenfassungInit();
    GradientenZusammenfassung();
    VerschiebungsRichtungsUeberlagerung();
    VerschiebungsKreisParameter();
    if (fitMethodDistance == 1)
        VerschiebungsKreisParameterVVS();
    else
        VerschiebungsKreisParameterKMS();
    UpdateZeitTabelleUndAblaufUeberwachung("BerechneBildAbstand");
    return 0;
}

int DistanceScanImage003::DistanceMeasure(CBereich_Offset* reg, CI2Matrix* first, CI2Matrix* second, double& ox,
                                          double& oy) {
    region = reg;
    PruefeLauf(false);
    // The caller's results are assigned last, so they keep their values if the measurement throws.
    return Lauf([&] {
        ZweiBilder(first, second);
        BerechneBildAbstand();
        ox = dx;
        oy = dy;
    });
}

// Measures the whole grid and then corrects the commands. Frame 0 supplies both the anchor
// position and the threshold used for all frames; if a later pair fails, measured is already
// partly overwritten.
int DistanceScanImage003::PositionsKorrektur(CBereich_Offset* reg, int n, int m, CI2Matrix* bilder,
                                             PiezoPxlPos* ziele, PiezoPxlPos* gemessen, double* alle) {
    region = reg;
    perLine = n;
    lines = m;
    images = bilder;
    targets = ziele;
    measured = gemessen;
    PruefeLauf(true);
    InitZeitTabelleUndAblaufUeberwachung("Start PositionsKorrektur");
    return Lauf([&] {
        InitPosAktuell();
        lineStartSlot = 0;
        lineStartImage = 0;
        currentImage = 0;
        BerechneGruenBild(0, 0, alle);
        currentImage = 1;
        SchwellenKalibrierung();
        UpdateZeitTabelleUndAblaufUeberwachung("SchwellenKalibrierung");
        auto messe = [&](int vorher) {
            BerechneGruenBild(currentImage, currentSlot, alle);
            BerechneBildAbstand();
            // dx describes where the current image finds its brightness in the reference, so the
            // position moves the other way: a shift of +0.5 after a frame at 2.0 gives 1.5.
            measured[currentImage].pixelX = measured[vorher].pixelX - dx;
            measured[currentImage].pixelY = measured[vorher].pixelY - dy;
        };
        Linien(messe);
        BerechnePosAbsolut();
        UpdateZeitTabelleUndAblaufUeberwachung("BerechnePosAbsolut");
    });
}

// Fits the circle directly to the edge pixels, without sectors or smoothing. It expects both
// slots, their means and the threshold to be in place already.
int DistanceScanImage003::VerschiebungsAbstand(double& ox, double& oy) {
    const CI2Matrix& b = work[referenceSlot];
    double Sxx = 0, Syy = 0, Sxy = 0, Sxr = 0, Syr = 0;
    for (int r = 1; r < b.rows - 1; ++r)
        for (int c = 1; c < b.columns - 1; ++c) {
            const Kante e = IntegerKante(b, r, c);
            if (!(e.m > threshold) || !e.gerade) continue;
            const int A = T(means[referenceSlot] * Wert(work[currentSlot], r, c) / means[currentSlot]) - Wert(b, r, c);
            if (!(A > lowerDifferenceLimit)) continue;
            const double x = static_cast<double>(e.gx) * A / e.m, y = static_cast<double>(e.gy) * A / e.m;
            const double rr = x * x + y * y;
            Sxx += x * x;
            Syy += y * y;
            Sxy += x * y;
            Sxr += x * rr;
            Syr += y * rr;
        }
    const double det = Sxx * Syy - Sxy * Sxy;
    if (!(4 * det > 0)) throw kMessfehler;
    const double cx = (Syy * Sxr - Sxy * Syr) / (2 * det), cy = (Sxx * Syr - Sxy * Sxr) / (2 * det);
    // Twice the centre is the displacement; the sign here is opposite to that of dx and dy.
    ox = -2 * cx;
    oy = -2 * cy;
    return 0;
}

// Draws the circle around (ex, ey) measured from the plot's centre, with the radius chosen so that
// it passes through that centre. Points outside the plot are dropped, and without ueberschreiben
// existing counts stay visible.
void DistanceScanImage003::KreisUndLinie(CI2Matrix* plot, double ex, double ey, bool ueberschreiben) {
    const int W = plot->columns, H = plot->rows;
    const double radius = std::sqrt(ex * ex + ey * ey);
    auto setze = [&](int row, int col) {
        uint16_t* p = Punkt(plot, row, col);
        if (p && (ueberschreiben || *p == 0)) *p = 1000;
    };
    for (int i = 0; i < 360; ++i) {
        const double winkel = i * 6.28318 / 360;
        setze(H / 2 + T(std::sin(winkel) * radius + ey), W / 2 + T(std::cos(winkel) * radius + ex));
    }
    // The 21 points of the diameter run from the plot's centre to twice (ex, ey), the end that
    // stands for the displacement.
    for (int j = 0; j <= 20; ++j) setze(H / 2 - T(2 * ey * j / -20), W / 2 - T(2 * ex * j / -20));
}

void DistanceScanImage003::Plot(CI2Matrix* plot, bool begrenzt) {
    Leere(plot);
    const int W = plot->columns, H = plot->rows;
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i <= lastBin; ++i) {
            const int zahl = anzahl[s][i];
            if (!(zahl > minimumSamples) || zahl <= 0) continue;
            double x, y;
            Richtung(s, i, x, y);
            const double sq = summe[s][i] / zahl;
            // A quarter of the plot's width stands for a shift of one pixel: in a plot 400 wide,
            // 0.5 lands in column 250. Shifts beyond about two pixels collect at the border.
            const int col = Begrenzt(T(W / 2 + x * sq * (W / 4)), 0, W - 1);
            const int row = Begrenzt(T(H / 2 + y * sq * (H / 4)), 0, H - 1);
            uint16_t* p = Punkt(plot, row, col);
            if (!p) continue;
            const int neu = *p + zahl;
            *p = static_cast<uint16_t>(begrenzt ? std::min(neu, maxGrey) : std::min(neu, 65535));
        }
    KreisUndLinie(plot, (W / 4) * dx * 0.5, (H / 4) * dy * 0.5, false);
}

int DistanceScanImage003::GradientenVerschiebungsHistogrammAusRichtungsVektoren0(CI2Matrix* plot) {
    Plot(plot, false);
    return 0;
}

int DistanceScanImage003::VerschiebungsKreis(CI2Matrix* plot) {
    Plot(plot, true);
    return 0;
}

// Plots each edge pixel's shift as a single count and fits the circle to the same points, leaving
// dx and dy alone. Here the circle is drawn over the counts.
int DistanceScanImage003::GradientenVerschiebungsHistogrammAusBildern0(CI2Matrix* plot) {
    Leere(plot);
    const int W = plot->columns, H = plot->rows;
    const CI2Matrix& b = work[referenceSlot];
    double Sxx = 0, Syy = 0, Sxy = 0, Sxr = 0, Syr = 0;
    for (int r = 1; r < b.rows - 1; ++r)
        for (int c = 1; c < b.columns - 1; ++c) {
            double gx, gy, m;
            int betrag;
            if (!RealKante(b, r, c, gx, gy, m, betrag)) continue;
            const double O = Normiert(r, c);
            if (!(O > lowerDifferenceLimit)) continue;
            const double x = gx * O / m, y = gy * O / m;
            const int col = Begrenzt(T(x * (W / 4) + W / 2), 0, W - 1);
            const int row = Begrenzt(T(y * (H / 4) + H / 2), 0, H - 1);
            if (uint16_t* p = Punkt(plot, row, col)) *p = static_cast<uint16_t>(std::min(*p + 1, 65535));
            const double rr = x * x + y * y;
            Sxx += x * x;
            Syy += y * y;
            Sxy += x * y;
            Sxr += x * rr;
            Syr += y * rr;
        }
    const double det = Sxx * Syy - Sxy * Sxy;
    if (!(4 * det > 0)) throw kMessfehler;
    const double cx = (Syy * Sxr - Sxy * Syr) / (2 * det), cy = (Sxx * Syr - Sxy * Sxr) / (2 * det);
    KreisUndLinie(plot, (W / 4) * cx, (H / 4) * cy, true);
    return 0;
}

int DistanceScanImage003::GradientenVerschiebungsHistogramm(CI2Matrix* plot) {
    GradientenVermessung();
    GradientenZusammenfassungInit();
    GradientenZusammenfassung();
    VerschiebungsRichtungsUeberlagerung();
    VerschiebungsKreisParameter();
    if (fitMethodDistance == 1) {
        VerschiebungsKreisParameterVVS();
        GradientenVerschiebungsHistogrammAusRichtungsVektoren0(plot);
    } else {
        VerschiebungsKreisParameterKMS();
        // For a fit method other than 0 or 1 the displacement is still computed, but the plot is
        // not touched.
        if (fitMethodDistance == 0) GradientenVerschiebungsHistogrammAusRichtungsVektoren0(plot);
    }
    UpdateZeitTabelleUndAblaufUeberwachung("BerechneBildAbstand");
    return 0;
}

int DistanceScanImage003::GradientenVerschiebungsHistogramm(CBereich_Offset* reg, CI2Matrix* first,
                                                            CI2Matrix* second, CI2Matrix* plot) {
    region = reg;
    PruefeLauf(false);
    return Lauf([&] {
        ZweiBilder(first, second);
        GradientenVerschiebungsHistogramm(plot);
    });
}

// Compares a raw frame with itself, displaced by a known (a, b). The region is first narrowed on
// both sides so that the moved one stays within the original: columns 0 .. 99 with a = 3 become 3
// .. 96 and then 6 .. 99. The caller's region object itself is changed and keeps the moved bounds.
int DistanceScanImage003::GradientenVerschiebungsHistogramm(CBereich_Offset* reg, CI2Matrix* raw, int a, int b,
                                                            CI2Matrix* plot) {
    region = reg;
    const int aa = std::abs(a), bb = std::abs(b);
    region->firstColumn += aa;
    region->lastColumn -= aa;
    region->firstRow += bb;
    region->lastRow -= bb;
    // Checked after the narrowing, so that a displacement too large for the region is refused.
    PruefeLauf(false);
    return Lauf([&] {
        lineStartSlot = 0;
        GruenBild(raw, 0, meanScratch, 0, false);
        SchwellenKalibrierung();
        region->firstColumn += a;
        region->lastColumn += a;
        region->firstRow += b;
        region->lastRow += b;
        referenceSlot = 0;
        currentSlot = 1;
        GruenBild(raw, 1, meanScratch, 1, false);
        GradientenVerschiebungsHistogramm(plot);
    });
}

int DistanceScanImage003::VerschiebungsKreis(CBereich_Offset* reg, CI2Matrix* first, CI2Matrix* second,
                                             CI2Matrix* plot) {
    region = reg;
    PruefeLauf(false);
    return Lauf([&] {
        ZweiBilder(first, second);
        GradientenVermessung();
        VerschiebungsKreisParameter();
        VerschiebungsKreis(plot);
    });
}

DistanceScanImage004::DistanceScanImage004(PavetInterpolationsInterface* f) : DistanceScanImage003(f) {}
DistanceScanImage004::~DistanceScanImage004() = default;

// ---- DistanceScanImage005 and 006 ----

DistanceScanImage005::DistanceScanImage005(PavetInterpolationsInterface* f) : DistanceScanImage002(f) {}
DistanceScanImage005::~DistanceScanImage005() = default;

// Assigns each edge pixel to the axis of its larger gradient component and averages difference
// over gradient per axis; the smaller component is neglected. A pixel with gx = 10, gy = 2 and
// difference 5 adds 0.5 to x. The larger component cannot be 0, since the squared magnitude has
// exceeded the threshold.
int DistanceScanImage005::AchsenVerschiebung() {
    dx = dy = 0;
    int nx = 0, ny = 0;
    double sx = 0, sy = 0;
    const CI2Matrix& b = work[referenceSlot];
    for (int r = 1; r < b.rows - 1; ++r)
        for (int c = 1; c < b.columns - 1; ++c) {
            double gx, gy, m;
            int betrag;
            if (!RealKante(b, r, c, gx, gy, m, betrag)) continue;
            const double v = Normiert(r, c);
            if (std::fabs(gy) > std::fabs(gx)) {
                ++ny;
                sy += v / gy;
            } else {
                ++nx;
                sx += v / gx;
            }
        }
    // Both axes need more than minimumSamples pixels; an image with edges in just one direction is
    // refused even if that axis is well covered.
    if (nx > minimumSamples && nx > 0 && ny > minimumSamples && ny > 0) {
        dx = sx / nx;
        dy = sy / ny;
        return 0;
    }
    throw kMessfehler;
}

void DistanceScanImage005::Bild(int image, int slot, double* alle) {
    GruenBild(&images[image], slot, alle, image, true);
}

int DistanceScanImage005::DistanceMeasure(CBereich_Offset* reg, CI2Matrix* first, CI2Matrix* second, double& ox,
                                          double& oy) {
    region = reg;
    PruefeLauf(false);
    try {
        ParameterInitUndCheck();
        ZweiBilder(first, second);
        AchsenVerschiebung();
        ox = dx;
        oy = dy;
        ParameterExit();
        return 0;
    } catch (...) {
        ParameterExit();
        throw;
    }
}

// The same chain over the grid as in DistanceScanImage003, with the axis averages in place of the
// circle fit and therefore no sector tables to allocate.
int DistanceScanImage005::PositionsKorrektur(CBereich_Offset* reg, int n, int m, CI2Matrix* bilder,
                                             PiezoPxlPos* ziele, PiezoPxlPos* gemessen, double* alle) {
    region = reg;
    perLine = n;
    lines = m;
    images = bilder;
    targets = ziele;
    measured = gemessen;
    PruefeLauf(true);
    InitZeitTabelleUndAblaufUeberwachung("Start PositionsKorrektur");
    try {
        ParameterInitUndCheck();
        InitPosAktuell();
        lineStartSlot = 0;
        lineStartImage = 0;
        currentImage = 0;
        Bild(0, 0, alle);
        currentImage = 1;
        SchwellenKalibrierung();
        UpdateZeitTabelleUndAblaufUeberwachung("SchwellenKalibrierung");
        auto messe = [&](int vorher) {
            Bild(currentImage, currentSlot, alle);
            AchsenVerschiebung();
            UpdateZeitTabelleUndAblaufUeberwachung("AchsenVerschiebung");
            measured[currentImage].pixelX = measured[vorher].pixelX - dx;
            measured[currentImage].pixelY = measured[vorher].pixelY - dy;
        };
        Linien(messe);
        BerechnePosAbsolut();
        UpdateZeitTabelleUndAblaufUeberwachung("BerechnePosAbsolut");
        ParameterExit();
        return 0;
    } catch (...) {
        ParameterExit();
        throw;
    }
}

DistanceScanImage006::DistanceScanImage006(PavetInterpolationsInterface* f) : DistanceScanImage005(f) {}
DistanceScanImage006::~DistanceScanImage006() = default;

// The class declares its own KantenMarkierung without arguments, which hides the base's form with
// arguments by name; this forwarding keeps it callable.
int DistanceScanImage006::KantenMarkierung(CBereich_Offset* reg, CI2Matrix* raw, CI2Matrix* green, CI2Matrix* marks) {
    return DistanceScanImage002::KantenMarkierung(reg, raw, green, marks);
}

// Calibrates a separate threshold for each axis from the pixels whose gradient is mainly along it,
// so strong edges in one direction cannot use up the other's share.
int DistanceScanImage006::SchwellenKalibrierung() {
    const CI2Matrix& w = work[lineStartSlot];
    std::vector<int> hx, hy;
    try {
        hx.assign(static_cast<size_t>(std::max(maxGrey, 1)), 0);
        hy.assign(hx.size(), 0);
    } catch (const std::bad_alloc&) {
        throw kKeinSpeicher;
    }
    const int oben = static_cast<int>(hx.size()) - 1;
    int kx = 0, ky = 0;
    for (int r = 1; r < w.rows - 1; ++r)
        for (int c = 1; c < w.columns - 1; ++c) {
            const Kante e = IntegerKante(w, r, c);
            if (!e.gerade) continue;
            const int ax = std::abs(e.gx), ay = std::abs(e.gy);
            if (ax < ay) {
                const int bin = std::min(ay, oben);
                ++hy[bin];
                ky = std::max(ky, bin);
            } else {
                const int bin = std::min(ax, oben);
                ++hx[bin];
                kx = std::max(kx, bin);
            }
        }
    // Each axis has to supply half the pixels. With 200 wanted in total and x bins 12 and 11
    // holding 60 and 50, the sum reaches 110 and the limit is 10, so components of 11 and more
    // pass. The limits are plain component sizes, not squares.
    const int N = edgePixelCount / 2;
    auto grenze = [N](const std::vector<int>& H, int k, int& summe) {
        summe = H[k];
        int i = k - 1;
        while (i > 0 && summe < N) summe += H[i--];
        return i;
    };
    int sx, sy;
    xThreshold = grenze(hx, kx, sx);
    yThreshold = grenze(hy, ky, sy);
    if (sx < N || sy < N) throw kMessfehler;
    return 0;
}

// The axis average with the two per-axis thresholds. The axis and its threshold are tested first,
// so the root for the ramp test is taken only for pixels that are strong enough.
int DistanceScanImage006::AchsenVerschiebung() {
    dx = dy = 0;
    int nx = 0, ny = 0;
    double sx = 0, sy = 0;
    const CI2Matrix& b = work[referenceSlot];
    for (int r = 1; r < b.rows - 1; ++r)
        for (int c = 1; c < b.columns - 1; ++c) {
            const int p = Wert(b, r, c), L = Wert(b, r, c - 1), R = Wert(b, r, c + 1), U = Wert(b, r - 1, c),
                      D = Wert(b, r + 1, c);
            // Truncated as in the calibration so that the values match its bins, while the
            // divisions below use the exact half difference: a difference of 21 is compared as 10
            // but divided by as 10.5.
            const int ax = T(std::fabs(0.5 * (R - L))), ay = T(std::fabs(0.5 * (D - U)));
            const bool yAchse = ax < ay;
            if (yAchse ? !(ay > yThreshold) : !(ax > xThreshold)) continue;
            const int erlaubt = static_cast<int>(
                static_cast<int64_t>(T(std::sqrt(static_cast<double>(ax * ax + ay * ay)))) * tolerance / 1000);
            if (!(std::abs((L + R) / 2 - p) < erlaubt && std::abs((U + D) / 2 - p) < erlaubt)) continue;
            const double v = Normiert(r, c);
            if (yAchse) {
                ++ny;
                sy += v / (0.5 * (D - U));
            } else {
                ++nx;
                sx += v / (0.5 * (R - L));
            }
        }
    if (nx > minimumSamples && nx > 0 && ny > minimumSamples && ny > 0) {
        dx = sx / nx;
        dy = sy / ny;
        return 0;
    }
    throw kMessfehler;
}

// Marks edges along x with maxGrey and along y with half of it, using the same tests as the
// measurement, and returns their number. The outermost rows and columns are not written.
int DistanceScanImage006::KantenMarkierung() {
    const CI2Matrix& b = work[referenceSlot];
    CI2Matrix& aus = work[currentSlot];
    int zahl = 0;
    for (int r = 1; r < b.rows - 1; ++r)
        for (int c = 1; c < b.columns - 1; ++c) {
            uint16_t* ziel = &aus.data[static_cast<size_t>(r) * aus.columns + c];
            *ziel = 0;
            const int p = Wert(b, r, c), L = Wert(b, r, c - 1), R = Wert(b, r, c + 1), U = Wert(b, r - 1, c),
                      D = Wert(b, r + 1, c);
            const int ax = std::abs((R - L) / 2), ay = std::abs((D - U) / 2);
            const bool yAchse = ax < ay;
            if (yAchse ? !(ay > yThreshold) : !(ax > xThreshold)) continue;
            const int erlaubt = static_cast<int>(
                static_cast<int64_t>(T(std::sqrt(static_cast<double>(ax * ax + ay * ay)))) * tolerance / 1000);
            if (!(std::abs((L + R) / 2 - p) < erlaubt && std::abs((U + D) / 2 - p) < erlaubt)) continue;
            *ziel = static_cast<uint16_t>(yAchse ? maxGrey / 2 : maxGrey);
            ++zahl;
        }
    return zahl;
}
