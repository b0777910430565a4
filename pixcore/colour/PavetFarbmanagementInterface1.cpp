/*
 * Calibrates camera colour and applies the result. Measured chart patches and their references, or
 * spectra from which both are simulated, are fitted to give the matrix C and the whites that
 * belong to it. MatrizenAktualisieren derives from these and the RGB primaries all further
 * matrices and loads them into the four transforms that pictures and single colours go through.
 * Code that changes C, a white or a primary therefore has to run it before the transforms match
 * again. The comparison pictures and light-source functions read the same stored state.
 */
#include "colour/PavetFarbmanagementInterface1.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "colour/ColorCheckerFunktionen.h"
#include "colour/FarbTransformation.h"
#include "colour/FarbVektorFunktionen.h"
#include "colour/FarbtafelNormierung.h"
#include "colour/KalibrierHilfen.h"
#include "colour/KalibrierKernel.h"
#include "core/BildFunktionen.h"
#include "core/RandRegeln.h"
#include "colour/KalibrierStatistik.h"
#include "colour/RGBErweiterung.h"
#include "colour/Lichtquellen.h"
#include "colour/RGBTestbilder.h"
#include "colour/XYZRGBVergleich.h"
#include "colour/XYZGewichtung.h"

PavetFarbmanagementInterface::~PavetFarbmanagementInterface() = default;

namespace {

constexpr int kHoechsterIndex = 78;

// Selects one of the four fitting methods that each model class offers; the number of terms
// depends on the class alone.
enum class Variante { SU, SG, SGG, K };

struct ModellWahl {
    int nummer;  // 2 .. 15: the model class (and expansion) 002 .. 015
    Variante variante;
};

// The model index table; false above 78 (a negative index arrives as a large
// unsigned one).
bool Waehle(int index, ModellWahl& w) {
    const unsigned u = static_cast<unsigned>(index);
    if (u > kHoechsterIndex) return false;
    const Variante drei[3] = {Variante::SU, Variante::SG, Variante::K};
    // Up to 35, three neighbouring indices share a class: index 7 gives 2 + 7 / 3 = 4 and, from 7
    // % 3 = 1, the variant SG. The ranges 36 to 53 and 72 to 76 all fall back to class 2 with SU.
    if (u <= 35) w = {2 + static_cast<int>(u / 3), drei[u % 3]};
    else if (u <= 53) w = {2, Variante::SU};
    else if (u <= 56) w = {14, drei[u - 54]};
    else if (u <= 59) w = {15, drei[u - 57]};
    else if (u <= 71) w = {2 + static_cast<int>(u - 60), Variante::SGG};
    else if (u <= 76) w = {2, Variante::SU};
    else w = {static_cast<int>(u) - 63, Variante::SGG};  // 77: 014, 78: 015
    return true;
}

// The caller owns the object. Numbers outside 2 to 14 give class 015, so only numbers chosen by
// Waehle should come in. A failed allocation returns null instead of throwing, and each use of the
// model has to test for it.
KalibriereKoeffModell000* NeuesModell(int nummer) {
    switch (nummer) {
        case 2: return new (std::nothrow) KalibriereKoeffModell002;
        case 3: return new (std::nothrow) KalibriereKoeffModell003;
        case 4: return new (std::nothrow) KalibriereKoeffModell004;
        case 5: return new (std::nothrow) KalibriereKoeffModell005;
        case 6: return new (std::nothrow) KalibriereKoeffModell006;
        case 7: return new (std::nothrow) KalibriereKoeffModell007;
        case 8: return new (std::nothrow) KalibriereKoeffModell008;
        case 9: return new (std::nothrow) KalibriereKoeffModell009;
        case 10: return new (std::nothrow) KalibriereKoeffModell010;
        case 11: return new (std::nothrow) KalibriereKoeffModell011;
        case 12: return new (std::nothrow) KalibriereKoeffModell012;
        case 13: return new (std::nothrow) KalibriereKoeffModell013;
        case 14: return new (std::nothrow) KalibriereKoeffModell014;
        default: return new (std::nothrow) KalibriereKoeffModell015;
    }
}

// Term count of a model index's expansion.
int Terme(KalibriereKoeffModell000& m) {
    // Expands one dummy triple and counts what comes out, so the term count is taken from the
    // model class itself and no separate table has to be kept in step with it.
    Sensor_RGBVektor eins(1);
    eins.AddRGB(1, 1, 1);
    RGBErweiterungVektor t(1);
    m.InitRGBErweiterungsVektor(&eins, &t);
    return t.GetRGBLen();
}

bool Endlich(const FarbTripel& t) { return std::isfinite(t.p1) && std::isfinite(t.p2) && std::isfinite(t.p3); }

bool Endlich(const DMatrix& m) {
    if (!m.data) return false;
    return std::all_of(m.data, m.data + static_cast<size_t>(m.rows) * m.columns,
                       [](double v) { return std::isfinite(v); });
}

// A white that can be divided by: every component finite and above 0.
bool Positiv(const FarbTripel& t) { return Endlich(t) && t.p1 > 0 && t.p2 > 0 && t.p3 > 0; }

// A matrix the model index can use: 3 x its term count.
bool PasstZuIndex(int index, const DMatrix* m) {
    ModellWahl w;
    if (!m || !m->data || !Waehle(index, w)) return false;
    // A model object is built just to ask for its term count; if that allocation fails, the matrix
    // counts as unsuitable.
    std::unique_ptr<KalibriereKoeffModell000> modell(NeuesModell(w.nummer));
    return modell && m->rows == 3 && m->columns == Terme(*modell) && Endlich(*m);
}

void Null(DMatrix& m, int rows = 3, int columns = 3) {
    m.Create(rows, columns);
    std::fill(m.data, m.data + rows * columns, 0.0);
}

void Kopiere(const FarbTripel& von, FarbTripel* nach) {
    if (nach) *nach = von;
}

double Groesste(const FarbTripel& t) { return std::max({t.p1, t.p2, t.p3}); }


void Produkt(const DMatrix& a, const DMatrix& b, DMatrix& c) {
    // The product is formed in a temporary, so c may be the same matrix as a or b, as in
    // WeissWechsel. If the multiplication does not report 1, c keeps its old value.
    DMatrix ergebnis(a.rows, b.columns);
    if (MatrixMultiplikation(&a, &b, &ergebnis) == 1) c.Init(&ergebnis);
}

// Copies `n` elements of a vector into another of the same kind.
void Uebertrage(FarbTripelVektor* von, FarbTripelVektor* nach, int kapazitaet, int n) {
    // The target is created anew before the source is read, so both must not be the same vector.
    // Setting count to 0 makes the adds start at the first element, and the capacity has to be at
    // least n.
    nach->Create(kapazitaet);
    nach->count = 0;
    for (int k = 0; k < n; ++k) {
        const FarbTripel* e = von->GetElement(k);
        nach->AddFarbTripel(e->p1, e->p2, e->p3);
    }
}

}  // namespace

PavetFarbmanagementInterface* CreatePavetFarbmanagementInterface(int maxGrey) {
    PavetFarbmanagementInterface1* f = new (std::nothrow) PavetFarbmanagementInterface1();
    if (f) f->SetGwMax(maxGrey);
    return f;
}

PavetFarbmanagementInterface1::PavetFarbmanagementInterface1()
    : xyzSpektrum(50), sensorSpektrum(50), referenz(240), gemessen(240), gemessen2(1), rot(0.64, 0.33, 0.03),
      gruen(0.29, 0.70, 0.01), blau(0.15, 0.06, 0.79), rgbWeiss(0.9505, 1, 1.0891), pcsWeiss(0.9642, 1, 0.8249),
      pcsArbeitsWeiss(0.9642, 1, 0.8249), modell(new KalibriereKoeffModell002) {
    // Both curve sets start from the same built-in observer curves, each on its own wavelength
    // grid, so the spectral functions have data to work on before a sensor curve is set or
    // estimated.
    InitXYZSpektrum(&xyzSpektrum, xyzErste, xyzLetzte, xyzSchritt);
    InitXYZSpektrum(&sensorSpektrum, sensorErste, sensorLetzte, sensorSchritt);
    // Before their curves are set: a neutral light and a filter that passes all.
    licht.Create(1, 1.0);
    filter.Create(1, 1.0);
    // Gives each matrix a defined 3 x 3 shape and zero content. The chain is not computed here;
    // that happens with the first setter or calibration that calls MatrizenAktualisieren.
    for (DMatrix* m : {&inversFit, &rohFit, &C, &P, &A, &B, &weissZuRGBWeiss, &angepasstZuRGB, &Q, &E, &K}) Null(*m);
    maske.Create(240, 0);
    MaskeAusBereich();
}

PavetFarbmanagementInterface1::~PavetFarbmanagementInterface1() { remissionen.Clear(); }

int PavetFarbmanagementInterface1::GetVersion(int& major, int& minor, int& build) {
    major = 1;
    minor = 9;
    build = 25;
    return 0;
}

int PavetFarbmanagementInterface1::GetLastError() { return 0; }

// No matrix depends on the grey maximum, so nothing is recomputed. It is read when a picture is
// corrected and when vectors are normalised; vectors that are already normalised keep their old
// scale.
int PavetFarbmanagementInterface1::SetGwMax(int maxGrey) {
    gwMax = maxGrey;
    return 0;
}

int PavetFarbmanagementInterface1::GetGwMax() { return gwMax; }

// ---- Primaries, whites, mask, chart data ----

int PavetFarbmanagementInterface1::SetRGBPrimaerfarben(CIE_XYZ* red, CIE_XYZ* green, CIE_XYZ* blue, CIE_XYZ* white) {
    // The primaries and their white enter only B and E, but Q, K and the products used by the
    // comparison pictures are built on those, so the whole chain is recomputed.
    rot = *red;
    gruen = *green;
    blau = *blue;
    rgbWeiss = *white;
    MatrizenAktualisieren();
    return 0;
}

// Each output may be null and is then skipped, so a caller can ask for a single value.
int PavetFarbmanagementInterface1::GetRGBPrimaerfarben(CIE_XYZ* red, CIE_XYZ* green, CIE_XYZ* blue, CIE_XYZ* white) {
    Kopiere(rot, red);
    Kopiere(gruen, green);
    Kopiere(blau, blue);
    Kopiere(rgbWeiss, white);
    return 0;
}

// pcsWeiss is the white the next calibration aims at, pcsArbeitsWeiss the one the current matrices
// use; the two differ after a matrix has been set from outside. The colour temperature is derived
// here from the Planck radiators, and the kind is set to -1 because the caller named none.
int PavetFarbmanagementInterface1::SetPCSWeiss(CIE_XYZ* white) {
    pcsWeiss = pcsArbeitsWeiss = *white;
    double dy = 0;
    GetPlanckTemperatur(white, &farbtemperatur, &dy);
    temperaturArt = -1;
    MatrizenAktualisieren();
    return 0;
}

int PavetFarbmanagementInterface1::GetPCSWeiss(CIE_XYZ* out) {
    Kopiere(pcsWeiss, out);
    return 0;
}

// Unlike SetPCSWeiss this stores the temperature as given; whether it fits the white is not
// tested.
int PavetFarbmanagementInterface1::SetPCSWeissUndTemperatur(CIE_XYZ* white, int kind, double kelvin) {
    pcsArbeitsWeiss = pcsWeiss = *white;
    temperaturArt = kind;
    farbtemperatur = kelvin;
    MatrizenAktualisieren();
    return 0;
}

int PavetFarbmanagementInterface1::GetPCSWeissUndTemperatur(CIE_XYZ* out, int* kind, double* kelvin) {
    Kopiere(pcsWeiss, out);
    if (kind) *kind = temperaturArt;
    if (kelvin) *kelvin = farbtemperatur;
    return 0;
}

// Replaces the length of the mask as well as its entries. The stored range stays as it was, and a
// later SetFarbfeldMaskenBereich overwrites the entries set here. A calibration refuses a mask
// whose length differs from the number of reference patches.
int PavetFarbmanagementInterface1::SetFarbfeldMaske(IVektor* mask) {
    maske.Create(mask);
    return 0;
}

// An entry of 1 leaves the patch out of the fits. The range excludes its end: first = 2 and end =
// 5 mark the patches 2, 3 and 4, and first = end clears the mask.
int PavetFarbmanagementInterface1::SetFarbfeldMaskenBereich(int first, int end) {
    maskeErste = first;
    maskeEnde = end;
    MaskeAusBereich();
    return 0;
}

int PavetFarbmanagementInterface1::MaskeAusBereich() {
    if (maske.n > 0 && maske.data) std::fill(maske.data, maske.data + maske.n, 0);
    // Only inside the mask: a range past a shortened mask marks what exists.
    for (int i = std::max(maskeErste, 0); i < maskeEnde && i < maske.n; ++i) maske.data[i] = 1;
    return 0;
}

int PavetFarbmanagementInterface1::GetFarbfeldMaske(IVektor* out) {
    out->Create(&maske);
    return 0;
}

int PavetFarbmanagementInterface1::GetFarbfeldMaskenBereich(int* first, int* end) {
    if (first) *first = maskeErste;
    if (end) *end = maskeEnde;
    return 0;
}

// Only stored; the plane takes effect in the next calibration, where patches beyond it are left
// out.
int PavetFarbmanagementInterface1::SetAusblendEbene(Sensor_RGB* normal) {
    ausblendNormale = *normal;
    return 0;
}

int PavetFarbmanagementInterface1::GetAusblendEbene(Sensor_RGB* out) {
    Kopiere(ausblendNormale, out);
    return 0;
}

int PavetFarbmanagementInterface1::GetKalibrierWeiss(CIE_XYZ* fitted, Sensor_RGB* camera, CIE_XYZ* alternative) {
    Kopiere(fitWeiss, fitted);
    Kopiere(kameraWeiss, camera);
    Kopiere(alternativWeiss, alternative);
    return 0;
}

int PavetFarbmanagementInterface1::GetKalibrierWeiss(CIE_XYZ* fitted, Sensor_RGB* camera) {
    return GetKalibrierWeiss(fitted, camera, nullptr);
}

int PavetFarbmanagementInterface1::SetAlternativWeiss(CIE_XYZ* white) {
    alternativWeiss = *white;
    return 0;
}

// Without an explicit chart type the vector is taken as chart type 1 with that chart's usual white
// patch. PruefeKalibrierung then demands at least 240 patches, so other charts have to use the
// overload with type and white index.
void PavetFarbmanagementInterface1::SetReferenzVektor(FarbTripelVektor* xyz) {
    Uebertrage(xyz, &referenz, xyz->capacity, xyz->count);
    tafelTyp = 1;
    weissIndex = kCCWeissIndex;
}

// The return value is the count of out, even when the reference is shorter and only the first
// elements were filled.
int PavetFarbmanagementInterface1::GetReferenzVektor(FarbTripelVektor* out) {
    // Fills out's own count without re-sizing it (as far as the reference
    // reaches: the elements beyond it are left alone).
    const int n = std::min(out->count, referenz.count);
    for (int k = 0; k < n; ++k) *out->GetElement(k) = *referenz.GetElement(k);
    return out->count;
}

// The type and index are stored unchecked; PruefeKalibrierung tests them against the patch count
// before a calibration uses them.
int PavetFarbmanagementInterface1::SetReferenzVektor(FarbTripelVektor* xyz, int chartType, int whiteIndex) {
    Uebertrage(xyz, &referenz, xyz->count, xyz->count);
    tafelTyp = chartType;
    weissIndex = whiteIndex;
    return referenz.count;
}

int PavetFarbmanagementInterface1::GetReferenzVektor(FarbTripelVektor* out, int* chartType, int* whiteIndex) {
    Uebertrage(&referenz, out, referenz.count, referenz.count);
    if (chartType) *chartType = tafelTyp;
    if (whiteIndex) *whiteIndex = weissIndex;
    return referenz.count;
}

int PavetFarbmanagementInterface1::SetSensorVektor(FarbTripelVektor* rgb) {
    Uebertrage(rgb, &gemessen, rgb->count, rgb->count);
    return gemessen.count;
}

int PavetFarbmanagementInterface1::GetSensorVektor(FarbTripelVektor* out) {
    Uebertrage(&gemessen, out, gemessen.count, gemessen.count);
    return gemessen.count;
}

int PavetFarbmanagementInterface1::SetTafelsucheParameter(ColorCheckerTafelsuche_Prm* p) {
    tafelsuche = *p;
    return 0;
}

int PavetFarbmanagementInterface1::GetTafelsucheParameter(ColorCheckerTafelsuche_Prm* out) {
    *out = tafelsuche;
    return 0;
}

// Returns 1 on success, while the neighbouring parameter setters return 0.
int PavetFarbmanagementInterface1::SetTabellensucheParameter(ColorTableSearch_Prm* p) {
    tabellensuche = *p;
    return 1;
}

int PavetFarbmanagementInterface1::GetTabellensucheParameter(ColorTableSearch_Prm* out) {
    *out = tabellensuche;
    return 0;
}

// The value 1 makes KalibrierungAusBild use the table search; any other value selects the chart
// search.
int PavetFarbmanagementInterface1::SetSuchMethode(int method) {
    suchMethode = method;
    return 0;
}

int PavetFarbmanagementInterface1::GetSuchMethode(int* out) {
    *out = suchMethode;
    return 0;
}

int PavetFarbmanagementInterface1::TafelSuche(CI2Matrix* image, FarbTripelVektor* rgb, FarbTripelVektor* second) {
    return ColorCheckerTafelsuche(&tafelsuche, image, rgb, second);
}

int PavetFarbmanagementInterface1::TabellenSuche(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, FarbTripelVektor* rgb,
                                                 FarbTripelVektor* second) {
    return ColorTableSearch(&tabellensuche, r, g, b, rgb, second);
}

int PavetFarbmanagementInterface1::TabellenSuche(CI2Matrix* image, FarbTripelVektor* rgb, FarbTripelVektor* second) {
    return ColorTableSearch(&tabellensuche, image, rgb, second);
}

// ---- Matrix chain ----

int PavetFarbmanagementInterface1::WeissAnpassungsMatrix(CIE_XYZ* from, CIE_XYZ* to, double a, double b,
                                                          DMatrix* out) {
    // The result is diagonal, each channel being (b / a) * to / from. With from = 0.5, to =
    // 0.9642, a = 1 and b = 2 the entry is 2 * 0.9642 / 0.5 = 3.8568. A source white with a
    // component of 0 or less, or a not above 0, is refused before out is touched, so the caller's
    // matrix keeps its previous content.
    if (out->rows != 3 || out->columns != 3 || !out->data || !(a > 0)) return -1;
    if (!(from->p1 > 0) || !(from->p2 > 0) || !(from->p3 > 0)) return -1;
    std::fill(out->data, out->data + 9, 0.0);
    out->data[0] = (b / a) * to->p1 / from->p1;
    out->data[4] = (b / a) * to->p2 / from->p2;
    out->data[8] = (b / a) * to->p3 / from->p3;
    return 0;
}

// Scales the rows of C by the ratio of the alternative to the fitted white and exchanges the two,
// so a second call leads back to the first state. Only C and the whites change here; the derived
// matrices follow at the next MatrizenAktualisieren.
int PavetFarbmanagementInterface1::WeissWechsel() {
    DMatrix D(3, 3);
    std::fill(D.data, D.data + 9, 0.0);
    WeissAnpassungsMatrix(&fitWeiss, &alternativWeiss, 1, 1, &D);
    Produkt(D, C, C);
    std::swap(fitWeiss, alternativWeiss);
    return 0;
}

// Slot 0 takes camera values to the PCS, slot 1 to RGB, slot 2 through the raw fit and slot 3 from
// reference values back to measured ones. P and K are products with C on the right, so they keep
// its column count and need the same model index; the two separate fits carry their own.
void PavetFarbmanagementInterface1::TransformationenLaden() {
    transform[0].SetFarbTransformation(transformModell, &P);
    transform[1].SetFarbTransformation(transformModell, &K);
    transform[2].SetFarbTransformation(rohModell, &rohFit);
    transform[3].SetFarbTransformation(inversModell, &inversFit);
}

// The order follows the dependencies: P needs A, Q needs B and E, and K needs P and Q. A takes the
// fitted white to the PCS white times the largest component of the camera white, B goes on to the
// RGB white, and E turns XYZ into RGB. A white that WeissAnpassungsMatrix refuses leaves the
// previous A or B in use.
int PavetFarbmanagementInterface1::MatrizenAktualisieren() {
    const double m = Groesste(kameraWeiss);
    WeissAnpassungsMatrix(&fitWeiss, &pcsArbeitsWeiss, 1, m, &A);
    Produkt(A, C, P);
    WeissAnpassungsMatrix(&pcsArbeitsWeiss, &rgbWeiss, 1, 1, &B);
    TM_EBU_von_XYZ_nach_RGB(&rot, &gruen, &blau, &rgbWeiss, &E);
    Produkt(E, B, Q);
    Produkt(Q, P, K);
    Produkt(B, A, weissZuRGBWeiss);
    // This is E * B * A, the whole way from fitted XYZ to RGB. Applied after C it gives the same
    // result as K, and MitTermen uses it in that way.
    Produkt(E, weissZuRGBWeiss, angepasstZuRGB);
    TransformationenLaden();
    return 0;
}

// The fitted white is not passed in but derived by sending the camera white through m. This runs
// on a local transformer, so an unsuitable matrix or a result that is not finite returns before
// any member has changed. An index above 78 gives -1, other unsuitable arguments kFmArgument.
int PavetFarbmanagementInterface1::SetSensorXYZMatrix(int model, DMatrix* m, int, Sensor_RGB* cameraWhite) {
    if (static_cast<unsigned>(model) > kHoechsterIndex) return -1;
    if (!PasstZuIndex(model, m) || !cameraWhite || !Endlich(*cameraWhite)) return kFmArgument;
    PavetFarbtransformationsInterface1 t;
    t.SetFarbTransformation(model, m);
    CIE_XYZ weiss;
    t.Transformation(cameraWhite->p1, cameraWhite->p2, cameraWhite->p3, &weiss.p1, &weiss.p2, &weiss.p3, 0);
    if (!Endlich(weiss)) return kFmArgument;
    transformModell = model;
    C.Init(m);
    kameraWeiss = *cameraWhite;
    fitWeiss = weiss;
    MatrizenAktualisieren();
    return 0;
}

int PavetFarbmanagementInterface1::GetSensorXYZMatrix(int* model, DMatrix* out, CIE_XYZ* pcsWhite,
                                                      Sensor_RGB* cameraWhite) {
    if (model) *model = transformModell;
    out->Init(&C);
    Kopiere(pcsArbeitsWeiss, pcsWhite);
    Kopiere(kameraWeiss, cameraWhite);
    return 0;
}

namespace {
// The division is done component by component. Applied to the working PCS white and the fitted
// white it gives the adaptation without the camera white's scale, which A contains in addition.
void Verhaeltnis(const CIE_XYZ& a, const CIE_XYZ& b, CIE_XYZ* out) {
    if (out) *out = CIE_XYZ(a.p1 / b.p1, a.p2 / b.p2, a.p3 / b.p3);
}
}  // namespace

int PavetFarbmanagementInterface1::GetSensorXYZMatrix(int* model, DMatrix* out, CIE_XYZ* pcsWhite,
                                                      Sensor_RGB* cameraWhite, CIE_XYZ* ratio) {
    GetSensorXYZMatrix(model, out, pcsWhite, cameraWhite);
    Verhaeltnis(pcsArbeitsWeiss, fitWeiss, ratio);
    return 0;
}

// Takes m as the finished way from camera to PCS. The camera white becomes (1, 1, 1), and the
// working, fitted and alternative whites all become what m makes of it. With positive whites A is
// then the identity, so C and P both equal m. Success is reported as 1, not 0.
int PavetFarbmanagementInterface1::SetKameraPCSMatrix(int model, DMatrix* m) {
    if (static_cast<unsigned>(model) > kHoechsterIndex) return -1;
    if (!PasstZuIndex(model, m)) return kFmArgument;
    transformModell = model;
    P.Init(m);
    PavetFarbtransformationsInterface1 t;
    t.SetFarbTransformation(model, &P);
    t.Transformation(1, 1, 1, &pcsArbeitsWeiss.p1, &pcsArbeitsWeiss.p2, &pcsArbeitsWeiss.p3, 0);
    fitWeiss = alternativWeiss = pcsArbeitsWeiss;
    kameraWeiss = Sensor_RGB(1, 1, 1);
    C.Init(m);
    MatrizenAktualisieren();
    return 1;
}

int PavetFarbmanagementInterface1::GetKameraPCSMatrix(int* model, DMatrix* out) {
    if (model) *model = transformModell;
    out->Init(&P);
    return 0;
}

int PavetFarbmanagementInterface1::SetKameraPCSMatrix(int model, DMatrix* m, CIE_XYZ* fittedWhite,
                                                      Sensor_RGB* cameraWhite, int) {
    if (static_cast<unsigned>(model) > kHoechsterIndex) return -1;
    if (!PasstZuIndex(model, m) || !fittedWhite || !cameraWhite || !Endlich(*fittedWhite) || !Endlich(*cameraWhite))
        return kFmArgument;
    // C is P taken back through the adaptation of the fitted white to the
    // PCS white the camera white reaches: whites that give no invertible
    // adaptation give no C, and nothing changes.
    PavetFarbtransformationsInterface1 t;
    // The working PCS white is what m makes of the camera white. With A built from the fitted
    // white to this one, P = A * C, and so C is the inverse of A times m.
    t.SetFarbTransformation(model, m);
    CIE_XYZ pcs;
    t.Transformation(cameraWhite->p1, cameraWhite->p2, cameraWhite->p3, &pcs.p1, &pcs.p2, &pcs.p3, 0);
    const double mx = Groesste(*cameraWhite);
    DMatrix a(3, 3), Ainv(3, 3), c(m->rows, m->columns);
    if (!(mx > 0) || !Positiv(pcs) || WeissAnpassungsMatrix(fittedWhite, &pcs, 1, mx, &a) != 0) return kFmArgument;
    MInvers(&a, &Ainv, 1e-4, 1000);
    if (MatrixMultiplikation(&Ainv, m, &c) != 1 || !Endlich(c)) return kFmArgument;
    // Nothing has been stored up to here, so each refusal above leaves the previous calibration
    // complete.
    transformModell = model;
    P.Init(m);
    kameraWeiss = *cameraWhite;
    fitWeiss = *fittedWhite;
    pcsArbeitsWeiss = pcs;
    A.Init(&a);
    C.Init(&c);
    // Recomputes A from the same whites and P as A * C, which leads back to m up to the accuracy
    // of the inverse, and brings K and the transforms into line.
    MatrizenAktualisieren();
    return 0;
}

int PavetFarbmanagementInterface1::GetKameraPCSMatrix(int* model, DMatrix* out, CIE_XYZ* fittedWhite,
                                                      Sensor_RGB* cameraWhite, CIE_XYZ* ratio) {
    GetKameraPCSMatrix(model, out);
    Kopiere(fitWeiss, fittedWhite);
    Kopiere(kameraWeiss, cameraWhite);
    Verhaeltnis(pcsArbeitsWeiss, fitWeiss, ratio);
    return 0;
}

// The raw fit is not part of the chain behind P and K, so only its own slot is reloaded. It takes
// measured values straight to reference values, without white normalisation or adaptation.
int PavetFarbmanagementInterface1::SetRohMatrix(int model, DMatrix* m) {
    if (static_cast<unsigned>(model) > kHoechsterIndex) return -1;
    if (!PasstZuIndex(model, m)) return kFmArgument;
    rohModell = model;
    rohFit.Init(m);
    transform[2].SetFarbTransformation(rohModell, &rohFit);
    return 0;
}

int PavetFarbmanagementInterface1::GetRohMatrix(int* model, DMatrix* out) {
    if (model) *model = rohModell;
    out->Init(&rohFit);
    return 0;
}

int PavetFarbmanagementInterface1::SetRohMatrix(int model, DMatrix* m, CIE_XYZ* referenceWhite,
                                                Sensor_RGB* measuredWhite) {
    // The whites are taken over only once the matrix has been accepted, so that matrix and whites
    // stay a pair.
    const int r = SetRohMatrix(model, m);
    if (r != 0) return r;
    referenzWeiss = *referenceWhite;
    messWeiss = *measuredWhite;
    return 0;
}

int PavetFarbmanagementInterface1::GetRohMatrix(int* model, DMatrix* out, CIE_XYZ* referenceWhite,
                                                Sensor_RGB* measuredWhite) {
    GetRohMatrix(model, out);
    Kopiere(referenzWeiss, referenceWhite);
    Kopiere(messWeiss, measuredWhite);
    return 0;
}

// This matrix runs the other way, from reference values to measured ones, and like the raw matrix
// it reloads a single slot.
int PavetFarbmanagementInterface1::SetInversMatrix(int model, DMatrix* m) {
    if (static_cast<unsigned>(model) > kHoechsterIndex) return -1;
    if (!PasstZuIndex(model, m)) return kFmArgument;
    inversModell = model;
    inversFit.Init(m);
    transform[3].SetFarbTransformation(inversModell, &inversFit);
    return 0;
}

int PavetFarbmanagementInterface1::GetInversMatrix(int* model, DMatrix* out) {
    if (model) *model = inversModell;
    out->Init(&inversFit);
    return 0;
}

int PavetFarbmanagementInterface1::GetWeissAnpassungsMatrizen(DMatrix* a, DMatrix* q, CIE_XYZ* fittedWhite,
                                                              Sensor_RGB* cameraWhite) {
    a->Init(&A);
    q->Init(&Q);
    Kopiere(fitWeiss, fittedWhite);
    Kopiere(kameraWeiss, cameraWhite);
    return 0;
}

int PavetFarbmanagementInterface1::GetKalibrierMatrix(DMatrix* out) {
    out->Init(&K);
    return 0;
}

int PavetFarbmanagementInterface1::GetKalibrierMatrix(int* model, DMatrix* out) {
    if (model) *model = transformModell;
    return GetKalibrierMatrix(out);
}

int PavetFarbmanagementInterface1::GetRGBMatrix(DMatrix* out) {
    out->Init(&Q);
    return 0;
}

// ---- Calibration ----

int PavetFarbmanagementInterface1::SetKalibrierModell(int model) {
    // Exchanges the model object that supplies the terms for the comparison pictures; the fitted
    // matrices stay as they are. The index itself is returned on success, so 0 is a valid result
    // and only -1 means failure.
    ModellWahl w;
    if (!Waehle(model, w)) return -1;
    modellIndex = model;
    modell.reset(NeuesModell(w.nummer));
    return model;
}

// Runs before anything is stored, so that a refused call leaves the object as it was. The measured
// vector, the reference and the mask must have the same length, since the fits walk through them
// by patch number. Chart type 1 needs at least 240 patches and type 2 exactly 140, because a
// correction specific to the chart follows.
int PavetFarbmanagementInterface1::PruefeKalibrierung(FarbTripelVektor* mess, CIE_LabVektor* lab) {
    const int n = referenz.count;
    if (!lab || mess->count != n || maske.n != n) return kFmArgument;
    if (weissIndex < 0 || weissIndex >= n) return kFmArgument;
    if (tafelTyp == 1 && n < 240) return kFmArgument;
    if (tafelTyp == 2 && n != 140) return kFmArgument;
    // A value that is not finite would make every fitted matrix so; the
    // reference white divides the PCS white.
    for (int i = 0; i < n; ++i)
        if (!Endlich(*referenz.GetElement(i)) || !Endlich(*mess->GetElement(i))) return kFmArgument;
    if (!Positiv(*referenz.GetElement(weissIndex))) return kFmArgument;
    return 0;
}

int PavetFarbmanagementInterface1::Kalibrierung(int model, FarbTripelVektor* rgb, CIE_LabVektor* lab,
                                                CIE_LabVektor* lab2) {
    ModellWahl w;
    if (!Waehle(model, w)) return -1;
    if (!rgb) return kFmArgument;
    if (const int r = PruefeKalibrierung(rgb, lab)) return r;
    modellIndex = model;
    // From here on the stored measurement is replaced, even if a later fit refuses; the matrices
    // are protected separately in KalibrierungIntern.
    Uebertrage(rgb, &gemessen, rgb->capacity, rgb->count);
    // These two chart types get a correction of their own before the fit, working on the stored
    // vectors; other types go into the fit as they are.
    if (tafelTyp == 1) CC240Kalibrierung2(&referenz, &gemessen);
    if (tafelTyp == 2) CC140Kalibrierung2(&referenz, &gemessen);
    return KalibrierungIntern(lab, lab2);
}

int PavetFarbmanagementInterface1::KalibrierungAusBild(int model, CI2Matrix* image, CIE_LabVektor* lab,
                                                       CIE_LabVektor* lab2) {
    ModellWahl w;
    if (!Waehle(model, w)) return -1;
    // The search runs into its own vectors first, so that a chart whose
    // patch count does not match the reference changes nothing.
    Sensor_RGBVektor gefunden(referenz.count), zweite(referenz.count);
    if (suchMethode == 1)
        TabellenSuche(image, &gefunden, &zweite);
    else
        TafelSuche(image, &gefunden, &zweite);
    if (const int r = PruefeKalibrierung(&gefunden, lab)) return r;
    modellIndex = model;
    Uebertrage(&gefunden, &gemessen, referenz.count, gefunden.count);
    // The second result of the search is kept beside the first; SensorSpektrumSchaetzung later
    // uses its entries as the weights of the measured values.
    Uebertrage(&zweite, &gemessen2, referenz.count, zweite.count);
    if (tafelTyp == 1) CC240Kalibrierung2(&referenz, &gemessen);
    if (tafelTyp == 2) CC140Kalibrierung2(&referenz, &gemessen);
    return KalibrierungIntern(lab, lab2);
}

// Runs three fits on the stored vectors: reference to measured, measured to reference, and
// white-normalised measured to the reference adapted to the PCS white. The last one gives C, on
// which the matrix chain rests. All results are collected in local variables and taken over
// together at the end, so a failure leaves the previous matrices and whites in force. The
// reference, the measurement, the mask and modellIndex must have been set by the caller.
int PavetFarbmanagementInterface1::KalibrierungIntern(CIE_LabVektor* lab, CIE_LabVektor* lab2) {
    // The PCS white is reached by dividing by the reference white: a
    // component of 0 or less, or one that is not finite, has no ratio.
    CIE_XYZ refWeiss;
    CCGetWeiss(weissIndex, &referenz, &refWeiss);
    if (!Positiv(refWeiss)) return kFmArgument;
    ModellWahl w;
    Waehle(modellIndex, w);
    std::unique_ptr<KalibriereKoeffModell000> neu(NeuesModell(w.nummer));
    if (!neu) return kFmSpeicher;
    neu->WeissIndex = weissIndex;

    Sensor_RGB mWeiss;
    CCGetWeiss(weissIndex, &gemessen, &mWeiss);
    Sensor_RGBVektor normRGB(gemessen.count);
    CCWeissAbgleichNorm(&gemessen, weissIndex, &normRGB);

    // Patches beyond the exclusion plane are left out of the fits only.
    IVektor gesichert;
    // The plane's exclusions are written into the member mask because the fits read it. The copy
    // keeps the user's own mask, so that the exclusions of this run do not pile up in later ones.
    gesichert.Create(&maske);
    IVektor markiert;
    markiert.Create(maske.n, 0);
    ColorCheckerFunktionen001 werkzeug;
    if (werkzeug.AVVektorEbenePlus(&normRGB, &markiert, &ausblendNormale, 0.01) == 0)
        for (int i = 0; i < maske.n; ++i)
            if (markiert.data[i] == 1) maske.data[i] = 1;

    // Takes the reference white patch to the PCS white. With a reference Y of 0.9 and a PCS Y of 1
    // the factor is 1.111, so a patch with Y = 0.45 is adapted to 0.5.
    CIE_XYZ verhaeltnis(pcsWeiss.p1 / refWeiss.p1, pcsWeiss.p2 / refWeiss.p2, pcsWeiss.p3 / refWeiss.p3);
    CIE_XYZVektor angepasst(referenz.count);
    CCWeissAbgleich(&referenz, &verhaeltnis, &angepasst);
    Sensor_RGBVektor refAlsRGB(referenz.count);
    // The fitting methods take RGB as input and XYZ as target. For the inverse fit the roles are
    // exchanged, so both vectors are copied into the other type with their numbers unchanged.
    CCBlindCopy(&referenz, &refAlsRGB);
    CIE_XYZVektor messAlsXYZ(gemessen.count);
    Uebertrage(&gemessen, &messAlsXYZ, gemessen.count, gemessen.count);

    // The fits write into copies; the object takes them only when every
    // value came out finite.
    const int terme = Terme(*neu);
    DMatrix inv(3, terme), roh(3, terme), c(3, terme);
    // All three fits are handed this variable; what it holds after the last one, the fit of C,
    // becomes the fitted white.
    CIE_XYZ weiss = fitWeiss;
    auto passend = [&](Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, DMatrix* aus, CIE_LabVektor* d) {
        switch (w.variante) {
            case Variante::SU: return neu->KalibriereKoeffModell_SU(rgb, ref, &weiss, &maske, aus, d);
            case Variante::SG: return neu->KalibriereKoeffModell_SG(rgb, ref, &weiss, &maske, aus, d);
            case Variante::SGG: return neu->KalibriereKoeffModell_SGG(rgb, ref, &weiss, &maske, aus, d);
            case Variante::K: return neu->KalibriereKoeffModell_K(rgb, ref, &weiss, &maske, aus, d);
        }
        return 1;
    };
    // A fit that refuses (too few patches take part) is reported; the
    // matrices it would have written keep their values.
    int ergebnis = neu->KalibriereKoeffModell_SU(&refAlsRGB, &messAlsXYZ, &weiss, &maske, &inv, lab);
    if (ergebnis >= 0) ergebnis = passend(&gemessen, &referenz, &roh, lab);
    // Without a second Lab vector this fit is handed the same one as the raw fit before it.
    if (ergebnis >= 0) ergebnis = passend(&normRGB, &angepasst, &c, lab2 ? lab2 : lab);
    // Restored before the error return below, so that a refused fit does not leave the plane's
    // exclusions in the mask.
    maske.Create(&gesichert);
    if (ergebnis < 0) return ergebnis;
    const Sensor_RGB kWeiss = *normRGB.GetElement(weissIndex);
    const CIE_XYZ aWeiss = *angepasst.GetElement(weissIndex);
    if (!Endlich(inv) || !Endlich(roh) || !Endlich(c) || !Endlich(weiss) || !Endlich(kWeiss) || !Endlich(aWeiss))
        return kFmArgument;

    // All three fits come from the same model class, so the three indices move together and match
    // the column counts of the matrices stored below.
    transformModell = rohModell = inversModell = modellIndex;
    messWeiss = mWeiss;
    referenzWeiss = refWeiss;
    // C was fitted against pcsWeiss, so a working white left over from a matrix set from outside
    // has to give way here.
    pcsArbeitsWeiss = pcsWeiss;
    modell = std::move(neu);
    inversFit.Init(&inv);
    rohFit.Init(&roh);
    C.Init(&c);
    fitWeiss = weiss;
    kameraWeiss = kWeiss;
    alternativWeiss = aWeiss;
    // Has to come last, since it reads C and the whites assigned above.
    MatrizenAktualisieren();
    return 0;
}

// ---- Applying the transforms ----

int PavetFarbmanagementInterface1::Farbkorrektur(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) {
    // Slot 1 holds K, the whole way from camera values to RGB, with gwMax passed along as the grey
    // maximum. An int thrown inside is handed on as the return code and a failed allocation
    // becomes kFmSpeicher, so neither leaves the method as an exception.
    try {
        return transform[1].Transformation(r, g, b, gwMax, 0);
    } catch (int e) {
        return e;
    } catch (const std::bad_alloc&) {
        return kFmSpeicher;
    }
}

// Works on a single colour with slot 0; the two methods below differ from it only in the slot.
// None of them limits the result to gwMax.
int PavetFarbmanagementInterface1::FarbtransformationPCS(double r, double g, double b, double* x, double* y,
                                                         double* z) {
    transform[0].Transformation(r, g, b, x, y, z, 0);
    return 0;
}

int PavetFarbmanagementInterface1::FarbtransformationRoh(double r, double g, double b, double* x, double* y,
                                                         double* z) {
    transform[2].Transformation(r, g, b, x, y, z, 0);
    return 0;
}

int PavetFarbmanagementInterface1::FarbtransformationInvers(double r, double g, double b, double* x, double* y,
                                                            double* z) {
    transform[3].Transformation(r, g, b, x, y, z, 0);
    return 0;
}

// ---- Light sources ----

int PavetFarbmanagementInterface1::Strahler(bool tageslicht, double kelvin, FarbTripel* out) {
    // The radiator is weighted with the stored observer curves, so SetXYZSpektrum also changes
    // what the temperature and colour-distance functions return.
    return tageslicht ? TageslichtStrahlungsTripel(kelvin, xyzErste, xyzLetzte, xyzSchritt, &xyzSpektrum, out)
                      : PlanckStrahlungsTripel(kelvin, xyzErste, xyzLetzte, xyzSchritt, &xyzSpektrum, out);
}

// Finds the temperature first and then computes the radiator of that temperature. dy is the
// difference of their y chromaticities, so it is positive when the colour lies above the radiator
// and 0 when both have the same y.
int PavetFarbmanagementInterface1::Temperatur(bool tageslicht, CIE_XYZ* xyz, double* kelvin, double* dy) {
    if (tageslicht)
        TageslichtStrahlungsTemperatur2(*kelvin, xyzErste, xyzLetzte, xyzSchritt, &xyzSpektrum, xyz);
    else
        PlanckStrahlungsTemperatur2(*kelvin, xyzErste, xyzLetzte, xyzSchritt, &xyzSpektrum, xyz);
    FarbTripel P;
    Strahler(tageslicht, *kelvin, &P);
    *dy = ChromatizitaetY(xyz) - ChromatizitaetY(&P);
    return 0;
}

// Expresses the distance from the radiator as a* and b*, with the radiator itself as the white;
// (0, 0) therefore means that the colour has the radiator's chromaticity. Both triples are divided
// by their own Y first, so brightness plays no part, and a Y of 0 is replaced by 1 to avoid
// dividing by zero.
int PavetFarbmanagementInterface1::Farbabstand(bool tageslicht, CIE_XYZ* xyz, double* kelvin, double* a, double* b) {
    if (tageslicht)
        TageslichtStrahlungsTemperatur(*kelvin, xyzErste, xyzLetzte, xyzSchritt, &xyzSpektrum, xyz);
    else
        PlanckStrahlungsTemperatur(*kelvin, xyzErste, xyzLetzte, xyzSchritt, &xyzSpektrum, xyz);
    FarbTripel P;
    Strahler(tageslicht, *kelvin, &P);
    const double n = xyz->p2 == 0 ? 1.0 : xyz->p2;
    const double h = P.p2 == 0 ? 1.0 : P.p2;
    CIE_XYZ weiss(P.p1 / h, P.p2 / h, P.p3 / h);
    CIE_Lab lab;
    lab.XYZInit(xyz->p1 / n, xyz->p2 / n, xyz->p3 / n, &weiss);
    *a = lab.p2;
    *b = lab.p3;
    return 0;
}

// The counterpart of Farbabstand. Measured against itself the radiator has lightness 100 and no
// chroma; a and b are then put in at that lightness and converted back. The result is scaled to a
// component sum of 1, so it carries a chromaticity and no brightness.
int PavetFarbmanagementInterface1::Farbort(bool tageslicht, CIE_XYZ* out, double kelvin, double a, double b) {
    FarbTripel P;
    Strahler(tageslicht, kelvin, &P);
    const double s0 = P.p1 + P.p2 + P.p3;
    const double s = s0 == 0 ? 1.0 : s0;
    CIE_XYZ w(P.p1 / s, P.p2 / s, P.p3 / s);
    CIE_Lab lab;
    lab.XYZInit(w.p1, w.p2, w.p3, &w);
    lab.p2 = a;
    lab.p3 = b;
    double X, Y, Z;
    lab.ConvertToXYZ(X, Y, Z, &w);
    const double t0 = X + Y + Z;
    const double t = t0 == 0 ? 1.0 : t0;
    *out = CIE_XYZ(X / t, Y / t, Z / t);
    return 0;
}

int PavetFarbmanagementInterface1::FarbortY(bool tageslicht, CIE_XYZ* out, double kelvin, double dy) {
    FarbTripel P;
    Strahler(tageslicht, kelvin, &P);
    NormiereFarbTripel(&P);
    const double x = ChromatizitaetX(&P);
    // Keeps y between 0 and 1 - x, so that z cannot become negative. With x = 0.35, y = 0.36 and
    // dy = 0.4 the sum 0.76 is cut to 0.65 and z becomes 0.
    const double y = std::min(std::max(ChromatizitaetY(&P) + dy, 0.0), 1 - x);
    *out = CIE_XYZ(x, y, 1 - x - y);
    return 0;
}

// Unlike the functions below, the Robertson pair does not receive the stored observer curves or
// their grid, so SetXYZSpektrum does not affect it through this call.
int PavetFarbmanagementInterface1::GetFarbtemperaturRobertson(CIE_XYZ* xyz, double* kelvin, double* distance) {
    return PlanckStrahlungsTemperaturRobertson(*kelvin, *distance, xyz);
}
int PavetFarbmanagementInterface1::GetXYZRobertson(CIE_XYZ* out, double kelvin, double distance) {
    return PlanckStrahlungsXYZTripelRobertson(kelvin, distance, out);
}
int PavetFarbmanagementInterface1::GetPlanckTemperatur(CIE_XYZ* xyz, double* kelvin, double* dy) {
    return Temperatur(false, xyz, kelvin, dy);
}
int PavetFarbmanagementInterface1::GetTageslichtTemperatur(CIE_XYZ* xyz, double* kelvin, double* dy) {
    return Temperatur(true, xyz, kelvin, dy);
}
int PavetFarbmanagementInterface1::GetPlanckFarbabstand(CIE_XYZ* xyz, double* kelvin, double* a, double* b) {
    return Farbabstand(false, xyz, kelvin, a, b);
}
int PavetFarbmanagementInterface1::GetTageslichtFarbabstand(CIE_XYZ* xyz, double* kelvin, double* a, double* b) {
    return Farbabstand(true, xyz, kelvin, a, b);
}
int PavetFarbmanagementInterface1::GetPlanckFarbort(CIE_XYZ* out, double kelvin, double a, double b) {
    return Farbort(false, out, kelvin, a, b);
}
int PavetFarbmanagementInterface1::GetTageslichtFarbort(CIE_XYZ* out, double kelvin, double a, double b) {
    return Farbort(true, out, kelvin, a, b);
}
int PavetFarbmanagementInterface1::GetPlanckFarbortY(CIE_XYZ* out, double kelvin, double dy) {
    return FarbortY(false, out, kelvin, dy);
}
int PavetFarbmanagementInterface1::GetTageslichtFarbortY(CIE_XYZ* out, double kelvin, double dy) {
    return FarbortY(true, out, kelvin, dy);
}


// ---- Spectral data sets ----

namespace {

// A triple curve at whole nanometres: held at its ends, linear between
// samples (a sample past the stored ones counts as the last).
void KurvenWert(FarbTripelVektor* v, int erste, int letzte, int schritt, int lambda, double out[3]) {
    // Between the ends the value is a + r * (b - a) / schritt: with erste = 380, schritt = 10 and
    // lambda = 384, i is 0 and r is 4, so the result lies four tenths of the way to the second
    // sample. Wavelengths below erste are dealt with first, so the remainder is never negative.
    // The setters refuse a step of 0 or less because it is a divisor here.
    const int c = v->count;
    auto e = [&](int i) { return v->GetElement(pixcore::RandGehalten(i, c)); };
    if (c <= 0 || lambda < erste) {
        kalib::Tripel(v->GetElement(0), out);
        return;
    }
    if (lambda >= letzte) {
        kalib::Tripel(e(c - 1), out);
        return;
    }
    const int i = (lambda - erste) / schritt, r = (lambda - erste) % schritt;
    const FarbTripel *a = e(i), *b = e(i + 1);
    out[0] = a->p1 + r * (b->p1 - a->p1) / schritt;
    out[1] = a->p2 + r * (b->p2 - a->p2) / schritt;
    out[2] = a->p3 + r * (b->p3 - a->p3) / schritt;
}

// The same rule as KurvenWert for a curve of single values, except that an empty curve gives 0. An
// empty light or filter thus turns each product it enters into 0.
double WertAn(const DVektor& v, int erste, int letzte, int schritt, int lambda) {
    if (v.n <= 0 || !v.data) return 0.0;
    auto e = [&](int i) { return v.data[pixcore::RandGehalten(i, v.n)]; };
    if (lambda < erste) return e(0);
    if (lambda >= letzte) return e(v.n - 1);
    const int i = (lambda - erste) / schritt, r = (lambda - erste) % schritt;
    return e(i) + r * (e(i + 1) - e(i)) / schritt;
}

void KopiereTabelle(const CI2Matrix& von, CI2Matrix* nach) {
    // Cleared first, so an empty source leaves an empty table and not the previous one. The target
    // must not be the source itself, whose data would be gone before the copy.
    nach->Clear();
    if (von.rows > 0 && von.columns > 0 && von.data) {
        nach->Create(von.rows, von.columns);
        std::copy(von.data, von.data + static_cast<size_t>(von.rows) * von.columns, nach->data);
    }
}

// Table value (row p, column w) and the wavelength of column w.
int Wellenlaenge(const CI2Matrix& t, int w) { return t.data[w] / 10; }
// Row 0 of the table holds the wavelengths, so patch p of the colour vectors belongs to row p + 1.
// Stored integers are scaled: 4000 in row 0 means 400 nm, and 5000 in a patch row means a factor
// of 0.5.
double Remission(const CI2Matrix& t, int p, int w) { return t.data[static_cast<size_t>(p) * t.columns + w] / 10000.0; }

void Kanal(FarbTripel* t, int c, double f) { (c == 0 ? t->p1 : (c == 1 ? t->p2 : t->p3)) *= f; }

}  // namespace

// Copies the table, so the caller keeps its own. The white index counts patches, not rows, and
// becomes the active one only when ReferenzVektorAusSpektren runs.
int PavetFarbmanagementInterface1::SetRemissionsSpektren(CI2Matrix* table, int param, int whiteIndex) {
    KopiereTabelle(*table, &remissionen);
    remissionsParameter = param;
    remissionsWeissIndex = whiteIndex;
    return 0;
}

// The one value serves both as the parameter and as the white patch index.
int PavetFarbmanagementInterface1::SetRemissionsSpektren(CI2Matrix* table, int value) {
    return SetRemissionsSpektren(table, value, value);
}

int PavetFarbmanagementInterface1::GetRemissionsSpektren(CI2Matrix* out, int* param, int* whiteIndex) {
    KopiereTabelle(remissionen, out);
    if (param) *param = remissionsParameter;
    if (whiteIndex) *whiteIndex = remissionsWeissIndex;
    return 0;
}

int PavetFarbmanagementInterface1::GetRemissionsSpektren(CI2Matrix* out, int* param) {
    return GetRemissionsSpektren(out, param, nullptr);
}

namespace {
void Speichere(DVektor* von, DVektor& nach) {
    nach.Create(von->n);
    if (von->n > 0) std::copy(von->data, von->data + von->n, nach.data);
}
void Lade(const DVektor& von, DVektor* nach) {
    nach->Create(von.n);
    if (von.n > 0) std::copy(von.data, von.data + von.n, nach->data);
}
void Raster(int e, int l, int s, int* erste, int* letzte, int* schritt) {
    if (erste) *erste = e;
    if (letzte) *letzte = l;
    if (schritt) *schritt = s;
}
}  // namespace

// A step of 0 or less is refused before anything is stored, because interpolation divides by it.
// Whether the number of values matches the range is not tested; reads past the last value repeat
// it.
int PavetFarbmanagementInterface1::SetLichtquellenSpektrum(DVektor* values, int first, int last, int step) {
    if (step <= 0) return -1;
    Speichere(values, licht);
    lichtErste = first;
    lichtLetzte = last;
    lichtSchritt = step;
    return 0;
}

int PavetFarbmanagementInterface1::GetLichtquellenSpektrum(DVektor* out, int* first, int* last, int* step) {
    Lade(licht, out);
    Raster(lichtErste, lichtLetzte, lichtSchritt, first, last, step);
    return 0;
}

int PavetFarbmanagementInterface1::SetFilterSpektrum(DVektor* values, int first, int last, int step) {
    if (step <= 0) return -1;
    Speichere(values, filter);
    filterErste = first;
    filterLetzte = last;
    filterSchritt = step;
    return 0;
}

int PavetFarbmanagementInterface1::GetFilterSpektrum(DVektor* out, int* first, int* last, int* step) {
    Lade(filter, out);
    Raster(filterErste, filterLetzte, filterSchritt, first, last, step);
    return 0;
}

// The curves are used for simulated references and for the light-source functions alike. Success
// returns the number of stored samples, so callers have to test for a negative value and not for
// 0.
int PavetFarbmanagementInterface1::SetXYZSpektrum(FarbTripelVektor* cmf, int first, int last, int step) {
    if (step <= 0) return -1;
    Uebertrage(cmf, &xyzSpektrum, cmf->count, cmf->count);
    xyzErste = first;
    xyzLetzte = last;
    xyzSchritt = step;
    return xyzSpektrum.count;
}

int PavetFarbmanagementInterface1::GetXYZSpektrum(FarbTripelVektor* out, int* first, int* last, int* step) {
    Uebertrage(&xyzSpektrum, out, xyzSpektrum.count, xyzSpektrum.count);
    Raster(xyzErste, xyzLetzte, xyzSchritt, first, last, step);
    return xyzSpektrum.count;
}

int PavetFarbmanagementInterface1::SetSensorSpektrum(FarbTripelVektor* sens, int first, int last, int step) {
    if (step <= 0) return -1;
    Uebertrage(sens, &sensorSpektrum, sens->count, sens->count);
    sensorErste = first;
    sensorLetzte = last;
    sensorSchritt = step;
    return sensorSpektrum.count;
}

int PavetFarbmanagementInterface1::GetSensorSpektrum(FarbTripelVektor* out, int* first, int* last, int* step) {
    Uebertrage(&sensorSpektrum, out, sensorSpektrum.count, sensorSpektrum.count);
    Raster(sensorErste, sensorLetzte, sensorSchritt, first, last, step);
    return sensorSpektrum.count;
}

// Daylight is accepted from 4000 to 25000 K inclusive. Too low a temperature returns -1, the same
// as a bad step, and too high a one -2; in each of these cases the stored light and its grid stay
// unchanged.
int PavetFarbmanagementInterface1::SetTageslichtSpektrum(double kelvin, int first, int last, int step) {
    if (step <= 0) return -1;
    if (kelvin < 4000) return -1;
    if (kelvin > 25000) return -2;
    lichtErste = first;
    lichtLetzte = last;
    lichtSchritt = step;
    return TageslichtStrahlungsSpektrum(kelvin, first, last, step, &licht);
}

// Replaces the stored light as the daylight setter does, but here the temperature is passed on
// without a range check.
int PavetFarbmanagementInterface1::SetPlanckSpektrum(double kelvin, int first, int last, int step) {
    if (step <= 0) return -1;
    lichtErste = first;
    lichtLetzte = last;
    lichtSchritt = step;
    return PlanckStrahlungsSpektrum(kelvin, first, last, step, &licht);
}

int PavetFarbmanagementInterface1::GetXYZSpektrumWert(int lambda, double* x, double* y, double* z) {
    double v[3];
    KurvenWert(&xyzSpektrum, xyzErste, xyzLetzte, xyzSchritt, lambda, v);
    *x = v[0];
    *y = v[1];
    *z = v[2];
    return 0;
}

int PavetFarbmanagementInterface1::GetSensorSpektrumWert(int lambda, double* r, double* g, double* b) {
    double v[3];
    KurvenWert(&sensorSpektrum, sensorErste, sensorLetzte, sensorSchritt, lambda, v);
    *r = v[0];
    *g = v[1];
    *b = v[2];
    return 0;
}

int PavetFarbmanagementInterface1::GetLichtquellenWert(int lambda, double* v) {
    *v = WertAn(licht, lichtErste, lichtLetzte, lichtSchritt, lambda);
    return 0;
}

int PavetFarbmanagementInterface1::GetFilterWert(int lambda, double* v) {
    *v = WertAn(filter, filterErste, filterLetzte, filterSchritt, lambda);
    return 0;
}

// ---- Spectral products and normalisations ----

template <class Kurve>
static int Produktspektrum(PavetFarbmanagementInterface1& f, FarbTripelVektor* out, bool mitFilter, Kurve kurve) {
    // The light sets the wavelengths: one result per light sample, with the other curves
    // interpolated at that place. For a start of 380 and a step of 10, sample 3 is taken at 410
    // nm. The light's own values are used directly, so its grid has to describe them correctly.
    const int n = f.licht.n;
    out->Create(n);
    out->count = 0;
    for (int i = 0; i < n; ++i) {
        const int lambda = f.lichtErste + i * f.lichtSchritt;
        double S = f.licht.data[i], F = 1, v[3];
        if (mitFilter) f.GetFilterWert(lambda, &F);
        kurve(lambda, v);
        out->AddFarbTripel(S * F * v[0], S * F * v[1], S * F * v[2]);
    }
    return n;
}

int PavetFarbmanagementInterface1::XYZLichtSpektrum(FarbTripelVektor* out) {
    return Produktspektrum(*this, out, false,
                           [this](int l, double* v) { GetXYZSpektrumWert(l, &v[0], &v[1], &v[2]); });
}

int PavetFarbmanagementInterface1::SensorLichtSpektrum(FarbTripelVektor* out) {
    return Produktspektrum(*this, out, false,
                           [this](int l, double* v) { GetSensorSpektrumWert(l, &v[0], &v[1], &v[2]); });
}

int PavetFarbmanagementInterface1::SensorFilterLichtSpektrum(FarbTripelVektor* out) {
    return Produktspektrum(*this, out, true,
                           [this](int l, double* v) { GetSensorSpektrumWert(l, &v[0], &v[1], &v[2]); });
}

int PavetFarbmanagementInterface1::GetXYZLichtSpektrum(FarbTripelVektor* out) {
    XYZLichtSpektrum(out);
    return out->count;
}

// Mode 1 scales all channels by one factor, which keeps their ratios; any other mode makes the
// channel sums equal. If the curves cannot be normalised they are returned unscaled, and the count
// does not show it.
int PavetFarbmanagementInterface1::GetSensorLichtSpektrum(FarbTripelVektor* out, int normMode) {
    SensorLichtSpektrum(out);
    if (normMode == 1)
        NormiereMaximum(out);
    else
        NormiereSummen(out);
    return out->count;
}

int PavetFarbmanagementInterface1::GetSensorFilterLichtSpektrum(FarbTripelVektor* out, int normMode) {
    SensorFilterLichtSpektrum(out);
    if (normMode == 1)
        NormiereMaximum(out);
    else
        NormiereSummen(out);
    return out->count;
}

namespace {

// The maxima start at 0, so a channel with only negative values reports 0, and an empty vector
// gives zeros throughout. The sums do include negative values.
void Maxima(FarbTripelVektor* v, double m[3], double s[3]) {
    m[0] = m[1] = m[2] = 0;
    s[0] = s[1] = s[2] = 0;
    for (int k = 0; k < v->count; ++k)
        for (int c = 0; c < 3; ++c) {
            const double x = kalib::Komp(v->GetElement(k), c);
            m[c] = std::max(m[c], x);
            s[c] += x;
        }
}

// Scales channel c of v by f[c] and the second vector's entries alongside
// by their square roots, only where the second vector has them.
void Skaliere(FarbTripelVektor* v, FarbTripelVektor* zweite, const double f[3]) {
    // The second vector holds square roots of the first when the values are simulated, and scaling
    // by the root keeps that relation: 100 with 10, scaled by 4, becomes 400 with 20.
    for (int k = 0; k < v->count; ++k)
        for (int c = 0; c < 3; ++c) {
            Kanal(v->GetElement(k), c, f[c]);
            if (k < zweite->count) Kanal(zweite->GetElement(k), c, std::sqrt(f[c]));
        }
}

}  // namespace

// Each channel gets its own factor, so the ratios between the channels change. With gwMax = 255
// and maxima of 0.5, 1 and 0.25 the factors are 510, 255 and 1020, and each channel then peaks at
// 255.
int PavetFarbmanagementInterface1::NormiereSensorVektorKanalweise() {
    double m[3], s[3];
    Maxima(&gemessen, m, s);
    if (!(std::max({m[0], m[1], m[2]}) > 0)) return -1;
    const double f[3] = {gwMax / m[0], gwMax / m[1], gwMax / m[2]};
    Skaliere(&gemessen, &gemessen2, f);
    return 0;
}

// One factor for all three channels brings the highest single value to gwMax and keeps the colour
// of each entry. A vector without a positive value is refused with -1 and left as it is.
int PavetFarbmanagementInterface1::NormiereMaximum(FarbTripelVektor* v) {
    double m[3], s[3];
    Maxima(v, m, s);
    const double hoechster = std::max({m[0], m[1], m[2]});
    if (!(hoechster > 0)) return -1;
    const double k = gwMax / hoechster;
    const double f[3] = {k, k, k};
    Skaliere(v, &gemessen2, f);
    return 0;
}

int PavetFarbmanagementInterface1::NormiereSensorVektor() { return NormiereMaximum(&gemessen); }

int PavetFarbmanagementInterface1::NormiereSummen(FarbTripelVektor* v) {
    double m[3], s[3];
    Maxima(v, m, s);
    if (s[0] == 0 || s[1] == 0 || s[2] == 0) return -1;
    // q is the largest share a single sample has in its channel's sum, which keeps the highest
    // peak at gwMax once the sums are equal. With sums 2, 4 and 5, maxima of 1 and gwMax = 100, q
    // is 0.5 and the factors are 100, 50 and 40: each sum becomes 200 and the highest peak 100.
    const double q = std::max({m[0] / s[0], m[1] / s[1], m[2] / s[2]});
    if (!(q > 0)) return -1;
    const double f[3] = {gwMax / (s[0] * q), gwMax / (s[1] * q), gwMax / (s[2] * q)};
    Skaliere(v, &gemessen2, f);
    return 0;
}

// ---- Simulation and calibration from spectra ----

int PavetFarbmanagementInterface1::ReferenzVektorAusSpektren() {
    // Simulates the reference: for each patch it sums light times remission times observer curve
    // over the table's wavelengths. The sums are neither multiplied by the wavelength step nor
    // normalised. The stored reference and the active white index are replaced, the chart type is
    // not.
    const int zeilen = remissionen.data ? remissionen.rows : 0;
    referenz.Create(zeilen);
    referenz.count = 0;
    for (int p = 1; p < zeilen; ++p) {
        double X = 0, Y = 0, Z = 0;
        for (int w = 0; w < remissionen.columns; ++w) {
            const int lambda = Wellenlaenge(remissionen, w);
            double S, x, y, z;
            GetLichtquellenWert(lambda, &S);
            GetXYZSpektrumWert(lambda, &x, &y, &z);
            const double r = Remission(remissionen, p, w);
            X += S * r * x;
            Y += S * r * y;
            Z += S * r * z;
        }
        referenz.AddXYZ(X, Y, Z);
    }
    weissIndex = remissionsWeissIndex;
    return 0;
}

// The counterpart for the camera, with the filter as an additional factor and the sensor curves in
// place of the observer's. Patches come out in the same order as in ReferenzVektorAusSpektren,
// which the calibration relies on when it pairs them.
int PavetFarbmanagementInterface1::SensorVektorAusSpektren(int mode) {
    const int zeilen = remissionen.data ? remissionen.rows : 0;
    gemessen.Create(zeilen);
    gemessen.count = 0;
    gemessen2.Create(zeilen);
    gemessen2.count = 0;
    for (int p = 1; p < zeilen; ++p) {
        double v[3] = {0, 0, 0};
        for (int w = 0; w < remissionen.columns; ++w) {
            const int lambda = Wellenlaenge(remissionen, w);
            double S, F, s[3];
            GetLichtquellenWert(lambda, &S);
            GetFilterWert(lambda, &F);
            GetSensorSpektrumWert(lambda, &s[0], &s[1], &s[2]);
            const double r = Remission(remissionen, p, w);
            for (int c = 0; c < 3; ++c) v[c] += S * r * F * s[c];
        }
        gemessen.AddRGB(v[0], v[1], v[2]);
        // The root of the unscaled signal serves as the weight in SensorSpektrumSchaetzung.
        // Estimated sensor curves can be negative, so the signal is held at 0 before the root is
        // taken.
        gemessen2.AddRGB(std::sqrt(std::max(v[0], 0.0)), std::sqrt(std::max(v[1], 0.0)), std::sqrt(std::max(v[2], 0.0)));
    }
    // Any mode other than 0 keeps the ratios between the channels; 0 brings each channel to the
    // maximum on its own.
    if (mode != 0)
        NormiereSensorVektor();
    else
        NormiereSensorVektorKanalweise();
    return 0;
}

int PavetFarbmanagementInterface1::KalibrierungAusSpektren(int model, CIE_LabVektor* lab, CIE_LabVektor* lab2) {
    ModellWahl w;
    if (!Waehle(model, w)) return -1;
    if (!lab) return kFmArgument;
    const int patches = remissionen.data ? remissionen.rows - 1 : 0;
    // Tested before the simulation, because that replaces the stored reference and measurement. An
    // empty table has no patches and is refused here as well.
    if (remissionsWeissIndex < 0 || remissionsWeissIndex >= patches) return kFmArgument;
    modellIndex = model;
    ReferenzVektorAusSpektren();
    SensorVektorAusSpektren(1);
    // A mask made for a chart does not fit the simulated patches, so it is rebuilt with their
    // count and nothing excluded.
    maskeErste = maskeEnde = 0;
    maske.Create(referenz.count, 0);
    MaskeAusBereich();
    return KalibrierungIntern(lab, lab2);
}

namespace {
// Adds up each channel and divides by the second sum, so the middle component is 1. An empty
// vector, or a second sum that is not positive, gives three equal thirds instead of a division by
// zero.
void Weiss(FarbTripelVektor& v, FarbTripel* out) {
    double s[3] = {0, 0, 0};
    for (int k = 0; k < v.count; ++k)
        for (int c = 0; c < 3; ++c) s[c] += kalib::Komp(v.GetElement(k), c);
    if (v.count == 0 || !(s[1] > 0))
        *out = FarbTripel(1.0 / 3, 1.0 / 3, 1.0 / 3);
    else
        *out = FarbTripel(s[0] / s[1], 1, s[2] / s[1]);
}
}  // namespace

// The filter is part of the camera's white, while GetXYZWeiss below sees the light alone.
int PavetFarbmanagementInterface1::GetSensorWeiss(Sensor_RGB* out) {
    Sensor_RGBVektor v(1);
    SensorFilterLichtSpektrum(&v);
    Weiss(v, out);
    return 0;
}

int PavetFarbmanagementInterface1::GetXYZWeiss(CIE_XYZ* out) {
    CIE_XYZVektor v(1);
    XYZLichtSpektrum(&v);
    Weiss(v, out);
    return 0;
}

// Estimates the sensor curves from measured patches of known remission. For each channel the value
// at each wavelength column is an unknown, and the patches give weighted equations that are solved
// by normal equations. gemessen and gemessen2 have to cover the same patches in the same order as
// the table rows. The stored sensor curves are replaced only after all three channels have been
// solved.
int PavetFarbmanagementInterface1::SensorSpektrumSchaetzung() {
    const int N = gemessen.count;
    if (!remissionen.data || remissionen.rows != N + 1) return -1;
    const int n = remissionen.columns;
    // The stored curve needs two ascending wavelengths for its step.
    if (n < 2 || Wellenlaenge(remissionen, 1) <= Wellenlaenge(remissionen, 0)) return -1;
    IVektor zeilenMarken, patchMarken;
    MatrixZeilenKorrelation(&remissionen, 100, &zeilenMarken);
    RGBVektorKorrelation(&gemessen, 25, &patchMarken);
    std::vector<int> benutzt;
    for (int p = 0; p < N; ++p)
        if (zeilenMarken.data[p + 1] == 0 && patchMarken.data[p] == 0) benutzt.push_back(p);
    const int u = static_cast<int>(benutzt.size());
    // At least one equation more than unknowns is required: 31 wavelength columns need 32 usable
    // patches.
    if (u < n + 1) return -2;

    double maxima[3], summen[3];
    Maxima(&gemessen, maxima, summen);
    std::vector<double> x[3];
    for (int c = 0; c < 3; ++c) {
        // A lower limit for the weight divisor, so that a patch with almost no signal neither
        // divides by zero nor dominates the solution. With a channel maximum of 4000 it is 4.
        const double schwelle = maxima[c] / 1000;
        DMatrix AtA(n, n), inv(n, n);
        DVektor Atb(n), loesung(n);
        std::fill(AtA.data, AtA.data + n * n, 0.0);
        std::fill(Atb.data, Atb.data + n, 0.0);
        std::vector<double> zeile(n);
        for (int p : benutzt) {
            const double sigma = std::max(kalib::Komp(gemessen2.GetElement(p), c), schwelle);
            const double b = kalib::Komp(gemessen.GetElement(p), c) / sigma;
            for (int w = 0; w < n; ++w) {
                const int lambda = Wellenlaenge(remissionen, w);
                double S, F;
                GetLichtquellenWert(lambda, &S);
                GetFilterWert(lambda, &F);
                // Both sides of the equation are divided by the same sigma, which lowers the
                // influence of uncertain patches without changing the solution sought.
                zeile[w] = Remission(remissionen, p + 1, w) * S * F / sigma;
            }
            for (int i = 0; i < n; ++i) {
                Atb.data[i] += zeile[i] * b;
                for (int j = 0; j < n; ++j) AtA.data[i * n + j] += zeile[i] * zeile[j];
            }
        }
        for (int i = 0; i < n; ++i) AtA.data[i * n + i] -= 0.001;
        MInvers(&AtA, &inv, 1e-7, 1000);
        MatrixVektorMultiplikation(&inv, &Atb, &loesung);
        x[c].assign(loesung.data, loesung.data + n);
    }
    sensorSpektrum.Create(n);
    sensorSpektrum.count = 0;
    for (int w = 0; w < n; ++w) sensorSpektrum.AddRGB(x[0][w], x[1][w], x[2][w]);
    // The new curves take their grid from the table. The step comes from the first two columns
    // alone, so the columns have to be evenly spaced for the stored curve to be read back
    // correctly.
    sensorErste = Wellenlaenge(remissionen, 0);
    sensorLetzte = Wellenlaenge(remissionen, n - 1);
    sensorSchritt = Wellenlaenge(remissionen, 1) - Wellenlaenge(remissionen, 0);
    return 0;
}

// Kind 1 sums the curves into bands, treats them as patches and runs the ordinary fits with the
// first band as white. Kinds 0 and 2 fit a 3 x 3 matrix directly to the curves weighted with the
// light, normalised by sums for 0 and by the maximum for 2. Negative kinds become large in the
// unsigned comparison and are refused with the rest.
int PavetFarbmanagementInterface1::Spektralkalibrierung(int kind, CIE_LabVektor* lab) {
    if (static_cast<unsigned>(kind) > 2) return -1;
    if (!lab) return kFmArgument;
    spektralArt = kind;
    if (kind == 1) {
        weissIndex = 0;
        BandSummen(&sensorSpektrum, &gemessen, 20);
        BandSummen(&xyzSpektrum, &referenz, 20);
        const int r = KalibrierungIntern(lab, nullptr);
        MatrizenAktualisieren();
        return r;
    }
    std::unique_ptr<KalibriereKoeffModell000> neu(NeuesModell(2));
    if (!neu) return kFmSpeicher;
    Sensor_RGBVektor v(1);
    CIE_XYZVektor w(1);
    SensorLichtSpektrum(&v);
    XYZLichtSpektrum(&w);
    if (kind == 2)
        NormiereMaximum(&v);
    else
        NormiereSummen(&v);
    // Into copies: curves that give values that are not finite leave the
    // calibration as it was.
    DMatrix c;
    Null(c);
    Sensor_RGB kWeiss = kameraWeiss;
    CIE_XYZ weiss = fitWeiss;
    SpektralMatrixKalibrierung s;
    const int r = s.Kalibriere3x3(&v, &w, &kWeiss, &weiss, &c, lab);
    if (!Endlich(c) || !Endlich(kWeiss) || !Endlich(weiss)) return kFmArgument;
    modell = std::move(neu);
    // Index 0 stands for class 002 with SU and so matches the model object created above.
    modellIndex = 0;
    C.Init(&c);
    kameraWeiss = kWeiss;
    fitWeiss = weiss;
    MatrizenAktualisieren();
    return r;
}

int PavetFarbmanagementInterface1::SetSpektralNormierteMatrix(DMatrix* m) {
    if (!m || m->rows != 3 || m->columns != 3 || !m->data) return kFmArgument;
    SpektralMatrixKalibrierung s;
    return s.SetNormierteMatrix(&sensorSpektrum, &xyzSpektrum, &kameraWeiss, &fitWeiss, m, &C);
}

int PavetFarbmanagementInterface1::GetSpektralNormierteMatrix(DMatrix* out) {
    SpektralMatrixKalibrierung s;
    return s.GetNormierteMatrix(&sensorSpektrum, &xyzSpektrum, &kameraWeiss, &fitWeiss, out, &C);
}

// ---- Comparison pictures, test image, shading matrix ----

namespace {

// Runs a painting step; an int or allocation failure thrown inside is
// returned.
template <class F>
int Fangend(F f) {
    try {
        return f();
    } catch (int e) {
        return e;
    } catch (const std::bad_alloc&) {
        return kFmSpeicher;
    }
}

// The colours of a chart of `anzahl` patches on a grid of `zeilen` rows.
bool Gitter(int zeilen, int anzahl, int& spalten) {
    // The integer division drops a remainder: 25 patches on 4 rows give 6 columns, which is room
    // for 24.
    if (zeilen < 1) return false;
    spalten = anzahl / zeilen;
    return true;
}

}  // namespace

// Shifts each colour towards the factors q in proportion to its saturation s. For (1, 0.5, 0.5), s
// is 0.5; with q = (1.2, 1, 0.8) red is multiplied by 1.1 and blue by 0.9. A grey has s = 0 and
// stays unchanged, and entries without a positive component are skipped.
void FarbvergleichsSaettigung(Sensor_RGBVektor& v, const double q[3]) {
    for (int k = 0; k < v.count; ++k) {
        FarbTripel* e = v.GetElement(k);
        const double mx = std::max({e->p1, e->p2, e->p3}), mn = std::min({e->p1, e->p2, e->p3});
        if (!(mx > 0)) continue;
        const double s = (mx - mn) / mx;
        e->p1 *= 1 - s + s * q[0];
        e->p2 *= 1 - s + s * q[1];
        e->p3 *= 1 - s + s * q[2];
    }
}

// Looks at how far red and blue exceed the smallest component and keeps only the difference of the
// two on the larger side. A red excess acts on blue and a blue excess on red; green is never
// changed. For (1, 0.2, 0.4) the excesses 0.8 and 0.2 leave 0.6 for red, so with q[2] = 0.5 blue
// is multiplied by 0.7 and becomes 0.28.
void FarbvergleichsUeberschuss(Sensor_RGBVektor& v, const double q[3]) {
    for (int k = 0; k < v.count; ++k) {
        FarbTripel* e = v.GetElement(k);
        const double mx = std::max({e->p1, e->p2, e->p3}), mn = std::min({e->p1, e->p2, e->p3});
        if (!(mx > 0)) continue;
        double h = (e->p1 - mn) / mx, i = (e->p3 - mn) / mx;
        if (h < i) {
            i -= h;
            h = 0;
        } else {
            h -= i;
            i = 0;
        }
        e->p1 *= 1 - i + i * q[0];
        e->p3 *= 1 - h + h * q[2];
    }
}

// The two inputs shared by most comparison pictures: the normalised camera colours and the
// reference adapted to the working PCS white.
struct PavetFarbmanagementInterface1::Vorbereitung {
    Sensor_RGBVektor normRGB{1};
    CIE_XYZVektor angepasst{1};
};

// The caller chooses the white that the adaptation starts from: FarbvergleichsBild passes the
// white patch of the reference, the other pictures alternativWeiss. The source is a parameter so
// that colours other than the stored measurement can be shown.
void PavetFarbmanagementInterface1::Vorbereiten(const CIE_XYZ& weiss, Sensor_RGBVektor* quelle, Vorbereitung& v) {
    CCWeissAbgleichNorm(quelle, weissIndex, &v.normRGB);
    CIE_XYZ verhaeltnis(pcsArbeitsWeiss.p1 / weiss.p1, pcsArbeitsWeiss.p2 / weiss.p2, pcsArbeitsWeiss.p3 / weiss.p3);
    CCWeissAbgleich(&referenz, &verhaeltnis, &v.angepasst);
}

int PavetFarbmanagementInterface1::FarbvergleichsBild(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                                      CIE_LabVektor* lab) {
    ModellWahl w;
    if (!Waehle(model, w)) return -1;
    int spalten;
    if (!Gitter(rows, gemessen.count, spalten)) return -1;
    // The index is checked and recorded, but nothing is fitted again: the picture shows the
    // transforms as they are loaded. The same holds for the other pictures that take a model.
    modellIndex = model;
    return Fangend([&] {
        // Read anew from the reference, which may have been replaced since the last calibration;
        // the stored reference white changes with it.
        CCGetWeiss(weissIndex, &referenz, &referenzWeiss);
        Vorbereitung v;
        Vorbereiten(referenzWeiss, &gemessen, v);
        DMatrix eins(3, 3);
        EinheitsMatrix(&eins, 3);
        PavetFarbtransformationsInterface1 tI, tQ;
        // XYZ values carry no expansion terms, so they go through plain 3 x 3 transforms: the
        // identity for their XYZ and Q for their RGB.
        tI.SetFarbTransformation(-1, &eins);
        tQ.SetFarbTransformation(-1, &Q);
        XYZRGBVergleich000 tafel(rows, v.normRGB.count / rows);
        tafel.Init(r, g, b);
        tafel.FarbvergleichsTafel(&v.angepasst, &v.normRGB, &transform[0], &transform[1], &tI, &tQ, weissIndex, lab);
        return 0;
    });
}

int PavetFarbmanagementInterface1::MitTermen(int rows, int spalten, FarbTripelVektor* ref, FarbTripelVektor* farben,
                                             CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) {
    // The model object can be null after a failed allocation in SetKalibrierModell.
    if (!modell) return kFmSpeicher;
    Sensor_RGBVektor rgb(farben->count);
    for (int k = 0; k < farben->count; ++k) {
        const FarbTripel* e = farben->GetElement(k);
        rgb.AddRGB(e->p1, e->p2, e->p3);
    }
    RGBErweiterungVektor terme(farben->count);
    // The expansion comes from the current model object, so its term count has to match the
    // columns of C. C then gives fitted XYZ, and angepasstZuRGB takes that to RGB.
    modell->InitRGBErweiterungsVektor(&rgb, &terme);
    CIE_XYZVektor xyz(ref->count);
    for (int k = 0; k < ref->count; ++k) {
        const FarbTripel* e = ref->GetElement(k);
        xyz.AddXYZ(e->p1, e->p2, e->p3);
    }
    XYZRGBVergleich000 tafel(rows, spalten);
    tafel.Init(r, g, b);
    tafel.FarbvergleichsTafel(&xyz, &terme, &C, &angepasstZuRGB);
    return 0;
}

int PavetFarbmanagementInterface1::FarbvergleichsBildRGB(int model, int rows, CI2Matrix* r, CI2Matrix* g,
                                                         CI2Matrix* b) {
    ModellWahl w;
    if (!Waehle(model, w)) return -1;
    int spalten;
    if (!Gitter(rows, gemessen.count, spalten)) return -1;
    modellIndex = model;
    return Fangend([&] {
        Vorbereitung v;
        Vorbereiten(alternativWeiss, &gemessen, v);
        return MitTermen(rows, v.normRGB.count / rows, &v.angepasst, &v.normRGB, r, g, b);
    });
}

int PavetFarbmanagementInterface1::FarbvergleichsBildTafel(int model, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) {
    ModellWahl w;
    if (!Waehle(model, w)) return -1;
    modellIndex = model;
    // Rows and columns by chart type, with entry 0 as a filler so that the type is the index: type
    // 1 has 12 x 20 = 240 patches and type 2 has 10 x 14 = 140. Other types than 1 to 6 paint
    // nothing and still return 0.
    static const int kGitter[7][2] = {{0, 0}, {12, 20}, {10, 14}, {4, 6}, {5, 10}, {5, 10}, {10, 10}};
    if (tafelTyp < 1 || tafelTyp > 6) return 0;
    return Fangend([&] {
        Vorbereitung v;
        Vorbereiten(alternativWeiss, &gemessen, v);
        return MitTermen(kGitter[tafelTyp][0], kGitter[tafelTyp][1], &v.angepasst, &v.normRGB, r, g, b);
    });
}

int PavetFarbmanagementInterface1::FarbvergleichsBildXYZ(int model, int rows, CI2Matrix* r, CI2Matrix* g,
                                                         CI2Matrix* b, CIE_LabVektor* lab) {
    ModellWahl w;
    if (!Waehle(model, w)) return -1;
    int spalten;
    if (!Gitter(rows, gemessen.count, spalten)) return -1;
    modellIndex = model;
    return Fangend([&] {
        if (!modell) return kFmSpeicher;
        Vorbereitung v;
        Vorbereiten(alternativWeiss, &gemessen, v);
        XYZRGBVergleich000 tafel(rows, v.normRGB.count / rows);
        tafel.Init(r, g, b);
        tafel.FarbvergleichsTafelXYZ(&v.angepasst, &v.normRGB, modell->Erweiterung(), &P, &Q, &A, weissIndex, lab);
        return 0;
    });
}

int PavetFarbmanagementInterface1::FarbvergleichsBildSensor(Sensor_RGBVektor* rgb, int rows, CI2Matrix* r,
                                                            CI2Matrix* g, CI2Matrix* b, CIE_LabVektor* lab) {
    // The columns come from the stored measurement and not from rgb, so the vector passed in
    // should have the same number of patches.
    int spalten;
    if (!Gitter(rows, gemessen.count, spalten)) return -1;
    return Fangend([&] {
        Vorbereitung v;
        Vorbereiten(alternativWeiss, rgb, v);
        XYZRGBVergleich000 tafel(rows, spalten);
        tafel.Init(r, g, b);
        tafel.FarbvergleichsTafelB(&v.angepasst, &v.normRGB, &Q, weissIndex, lab);
        return 0;
    });
}

// Shared by the saturation and the excess picture, which differ only in how the normalised colours
// are shifted. The factors are the ratio of the alternative to the fitted white; if both are equal
// the colours stay as they are.
int PavetFarbmanagementInterface1::Angepasst(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                            CIE_LabVektor* lab, bool saettigung) {
    ModellWahl w;
    if (!Waehle(model, w)) return -1;
    int spalten;
    if (!Gitter(rows, gemessen.count, spalten)) return -1;
    modellIndex = model;
    return Fangend([&] {
        if (!modell) return kFmSpeicher;
        Vorbereitung v;
        Vorbereiten(alternativWeiss, &gemessen, v);
        const double q[3] = {alternativWeiss.p1 / fitWeiss.p1, alternativWeiss.p2 / fitWeiss.p2,
                             alternativWeiss.p3 / fitWeiss.p3};
        if (saettigung)
            FarbvergleichsSaettigung(v.normRGB, q);
        else
            FarbvergleichsUeberschuss(v.normRGB, q);
        XYZRGBVergleich000 tafel(rows, v.normRGB.count / rows);
        tafel.Init(r, g, b);
        tafel.FarbvergleichsTafel(&v.angepasst, &v.normRGB, modell->Erweiterung(), &P, &Q, &A, weissIndex, lab);
        return 0;
    });
}

int PavetFarbmanagementInterface1::FarbvergleichsBildSaettigung(int model, int rows, CI2Matrix* r, CI2Matrix* g,
                                                                CI2Matrix* b, CIE_LabVektor* lab) {
    return Angepasst(model, rows, r, g, b, lab, true);
}

int PavetFarbmanagementInterface1::FarbvergleichsBildUeberschuss(int model, int rows, CI2Matrix* r, CI2Matrix* g,
                                                                 CI2Matrix* b, CIE_LabVektor* lab) {
    return Angepasst(model, rows, r, g, b, lab, false);
}

int PavetFarbmanagementInterface1::FarbvergleichsBildSpektral(int model, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                                              int normMode) {
    ModellWahl w;
    if (!Waehle(model, w)) return -1;
    // Each column of the picture stands for 100 nm. A light from 400 to 700 nm with step 10 gives
    // 10 rows and 300 / (10 * 10) = 3 columns; a step above 100 leaves no row and is refused.
    const int zeilen = lichtSchritt > 0 ? 100 / lichtSchritt : 0;
    if (zeilen < 1) return -1;
    modellIndex = model;
    return Fangend([&] {
        Sensor_RGBVektor v(1);
        CIE_XYZVektor x(1);
        SensorLichtSpektrum(&v);
        XYZLichtSpektrum(&x);
        if (normMode == 1)
            NormiereMaximum(&v);
        else
            NormiereSummen(&v);
        const int spalten = (lichtLetzte - lichtErste) / (lichtSchritt * zeilen);
        return MitTermen(zeilen, spalten, &x, &v, r, g, b);
    });
}

int PavetFarbmanagementInterface1::ReferenzBild(int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) {
    int spalten;
    if (!Gitter(rows, referenz.count, spalten)) return -1;
    return Fangend([&] {
        XYZRGBVergleich000 tafel(rows, spalten);
        tafel.Init(r, g, b);
        tafel.FarbvergleichsTafel(&referenz);
        return 0;
    });
}

int PavetFarbmanagementInterface1::SensorBild(int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) {
    int spalten;
    if (!Gitter(rows, gemessen.count, spalten)) return -1;
    return Fangend([&] {
        XYZRGBVergleich000 tafel(rows, spalten);
        tafel.Init(r, g, b);
        tafel.FarbvergleichsTafel(&gemessen);
        return 0;
    });
}

int PavetFarbmanagementInterface1::FarbvergleichsBildAusTabelle(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                                                CI2Matrix* r2, CI2Matrix* g2, CI2Matrix* b2,
                                                                CIE_LabVektor* lab) {
    // The number of rows comes from the table search settings, so it has to be set there before
    // this picture can be painted.
    const int f = tabellensuche.nB;
    if (f < 1) return -1;
    return Fangend([&] {
        Sensor_RGBVektor gefunden(1), zweite(1);
        // The search runs on the first three planes and the picture goes into the second three.
        // The found colours stay local, so the stored measurement and its calibration are not
        // disturbed.
        ColorTableSearch(&tabellensuche, r, g, b, &gefunden, &zweite);
        DMatrix Qinv(3, 3);
        MInvers(&Q, &Qinv, 1e-4, 1000);
        KalibriereKoeffModell002 temporaer;
        double rw[3], u[3];
        kalib::Tripel(referenz.GetElement(weissIndex), rw);
        kalib::Mal(&angepasstZuRGB, rw, 3, u);
        // Brings the found colours to the scale of the reference by the green of the white patch:
        // if the reference white reaches 200 and the found one 100, all colours are multiplied by
        // 2.
        const double k = u[1] / gefunden.GetElement(weissIndex)->p2;
        for (int i = 0; i < gefunden.count; ++i) {
            FarbTripel* e = gefunden.GetElement(i);
            *e = FarbTripel(e->p1 * k, e->p2 * k, e->p3 * k);
        }
        XYZRGBVergleich000 tafel(f, gefunden.count / f);
        tafel.Init(r2, g2, b2);
        tafel.FarbvergleichsTafel(&referenz, &gefunden, temporaer.Erweiterung(), &Qinv, &Q, &A, weissIndex, lab);
        return 0;
    });
}

int PavetFarbmanagementInterface1::CreateTestbild(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int p1, int p2, int p3,
                                                  int p4) {
    Create_rgb_Testbild(&gemessen, weissIndex, r, g, b, p1, p2, p3, p4);
    return 0;
}

// Searches the chart in the picture and derives the shading planes by comparing it with the
// reference. Chart type 2 uses the version for 140 patches, every other type the one for 240. The
// search writes into the stored measurement, so an earlier one is lost. Negative codes are passed
// on, and all other results become 0.
int PavetFarbmanagementInterface1::ShadingMatrix(CI2Matrix* image, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) {
    const bool tafel140 = tafelTyp == 2;
    gemessen2.Create(tafel140 ? 140 : 240);
    TafelSuche(image, &gemessen, &gemessen2);
    const int e = tafel140 ? CC140ShadingMatrix(&referenz, &gemessen, r, g, b)
                           : CC240ShadingMatrix(&referenz, &gemessen, r, g, b);
    return e < 0 ? e : 0;
}
