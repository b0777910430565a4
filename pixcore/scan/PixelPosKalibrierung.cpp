/*
 * Computes the next piezo commands for a grid of points from the commands last used and the pixel
 * positions they produced. M holds those used commands with their measured pixels, T holds the
 * wanted pixels and receives the new commands in place. Both are stored line by line, so line r
 * starts at index r * n. The four classes differ in how they turn a pixel error into a piezo
 * change, but each one checks and stores its input first, walks the lines in order and finally
 * rounds and limits all commands. PiezoPosUpdate returns 1 for input it refuses and 0 otherwise.
 */
#include "scan/PixelPosKalibrierung.h"

#include <cmath>

namespace {

// t / n, or nothing (false) when n is 0 or the quotient is not finite.
bool Teile(double t, double n, double& out) {
    if (n == 0) return false;
    const double q = t / n;
    if (!std::isfinite(q)) return false;
    // Written only on success, so a caller's previous value survives a failed division.
    // PixelPosKalibrierung001 relies on this for its step ratios.
    out = q;
    return true;
}

// Rounds to whole commands by adding 0.5 and cutting off: 10.4 gives 10 and 10.5 gives 11. The
// limits apply after the shift, so with an upper limit of 100 a value of 100.7 gives 100.
double Gerundet(double v, double lo, double hi) {
    // Non-finite commands never reach the conversion: NaN takes the lower
    // limit, infinities their side's limit.
    v += 0.5;
    if (!(v >= lo)) v = lo;
    if (v > hi) v = hi;
    return std::trunc(v);
}

}  // namespace

int PiezoPxlPos::Init(double px, double py, double x, double y) {
    piezoX = px;
    piezoY = py;
    pixelX = x;
    pixelY = y;
    return 0;
}

// All four differences are formed before Init stores anything, so a or b may be this object
// itself.
int PiezoPxlPos::InitDifferenz(PiezoPxlPos* a, PiezoPxlPos* b) {
    return Init(a->piezoX - b->piezoX, a->piezoY - b->piezoY, a->pixelX - b->pixelX, a->pixelY - b->pixelY);
}

int PiezoPxlPos::InitSumme(PiezoPxlPos* a, PiezoPxlPos* b) { return InitDifferenz(a, b); }

// Scales each command by the ratio of its pixel value to the divisor: pixelX 50, a 100 and piezoX
// 8 give 4. Neither a nor b may be 0.
int PiezoPxlPos::UpdatePiezoPos(double a, double b) {
    piezoX = pixelX / a * piezoX;
    piezoY = pixelY / b * piezoY;
    return 0;
}

PixelPosKalibrierung000::PixelPosKalibrierung000(double xMin, double xMax, double yMin, double yMax)
    : xMin(xMin), xMax(xMax), yMin(yMin), yMax(yMax) {}

PixelPosKalibrierung000::~PixelPosKalibrierung000() = default;

// At least two points per line are needed, as the methods work with a neighbour or with both ends
// of a line. Only the pointers are kept, so the caller's arrays must outlive the calculation. On
// failure the stored grid stays as it was.
bool PixelPosKalibrierung000::Speichere(int n, int m, PiezoPxlPos* measured, PiezoPxlPos* targets, int minLines) {
    if (n < 2 || m < minLines || !measured || !targets) return false;
    perLine = n;
    lines = m;
    M = measured;
    T = targets;
    return true;
}

// Runs last on purpose: some methods build a command on one computed earlier, and rounding in
// between would carry its error along.
int PixelPosKalibrierung000::GrenzPruefung() {
    for (int k = 0; k < perLine * lines; ++k) {
        T[k].piezoX = Gerundet(T[k].piezoX, xMin, xMax);
        T[k].piezoY = Gerundet(T[k].piezoY, yMin, yMax);
    }
    return 0;
}

// Expresses the pixel error of point i as e times the way to a plus f times the way to b, then
// applies the same shares to the piezo differences. With ways (10, 0) and (0, 5) and an error of
// (2, 1), det is 50 and e and f are both 0.2. If the three points lie on one line, det is 0 and
// the used command is kept.
int PixelPosKalibrierung000::UpdatePiezoPos(int i, int a, int b) {
    const double ux = M[a].pixelX - M[i].pixelX, uy = M[a].pixelY - M[i].pixelY;
    const double wx = M[b].pixelX - M[i].pixelX, wy = M[b].pixelY - M[i].pixelY;
    const double tx = T[i].pixelX - M[i].pixelX, ty = T[i].pixelY - M[i].pixelY;
    const double det = wy * ux - uy * wx;
    double e = 0, f = 0;
    if (det != 0) {
        e = (tx * wy - ty * wx) / det;
        f = (ty * ux - tx * uy) / det;
    }
    e *= gain / 100.0;
    f *= gain / 100.0;
    T[i].piezoX = M[i].piezoX + e * (M[a].piezoX - M[i].piezoX) + f * (M[b].piezoX - M[i].piezoX);
    T[i].piezoY = M[i].piezoY + e * (M[a].piezoY - M[i].piezoY) + f * (M[b].piezoY - M[i].piezoY);
    return 0;
}

int PixelPosKalibrierung000::PiezoPosUpdate(int n, int m, PiezoPxlPos* measured, PiezoPxlPos* targets) {
    if (!Speichere(n, m, measured, targets, 2)) return 1;
    // The first line has no line above it, so the second neighbour comes from the line below,
    // which is why this method needs two lines. Point 0 is not computed and its command in T is
    // only rounded and limited.
    for (int k = 1; k < n; ++k) UpdatePiezoPos(k, k - 1, n + k);
    for (int r = 1; r < m; ++r) {
        const int f = r * n, l = f + n - 1;
        // The first point of a line has no left neighbour and uses the right one, with half the
        // gain, so 100 acts as 50. gain is a member and must be put back before the rest of the
        // line.
        const int gespeichert = gain;
        gain /= 2;
        UpdatePiezoPos(f, f + 1, f - n);
        gain = gespeichert;
        for (int k = f + 1; k <= l; ++k) UpdatePiezoPos(k, k - 1, k - n);
    }
    GrenzPruefung();
    return 0;
}

// The three derived classes share this constructor and destructor and differ only in
// PiezoPosUpdate.
#define PIXCORE_PIXELPOS(Name)                                                                          \
    Name::Name(double xMin, double xMax, double yMin, double yMax)                                      \
        : PixelPosKalibrierung000(xMin, xMax, yMin, yMax) {}                                             \
    Name::~Name() = default;

PIXCORE_PIXELPOS(PixelPosKalibrierung001)
PIXCORE_PIXELPOS(PixelPosKalibrierung002)
PIXCORE_PIXELPOS(PixelPosKalibrierung003)
#undef PIXCORE_PIXELPOS

int PixelPosKalibrierung001::PiezoPosUpdate(int n, int m, PiezoPxlPos* measured, PiezoPxlPos* targets) {
    if (!Speichere(n, m, measured, targets, 1)) return 1;
    // The wanted positions of the first line decide its direction for the whole grid. Equal spans
    // count as horizontal.
    const bool senkrecht =
        std::fabs(T[n - 1].pixelX - T[0].pixelX) < std::fabs(T[n - 1].pixelY - T[0].pixelY);
    // Point 0 is the fixed start and keeps the command used for it.
    T[0].piezoX = M[0].piezoX;
    T[0].piezoY = M[0].piezoY;
    // Stays 1 until a step between two lines can be formed, and is all that a grid of one line
    // has.
    double schrittX = 1, schrittY = 1;
    // The in-line points of one line with its span ratio on the line's axis
    // and the step ratio across it; a ratio that cannot be formed leaves the
    // command as used.
    auto linie = [&](int f) {
        const int l = f + n - 1;
        double kx = senkrecht ? schrittX : 0, ky = senkrecht ? 0 : schrittY;
        bool gutX = true, gutY = true;
        if (senkrecht)
            gutY = Teile(M[l].piezoY - M[f].piezoY, M[l].pixelY - M[f].pixelY, ky);
        else
            gutX = Teile(M[l].piezoX - M[f].piezoX, M[l].pixelX - M[f].pixelX, kx);
        for (int k = f + 1; k <= l; ++k) {
            // The ratio is piezo per pixel: a span of 20 over 10 pixels gives 2, so a point 3
            // pixels short of its target gets 6 more.
            T[k].piezoX = M[k].piezoX + (gutX ? (T[k].pixelX - M[k].pixelX) * kx : 0.0);
            T[k].piezoY = M[k].piezoY + (gutY ? (T[k].pixelY - M[k].pixelY) * ky : 0.0);
        }
    };
    for (int r = 0; r < m - 1; ++r) {
        const int f = r * n, l = f + n - 1, x = f + n;
        // Step from the last point of this line to the first of the next. It has to be formed
        // before linie runs, which reads the ratio by reference for the axis across the line.
        const bool gutX = Teile(M[x].piezoX - M[l].piezoX, M[x].pixelX - M[l].pixelX, schrittX);
        const bool gutY = Teile(M[x].piezoY - M[l].piezoY, M[x].pixelY - M[l].pixelY, schrittY);
        linie(f);
        // A step that cannot be formed keeps the previous ratio for the
        // lines after it; the point itself keeps its command.
        T[x].piezoX = M[x].piezoX + (gutX ? (T[x].pixelX - M[x].pixelX) * schrittX : 0.0);
        T[x].piezoY = M[x].piezoY + (gutY ? (T[x].pixelY - M[x].pixelY) * schrittY : 0.0);
    }
    // The last line has no step after it and uses the ratio left by the one before.
    linie((m - 1) * n);
    GrenzPruefung();
    return 0;
}

int PixelPosKalibrierung002::PiezoPosUpdate(int n, int m, PiezoPxlPos* measured, PiezoPxlPos* targets) {
    if (!Speichere(n, m, measured, targets, 1)) return 1;
    // Lines running mainly along y are refused before any target is changed.
    if (std::fabs(T[n - 1].pixelY - T[0].pixelY) > std::fabs(T[n - 1].pixelX - T[0].pixelX)) return 1;
    T[0].piezoX = M[0].piezoX;
    T[0].piezoY = M[0].piezoY;
    double schrittPiezoY = 1, schrittPixelY = 1;
    auto linie = [&](int f) {
        const int l = f + n - 1;
        const double tx = T[l].pixelX - T[f].pixelX, mx = M[l].pixelX - M[f].pixelX;
        const double px = M[l].piezoX - M[f].piezoX;
        const double ty = T[l].pixelY - T[f].pixelY, my = M[l].pixelY - M[f].pixelY;
        for (int k = f + 1; k <= l; ++k) {
            const double d = T[k].pixelX - T[f].pixelX;
            double q, v;
            // Spreads the missing span evenly over the line. For a wanted span of 110, a measured
            // one of 100 and a piezo span of 200, the point at d = 55 gets q = 5 and v = 10, and
            // the last point gets 20.
            if (Teile((tx - mx) * d, tx, q) && Teile(q * px, mx, v))
                T[k].piezoX = v + (M[k].piezoX - M[f].piezoX) + T[f].piezoX;
            else
                T[k].piezoX = M[k].piezoX;
            // The y error also grows with the distance along x, but it is converted with the step
            // between lines, since y hardly changes within a line.
            if (Teile((ty - my) * d, tx, q) && Teile(q * schrittPiezoY, schrittPixelY, v))
                T[k].piezoY = v + (M[k].piezoY - M[f].piezoY) + T[f].piezoY;
            else
                T[k].piezoY = M[k].piezoY;
        }
    };
    for (int r = 0; r < m - 1; ++r) {
        const int f = r * n, l = f + n - 1, x = f + n;
        // Set before linie, which reads both values; the last line reuses those of the final step.
        schrittPiezoY = M[x].piezoY - M[l].piezoY;
        schrittPixelY = M[x].pixelY - M[l].pixelY;
        linie(f);
        double v;
        // Builds on the new command of the line's last point, so linie(f) must have finished. The
        // first point of the next line then carries the correction onward.
        if (Teile((T[x].pixelX - T[l].pixelX) * (M[x].piezoX - M[l].piezoX), M[x].pixelX - M[l].pixelX, v))
            T[x].piezoX = v + T[l].piezoX;
        else
            T[x].piezoX = M[x].piezoX;
        if (Teile((T[x].pixelY - T[l].pixelY) * schrittPiezoY, schrittPixelY, v))
            T[x].piezoY = v + T[l].piezoY;
        else
            T[x].piezoY = M[x].piezoY;
    }
    linie((m - 1) * n);
    GrenzPruefung();
    return 0;
}

namespace {

// The model of a pair i -> j: q = (a px + b py, b px + a py); false when it
// cannot be formed or inverted.
struct Paarmodell {
    double a = 0, b = 0, e = 0;
    bool gut = false;
    Paarmodell(const PiezoPxlPos& i, const PiezoPxlPos& j) {
        const double px = j.piezoX - i.piezoX, py = j.piezoY - i.piezoY;
        const double qx = j.pixelX - i.pixelX, qy = j.pixelY - i.pixelY;
        // Becomes 0 when the piezo move is equally large on both axes, such as (5, 5), and then no
        // model exists.
        const double den = px * px - py * py;
        gut = Teile(px * qx - py * qy, den, a) && Teile(px * qy - py * qx, den, b);
        // Determinant of the model, which Invers divides by. A move of (10, 0) that shifts the
        // pixels by (20, 2) gives a = 2, b = 0.2 and e = 3.96.
        e = a * a - b * b;
        gut = gut && e != 0;
    }
    // The piezo offset of a pixel offset d.
    void Invers(double dx, double dy, double& ox, double& oy) const {
        // Call only when gut is set. For the pair above, the pixel offset (20, 2) leads back to
        // (10, 0).
        ox = (a * dx - b * dy) / e;
        oy = (a * dy - b * dx) / e;
    }
};

}  // namespace

int PixelPosKalibrierung003::PiezoPosUpdate(int n, int m, PiezoPxlPos* measured, PiezoPxlPos* targets) {
    if (!Speichere(n, m, measured, targets, 1)) return 1;
    // Refuses lines that run mainly along y; equal spans are accepted.
    if (std::fabs(T[n - 1].pixelX - T[0].pixelX) < std::fabs(T[n - 1].pixelY - T[0].pixelY)) return 1;
    T[0].piezoX = M[0].piezoX;
    T[0].piezoY = M[0].piezoY;
    // A point whose model cannot be formed keeps the command used for it.
    auto setze = [&](const Paarmodell& p, int von, int k) {
        if (!p.gut) {
            T[k].piezoX = M[k].piezoX;
            T[k].piezoY = M[k].piezoY;
            return;
        }
        double ox, oy;
        p.Invers(T[k].pixelX - T[von].pixelX, T[k].pixelY - T[von].pixelY, ox, oy);
        // Starts from the new command of von, not the used one, so von must have been set before
        // k.
        T[k].piezoX = T[von].piezoX + ox;
        T[k].piezoY = T[von].piezoY + oy;
    };
    auto linie = [&](int f) {
        const int l = f + n - 1;
        // One model from the two ends of the line serves all its points, and each is placed from
        // the first point, so errors do not add up from point to point.
        const Paarmodell p(M[f], M[l]);
        for (int k = f + 1; k <= l; ++k) setze(p, f, k);
    };
    for (int r = 0; r < m - 1; ++r) {
        const int f = r * n, l = f + n - 1, x = f + n;
        linie(f);
        // The step to the next line gets a model of its own and starts at the last point, which
        // linie(f) has just set.
        setze(Paarmodell(M[l], M[x]), l, x);
    }
    linie((m - 1) * n);
    GrenzPruefung();
    return 0;
}
