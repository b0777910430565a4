/*
 * Fills red, green and blue planes from a Bayer mosaic in five variants of one run, which differ
 * in their green refinement passes, their share stages and how the share interpolation gets its
 * arithmetic. Each Interpolate hands Lauf a lambda that completes green through GruenTeil, then
 * forms red and blue through FarbTeil or FarbTeilOhneGlaettung. That order is needed because the
 * colour stages build on the finished green. The pass counts depend on the same refinement and
 * smoothing fields as the run. One further entry runs the green part alone on temporary planes.
 */
#include "demosaic/BMFarbinterpolationD015bisD019.h"

#include "demosaic/DSerieKerne.h"

#include <cstring>

namespace {

// Refinement passes from p[7]: at most 6; at least 1, since without a pass
// the green plane would never be written and the run would go on with
// whatever it held before.
int VerfeinerungAus(const int* p) { return p[7] > 6 ? 6 : (p[7] < 1 ? 1 : p[7]); }

// Limits the caller's variable itself as well as returning it: a field holding 12 is 10
// afterwards. Zero and negative values pass unchanged, which is why callers test for > 0.
int Glaettungen(int& g) {
    if (g > 10) g = 10;
    return g;
}

}  // namespace

// ---------------------------------------------------------------------------
// D015

BMFarbinterpolationD015::BMFarbinterpolationD015() = default;
BMFarbinterpolationD015::~BMFarbinterpolationD015() = default;

// Fits in float along the row (step 1); the null pointer means that no measure is wanted.
int BMFarbinterpolationD015::KruemmungsInterpolationW(const uint16_t* v) {
    return Klemme(dserie::KruemmungsFit<float>(v, 1, nullptr));
}

int BMFarbinterpolationD015::KruemmungsInterpolationS(const uint16_t* v) {
    return Klemme(dserie::KruemmungsFit<float>(v, einSpalten, nullptr));
}

// Both refinement directions write their measure to the same field, so a caller comparing them
// must save the first measure before the second call.
int BMFarbinterpolationD015::KruemmungsInterpolation1W(const uint16_t* v) {
    return Klemme(dserie::KruemmungsFit<float>(v, 1, &verfeinerungsMass));
}

int BMFarbinterpolationD015::KruemmungsInterpolation1S(const uint16_t* v) {
    return Klemme(dserie::KruemmungsFit<float>(v, einSpalten, &verfeinerungsMass));
}

namespace {
// Runs one of D013's share steps with the halved-measure combination.
template <class F>
int MitHalbenMassen(bool& schalter, F&& schritt) {
    // Kombiniere reads this switch at each call, so it may be on only while the step runs. With e1
    // = 100, m1 = 1, e2 = 200, m2 = 3 the halved measures are 0 and 1 and the result is 100; the
    // unhalved form passes the sum 500 and the weight 4 to TabellenMittel instead.
    schalter = true;
    const int rc = schritt();
    schalter = false;
    return rc;
}
}  // namespace

// The qualified call bypasses virtual dispatch, so the D013 step runs even if a derived class
// overrides it.
int BMFarbinterpolationD015::FarbtonAufRotBerechnungT() {
    return MitHalbenMassen(halbeMasse,
                           [this] { return BMFarbinterpolationD013::FarbtonAufRotBerechnung(); });
}

int BMFarbinterpolationD015::FarbtonAufBlauBerechnungT() {
    return MitHalbenMassen(halbeMasse,
                           [this] { return BMFarbinterpolationD013::FarbtonAufBlauBerechnung(); });
}

int BMFarbinterpolationD015::FarbtonAufRotBerechnungNeuT() {
    return MitHalbenMassen(
        halbeMasse, [this] { return BMFarbinterpolationD013::FarbtonAufRotBerechnungNeu(); });
}

int BMFarbinterpolationD015::FarbtonAufBlauBerechnungNeuT() {
    return MitHalbenMassen(
        halbeMasse, [this] { return BMFarbinterpolationD013::FarbtonAufBlauBerechnungNeu(); });
}

int BMFarbinterpolationD015::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r,
                                         CI2Matrix* g, CI2Matrix* b) {
    return Lauf(rg, bay, r, g, b, [this] {
        // A single pass writes straight into green. The lambda captures this, so pBl is read when
        // Lauf runs it, not when it is built.
        GruenTeil(1, pBl);
        FarbTeil(true);
    });
}

// ---------------------------------------------------------------------------
// D016

BMFarbinterpolationD016::BMFarbinterpolationD016() { verfeinerungen = 1; }
BMFarbinterpolationD016::~BMFarbinterpolationD016() = default;

int BMFarbinterpolationD016::SetParameter(int* p, double* d) {
    if (!p) return 1;
    // Reads the eighth entry, so the array needs at least eight; 9 is stored as 6 and 0 as 1.
    verfeinerungen = VerfeinerungAus(p);
    return BMFarbinterpolationD013::SetParameter(p, d);
}

int BMFarbinterpolationD016::GetParameter(int* p, double* d) {
    if (!p) return 1;
    BMFarbinterpolationD013::GetParameter(p, d);
    // Reports the limited count, which can differ from the value that was set.
    p[7] = verfeinerungen;
    return 1;
}

int BMFarbinterpolationD016::DurchlaufZahl() {
    // Called for its effect on the field, which must be limited before the count is formed; the
    // result is not needed.
    Glaettungen(glaettungen);
    return MitGlaettungen(Verfeinerungen() + 8);
}

int BMFarbinterpolationD016::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r,
                                         CI2Matrix* g, CI2Matrix* b) {
    return Lauf(rg, bay, r, g, b, [this] {
        // The passes alternate so that the last lands in green: two go to pBl then green, three to
        // green, pBl, green.
        GruenTeil(Verfeinerungen(), pBl);
        FarbTeil(false);
    });
}

// ---------------------------------------------------------------------------
// D017

BMFarbinterpolationD017::BMFarbinterpolationD017() { verfeinerungen = 1; }
BMFarbinterpolationD017::~BMFarbinterpolationD017() = default;

int BMFarbinterpolationD017::SetParameter(int* p, double* d) {
    if (!p) return 1;
    verfeinerungen = VerfeinerungAus(p);
    return BMFarbinterpolationD015::SetParameter(p, d);
}

int BMFarbinterpolationD017::GetParameter(int* p, double* d) {
    if (!p) return 1;
    BMFarbinterpolationD015::GetParameter(p, d);
    p[7] = verfeinerungen;
    return 1;
}

int BMFarbinterpolationD017::DurchlaufZahl() {
    Glaettungen(glaettungen);
    return MitGlaettungen(Verfeinerungen() + 8);
}

int BMFarbinterpolationD017::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r,
                                         CI2Matrix* g, CI2Matrix* b) {
    return Lauf(rg, bay, r, g, b, [this] {
        GruenTeil(Verfeinerungen(), pBl);
        // Unlike D016, stage 10 picks its form here, by the grey range.
        FarbTeil(true);
    });
}

// ---------------------------------------------------------------------------
// D018

BMFarbinterpolationD018::BMFarbinterpolationD018() = default;
BMFarbinterpolationD018::~BMFarbinterpolationD018() = default;

int BMFarbinterpolationD018::DurchlaufZahl() {
    // Only whether smoothing is on counts here, not how often: two refinement passes give 12 with
    // it and 11 without.
    return Verfeinerungen() + (Glaettungen(glaettungen) > 0 ? 10 : 9);
}

int BMFarbinterpolationD018::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r,
                                         CI2Matrix* g, CI2Matrix* b) {
    return Lauf(rg, bay, r, g, b, [this] {
        GruenTeil(Verfeinerungen(), pBl);
        FarbTeilOhneGlaettung(false);
    });
}

int BMFarbinterpolationD018::GetMaxSendCountGruen(CBereich_Offset* rg, CI2Matrix* bay) {
    // Six fewer than DurchlaufZahl in both cases, as the colour stages are left out.
    passCount = Verfeinerungen() + (Glaettungen(glaettungen) > 0 ? 4 : 3);
    return ZaehlSchaetzung(rg, bay);
}

// Does its own set-up and release instead of going through Lauf. An unusable green plane gives an
// error code, while failed allocation throws.
int BMFarbinterpolationD018::InterpolateGruen(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* g) {
    // The temporary planes take the green plane's size; without a usable
    // green plane there is nothing to size them by.
    if (!g || !g->data || g->rows < 0 || g->columns < 0) return BM_FEHLER_GROESSE;
    CI2Matrix tempRot, tempBlau;
    auto freigeben = [&] {
        tempRot.Clear();
        tempBlau.Clear();
        // The fields point at local matrices and must not outlive them.
        red = blue = nullptr;
    };
    if (tempRot.Create(g->rows, g->columns) != 0 || tempBlau.Create(g->rows, g->columns) != 0) {
        freigeben();
        throw static_cast<int>(BM_FEHLER_SPEICHER);
    }
    // Zeroed like the work planes, so that the edges of the shifted grids
    // read the same from run to run.
    const size_t bytes = static_cast<size_t>(g->rows) * g->columns * sizeof(uint16_t);
    std::memset(tempRot.data, 0, bytes);
    std::memset(tempBlau.data, 0, bytes);
    region = rg;
    bayer = bay;
    green = g;
    // GruenTeil needs red for the temporary green and blue as the second target of the refinement
    // passes, though the caller supplies neither.
    red = &tempRot;
    blue = &tempBlau;
    zeitEintrag = 0;
    const int rc = ParameterInitUndCheck();
    if (rc == 0) {
        if (zeitTabelle) zeitTabelle->Reset();
        UpdateZeitTabelle("ParameterInitUndCheck");
        try {
            GruenTeil(Verfeinerungen(), pBl);
        } catch (...) {
            // ParameterExit comes before the release, while red and blue still point at existing
            // planes; the same order holds on the normal path, even after a failed check.
            ParameterExit();
            freigeben();
            throw;
        }
    }
    ParameterExit();
    freigeben();
    return rc;
}

// ---------------------------------------------------------------------------
// D019

BMFarbinterpolationD019::BMFarbinterpolationD019() = default;
BMFarbinterpolationD019::~BMFarbinterpolationD019() = default;

int BMFarbinterpolationD019::DurchlaufZahl() {
    return Verfeinerungen() + (Glaettungen(glaettungen) > 0 ? 10 : 9);
}

int BMFarbinterpolationD019::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r,
                                         CI2Matrix* g, CI2Matrix* b) {
    return Lauf(rg, bay, r, g, b, [this] {
        GruenTeil(Verfeinerungen(), pBl);
        // The only difference from D018's run: the share interpolation may choose its form.
        FarbTeilOhneGlaettung(true);
    });
}
