#include "defects/BlemishClusterSuche5.h"

#include "core/Numerik.h"

#include <algorithm>

BlemishClusterSuche5::BlemishClusterSuche5(AblaufUeberwachung* m)
    : BlemishClusterSuche4(m), trendA(0), trendB(0), outliersA(0), outliersB(0), fixedMarkAbove(0),
      fixedUpdateAbove(0), fixedMarkBelow(0), fixedUpdateBelow(0), floorLevel(100.0), activeColumn(0) {}

BlemishClusterSuche5::~BlemishClusterSuche5() = default;

int BlemishClusterSuche5::ParameterInitUndCheck() {
    BlemishClusterSuche4::ParameterInitUndCheck();
    floorLevel = 100.0;
    fixedMarkAbove = floorLevel * factorMarkAbove;
    fixedUpdateAbove = floorLevel * factorUpdateAbove;
    fixedMarkBelow = floorLevel * factorMarkBelow;
    fixedUpdateBelow = floorLevel * factorUpdateBelow;
    return 1;
}

// Least-squares line through the ten pixels of each phase (x = 1 .. 10 in
// walking direction); its value at x = 11 seeds the level. A window moves on
// past any pixel outside the update band around the line.
int BlemishClusterSuche5::InitLine(bool forward) {
    const int length = 20;
    outliersA = outliersB = 0;
    int a = 0;
    for (;;) {
        int at0 = forward ? passFirst + a : passEnd - 1 - a;  // the window's x = 1 pixel of phase A
        int far = forward ? at0 + length - 1 : at0 - length + 1;
        if (forward ? far >= passEnd : far < passFirst) break;
        int dir = forward ? 1 : -1;
        double sy[2] = {0, 0}, sxy[2] = {0, 0};
        for (int x = 1; x <= 10; ++x)
            for (int ph = 0; ph < 2; ++ph) {
                double y = pixRow[at0 + dir * (2 * (x - 1) + ph)];
                sy[ph] += y;
                sxy[ph] += x * y;
            }
        double g[2], l[2];
        for (int ph = 0; ph < 2; ++ph) {
            g[ph] = (10.0 * sxy[ph] - 55.0 * sy[ph]) / 825.0;
            l[ph] = (385.0 * sy[ph] - 55.0 * sxy[ph]) / 825.0;
        }
        meanA = l[0] + 11.0 * g[0];
        trendA = g[0];
        meanB = l[1] + 11.0 * g[1];
        trendB = g[1];
        UpdateThresholdsA();
        UpdateThresholdsB();
        int last = -1;
        for (int x = 1; x <= 10; ++x)
            for (int ph = 0; ph < 2; ++ph) {
                int k = 2 * (x - 1) + ph;
                double y = pixRow[at0 + dir * k];
                double v = l[ph] + g[ph] * x;
                if (y - v > factorUpdateAbove * v || v - y > factorUpdateBelow * v) last = std::max(last, k);
            }
        if (last < 0) break;
        a += last + 1;
        a += a & 1;
    }
    cursor = forward ? passFirst + a + length : passEnd - 1 - (a + length);
    return a + length;
}

int BlemishClusterSuche5::InitMittelwerte() { return InitLine(true); }
int BlemishClusterSuche5::InitMittelwerteInvers() { return InitLine(false); }

// The weight of an outlier within its first three: its share of the
// update band. The first outlier of a run gets no more than a normal
// pixel's 1: a single pixel between the mark and the update threshold,
// given more, would pull the level past it, and the trend would then swing
// the level to and fro and mark flat pixels far along the row. From the
// second on the run is a step of the level, which the heavier weight
// catches up with.
namespace {
double Anteil(double grenze, double betrag, int lauf) {
    const double b = grenze / betrag;
    return lauf == 0 ? std::min(1.0, b) : b;
}
}  // namespace

double BlemishClusterSuche5::Weight(double x, bool phaseA, bool mayMark) {
    int& c = phaseA ? outliersA : outliersB;
    double markAbove = phaseA ? markAboveA : markAboveB;
    double markBelow = phaseA ? markBelowA : markBelowB;
    double updateAbove = phaseA ? updateAboveA : updateAboveB;
    double updateBelow = phaseA ? updateBelowA : updateBelowB;
    double b;
    if (mayMark && x > markAbove) {
        byteRow[activeColumn] = 1;
        b = c < 3 ? Anteil(updateAbove, x, c) : 1.0;
        ++c;
    } else if (mayMark && x < -markBelow) {
        byteRow[activeColumn] = 1;
        b = c < 3 ? Anteil(updateBelow, -x, c) : 1.0;
        ++c;
    } else if (x > updateAbove) {
        b = c < 3 ? Anteil(updateAbove, x, c) : 1.0;
        ++c;
    } else if (x < -updateBelow) {
        b = c < 3 ? Anteil(updateBelow, -x, c) : 1.0;
        ++c;
    } else {
        b = 1.0;
        c = 0;
    }
    return b;
}

double BlemishClusterSuche5::UpdateMarkierung0(double x) { return Weight(x, true, true); }
double BlemishClusterSuche5::UpdateMarkierung1(double x) { return Weight(x, false, true); }

int BlemishClusterSuche5::UpdateZustand(double y, double& level, double& trend, double k) {
    double next = k * (level + trend) + (1.0 - k) * y;
    trend = (1.0 - k) * (next - level) + k * trend;
    level = next;
    return 1;
}

namespace {

// Factor times the level, or the thresholds of the floor level when the
// level lies at or below it.
void Thresholds(const BlemishClusterSuche5& s, double level, double& markAbove, double& updateAbove,
                double& markBelow, double& updateBelow) {
    bool above = level > s.floorLevel;
    markAbove = above ? s.factorMarkAbove * level : s.fixedMarkAbove;
    updateAbove = above ? s.factorUpdateAbove * level : s.fixedUpdateAbove;
    markBelow = above ? s.factorMarkBelow * level : s.fixedMarkBelow;
    updateBelow = above ? s.factorUpdateBelow * level : s.fixedUpdateBelow;
}

} // namespace

int BlemishClusterSuche5::UpdateSchwellen0(double level) {
    Thresholds(*this, level, markAboveA, updateAboveA, markBelowA, updateBelowA);
    return 1;
}

int BlemishClusterSuche5::UpdateSchwellen1(double level) {
    Thresholds(*this, level, markAboveB, updateAboveB, markBelowB, updateBelowB);
    return 1;
}

void BlemishClusterSuche5::Step(int column, bool phaseA, bool mark) {
    activeColumn = column;
    double y = pixRow[column];
    double& level = phaseA ? meanA : meanB;
    double& trend = phaseA ? trendA : trendB;
    double x = y - level;
    double b;
    if (mark) b = phaseA ? UpdateMarkierung0(x) : UpdateMarkierung1(x);
    else b = Weight(x, phaseA, false);
    double k = 1.0 - b * (1.0 - weight);
    UpdateZustand(y, level, trend, k);
    if (phaseA) UpdateSchwellen0(level);
    else UpdateSchwellen1(level);
}

int BlemishClusterSuche5::BlemishMarkierung() {
    Step(cursor, true, true);
    if (cursor + 1 < highLimit) Step(cursor + 1, false, true);
    cursor += 2;
    return 1;
}

int BlemishClusterSuche5::BlemishMarkierungInvers() {
    Step(cursor, true, true);
    if (cursor - 1 >= lowLimit) Step(cursor - 1, false, true);
    cursor -= 2;
    return 1;
}

namespace {

int HistogramBin(double x, double level, int n) {
    double m = level == 0.0 ? 0.001 : level;
    double v = 1000.0 * (1.0 + x / m);
    return pixcore::TruncClamp(v, 0, n - 1);
}

} // namespace

int BlemishClusterSuche5::BlemishSwlHistogramm() {
    for (int ph = 0; ph < 2; ++ph) {
        int column = ph == 0 ? cursor : cursor + 1;
        if (column >= highLimit) break;
        double level = ph == 0 ? meanA : meanB;
        ++binCounts[HistogramBin(pixRow[column] - level, level, histogramBins)];
        Step(column, ph == 0, false);
    }
    cursor += 2;
    return 1;
}
