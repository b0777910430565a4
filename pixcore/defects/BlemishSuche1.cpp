/*
 * Searches an image for defective pixels, columns and rows by predicting each inner pixel from its
 * neighbours and sorting the misses. Both Suchen variants reset the object, then walk the image
 * several times with Durchlauf: first to sum the measures of BlemishMessung, then, in
 * BlemishSuche2, to fill histograms scaled by those sums, and last to classify with the finished
 * thresholds. The order is fixed, because each pass reads members the one before it left behind.
 * PixelBlemishSuche gathers the defects in work lists; PixelBlemishCopy trims these and hands them
 * to the map.
 */
#include "defects/BlemishSuche1.h"

#include "core/Numerik.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/Matrizen.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Verdict of one direction.
enum Klasse { kNormal = 0, kAbweichend = 1, kNichtGlatt = 2 };

// Action by vertical class + 3 x horizontal class.
enum Aktion { kNichts = 0, kPunkt = 1, kSpalte = 2, kZeile = 3, kUnentschieden = 4 };
// A pixel that stands out along its row but not down its column shares its error with the pixels
// above and below, so it counts as part of a column; the reverse gives a row. Horizontal class 1
// with vertical class 0, for example, gives index 0 + 3 x 1 = 3, kSpalte. A rough direction has no
// say, and only when both are rough is the pixel undecided.
constexpr int kEntscheidung[9] = {kNichts, kZeile, kNichts, kSpalte, kPunkt, kSpalte, kNichts, kZeile, kUnentschieden};

// Word need of a version-0 buffer: its header, then two words per point
// and three per run.
constexpr int kKopfWorte = 16;
constexpr int kPunktWorte = 2;
constexpr int kLaufWorte = 3;

// Integer division drops the fraction toward zero, so Halb(3) is 1 and Halb(-3) is -1.
int Halb(int s) { return s / 2; }

// A run's key grows with every pixel; a pathological run saturates
// instead of wrapping into a weak one.
int Summe(int key, int add) { return static_cast<int>(std::min<int64_t>(INT_MAX, static_cast<int64_t>(key) + add)); }

template <class V>
void Leeren(V& v, int room) {
    v.count = 0;
    v.Create(room);
}

// Strongest first; runs of equal strength keep their scan order.
template <class V>
void NachSchluessel(V& v) {
    std::stable_sort(v.data.begin(), v.data.begin() + v.count,
                     [](const auto& a, const auto& b) { return a.key > b.key; });
}

template <class R>
int64_t Wert(const R& run) {
    // Mean strength per pixel, which puts a long run on the same scale as a single point: a key of
    // 900 over rows 10 to 12 counts as 300.
    return static_cast<int64_t>(run.key) / (static_cast<int64_t>(run.lastRow) - run.firstRow + 1);
}

int64_t Wert(const ZeilenDefektmS& run) {
    return static_cast<int64_t>(run.key) / (static_cast<int64_t>(run.lastColumn) - run.firstColumn + 1);
}

// Number of leading bins whose sum reaches q.
int QuantilBins(const int* histogram, int64_t q) {
    // With bins 5, 3, 2 and q = 8 the sum reaches q in bin 1, so the result is 2: the upper edge
    // of that bin in units of the scale.
    if (q <= 0) return 0;
    int64_t summe = 0;
    for (int k = 0; k <= BlemishSuche2::kOverflowBin; ++k) {
        summe += histogram[k];
        if (summe >= q) return k + 1;
    }
    return BlemishSuche2::kOverflowBin + 1;
}

// Bin k takes magnitudes from k x scale up to, but not including, (k + 1) x scale: 37 at scale 10
// falls into bin 3. The scale must be above 0, which the caller checks. The limit is applied while
// the value is still a double, so a huge ratio cannot overflow the int.
int Bin(int value, double scale) {
    const double v = std::abs(static_cast<double>(value)) / scale;
    return v >= BlemishSuche2::kOverflowBin ? static_cast<int>(BlemishSuche2::kOverflowBin) : static_cast<int>(v);
}

// A null data pointer is accepted only for an image without pixels; the product is formed in 64
// bits so that large dimensions cannot wrap to 0.
bool Brauchbar(const CI2Matrix* image, const CBlemishPixel* map) {
    return image && map && image->rows >= 0 && image->columns >= 0 &&
           (image->data || static_cast<int64_t>(image->rows) * image->columns == 0);
}

}  // namespace

// Needs three readable pixels on either side of p. d and e are the curvatures left and right of
// the pixel, and their mean corrects the mean of the two direct neighbours. For 10, 20, 30, [90],
// 50, 60, 70 both are 0, the homogeneity is |30 - 50| = 20 and the deviation 40 - 90 = -50. The
// centre pixel enters only the deviation, so a defect does not spoil the smoothness verdict on its
// own surroundings.
BlemishRichtung BlemishMessung(const uint16_t* p, std::ptrdiff_t step) {
    auto P = [p, step](int k) { return static_cast<int>(p[k * step]); };
    const int d = P(-2) - Halb(P(-1) + P(-3));
    const int e = P(2) - Halb(P(1) + P(3));
    BlemishRichtung r;
    r.curvatureDifference = std::abs(d - e);
    r.homogeneity = r.curvatureDifference + std::abs(P(-1) - P(1));
    r.deviation = Halb(d + e) + Halb(P(-1) + P(1)) - P(0);
    return r;
}

// ---------------------------------------------------------------------------
// BlemishSuche1

BlemishSuche1::BlemishSuche1(int l)
    : map(nullptr), image(nullptr), imageStart(nullptr), rowStart(nullptr), examinedEnd(nullptr), pixel(nullptr),
      rowEnd(nullptr), rows(0), columns(0), rows2(0), columns2(0), columns3(0), firstRow(3), firstColumn(3),
      examinedRows(0), examinedColumns(0), borderRows(3), borderColumns(3), pointCount(0), columnRunCount(0),
      rowRunCount(0), undecidableCount(0), thresholdH(200), thresholdD(200), scaleH(0), scaleD(0), sumH(0),
      sumSquaresH(0), sumD(0), sumSquaresD(0), samples(0), limit(l), lastRowRun_(-1) {}

BlemishSuche1::~BlemishSuche1() = default;

// Expects image and map to be set. The geometry has to be complete before InitPointer, which
// derives the walking pointers from it.
void BlemishSuche1::Vorbereiten() {
    rows = image->rows;
    columns = image->columns;
    rows2 = 2 * rows;
    columns2 = 2 * columns;
    columns3 = 3 * columns;
    borderRows = borderColumns = 3;
    firstRow = borderRows;
    firstColumn = borderColumns;
    examinedRows = rows - 2 * borderRows;
    examinedColumns = columns - 2 * borderColumns;
    imageStart = image->data;
    InitPointer();
    pointCount = columnRunCount = rowRunCount = undecidableCount = 0;
    Leeren(pointList, 1000);
    Leeren(columnRuns, 100);
    Leeren(rowRuns, 100);
    // Runs are remembered by index, not by address, so they stay valid when a list grows; -1 means
    // no run yet.
    lastRunOfColumn_.assign(static_cast<size_t>(columns), -1);
    lastRowRun_ = -1;
    thresholdH = thresholdD = 200;
    sumH = sumSquaresH = sumD = sumSquaresD = 0;
    samples = 0;
    map->rows = rows;
    map->columns = columns;
}

// For 10 rows of 12 columns the walk starts at offset 3 x 12 + 3 = 39, the first row ends at 45
// and examinedEnd is 7 x 12 = 84. The row starts are 39, 51, 63 and 75; the next, 87, is past the
// end. If the border leaves nothing to examine, the pointers coincide.
int BlemishSuche1::InitPointer() {
    if (examinedRows <= 0 || examinedColumns <= 0) {
        rowStart = examinedEnd = pixel = rowEnd = imageStart;
        return 1;
    }
    rowStart = imageStart + static_cast<std::ptrdiff_t>(firstRow) * columns + firstColumn;
    rowEnd = rowStart + examinedColumns;
    examinedEnd = imageStart + static_cast<std::ptrdiff_t>(firstRow + examinedRows) * columns;
    pixel = rowStart;
    return 1;
}

// Each call starts again at the first examined pixel and goes left to right, top to bottom.
// PixelBlemishSuche relies on this order to extend a run by its next pixel.
template <class F>
void BlemishSuche1::Durchlauf(F&& step) {
    InitPointer();
    if (examinedRows <= 0 || examinedColumns <= 0) return;
    for (; rowStart < examinedEnd; rowStart += columns, rowEnd += columns)
        for (pixel = rowStart; pixel < rowEnd; ++pixel) step();
}

int BlemishSuche1::Zeile() const { return static_cast<int>((pixel - imageStart) / columns); }
int BlemishSuche1::Spalte() const { return static_cast<int>((pixel - imageStart) % columns); }

// Both directions go into the same sums, so every pixel adds two samples and one pair of
// thresholds serves rows and columns alike.
int BlemishSuche1::SchwellenStatistik() {
    for (std::ptrdiff_t step : {std::ptrdiff_t{1}, static_cast<std::ptrdiff_t>(columns)}) {
        const BlemishRichtung r = BlemishMessung(pixel, step);
        const double h = r.homogeneity, d = r.deviation;
        sumH += h;
        sumSquaresH += h * h;
        sumD += d;
        sumSquaresD += d * d;
    }
    samples += 2;
    return 1;
}

// Divides by n - 1 and therefore needs at least two samples, which the callers check. The values 2
// and 4 give (20 - 36 / 2) / 1 = 2, so the result is the root of 2.
double BlemishSuche1::Streuung(double sum, double sumSquares) const {
    const double n = samples;
    const double varianz = (sumSquares - sum * sum / n) / (n - 1);
    return varianz > 0 ? std::sqrt(varianz) : 0.0;
}

void BlemishSuche1::Skalen() {
    scaleH = 0.25 * Streuung(sumH, sumSquaresH);
    scaleD = 0.25 * Streuung(sumD, sumSquaresD);
}

int BlemishSuche1::PixelBlemishSuche() {
    int staerke[2];
    int klasse[2];
    const std::ptrdiff_t schritte[2] = {1, columns};  // horizontal, vertical
    for (int i = 0; i < 2; ++i) {
        const BlemishRichtung r = BlemishMessung(pixel, schritte[i]);
        // The homogeneity test comes first because the prediction means little where the
        // neighbours disagree. Such a direction gets strength 0 and its deviation is not looked
        // at.
        if (r.homogeneity < thresholdH) {
            staerke[i] = std::abs(r.deviation);
            klasse[i] = staerke[i] > thresholdD ? kAbweichend : kNormal;
        } else {
            staerke[i] = 0;
            klasse[i] = kNichtGlatt;
        }
    }
    const int y = Zeile(), x = Spalte();
    switch (kEntscheidung[klasse[1] + 3 * klasse[0]]) {
        case kPunkt:
            pointList.AddPunktDefekt(y, x, std::max(staerke[0], staerke[1]));
            ++pointCount;
            break;
        case kSpalte: {
            // Only the run that took this column's last pixel can end just
            // above: a pixel belongs to one run.
            int& i = lastRunOfColumn_[static_cast<size_t>(x)];
            if (i >= 0 && columnRuns[i].lastRow == y - 1) {
                columnRuns[i].lastRow = y;
                // A column run is weighed by the horizontal strength, the direction in which its
                // pixels stand out; row runs use the vertical one for the same reason.
                columnRuns[i].key = Summe(columnRuns[i].key, staerke[0]);
            } else {
                columnRuns.AddSpaltenDefekt(x, y, y, staerke[0]);
                i = columnRuns.count - 1;
                ++columnRunCount;
            }
            break;
        }
        case kZeile:
            // Likewise only the run the pixel to the left extended or started.
            if (lastRowRun_ >= 0 && rowRuns[lastRowRun_].row == y && rowRuns[lastRowRun_].lastColumn == x - 1) {
                rowRuns[lastRowRun_].lastColumn = x;
                rowRuns[lastRowRun_].key = Summe(rowRuns[lastRowRun_].key, staerke[1]);
            } else {
                rowRuns.AddZeilenDefekt(y, x, x, staerke[1]);
                lastRowRun_ = rowRuns.count - 1;
                ++rowRunCount;
            }
            break;
        case kUnentschieden:
            ++undecidableCount;
            break;
        default:
            break;
    }
    return 1;
}

int BlemishSuche1::PixelBlemishCopy() {
    const int64_t bedarf = kKopfWorte + kPunktWorte * static_cast<int64_t>(pointCount) +
                           kLaufWorte * (static_cast<int64_t>(columnRunCount) + rowRunCount);
    // Lists that fit are passed on untrimmed and in scan order. 100 points, 10 column runs and 5
    // row runs need 16 + 200 + 45 = 261 words.
    if (limit < bedarf) {
        NachSchluessel(pointList);
        NachSchluessel(columnRuns);
        NachSchluessel(rowRuns);
        int p = 0, c = 0, r = 0;
        int64_t j = kKopfWorte;
        const int64_t grenze = limit;
        for (;;) {
            // Merges the three sorted lists by comparing their current heads; 0 stands for a list
            // that has run out.
            const int64_t pw = p < pointCount ? pointList[p].key : 0;
            const int64_t cw = c < columnRunCount ? Wert(columnRuns[c]) : 0;
            const int64_t rw = r < rowRunCount ? Wert(rowRuns[r]) : 0;
            // Ties go to points, then columns.
            int wahl = kNichts;
            int64_t beste = 0;
            if (pw > 0) {
                wahl = kPunkt;
                beste = pw;
            }
            if (cw > beste) {
                wahl = kSpalte;
                beste = cw;
            }
            if (rw > beste) wahl = kZeile;
            if (wahl == kNichts) break;
            // The first defect that does not fit ends the budget, even when
            // a smaller one would.
            if (wahl == kPunkt) {
                // The words used stay below the limit: with limit 24 and points alone, j goes 16,
                // 18, 20, 22 and then stops, keeping three points.
                if (j >= grenze - kPunktWorte) break;
                j += kPunktWorte;
                ++p;
            } else {
                if (j >= grenze - kLaufWorte) break;
                j += kLaufWorte;
                ++(wahl == kSpalte ? c : r);
            }
        }
        // The kept defects are the leading entries of each sorted list, so lowering the counts is
        // enough to drop the rest.
        pointList.count = pointCount = p;
        columnRuns.count = columnRunCount = c;
        rowRuns.count = rowRunCount = r;
    }
    map->pointCount = pointList.Copy(map->points);
    map->columnDefectCount = columnRuns.Copy(map->columnDefects);
    map->rowDefectCount = rowRuns.Copy(map->rowDefects);
    return 1;
}

int BlemishSuche1::SetParameter(int* ints, double*) {
    if (ints) limit = ints[0];
    return 0;
}

int BlemishSuche1::GetParameter(int* ints, double*) {
    if (ints) ints[0] = limit;
    return 0;
}

// ---------------------------------------------------------------------------
// BlemishSuche2

BlemishSuche2::BlemishSuche2(int l) : BlemishSuche1(l), histogramH{}, histogramD{} {}
BlemishSuche2::~BlemishSuche2() = default;

int BlemishSuche2::ParameterInitUndCheck() {
    Vorbereiten();
    // The histograms accumulate over a pass, so a reused object must start from empty bins.
    std::fill(std::begin(histogramH), std::end(histogramH), 0);
    std::fill(std::begin(histogramD), std::end(histogramD), 0);
    return 1;
}

int BlemishSuche2::SchwellenStatistik0() {
    // Fewer than two samples means that no pixel was examined, and Streuung could not divide.
    if (samples >= 2)
        Skalen();
    else
        scaleH = scaleD = 1000.0;
    return 1;
}

int BlemishSuche2::SchwellenHistogramm() {
    // The homogeneity histogram counts the curvature difference alone.
    for (std::ptrdiff_t step : {std::ptrdiff_t{1}, static_cast<std::ptrdiff_t>(columns)}) {
        const BlemishRichtung r = BlemishMessung(pixel, step);
        if (scaleH > 0) ++histogramH[Bin(r.curvatureDifference, scaleH)];
        if (scaleD > 0) ++histogramD[Bin(r.deviation, scaleD)];
    }
    return 1;
}

int BlemishSuche2::SchwellenBerechnung() {
    if (samples < 2) {
        thresholdH = thresholdD = 200;
        return 1;
    }
    // n x 995 leaves 32 bits on a full camera frame already.
    const int64_t q = static_cast<int64_t>(samples) * 995 / 1000;
    // The quantile is a bin count and becomes a threshold by multiplying with the scale: 12 bins
    // at scale 4.0 give 48. A scale of 0 has an empty histogram and yields threshold 0; with
    // thresholdH at 0 no direction passes the homogeneity test.
    thresholdH = scaleH > 0 ? pixcore::TruncClamp<int>(scaleH * QuantilBins(histogramH, q)) : 0;
    thresholdD = scaleD > 0 ? pixcore::TruncClamp<int>(scaleD * QuantilBins(histogramD, q)) : 0;
    return 1;
}

int BlemishSuche2::Suchen(CI2Matrix* img, CBlemishPixel* m) {
    if (!Brauchbar(img, m)) return -1;
    image = img;
    map = m;
    ParameterInitUndCheck();
    Durchlauf([this] { SchwellenStatistik(); });
    SchwellenStatistik0();
    Durchlauf([this] { SchwellenHistogramm(); });
    SchwellenBerechnung();
    Durchlauf([this] { PixelBlemishSuche(); });
    PixelBlemishCopy();
    return 1;
}

// ---------------------------------------------------------------------------
// BlemishSuche4

BlemishSuche4::BlemishSuche4(int l) : BlemishSuche1(l), factorH(20.0), factorD(20.0) {}
BlemishSuche4::~BlemishSuche4() = default;

int BlemishSuche4::ParameterInitUndCheck() {
    Vorbereiten();
    return 1;
}

int BlemishSuche4::SchwellenBerechnung() {
    if (samples < 2) {
        thresholdH = thresholdD = 200;
        return 1;
    }
    Skalen();
    // A standard deviation of 8 gives scale 2.0 and, with factor 20, a threshold of 40.
    thresholdH = pixcore::TruncClamp<int>(factorH * scaleH);
    thresholdD = pixcore::TruncClamp<int>(factorD * scaleD);
    return 1;
}

int BlemishSuche4::Suchen(CI2Matrix* img, CBlemishPixel* m) {
    if (!Brauchbar(img, m)) return -1;
    image = img;
    map = m;
    ParameterInitUndCheck();
    Durchlauf([this] { SchwellenStatistik(); });
    SchwellenBerechnung();
    Durchlauf([this] { PixelBlemishSuche(); });
    PixelBlemishCopy();
    return 1;
}

// Either pointer may be null to leave its values unchanged; doubles must hold two entries. New
// values take effect with the next Suchen.
int BlemishSuche4::SetParameter(int* ints, double* doubles) {
    BlemishSuche1::SetParameter(ints, doubles);
    if (doubles) {
        factorH = doubles[0];
        factorD = doubles[1];
    }
    return 0;
}

int BlemishSuche4::GetParameter(int* ints, double* doubles) {
    BlemishSuche1::GetParameter(ints, doubles);
    if (doubles) {
        doubles[0] = factorH;
        doubles[1] = factorD;
    }
    return 0;
}
