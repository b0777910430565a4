/*
 * Converts RGB colours with a 3 x n matrix whose n columns weight terms expanded from R, G and B;
 * the model number decides which expansion is used. One path has a single matrix, and three pair
 * paths (RG, BG, RB) choose between two matrices by comparing two channels. The PCS setters keep
 * the matrix as given and multiply it by the monitor matrix to get the effective one, so the
 * monitor matrix must be set first. Transforms read only the effective matrices. Scratch vectors
 * and the time table belong to the object, so calls on one object must not overlap.
 */
#include "pixcore/PavetFarbtransformationsInterface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "colour/Farb3x3.h"
#include "colour/FarbHilfen.h"
#include "colour/RGBErweiterung.h"
#include "pixcore/Matrizen.h"

namespace {

// The same ids select a block in SetParameter, GetParameter, GetParameterLen and Name, so a new
// block has to be added to all four. Any other id counts as unknown there.
enum { kMonitorId = 1000, kPCSId = 2000, kRGId = 3000, kBGId = 4000, kRBId = 5000 };

// Maps a model number to a new expansion object, which the caller owns. The number of terms of
// that object fixes the column count of each matrix used with the model.
std::unique_ptr<RGBErweiterung001> NeueErweiterung(int model) {
    // Each expansion serves three model indices in 0..59 and one in 60..78;
    // everything else falls back to the plain R, G, B terms.
    int gruppe = -1;
    // Integer division puts three neighbouring models into one group: model 7 gives 7 / 3 = 2, and
    // model 62 reaches the same group through 62 - 60 = 2. Likewise 54 to 56 and 77 all give group
    // 12.
    if (model >= 3 && model <= 35) gruppe = model / 3;
    else if (model >= 54 && model <= 59) gruppe = model / 3 - 6;
    else if (model >= 61 && model <= 71) gruppe = model - 60;
    else if (model == 77 || model == 78) gruppe = model - 65;
    switch (gruppe) {
        case 1: return std::make_unique<RGBErweiterung003>();
        case 2: return std::make_unique<RGBErweiterung004>();
        case 3: return std::make_unique<RGBErweiterung005>();
        case 4: return std::make_unique<RGBErweiterung006>();
        case 5: return std::make_unique<RGBErweiterung007>();
        case 6: return std::make_unique<RGBErweiterung008>();
        case 7: return std::make_unique<RGBErweiterung009>();
        case 8: return std::make_unique<RGBErweiterung010>();
        case 9: return std::make_unique<RGBErweiterung011>();
        case 10: return std::make_unique<RGBErweiterung012>();
        case 11: return std::make_unique<RGBErweiterung013>();
        case 12: return std::make_unique<RGBErweiterung014>();
        case 13: return std::make_unique<RGBErweiterung015>();
        // Reached by models below 3, 36 to 53, 60, 72 to 76 and above 78, so no model number is
        // refused and the result is never null.
        default: return std::make_unique<RGBErweiterung002>();
    }
}

// Builds a temporary expansion just to read its term count. That costs an allocation per call, so
// it belongs in setters and not in per-pixel code, which uses the stored terme instead.
int TermZahl(int model) { return NeueErweiterung(model)->n; }

// A coefficient matrix a model can use: 3 rows, one column per term.
bool PasstZuModell(const DMatrix* m, int model) {
    return m && m->data && m->rows == 3 && m->columns == TermZahl(model);
}

bool Ist3x3(const DMatrix* m) { return m && m->data && m->rows == 3 && m->columns == 3; }

void Einheit(DMatrix& m) { EinheitsMatrix(&m, 3); }

// out := monitor x m (3 x n).
void MonitorMal(const DMatrix& monitor, const DMatrix* m, DMatrix& out) {
    // out is re-created before the product is formed, so it must be a different matrix from both
    // inputs.
    out.Create(3, m->columns);
    MatrixMultiplikation(&monitor, m, &out);
}

// Output k of a colour from the terms and a 3 x n matrix.
void Anwenden(const DMatrix& m, const double* terme, int n, double* out) {
    // Rows are m.columns apart while n terms are summed, so callers make sure that n equals
    // m.columns. A row 0.5, 0.25, 0.25 with terms 100, 200, 40 gives 50 + 50 + 10 = 110. The sums
    // are neither rounded nor clamped.
    for (int k = 0; k < 3; ++k) {
        const double* zeile = m.data + static_cast<int64_t>(k) * m.columns;
        double s = 0;
        for (int j = 0; j < n; ++j) s += zeile[j] * terme[j];
        out[k] = s;
    }
}

const char* Name(int id) {
    switch (id) {
        case kMonitorId: return "ID_MONITOR_PRM";
        case kPCSId: return "ID_PCS_PRM";
        case kRGId: return "ID_PCS_RG_PRM";
        case kBGId: return "ID_PCS_BG_PRM";
        case kRBId: return "ID_PCS_RB_PRM";
        default: return "ID_UNBEKANNT_PRM";
    }
}

void MatrixAus(const DMatrix& m, double* out) {
    // An empty matrix writes nothing. Otherwise out must have room for rows x columns values, the
    // size GetParameterLen reports.
    if (m.data) std::memcpy(out, m.data, static_cast<size_t>(m.rows) * m.columns * sizeof(double));
}

// A matrix from a parameter block; false (nothing read) unless the block's
// size is 3 x the model's term count.
bool MatrixVon(int rows, int columns, int model, const double* werte, DMatrix& out) {
    // Checking the size before Create means a refused block leaves out as it was, and the copy
    // reads exactly 3 x n values from werte.
    if (rows != 3 || columns != TermZahl(model)) return false;
    out.Create(rows, columns);
    std::memcpy(out.data, werte, static_cast<size_t>(rows) * columns * sizeof(double));
    return true;
}

}  // namespace

PavetFarbtransformationsInterface::~PavetFarbtransformationsInterface() = default;

PavetFarbtransformationsInterface1::PavetFarbtransformationsInterface1() {
    Einheit(monitor);
    Einheit(effektivPCS);
    Einheit(gegebenPCS);
    // The intermediate and given matrices start as identities too, so the getters and GetParameter
    // have a 3 x 3 to return before any setter has run.
    for (Paar* p : {&rg, &bg, &rb}) {
        for (DMatrix* m : {&p->effektiv1, &p->effektiv2, &p->zwischen1, &p->zwischen2, &p->gegeben1, &p->gegeben2})
            Einheit(*m);
    }
    // Every correction gets the expansion of its start model now, so that a
    // transform called before any setter applies the identity instead of
    // reaching for an expansion that does not exist.
    for (int slot = 0; slot < 4; ++slot) ErzeugeErweiterung(1, slot);
}

PavetFarbtransformationsInterface1::~PavetFarbtransformationsInterface1() = default;

int PavetFarbtransformationsInterface1::GetVersion(int* major, int* minor, int* patch) {
    if (major) *major = 1;
    if (minor) *minor = 2;
    if (patch) *patch = 0;
    return 0;
}

// Always 0: failures are reported by the return value of the failing call and are not stored.
int PavetFarbtransformationsInterface1::GetLastError() { return 0; }

// ---- Models and matrices ----

int PavetFarbtransformationsInterface1::ErzeugeErweiterung(int model, int slot) {
    if (slot < 0 || slot > 3) return modellPCS;
    Erweiterung& e = erweiterungen[slot];
    e.objekt = NeueErweiterung(model);
    e.terme = e.objekt->n;
    // At least one element is requested, so the buffer is not created empty even for an expansion
    // without terms.
    e.vektor.Create(std::max(e.terme, 1));
    return modellPCS;
}

// Changes the model but not the matrix. If the term count differs from the columns of effektivPCS,
// transforms return kFtFehlerArgument until fitting coefficients follow.
int PavetFarbtransformationsInterface1::SetModell(int model) {
    modellPCS = model;
    ErzeugeErweiterung(model, 0);
    return 0;
}

int PavetFarbtransformationsInterface1::SetModellRG(int model) {
    rg.modell = model;
    ErzeugeErweiterung(model, 1);
    return 0;
}

int PavetFarbtransformationsInterface1::SetModellBG(int model) {
    bg.modell = model;
    ErzeugeErweiterung(model, 2);
    return 0;
}

int PavetFarbtransformationsInterface1::SetModellRB(int model) {
    rb.modell = model;
    ErzeugeErweiterung(model, 3);
    return 0;
}

// The matrix is measured against the current model, so SetModell has to come first when both
// change. A null, empty or wrongly sized matrix is refused and the old one stays.
int PavetFarbtransformationsInterface1::SetKoeffizienten(DMatrix* m) {
    if (!PasstZuModell(m, modellPCS)) return kFtFehlerArgument;
    effektivPCS.Init(m);
    return 0;
}

// Both matrices are checked before either is stored. This keeps the two halves of a pair at the
// same column count, which the transforms and GetParameter rely on.
int PavetFarbtransformationsInterface1::SetKoeffizientenRG(DMatrix* m1, DMatrix* m2) {
    if (!PasstZuModell(m1, rg.modell) || !PasstZuModell(m2, rg.modell)) return kFtFehlerArgument;
    rg.effektiv1.Init(m1);
    rg.effektiv2.Init(m2);
    return 0;
}

int PavetFarbtransformationsInterface1::SetKoeffizientenBG(DMatrix* m1, DMatrix* m2) {
    if (!PasstZuModell(m1, bg.modell) || !PasstZuModell(m2, bg.modell)) return kFtFehlerArgument;
    bg.effektiv1.Init(m1);
    bg.effektiv2.Init(m2);
    return 0;
}

int PavetFarbtransformationsInterface1::SetKoeffizientenRB(DMatrix* m1, DMatrix* m2) {
    if (!PasstZuModell(m1, rb.modell) || !PasstZuModell(m2, rb.modell)) return kFtFehlerArgument;
    rb.effektiv1.Init(m1);
    rb.effektiv2.Init(m2);
    return 0;
}

// Makes column k of each group of three columns equal in both matrices by averaging, and spreads
// half of each matrix's loss over its other two columns. Rows (1, 2, 4) and (1, 2, 2) with k = 2
// become (1.5, 2.5, 3) and (0.5, 1.5, 3), so the group sums 7 and 5 survive. For 3 x 3 matrices
// this keeps the result for R = G = B. If both rows also have the same sum, the two matrices agree
// where the compared channels are equal.
int PavetFarbtransformationsInterface1::AngleichenPaarMatrizen(int k, DMatrix* m1, DMatrix* m2) {
    if (!m1 || !m2 || m1->rows != m2->rows || m1->columns != m2->columns || k < 0 || k > 2)
        return kFtFehlerArgument;
    if (!m1->data || !m2->data) return 0;
    const int spalten = m1->columns;
    for (int z = 0; z < m1->rows; ++z) {
        double* a = m1->data + static_cast<int64_t>(z) * spalten;
        double* b = m2->data + static_cast<int64_t>(z) * spalten;
        // Only complete groups of three are touched: with 5 columns, columns 3 and 4 keep their
        // values.
        for (int g = 0; 3 * g + 2 < spalten; ++g) {
            const int p = 3 * g + k;
            // The mean and both differences are taken before the shared column is overwritten,
            // since they need the old values.
            const double mittel = (a[p] + b[p]) / 2;
            const double d1 = (a[p] - mittel) / 2;
            const double d2 = (b[p] - mittel) / 2;
            a[p] = b[p] = mittel;
            for (int j = 3 * g; j < 3 * g + 3; ++j) {
                if (j == p) continue;
                a[j] += d1;
                b[j] += d2;
            }
        }
    }
    return 0;
}

int PavetFarbtransformationsInterface1::SetFarbTransformation(int model, DMatrix* effective) {
    // Checked before anything changes, so a refused matrix leaves model and
    // coefficients as they were.
    if (!PasstZuModell(effective, model)) return kFtFehlerArgument;
    // The model goes first because SetKoeffizienten compares the matrix with modellPCS. This route
    // does not touch gegebenPCS, so GetPCSMatrix still returns the matrix last given to
    // SetPCSMatrix.
    SetModell(model);
    return SetKoeffizienten(effective);
}

PavetFarbtransformationsInterface1::Paar& PavetFarbtransformationsInterface1::PaarVon(PaarArt art) {
    return art == PaarArt::RG ? rg : art == PaarArt::BG ? bg : rb;
}

// The slot numbers must match those that SetModellRG, SetModellBG and SetModellRB pass to
// ErzeugeErweiterung, or a pair would be computed with another pair's terms.
PavetFarbtransformationsInterface1::Erweiterung& PavetFarbtransformationsInterface1::ErweiterungVon(PaarArt art) {
    return erweiterungen[art == PaarArt::RG ? 1 : art == PaarArt::BG ? 2 : 3];
}

// Common path for the three pairs: check, set model, set coefficients, then blend if asked. The
// sizes are tested against the new model before anything is stored, so the setters called below
// cannot refuse and their results need no check.
int PavetFarbtransformationsInterface1::SetzePaarTransformation(PaarArt art, int model, DMatrix* m1, DMatrix* m2,
                                                               int blend) {
    if (!PasstZuModell(m1, model) || !PasstZuModell(m2, model)) return kFtFehlerArgument;
    Paar& p = PaarVon(art);
    switch (art) {
        case PaarArt::RG: SetModellRG(model); break;
        case PaarArt::BG: SetModellBG(model); break;
        case PaarArt::RB: SetModellRB(model); break;
    }
    // The matrices go through zwischen1 and zwischen2 before blending, which then works on
    // effektiv1 and effektiv2.
    p.zwischen1.Init(m1);
    p.zwischen2.Init(m2);
    switch (art) {
        case PaarArt::RG: SetKoeffizientenRG(&p.zwischen1, &p.zwischen2); break;
        case PaarArt::BG: SetKoeffizientenBG(&p.zwischen1, &p.zwischen2); break;
        case PaarArt::RB: SetKoeffizientenRB(&p.zwischen1, &p.zwischen2); break;
    }
    // Only the value 1 blends. Other values are still recorded, per pair and as the last one used
    // for any pair, and GetParameter returns the pair's value.
    p.angleichen = blend;
    angleichenZuletzt = blend;
    // The shared column is the one the pair does not compare: B for RG, R for
    // BG, G for RB.
    if (blend == 1) AngleichenPaarMatrizen(art == PaarArt::RG ? 2 : art == PaarArt::BG ? 0 : 1, &p.effektiv1,
                                           &p.effektiv2);
    return 0;
}

int PavetFarbtransformationsInterface1::SetFarbTransformationRG(int model, DMatrix* m1, DMatrix* m2, int blend) {
    return SetzePaarTransformation(PaarArt::RG, model, m1, m2, blend);
}

int PavetFarbtransformationsInterface1::SetFarbTransformationBG(int model, DMatrix* m1, DMatrix* m2, int blend) {
    return SetzePaarTransformation(PaarArt::BG, model, m1, m2, blend);
}

int PavetFarbtransformationsInterface1::SetFarbTransformationRB(int model, DMatrix* m1, DMatrix* m2, int blend) {
    return SetzePaarTransformation(PaarArt::RB, model, m1, m2, blend);
}

int PavetFarbtransformationsInterface1::GetFarbTransformation(DMatrix* out) {
    if (!out) return kFtFehlerArgument;
    out->Init(&effektivPCS);
    return 0;
}

// gegeben selects the matrices as handed to the PCS setters; otherwise the effective ones are
// returned, with monitor and blending already applied. Both outputs are required, while model may
// be null.
int PavetFarbtransformationsInterface1::GetPaar(PaarArt art, int* model, DMatrix* out1, DMatrix* out2,
                                                bool gegeben) {
    if (!out1 || !out2) return kFtFehlerArgument;
    Paar& p = PaarVon(art);
    out1->Init(gegeben ? &p.gegeben1 : &p.effektiv1);
    out2->Init(gegeben ? &p.gegeben2 : &p.effektiv2);
    if (model) *model = modellPCS;
    return 0;
}

int PavetFarbtransformationsInterface1::GetFarbTransformationRG(DMatrix* out1, DMatrix* out2) {
    return GetPaar(PaarArt::RG, nullptr, out1, out2, false);
}

int PavetFarbtransformationsInterface1::GetFarbTransformationBG(DMatrix* out1, DMatrix* out2) {
    return GetPaar(PaarArt::BG, nullptr, out1, out2, false);
}

int PavetFarbtransformationsInterface1::GetFarbTransformationRB(DMatrix* out1, DMatrix* out2) {
    return GetPaar(PaarArt::RB, nullptr, out1, out2, false);
}

int PavetFarbtransformationsInterface1::SetMonitorMatrix(int, DMatrix* m) {
    // It multiplies 3-row matrices from the left, so only a 3 x 3 fits.
    if (!Ist3x3(m)) return kFtFehlerArgument;
    // Effective matrices computed earlier are not updated. A new monitor matrix takes effect with
    // the next call of a PCS setter, so those have to be repeated after this one.
    monitor.Init(m);
    return 0;
}

int PavetFarbtransformationsInterface1::SetPCSMatrix(int model, DMatrix* m) {
    if (!PasstZuModell(m, model)) return kFtFehlerArgument;
    // The matrix is kept without the monitor factor. GetParameter hands out this form, so feeding
    // it back through SetParameter applies the monitor once and not twice.
    gegebenPCS.Init(m);
    DMatrix effektiv(3, m->columns);
    MonitorMal(monitor, m, effektiv);
    return SetFarbTransformation(model, &effektiv);
}

// Pair version of SetPCSMatrix. Both matrices are multiplied by the monitor before blending, so
// the averaging works on the final coefficients and not on the given ones.
int PavetFarbtransformationsInterface1::SetzePaarPCS(PaarArt art, int model, DMatrix* m1, DMatrix* m2, int blend) {
    if (!PasstZuModell(m1, model) || !PasstZuModell(m2, model)) return kFtFehlerArgument;
    Paar& p = PaarVon(art);
    p.gegeben1.Init(m1);
    p.gegeben2.Init(m2);
    DMatrix e1(3, m1->columns), e2(3, m2->columns);
    MonitorMal(monitor, m1, e1);
    MonitorMal(monitor, m2, e2);
    return SetzePaarTransformation(art, model, &e1, &e2, blend);
}

int PavetFarbtransformationsInterface1::SetPCSMatrixRG(int model, DMatrix* m1, DMatrix* m2, int blend) {
    return SetzePaarPCS(PaarArt::RG, model, m1, m2, blend);
}

int PavetFarbtransformationsInterface1::SetPCSMatrixBG(int model, DMatrix* m1, DMatrix* m2, int blend) {
    return SetzePaarPCS(PaarArt::BG, model, m1, m2, blend);
}

int PavetFarbtransformationsInterface1::SetPCSMatrixRB(int model, DMatrix* m1, DMatrix* m2, int blend) {
    return SetzePaarPCS(PaarArt::RB, model, m1, m2, blend);
}

int PavetFarbtransformationsInterface1::GetMonitorMatrix(int* model, DMatrix* out) {
    if (!out) return kFtFehlerArgument;
    out->Init(&monitor);
    if (model) *model = modellPCS;
    return 0;
}

int PavetFarbtransformationsInterface1::GetPCSMatrix(int* model, DMatrix* out) {
    if (!out) return kFtFehlerArgument;
    out->Init(&gegebenPCS);
    if (model) *model = modellPCS;
    return 0;
}

int PavetFarbtransformationsInterface1::GetPCSMatrixRG(int* model, DMatrix* out1, DMatrix* out2) {
    return GetPaar(PaarArt::RG, model, out1, out2, true);
}

int PavetFarbtransformationsInterface1::GetPCSMatrixBG(int* model, DMatrix* out1, DMatrix* out2) {
    return GetPaar(PaarArt::BG, model, out1, out2, true);
}

int PavetFarbtransformationsInterface1::GetPCSMatrixRB(int* model, DMatrix* out1, DMatrix* out2) {
    return GetPaar(PaarArt::RB, model, out1, out2, true);
}

// ---- Parameter blocks ----

int PavetFarbtransformationsInterface1::SetParameter(int id, int* ints, double* doubles) {
    if (id != kMonitorId && id != kPCSId && id != kRGId && id != kBGId && id != kRBId) return 0;
    if (!ints || !doubles) return kFtFehlerArgument;
    const int spalten = ints[0], zeilen = ints[1];
    if (id == kMonitorId) {
        DMatrix m;
        // Model 0 stands for the plain three terms here, so a monitor block must be 3 x 3. Its
        // ints[2] is not read.
        if (!MatrixVon(zeilen, spalten, 0, doubles, m)) return kFtFehlerArgument;
        return SetMonitorMatrix(0, &m);
    }
    const int model = ints[2];
    DMatrix m1, m2;
    if (!MatrixVon(zeilen, spalten, model, doubles, m1)) return kFtFehlerArgument;
    if (id == kPCSId) return SetPCSMatrix(model, &m1);
    // The second matrix starts right after the first: for 3 x 6 blocks the first fills doubles 0
    // to 17 and the second 18 to 35. The result needs no check because the same size and model
    // have just been accepted for m1.
    MatrixVon(zeilen, spalten, model, doubles + static_cast<int64_t>(zeilen) * spalten, m2);
    // A stored pair is always blended, whatever its blend int says.
    if (id == kRGId) return SetPCSMatrixRG(model, &m1, &m2, 1);
    if (id == kBGId) return SetPCSMatrixBG(model, &m1, &m2, 1);
    return SetPCSMatrixRB(model, &m1, &m2, 1);
}

// Writes a block in the layout SetParameter reads, using the given matrices and not the effective
// ones. An unknown id returns 0 and leaves both arrays untouched, so 0 alone does not prove that a
// block was written.
int PavetFarbtransformationsInterface1::GetParameter(int id, int* ints, double* doubles) {
    if (id != kMonitorId && id != kPCSId && id != kRGId && id != kBGId && id != kRBId) return 0;
    if (!ints || !doubles) return kFtFehlerArgument;
    if (id == kMonitorId || id == kPCSId) {
        const DMatrix& m = id == kMonitorId ? monitor : gegebenPCS;
        ints[0] = m.columns;
        ints[1] = m.rows;
        ints[2] = id == kMonitorId ? modellMonitor : modellPCS;
        MatrixAus(m, doubles);
        return 0;
    }
    const Paar& p = PaarVon(id == kRGId ? PaarArt::RG : id == kBGId ? PaarArt::BG : PaarArt::RB);
    ints[0] = p.gegeben1.columns;
    ints[1] = p.gegeben1.rows;
    ints[2] = p.modell;
    ints[3] = p.angleichen;
    MatrixAus(p.gegeben1, doubles);
    // The offset uses the size of the first matrix, which holds because SetzePaarPCS accepts both
    // matrices only for the same model and hence the same size.
    MatrixAus(p.gegeben2, doubles + static_cast<int64_t>(p.gegeben1.rows) * p.gegeben1.columns);
    return 0;
}

// Array sizes that GetParameter needs for a block. They follow the current column count, so ask
// again after a PCS setter has run.
int PavetFarbtransformationsInterface1::GetParameterLen(int id, int& ints, int& doubles) {
    auto groesse = [](const DMatrix& m) { return m.rows * m.columns; };
    switch (id) {
        case kMonitorId: ints = 3; doubles = groesse(monitor); return 0;
        case kPCSId: ints = 3; doubles = groesse(gegebenPCS); return 0;
        case kRGId: ints = 4; doubles = 2 * groesse(rg.gegeben1); return 0;
        case kBGId: ints = 4; doubles = 2 * groesse(bg.gegeben1); return 0;
        case kRBId: ints = 4; doubles = 2 * groesse(rb.gegeben1); return 0;
        default: break;
    }
    // An unknown id gets sizes large enough for each of the five blocks: the largest row and
    // column counts, doubled for a pair. With one pair at 3 x 6 and the rest at 3 x 3 that is 2 x
    // 3 x 6 = 36 doubles.
    int zeilen = 0, spalten = 0;
    for (const DMatrix* m : {&monitor, &gegebenPCS, &rg.gegeben1, &bg.gegeben1, &rb.gegeben1}) {
        zeilen = std::max(zeilen, m->rows);
        spalten = std::max(spalten, m->columns);
    }
    ints = 4;
    doubles = 2 * zeilen * spalten;
    return 0;
}

int PavetFarbtransformationsInterface1::GetParameterName(int id, char* name) {
    if (!name) return kFtFehlerArgument;
    // No length is passed, so the caller's buffer must hold the longest name, ID_UNBEKANNT_PRM,
    // with its terminator: 17 bytes.
    std::strcpy(name, Name(id));
    return 0;
}

// ---- Single colours ----

int PavetFarbtransformationsInterface1::Transformation00(double R, double G, double B, double* o1, double* o2,
                                                         double* o3) {
    Erweiterung& e = erweiterungen[0];
    // The model can be changed alone (SetModell), so the matrix is checked
    // against the terms on every use.
    if (effektivPCS.rows != 3 || effektivPCS.columns != e.terme || !o1 || !o2 || !o3) return kFtFehlerArgument;
    // The terms go into the slot's own buffer and the sums into ergebnis, both reused from call to
    // call to avoid an allocation per pixel. The outputs are written only after all three sums are
    // complete.
    e.objekt->UpdateVektor(R, G, B, e.vektor.data);
    Anwenden(effektivPCS, e.vektor.data, e.terme, ergebnis);
    *o1 = ergebnis[0];
    *o2 = ergebnis[1];
    *o3 = ergebnis[2];
    return 0;
}

// The last argument has no effect for a single colour; it selects an arithmetic only for planes.
int PavetFarbtransformationsInterface1::Transformation(double R, double G, double B, double* o1, double* o2,
                                                       double* o3, int) {
    return Transformation00(R, G, B, o1, o2, o3);
}

int PavetFarbtransformationsInterface1::PaarFarbe(PaarArt art, double R, double G, double B, double* o1,
                                                  double* o2, double* o3) {
    Paar& p = PaarVon(art);
    Erweiterung& e = ErweiterungVon(art);
    if (!o1 || !o2 || !o3) return kFtFehlerArgument;
    // Equal channels take the first matrix here, unlike the integer planes.
    bool zweite = false;
    switch (art) {
        case PaarArt::RG: zweite = R > G; break;
        case PaarArt::BG: zweite = B > G; break;
        case PaarArt::RB: zweite = R > B; break;
    }
    // With RG, R = 100 and G = 100 use effektiv1, while R = 101 and G = 100 use effektiv2. Only
    // the chosen matrix is checked against the term count.
    const DMatrix& m = zweite ? p.effektiv2 : p.effektiv1;
    if (m.rows != 3 || m.columns != e.terme) return kFtFehlerArgument;
    e.objekt->UpdateVektor(R, G, B, e.vektor.data);
    Anwenden(m, e.vektor.data, e.terme, ergebnis);
    *o1 = ergebnis[0];
    *o2 = ergebnis[1];
    *o3 = ergebnis[2];
    return 0;
}

int PavetFarbtransformationsInterface1::Transformation00RG(double R, double G, double B, double* o1, double* o2,
                                                           double* o3) {
    return PaarFarbe(PaarArt::RG, R, G, B, o1, o2, o3);
}

int PavetFarbtransformationsInterface1::Transformation00BG(double R, double G, double B, double* o1, double* o2,
                                                           double* o3) {
    return PaarFarbe(PaarArt::BG, R, G, B, o1, o2, o3);
}

int PavetFarbtransformationsInterface1::Transformation00RB(double R, double G, double B, double* o1, double* o2,
                                                           double* o3) {
    return PaarFarbe(PaarArt::RB, R, G, B, o1, o2, o3);
}

int PavetFarbtransformationsInterface1::TransformationRG(double R, double G, double B, double* o1, double* o2,
                                                         double* o3, int) {
    return Transformation00RG(R, G, B, o1, o2, o3);
}

int PavetFarbtransformationsInterface1::TransformationBG(double R, double G, double B, double* o1, double* o2,
                                                         double* o3, int) {
    return Transformation00BG(R, G, B, o1, o2, o3);
}

int PavetFarbtransformationsInterface1::TransformationRB(double R, double G, double B, double* o1, double* o2,
                                                         double* o3, int) {
    return Transformation00RB(R, G, B, o1, o2, o3);
}

// ---- Planes ----

namespace {

// Per pixel through a single-colour transform; planes unchanged when the
// first pixel already shows that the transform cannot run.
template <class Farbe>
int ProPixel(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, Farbe farbe) {
    if (!farbe::GleicheEbenen(r, g, b)) return kFtFehlerArgument;
    const int64_t n = pixcore::PixelCount(r->columns, r->rows);
    // A negative max becomes 0, so the upper bound passed to TruncClamp is never below the lower
    // bound. max should not exceed 65535, since a larger value would wrap in the cast to uint16_t.
    const int hoch = std::max(max, 0);
    for (int64_t i = 0; i < n; ++i) {
        double o[3];
        // All three results are computed before any plane is written, because each output needs
        // the old R, G and B of the pixel.
        const int res = farbe(r->data[i], g->data[i], b->data[i], o);
        if (res != 0) return res;
        r->data[i] = static_cast<uint16_t>(pixcore::TruncClamp(o[0], 0, hoch));
        g->data[i] = static_cast<uint16_t>(pixcore::TruncClamp(o[1], 0, hoch));
        b->data[i] = static_cast<uint16_t>(pixcore::TruncClamp(o[2], 0, hoch));
    }
    return 0;
}

}  // namespace

int PavetFarbtransformationsInterface1::Transformation00(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max) {
    return ProPixel(r, g, b, max, [this](double R, double G, double B, double* o) {
        return Transformation00(R, G, B, o, o + 1, o + 2);
    });
}

int PavetFarbtransformationsInterface1::PaarEbenen(PaarArt art, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                                   int max) {
    return ProPixel(r, g, b, max, [this, art](double R, double G, double B, double* o) {
        return PaarFarbe(art, R, G, B, o, o + 1, o + 2);
    });
}

int PavetFarbtransformationsInterface1::Transformation00RG(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max) {
    return PaarEbenen(PaarArt::RG, r, g, b, max);
}

int PavetFarbtransformationsInterface1::Transformation00BG(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max) {
    return PaarEbenen(PaarArt::BG, r, g, b, max);
}

int PavetFarbtransformationsInterface1::Transformation00RB(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max) {
    return PaarEbenen(PaarArt::RB, r, g, b, max);
}

// Runs a 3 x 3 matrix over the planes in place: type 1 uses tables, 2 double, 3 float, and any
// other value integers. Callers must already have checked the planes and the matrix size, as both
// are read here without a test.
int PavetFarbtransformationsInterface1::Linear3x3(const double* m, int type, CI2Matrix* r, CI2Matrix* g,
                                                  CI2Matrix* b, int max) {
    double k[9];
    // The routines get a local copy, which keeps the caller's const matrix, often effektivPCS
    // itself, out of their hands.
    std::memcpy(k, m, sizeof k);
    const int spalten = r->columns, zeilen = r->rows;
    uint16_t *R = r->data, *G = g->data, *B = b->data;
    if (type == 1) {
        zeitTabelle.AddEintrag(1, "FarbTransformationEinfach_3x3");
        // The table routine refuses a maximum its tables cannot hold; that
        // refusal is the caller's answer, not a silent success.
        return FarbTransformationEinfach_3x3(max, k, spalten, zeilen, R, G, B) < 0 ? kFtFehlerTabelle : 0;
    }
    if (type == 2) {
        zeitTabelle.AddEintrag(1, "FarbTransformationDouble_3x3");
        return FarbTransformationDouble_3x3(max, k, spalten, zeilen, R, G, B);
    }
    if (type == 3) {
        zeitTabelle.AddEintrag(1, "FarbTransformationFloat_3x3");
        return FarbTransformationFloat_3x3(max, k, spalten, zeilen, R, G, B);
    }
    zeitTabelle.AddEintrag(1, "FarbTransformationInt_3x3");
    return FarbTransformationInt_3x3(max, k, spalten, zeilen, R, G, B);
}

int PavetFarbtransformationsInterface1::Transformation(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max,
                                                       int type) {
    // The table is cleared on entry, so it describes the latest plane call only. A refused call
    // leaves just the Start entry.
    zeitTabelle.Reset();
    zeitTabelle.AddEintrag(0, "Start");
    if (!farbe::GleicheEbenen(r, g, b)) return kFtFehlerArgument;
    // Only models up to 2 take the fast 3 x 3 routines. Others, including those such as 40 that
    // fall back to plain R, G, B terms, go pixel by pixel, and so does any type outside 0 to 3.
    if (modellPCS <= 2 && type >= 0 && type <= 3) {
        // SetModell may have left a wider matrix behind. Linear3x3 reads nine values in a row,
        // which in a 3 x 6 matrix would be one and a half rows.
        if (!Ist3x3(&effektivPCS)) return kFtFehlerArgument;
        return Linear3x3(effektivPCS.data, type, r, g, b, max);
    }
    zeitTabelle.AddEintrag(1, "Transformation00");
    return Transformation00(r, g, b, max);
}

int PavetFarbtransformationsInterface1::PaarEbenenTransformation(PaarArt art, CI2Matrix* r, CI2Matrix* g,
                                                                 CI2Matrix* b, int max) {
    zeitTabelle.Reset();
    zeitTabelle.AddEintrag(0, "Start");
    if (!farbe::GleicheEbenen(r, g, b)) return kFtFehlerArgument;
    Paar& p = PaarVon(art);
    static const char* const kFest[] = {"FarbTransformationIntRG_3x3", "FarbTransformationIntBG_3x3",
                                        "FarbTransformationIntRB_3x3"};
    static const char* const kProPixel[] = {"Transformation00RG", "Transformation00BG", "Transformation00RB"};
    // The two name tables are ordered RG, BG, RB, so the values of PaarArt must count from 0 in
    // that order.
    const int i = static_cast<int>(art);
    if (p.modell <= 2) {
        // Both matrices are needed at once here, because the routine picks one per pixel itself,
        // unlike PaarFarbe, which checks just the one it chose.
        if (!Ist3x3(&p.effektiv1) || !Ist3x3(&p.effektiv2)) return kFtFehlerArgument;
        zeitTabelle.AddEintrag(1, kFest[i]);
        auto f = art == PaarArt::RG ? FarbTransformationIntRG_3x3
               : art == PaarArt::BG ? FarbTransformationIntBG_3x3
                                    : FarbTransformationIntRB_3x3;
        return f(max, p.effektiv1.data, p.effektiv2.data, r->columns, r->rows, r->data, g->data, b->data);
    }
    zeitTabelle.AddEintrag(1, kProPixel[i]);
    return PaarEbenen(art, r, g, b, max);
}

int PavetFarbtransformationsInterface1::TransformationRG(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int) {
    return PaarEbenenTransformation(PaarArt::RG, r, g, b, max);
}

int PavetFarbtransformationsInterface1::TransformationBG(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int) {
    return PaarEbenenTransformation(PaarArt::BG, r, g, b, max);
}

int PavetFarbtransformationsInterface1::TransformationRB(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int) {
    return PaarEbenenTransformation(PaarArt::RB, r, g, b, max);
}

// Scales the channels so that white becomes neutral, then applies the effective matrix. This works
// for models up to 2 only; a higher model returns 0 and leaves the planes unchanged.
int PavetFarbtransformationsInterface1::TransformationMitWeiss(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max,
                                                               double* white, int type) {
    zeitTabelle.Reset();
    zeitTabelle.AddEintrag(0, "Start");
    if (modellPCS > 2) return 0;
    if (!white || !farbe::GleicheEbenen(r, g, b) || !Ist3x3(&effektivPCS)) return kFtFehlerArgument;
    const double c = std::max({white[0], white[1], white[2]});
    double d[3];
    // The largest channel is the target, so no factor is below 1. White (200, 250, 100) gives c =
    // 250 and factors 1.25, 1 and 2.5, which bring all three channels to 250. A channel of zero or
    // less keeps factor 1 to avoid dividing by it.
    for (int j = 0; j < 3; ++j) d[j] = white[j] > 0 ? c / white[j] : 1.0;
    double m[9];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) m[3 * k + j] = effektivPCS.data[3 * k + j] * d[j];
    return Linear3x3(m, type, r, g, b, max);
}

// Applies the inverse of the effective matrix, so the monitor factor is undone along with the PCS
// matrix. As with TransformationMitWeiss, models above 2 return 0 with the planes unchanged. The
// inverse is computed anew on each call and not kept.
int PavetFarbtransformationsInterface1::InversTransformation(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max,
                                                             int type) {
    zeitTabelle.Reset();
    zeitTabelle.AddEintrag(0, "Start");
    if (modellPCS > 2) return 0;
    if (!farbe::GleicheEbenen(r, g, b) || !Ist3x3(&effektivPCS)) return kFtFehlerArgument;
    DMatrix invers(3, 3);
    MInvers(&effektivPCS, &invers, 0.0001, 1000);
    return Linear3x3(invers.data, type, r, g, b, max);
}

// The table stays part of the object: the pointer is valid as long as the object lives, and the
// next plane transformation overwrites its contents.
CTimeTable* PavetFarbtransformationsInterface1::GetTimeTable() { return &zeitTabelle; }

// The caller owns the returned object. Running out of memory, also while the constructor builds
// matrices and expansions, gives nullptr; other exceptions pass through. The argument is ignored.
PavetFarbtransformationsInterface* CreatePavetFarbtransformationsInterface(int) {
    try {
        return new PavetFarbtransformationsInterface1();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
