/*
 * Gathers level differences between two mirrored column bands of Bayer images and fits a main
 * spline curve and further pieces to them. AddBild books row-pair means of both bands in
 * DualOutputStatistik001 by left level, CreateRGBVektoren condenses the sums to bins and picks one
 * channel or the mean of four, SchaetzeSplinePrm fits the curves, and
 * ConvertSchaetzWerteInFirmwareFormat writes them as integers scaled by 1024. Init must come
 * before the images, since it empties the sums and sets the band shift. Vectors from
 * SetDiffVektoren replace the statistics until the next Init.
 */
#include "algorithms/DualOutputSplineSchaetzung.h"

#include "core/SplineSchaetzung.h"
#include "pixcore/VektorMatrixAlgorithmenInterface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

// ---------------------------------------------------------------------------
// Statistics

DualOutputStatistik001::DualOutputStatistik001(int L) { InitDiff(L <= 0 ? 0x3fff : L); }

// Slots run from 0 to L, one more than the levels AddDiff books, so the last slot stays 0. L =
// 16383 gives 16384 slots, exactly 1024 bins of 16. The cuts are emptied too, so old profiles
// cannot enter the new sums.
int DualOutputStatistik001::InitDiff(int L) {
    if (L < 0) L = 0;
    levelLimit = L;
    for (int c = 0; c < 4; ++c) {
        summe[c].assign(static_cast<size_t>(L) + 1, 0);
        anzahl[c].assign(static_cast<size_t>(L) + 1, 0);
        links[c].clear();
        rechts[c].clear();
    }
    return 0;
}

int DualOutputStatistik001::ResetDiff() {
    for (int c = 0; c < 4; ++c) {
        summe[c].clear();
        anzahl[c].clear();
    }
    levelLimit = 0;
    return 0;
}

int DualOutputStatistik001::ResetSchnittLinks() {
    for (auto& v : links) v.clear();
    return 0;
}

int DualOutputStatistik001::ResetSchnittRechts() {
    for (auto& v : rechts) v.clear();
    return 0;
}

namespace {

// Copies four profiles so that they share one length: a negative n or a single null source empties
// all four. UpdateDiff relies on this when it compares the sizes of channel 0 only.
void Schnitt(std::vector<int>* ziel, int n, int* c0, int* c1, int* c2, int* c3) {
    int* q[4] = {c0, c1, c2, c3};
    if (n < 0) n = 0;
    for (int c = 0; c < 4; ++c) {
        if (q[c] == nullptr) n = 0;
    }
    for (int c = 0; c < 4; ++c) ziel[c].assign(q[c], q[c] + n);
}

}  // namespace

int DualOutputStatistik001::SetLinksSchnitt(int n, int* c0, int* c1, int* c2, int* c3) {
    Schnitt(links, n, c0, c1, c2, c3);
    return 0;
}

int DualOutputStatistik001::SetRechtsSchnitt(int n, int* c0, int* c1, int* c2, int* c3) {
    Schnitt(rechts, n, c0, c1, c2, c3);
    return 0;
}

int DualOutputStatistik001::AddDiff(int l, int r, int* diffs, int* counts) const {
    // Levels outside 0 .. L - 1 are dropped.
    if (l < 0 || r < 0 || l >= levelLimit || r >= levelLimit) return 0;
    diffs[l] += l - r;
    counts[l] += 1;
    return 0;
}

// Adds the stored cuts to the sums, so a second call with the same cuts counts them twice. Returns
// 1 without adding when the cuts differ in length or the sums are empty.
int DualOutputStatistik001::UpdateDiff() {
    if (links[0].size() != rechts[0].size() || summe[0].empty()) return 1;
    for (size_t k = 0; k < links[0].size(); ++k)
        for (int c = 0; c < 4; ++c) AddDiff(links[c][k], rechts[c][k], summe[c].data(), anzahl[c].data());
    return 0;
}

// Books a whole cut under one level, the rounded mean of its left values. Left {10, 11} and right
// {8, 8} give level (21 + 1) / 2 = 11, a sum of 5 and a count of 2.
int DualOutputStatistik001::AddDiff2(const int* left, const int* right, int* diffs, int* counts) const {
    const long long m = static_cast<long long>(links[0].size());
    if (m < 1) return 1;
    long long sl = 0, sd = 0;
    for (long long k = 0; k < m; ++k) {
        sl += left[k];
        sd += left[k] - right[k];
    }
    const long long level = (sl + m / 2) / m;
    if (level < 0 || level >= levelLimit) return 0;
    diffs[level] += static_cast<int>(sd);
    counts[level] += static_cast<int>(m);
    return 0;
}

int DualOutputStatistik001::UpdateDiff2() {
    if (links[0].size() != rechts[0].size() || summe[0].empty()) return 1;
    for (int c = 0; c < 4; ++c) AddDiff2(links[c].data(), rechts[c].data(), summe[c].data(), anzahl[c].data());
    return 0;
}

int DualOutputStatistik001::GetDiff(const int* diffs, const int* counts, int n, int minCount) const {
    long long s = 0, a = 0;
    for (int i = 0; i < n; ++i) {
        s += diffs[i];
        a += counts[i];
    }
    // A bin with too few samples reports 0, which CreateRGBVektoren leaves out of its mean.
    // Testing a == 0 keeps the division valid when minCount is 0 or negative.
    if (a < minCount || a == 0) return 0;
    return static_cast<int>(static_cast<double>(s) / static_cast<double>(a) + 0.5);
}

int DualOutputStatistik001::GetAnz(const int* counts, int n, int) const {
    long long a = 0;
    for (int i = 0; i < n; ++i) a += counts[i];
    return static_cast<int>(a);
}

// Bin i covers levels i * w to i * w + w - 1; with w = 16, bin 2 covers 32 to 47. The output
// arrays need room for BinAnzahl(w) entries, and bins receives the index, not a level.
int DualOutputStatistik001::GetDiff(int& nBins, int* bins, int* d0, int* d1, int* d2, int* d3, int w,
                                    int minCount) const {
    if (w < 1) w = 1;
    nBins = summe[0].empty() ? 0 : BinAnzahl(w);
    int* d[4] = {d0, d1, d2, d3};
    for (int i = 0; i < nBins; ++i) {
        bins[i] = i;
        for (int c = 0; c < 4; ++c)
            d[c][i] = GetDiff(summe[c].data() + static_cast<size_t>(i) * w, anzahl[c].data() + static_cast<size_t>(i) * w,
                              w, minCount);
    }
    return 0;
}

int DualOutputStatistik001::GetAnz(int& nBins, int* bins, int* c0, int* c1, int* c2, int* c3, int w, int) const {
    if (w < 1) w = 1;
    nBins = summe[0].empty() ? 0 : BinAnzahl(w);
    int* a[4] = {c0, c1, c2, c3};
    for (int i = 0; i < nBins; ++i) {
        bins[i] = i;
        for (int c = 0; c < 4; ++c) a[c][i] = GetAnz(anzahl[c].data() + static_cast<size_t>(i) * w, w, 0);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Estimator

DualOutputSplineSchaetzung001::DualOutputSplineSchaetzung001(VektorMatrixAlgorithmenInterface* p, int maxGrey,
                                                             int capacity)
    : maxGrau(maxGrey), kapazitaet(capacity < 0 ? 0 : capacity), statistik(0x3fff), profile(p) {
    if (profile == nullptr) {
        profile = CreateVektorMatrixAlgorithmenInterface(maxGrey);
        if (profile == nullptr) throw std::bad_alloc();
        eigeneProfile = true;
    }
    // The destructor does not run when a constructor throws, so a profile object created here must
    // be released before the exception goes on. One passed in stays with the caller.
    try {
        for (auto& v : profil) v.assign(static_cast<size_t>(kapazitaet), 0);
        CreateDiffLenVektoren((16 / 2 + maxGrau) / 16);
    } catch (...) {
        if (eigeneProfile) delete profile;
        throw;
    }
}

DualOutputSplineSchaetzung001::~DualOutputSplineSchaetzung001() {
    if (eigeneProfile) delete profile;
}

// Shared by the presets. s and l must hold p entries, with p at most kMaxStuecke. Selector -1 lies
// outside 0 to 3, so the fits use the mean over the channels.
void DualOutputSplineSchaetzung001::Voreinstellung(int w, int minCount, int mainStep, int p, const int* s,
                                                   const int* l, int mode) {
    binBreite = w;
    minAnzahl = minCount;
    kanal = -1;
    hauptSchritt = mainStep;
    stuecke = p;
    std::fill(schritte, schritte + kMaxStuecke, 0);
    std::fill(laengen, laengen + kMaxStuecke, 0);
    std::fill(endModi, endModi + kMaxStuecke, 0);
    for (int k = 0; k < p; ++k) {
        schritte[k] = s[k];
        laengen[k] = l[k];
        endModi[k] = mode;
    }
}

// Steps and lengths count bins, not levels: at 16 levels per bin, the first piece spans 128 bins,
// or 2048 levels.
int DualOutputSplineSchaetzung001::InitRampenbildSchaetzParameter00() {
    const int s[] = {32, 16, 8}, l[] = {128, 64, 32};
    Voreinstellung(16, 4, 64, 3, s, l, 0);
    return 0;
}

int DualOutputSplineSchaetzung001::InitPunktbildSchaetzParameter00() {
    const int s[] = {128, 64, 32}, l[] = {512, 256, 128};
    Voreinstellung(16, 8, 256, 3, s, l, 1);
    return 0;
}

int DualOutputSplineSchaetzung001::InitPunktbildSchaetzParameter01() {
    const int s[] = {128, 64, 32, 16}, l[] = {512, 256, 128, 64};
    Voreinstellung(16, 8, 256, 4, s, l, 1);
    return 0;
}

int DualOutputSplineSchaetzung001::InitQuarnMessbereichParameter00() {
    bereich.Init(2582, 0, 2632, 3515);
    versatz = 0;
    return 0;
}

// Loads the presets that belong to the two types and starts new statistics. A preset replaces
// values from SetParameterMessung and SetParameterSchaetzung; a type without one leaves them in
// force.
int DualOutputSplineSchaetzung001::Init() {
    versatz = 0;
    if (messbereichTyp == 0) InitQuarnMessbereichParameter00();
    if (kalibrierTyp == 0) InitRampenbildSchaetzParameter00();
    if (kalibrierTyp == 1) InitPunktbildSchaetzParameter00();
    if (kalibrierTyp == 2) InitPunktbildSchaetzParameter01();
    statistik.InitDiff(maxGrau);
    statistik.UpdateDiff();
    fremdeDiff = false;
    fremdeAnz = false;
    return 0;
}

// Init goes first because it may replace bereich, from which the shift is worked out, and because
// it sets versatz to 0.
int DualOutputSplineSchaetzung001::Init(int width, int count, int* columns) {
    Init();
    return BerechneMessbereichOffset(width, count, columns);
}

// Moves both bands outward by one common shift until neither holds a listed column, which keeps
// them mirror images. The left band is a - d to b - d, the right one W - b + d to W - a + d.
int DualOutputSplineSchaetzung001::BerechneMessbereichOffset(int W, int count, int* columns) {
    const int a = bereich.firstColumn, b = bereich.lastColumn;
    int d = 0;
    if (columns == nullptr || count < 1) {
        versatz = 0;
        return 0;
    }
    // Each round can only widen the shift; the bands leave the image long
    // before W rounds.
    for (int runde = 0; runde <= W + 1; ++runde) {
        int neu = d;
        for (int k = 0; k < count; ++k) {
            const int v = columns[k];
            if (v < 0 || v >= W) continue;  // not a column of the image
            // A hit asks for just enough shift to clear the column. With a = 2582, b = 2632 and
            // column 2600, the shift is 2632 - 2600 + 1 = 33 and the band becomes 2549 to 2599.
            if (v >= a - d && v <= b - d) neu = std::max(neu, b - v + 1);
            if (v >= W - b + d && v <= W - a + d) neu = std::max(neu, v + b - W + 1);
        }
        // A move can bring a band onto another listed column, so one whole round without a hit is
        // needed to stop early.
        if (neu == d) break;
        d = neu;
    }
    versatz = d;
    return 0;
}

int DualOutputSplineSchaetzung001::AddBild(int phase, CI2Matrix* image) {
    if (image == nullptr || image->data == nullptr || image->rows < 2 || image->columns < 2) return 0;
    const int W = image->columns, d = versatz;
    const int a = bereich.firstColumn, b = bereich.lastColumn;
    const int r0 = bereich.firstRow, r1 = bereich.lastRow;
    const int links0 = a - d, links1 = b - d, rechts0 = W - b + d, rechts1 = W - a + d;
    // Both shifted bands, including the partner column of their last pair,
    // lie inside the image.
    auto passt = [W](int x0, int x1) { return x0 >= 0 && x0 <= x1 && x0 + 2 * ((x1 - x0) / 2) + 1 < W; };
    // Columns are read in pairs, so a band of odd width needs one more: 10 to 14 also takes in
    // column 15.
    if (!passt(links0, links1) || !passt(rechts0, rechts1)) return 0;
    int K = 0;
    profile->ZeilenpaarMittelwerteBayer(phase, image, links0, links1, kapazitaet, profil[4].data(), profil[0].data(),
                                        profil[5].data(), profil[1].data(), profil[6].data(), profil[2].data(),
                                        profil[7].data(), profil[3].data(), K, false);
    if (K < 1) return 0;
    // Narrows the pairs to rows r0 to r1 from both ends, which relies on ascending rows in
    // profil[4]. The loops stop at the array ends even without a match, so the end values are
    // tested again afterwards.
    int j = 0;
    while (j < K - 1 && profil[4][j] < r0) ++j;
    int i = K - 1;
    while (i > 0 && profil[4][i] > r1) --i;
    if (j > i || profil[4][j] < r0 || profil[4][i] > r1) return 0;  // no pair within the region's rows
    const int n = i - j + 1;
    // The left cut must be copied before the second profile call, which writes the right band into
    // the same buffers.
    statistik.SetLinksSchnitt(n, profil[0].data() + j, profil[1].data() + j, profil[2].data() + j,
                              profil[3].data() + j);
    int K2 = 0;
    profile->ZeilenpaarMittelwerteBayer(phase, image, rechts0, rechts1, kapazitaet, profil[4].data(),
                                        profil[0].data(), profil[5].data(), profil[1].data(), profil[6].data(),
                                        profil[2].data(), profil[7].data(), profil[3].data(), K2, false);
    // The range j to i was found for the left band and fits the right one only if both calls gave
    // the same number of pairs. Otherwise nothing is booked.
    if (K2 != K) return 0;
    statistik.SetRechtsSchnitt(n, profil[0].data() + j, profil[1].data() + j, profil[2].data() + j,
                               profil[3].data() + j);
    statistik.UpdateDiff();
    return 0;
}

// Bin width and minimum count also apply to images already added, since binning happens later, in
// CreateRGBVektoren. A null region keeps the present one.
int DualOutputSplineSchaetzung001::SetParameterMessung(CBereich* region, int w, int minCount) {
    if (region != nullptr) bereich.Set(region);
    binBreite = w;
    minAnzahl = minCount;
    return 0;
}

int DualOutputSplineSchaetzung001::GetParameterMessung(CBereich* region, int& w, int& minCount) const {
    if (region != nullptr) region->Set(&bereich);
    w = binBreite;
    minCount = minAnzahl;
    return 0;
}

// Limits the piece count to 0 through kMaxStuecke and takes a null array as zeros. A step or
// length of 0 is stored, but SchaetzeSplinePrm then refuses to fit.
int DualOutputSplineSchaetzung001::SetParameterSchaetzung(int selector, int mainStep, int pieces, int* steps,
                                                          int* lengths, int* endModes) {
    kanal = selector;
    hauptSchritt = mainStep;
    stuecke = std::min(std::max(pieces, 0), static_cast<int>(kMaxStuecke));
    std::fill(schritte, schritte + kMaxStuecke, 0);
    std::fill(laengen, laengen + kMaxStuecke, 0);
    std::fill(endModi, endModi + kMaxStuecke, 0);
    for (int k = 0; k < stuecke; ++k) {
        schritte[k] = steps ? steps[k] : 0;
        laengen[k] = lengths ? lengths[k] : 0;
        endModi[k] = endModes ? endModes[k] : 0;
    }
    return 0;
}

// Writes kMaxStuecke entries to each array whatever the piece count, so the caller needs that much
// room.
int DualOutputSplineSchaetzung001::GetParameterSchaetzung(int& selector, int& mainStep, int& pieces, int* steps,
                                                          int* lengths, int* endModes) const {
    selector = kanal;
    mainStep = hauptSchritt;
    pieces = stuecke;
    for (int k = 0; k < kMaxStuecke; ++k) {
        steps[k] = k < stuecke ? schritte[k] : 0;
        lengths[k] = k < stuecke ? laengen[k] : 0;
        endModes[k] = k < stuecke ? endModi[k] : 0;
    }
    return 0;
}

int DualOutputSplineSchaetzung001::SetKalibrierTyp(int t) { kalibrierTyp = t; return 0; }
int DualOutputSplineSchaetzung001::GetKalibrierTyp(int& t) const { t = kalibrierTyp; return 0; }
int DualOutputSplineSchaetzung001::SetMessbereichTyp(int t) { messbereichTyp = t; return 0; }
int DualOutputSplineSchaetzung001::GetMessbereichTyp(int& t) const { t = messbereichTyp; return 0; }

int DualOutputSplineSchaetzung001::CreateDiffLenVektoren(int n) {
    if (n < 0) n = 0;
    // An unchanged size keeps the contents. The check on bins.size() makes the first call allocate
    // even if binAnzahl already equals n.
    if (n == binAnzahl && bins.size() == static_cast<size_t>(n)) return 0;
    ClearRGBVektoren();
    binAnzahl = n;
    bins.assign(static_cast<size_t>(n), 0);
    for (int c = 0; c < 4; ++c) {
        diff[c].assign(static_cast<size_t>(n), 0);
        anz[c].assign(static_cast<size_t>(n), 0);
    }
    gewaehlteDiff = gewaehlteAnz = nullptr;
    return 0;
}

int DualOutputSplineSchaetzung001::ClearRGBVektoren() {
    mittelDiff.clear();
    mittelAnz.clear();
    gewaehlteDiff = gewaehlteAnz = nullptr;
    return 0;
}

// Prepares the vectors the fits read: one channel for kanal 0 to 3, otherwise a mean.
// gewaehlteDiff and gewaehlteAnz point into members and hold only until ClearRGBVektoren or a
// resize, so users clear them when done.
int DualOutputSplineSchaetzung001::CreateRGBVektoren() {
    if (!fremdeDiff) {
        // The statistics give exactly the bin count the vectors are sized to.
        CreateDiffLenVektoren(statistik.BinAnzahl(BinBreite()));
        int n = 0;
        statistik.GetAnz(n, bins.data(), anz[0].data(), anz[1].data(), anz[2].data(), anz[3].data(), BinBreite(),
                         minAnzahl);
        statistik.GetDiff(n, bins.data(), diff[0].data(), diff[1].data(), diff[2].data(), diff[3].data(),
                          BinBreite(), minAnzahl);
    } else if (!fremdeAnz) {
        // Without supplied counts the values in bins serve as counts. Supplied counts matter only
        // beside supplied differences, because the statistics branch overwrites anz.
        for (int c = 0; c < 4; ++c) anz[c] = bins;
    }
    ClearRGBVektoren();
    if (kanal >= 0 && kanal <= 3) {
        gewaehlteDiff = diff[kanal].data();
        gewaehlteAnz = anz[kanal].data();
        return 0;
    }
    mittelDiff.assign(static_cast<size_t>(binAnzahl), 0);
    mittelAnz.assign(static_cast<size_t>(binAnzahl), 0);
    // Zeros are left out instead of pulling the mean down: counts 4, 6, 0, 5 give (15 + 1) / 3 =
    // 5, and differences 3, 0, 5, 4 give (12 + 1) / 3 = 4.
    for (int i = 0; i < binAnzahl; ++i) {
        long long sa = 0, sd = 0;
        int h = 0, u = 0;
        for (int c = 0; c < 4; ++c) {
            if (anz[c][i] != 0) {
                sa += anz[c][i];
                ++h;
            }
            if (diff[c][i] != 0) {
                sd += diff[c][i];
                ++u;
            }
        }
        mittelAnz[i] = h ? static_cast<int>((sa + h / 2) / h) : 0;
        mittelDiff[i] = u ? static_cast<int>((sd + u / 2) / u) : 0;
    }
    gewaehlteDiff = mittelDiff.data();
    gewaehlteAnz = mittelAnz.data();
    return 0;
}

// Sets the bin count to n. A negative n, or a null array with n above 0, changes nothing and still
// returns 0.
int DualOutputSplineSchaetzung001::SetDiffVektoren(int n, int* b, int* d0, int* d1, int* d2, int* d3) {
    if (n < 0 || (n > 0 && (!b || !d0 || !d1 || !d2 || !d3))) return 0;
    CreateDiffLenVektoren(n);
    int* q[4] = {d0, d1, d2, d3};
    for (int i = 0; i < n; ++i) {
        bins[i] = b[i];
        for (int c = 0; c < 4; ++c) diff[c][i] = q[c][i];
    }
    fremdeDiff = true;
    return 0;
}

// Images added since the last estimate do not show here, because only CreateRGBVektoren carries
// the statistics over. The arrays need binAnzahl entries.
int DualOutputSplineSchaetzung001::GetDiffVektoren(int& n, int* b, int* d0, int* d1, int* d2, int* d3) const {
    n = binAnzahl;
    int* q[4] = {d0, d1, d2, d3};
    for (int i = 0; i < binAnzahl; ++i) {
        b[i] = bins[i];
        for (int c = 0; c < 4; ++c) q[c][i] = diff[c][i];
    }
    return 0;
}

// n must match the present bin count, so SetDiffVektoren has to come first if it changes that
// size. A mismatch is ignored with result 0.
int DualOutputSplineSchaetzung001::SetAnzVektoren(int n, int* c0, int* c1, int* c2, int* c3) {
    if (n != binAnzahl || !c0 || !c1 || !c2 || !c3) return 0;
    int* q[4] = {c0, c1, c2, c3};
    for (int c = 0; c < 4; ++c) anz[c].assign(q[c], q[c] + n);
    fremdeAnz = true;
    return 0;
}

int DualOutputSplineSchaetzung001::GetAnzVektoren(int& n, int* c0, int* c1, int* c2, int* c3) const {
    n = binAnzahl;
    int* q[4] = {c0, c1, c2, c3};
    for (int c = 0; c < 4; ++c) std::copy(anz[c].begin(), anz[c].end(), q[c]);
    return 0;
}

// Rows 0 and 1 belong to the bin values, set k uses rows 2 * k + 2 and 2 * k + 3, and each bin
// takes two columns. Set 1 thus sits in rows 4 and 5 and needs an image of at least 6 rows.
int DualOutputSplineSchaetzung001::SetDiffBild(int set, CI2Matrix* image) {
    if (set < 0) return 1;
    if (image == nullptr || image->data == nullptr || image->columns < 0 ||
        static_cast<long long>(image->rows) < 2LL * set + 4)
        return 2;
    const int n = image->columns / 2, C = image->columns;
    CreateDiffLenVektoren(n);
    const uint16_t* px = image->data;
    const size_t z0 = static_cast<size_t>(2 * set + 2) * C, z1 = z0 + C;
    for (int i = 0; i < n; ++i) {
        bins[i] = px[2 * i];
        // Pixels are unsigned, so differences are kept with 8192 added: pixel 8190 means -2. The
        // first row holds channels 0 and 1, the second 2 and 3.
        diff[0][i] = px[z0 + 2 * i] - 8192;
        diff[1][i] = px[z0 + 2 * i + 1] - 8192;
        diff[2][i] = px[z1 + 2 * i] - 8192;
        diff[3][i] = px[z1 + 2 * i + 1] - 8192;
    }
    return 0;
}

// Writes the layout SetDiffBild reads. Result 3 means fewer than two columns per bin; extra
// columns stay untouched. Differences below -8192 are cut off at pixel 0.
int DualOutputSplineSchaetzung001::GetDiffBild(int set, CI2Matrix* image) const {
    if (set < 0) return 1;
    if (image == nullptr || image->data == nullptr || static_cast<long long>(image->rows) < 2LL * set + 4) return 2;
    if (image->columns < 2 * binAnzahl) return 3;
    const int C = image->columns;
    uint16_t* px = image->data;
    auto wert = [](int v) { return static_cast<uint16_t>(std::min(std::max(v, 0), 0xFFFF)); };
    const size_t z0 = static_cast<size_t>(2 * set + 2) * C, z1 = z0 + C;
    for (int i = 0; i < binAnzahl; ++i) {
        px[2 * i] = px[2 * i + 1] = px[C + 2 * i] = px[C + 2 * i + 1] = wert(bins[i]);
        px[z0 + 2 * i] = wert(diff[0][i] + 8192);
        px[z0 + 2 * i + 1] = wert(diff[1][i] + 8192);
        px[z1 + 2 * i] = wert(diff[2][i] + 8192);
        px[z1 + 2 * i + 1] = wert(diff[3][i] + 8192);
    }
    return 0;
}

// Works in local arrays until every curve is fitted, so a refusal with result 1 leaves kopf, werte
// and the caller's outputs unchanged. The fits count in bins, hence the division of zeroLevel.
int DualOutputSplineSchaetzung001::SchaetzeSplinePrm(int zeroLevel, int* header, double* values) {
    const int w = BinBreite();
    const int z = zeroLevel / w;
    CreateRGBVektoren();
    const int n = binAnzahl;
    // Refuse before fitting what would not fit the 64 values.
    if (hauptSchritt < 1) {
        ClearRGBVektoren();
        return 1;
    }
    // The main curve needs n / step + 3 values, a piece length / step + 3 and two more for its
    // step and length. The type 0 preset with 1024 bins needs 19 + 9 + 9 + 9 = 46.
    long long bedarf = n / hauptSchritt + 3;
    for (int k = 0; k < stuecke; ++k) {
        if (schritte[k] < 1 || laengen[k] < 1) {
            ClearRGBVektoren();
            return 1;
        }
        bedarf += laengen[k] / schritte[k] + 5;
    }
    if (bedarf > kWerte) {
        ClearRGBVektoren();
        return 1;
    }
    int neuKopf[4] = {0, 0, 0, 0};
    double neu[kWerte] = {};
    int* anzP = const_cast<int*>(gewaehlteAnz);
    int* diffP = const_cast<int*>(gewaehlteDiff);
    CSplineSchaetzung haupt;
    if (haupt.SplineKurvenSchaetzungMitOffset(n, hauptSchritt, anzP, diffP, z) != 0) {
        ClearRGBVektoren();
        return 1;
    }
    int c = haupt.UpdateSplineVektoren(neuKopf, neu);
    int geschrieben = 0;
    for (int k = 0; k < stuecke; ++k) {
        const int s = schritte[k], l = laengen[k];
        CSplineSchaetzung teil;
        // A piece with an end mode, or whose last interval starts before the zero bin, is fitted
        // with its own length l alone; the others also pass the full bin count n.
        const int r = (endModi[k] != 0 || l - s < z)
                          ? teil.SplineKurvenSchaetzungMitOffset(l, s, anzP, diffP, z)
                          : teil.SplineKurvenSchaetzungMitOffset2(n, l, s, anzP, diffP, z);
        if (r != 0 || teil.KoeffizientenAnzahl() < l / s + 3) {
            ClearRGBVektoren();
            return 1;
        }
        neu[c] = s;
        neu[c + 1] = l;
        for (int i = 0; i < l / s + 3; ++i) neu[c + 2 + i] = teil.Koeffizienten()[i];
        c += l / s + 5;
        geschrieben += l / s + 5;
    }
    // The part of header word 1 above the low byte counts the values taken by pieces. The three
    // pieces of the type 0 preset add 256 * 27 = 6912.
    neuKopf[1] += 256 * geschrieben;
    ClearRGBVektoren();
    std::copy(neuKopf, neuKopf + 4, kopf);
    std::copy(neu, neu + kWerte, werte);
    header[1] = kopf[1];
    header[2] = kopf[2];
    header[3] = kopf[3];
    std::copy(werte, werte + kWerte, values);
    return 0;
}

int DualOutputSplineSchaetzung001::SchaetzeSplinePrm2(int zeroLevel, int* header, double* values) {
    return SchaetzeSplinePrm(zeroLevel, header, values);
}

// Piece -1 selects the main curve, though not with fortgesetzt; 0 and up select a piece. Any other
// number leaves r at 1, so the length is 0 and nothing is copied.
int DualOutputSplineSchaetzung001::Erweiterung(int zeroLevel, int piece, bool fortgesetzt, int capacity,
                                               int* weights, int* values, int* length) {
    const int z = zeroLevel / BinBreite();
    CreateRGBVektoren();
    int len = 0;
    CSplineSchaetzung s;
    int r = 1;
    int* anzP = const_cast<int*>(gewaehlteAnz);
    int* diffP = const_cast<int*>(gewaehlteDiff);
    if (!fortgesetzt && piece == -1) {
        r = s.BerechneErweiterungsVektoren(binAnzahl, hauptSchritt, anzP, diffP, z);
    } else if (piece >= 0 && piece < stuecke) {
        r = fortgesetzt ? s.BerechneErweiterungsVektoren2(binAnzahl, laengen[piece], schritte[piece], anzP, diffP, z)
                        : s.BerechneErweiterungsVektoren(laengen[piece], schritte[piece], anzP, diffP, z);
    }
    if (r == 0) s.GetErweiterungsVektorenLen(len);
    if (length != nullptr) *length = len;
    if (r == 0 && weights != nullptr && values != nullptr) s.GetErweiterungsVektoren(capacity, weights, values);
    ClearRGBVektoren();
    return 0;
}

// Passes no arrays, so only the length comes back. A caller can size weights and values with it
// before fetching them.
int DualOutputSplineSchaetzung001::BerechneErweiterungsVektorenLen(int zeroLevel, int piece, int& length) {
    return Erweiterung(zeroLevel, piece, false, 0, nullptr, nullptr, &length);
}

int DualOutputSplineSchaetzung001::BerechneErweiterungsVektorenLen2(int zeroLevel, int piece, int& length) {
    return Erweiterung(zeroLevel, piece, true, 0, nullptr, nullptr, &length);
}

int DualOutputSplineSchaetzung001::BerechneErweiterungsVektoren(int zeroLevel, int piece, int capacity,
                                                                int* weights, int* values) {
    return Erweiterung(zeroLevel, piece, false, capacity, weights, values, nullptr);
}

int DualOutputSplineSchaetzung001::BerechneErweiterungsVektoren2(int zeroLevel, int piece, int capacity,
                                                                 int* weights, int* values) {
    return Erweiterung(zeroLevel, piece, true, capacity, weights, values, nullptr);
}

namespace {

int Runden(double x) {
    const double y = x * 1024.0;
    return y > 0 ? static_cast<int>(y + 0.5) : static_cast<int>(y - 0.5);
}

}  // namespace

// The table holds the curve count including the main one, main step, interval count and
// coefficients, then step, interval count and coefficients of each piece. e is the number of
// coefficients beyond the intervals. With 1024 bins the type 0 preset fills 3 + 19 + 27 = 49
// words, its first piece starting at word 22.
int DualOutputSplineSchaetzung001::ConvertSchaetzWerteInFirmwareFormat(const int* header, const double* values,
                                                                        int* table) const {
    const int e = header[1] & 0xFF;
    const int s0 = header[2] < 1 ? 1 : header[2];
    // Intervals from the coefficients actually fitted (n / s0 + 3 of them).
    int N0 = header[3] / s0;
    table[1] = header[2];
    int t = 3, v = 0;
    if (N0 + e > kWerte) N0 = kWerte - e;
    table[2] = N0;
    for (int i = 0; i < N0 + e && v < kWerte; ++i) table[t++] = Runden(values[v++]);
    int R = header[1] >> 8;
    int stueckZahl = 1;
    // R counts down the piece values noted in the header, N + e + 2 for each piece. The limits on
    // v and t end the loop if the header claims more than the arrays hold.
    while (R > 0 && v + 2 <= kWerte && t + 2 <= kTabelle) {
        const int s = static_cast<int>(values[v]);
        const int l = static_cast<int>(values[v + 1]);
        v += 2;
        if (s < 1) break;
        const int N = l / s;
        table[t++] = s;
        table[t++] = N;
        for (int i = 0; i < N + e && v < kWerte && t < kTabelle; ++i) table[t++] = Runden(values[v++]);
        ++stueckZahl;
        R -= N + e + 2;
    }
    table[0] = stueckZahl;
    return 0;
}

// Takes three extra coefficients per curve as given. The main length comes back as a multiple of
// the step: 1000 bins at step 64 are stored as 15 intervals and return as 960.
int DualOutputSplineSchaetzung001::ConvertFirmwareFormatInSchaetzWerte(const int* table, int* header,
                                                                        double* values) const {
    header[0] = 0;
    header[1] = 3;
    header[2] = table[1];
    const long long produkt = static_cast<long long>(table[2]) * table[1];
    header[3] = static_cast<int>(std::max<long long>(std::min<long long>(produkt, 0x7fffffff), -0x7fffffff - 1LL));
    int t = 3, v = 0;
    const int N0 = table[2];
    for (long long i = 0; i < N0 + 3LL && N0 > 0 && v < kWerte && t < kTabelle; ++i) values[v++] = table[t++] / 1024.0;
    const int haupt = v;
    for (int k = 1; k < table[0] && t + 2 <= kTabelle && v + 2 <= kWerte; ++k) {
        const int s = table[t], N = table[t + 1];
        t += 2;
        values[v++] = s;
        values[v++] = static_cast<double>(N) * s;
        for (long long i = 0; i < N + 3LL && N > 0 && v < kWerte && t < kTabelle; ++i) values[v++] = table[t++] / 1024.0;
    }
    header[1] += 256 * (v - haupt);
    return 0;
}

// Returns 0 for a table that passes, otherwise the index of the offending word plus 1: 1 to 3 for
// the leading words, t + 1 or t + 2 within the piece starting at word t.
int DualOutputSplineSchaetzung001::CheckFirmwareFormat(const int* table) const {
    if (table[0] < 1) return 1;
    if (table[1] < 1) return 2;
    const int N0 = table[2];
    if (N0 < 1 || N0 + 3 > kWerte) return 3;
    int belegt = N0 + 3;
    int t = 3 + N0 + 3;
    for (int k = 1; k < table[0]; ++k) {
        // The header words of this piece must lie within the 64 words.
        if (belegt + 2 > kWerte) return t + 2;
        if (table[t] < 1) return t + 1;
        const int N = table[t + 1];
        if (N < 1) return t + 2;
        // Summed as long long because N comes straight from the table and could overflow an int.
        if (static_cast<long long>(belegt) + 2 + N + 3 > kWerte) return t + 2;
        belegt += 2 + N + 3;
        t += 2 + N + 3;
    }
    return 0;
}

// Predicts the table length from the settings, without a fit. The 6 covers three leading words and
// three extra coefficients, the 5 two piece words and three coefficients. With maxGrau 16383 the
// type 0 preset gives 16 + 6 + 9 + 9 + 9 = 49.
int DualOutputSplineSchaetzung001::GetAktSplineDefLen() const {
    const int w = BinBreite();
    const int s0 = hauptSchritt < 1 ? 1 : hauptSchritt;
    int len = ((w / 2 + maxGrau) / w) / s0 + 6;
    for (int k = 0; k < stuecke; ++k) len += laengen[k] / (schritte[k] < 1 ? 1 : schritte[k]) + 5;
    return len;
}

// Measures a table by stepping over its interval counts. A count below 1 means no coefficients
// follow, as in ConvertFirmwareFormatInSchaetzWerte, so just the words before them are added.
int DualOutputSplineSchaetzung001::GetAktSplineDefLen(const int* table) const {
    long long t = table[2] >= 1 ? static_cast<long long>(table[2]) + 6 : 3;
    for (int k = 1; k < table[0]; ++k) {
        if (t + 1 >= kTabelle) break;  // never read past the table
        const int N = table[t + 1];
        t += N > 0 ? N + 5LL : 2;
    }
    return static_cast<int>(std::min<long long>(t, 0x7fffffff));
}
