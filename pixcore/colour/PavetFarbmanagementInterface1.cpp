#include "colour/PavetFarbmanagementInterface1.h"

#include <algorithm>
#include <new>

#include "colour/ColorCheckerFunktionen.h"
#include "colour/FarbTransformation.h"
#include "colour/FarbtafelNormierung.h"
#include "colour/KalibrierStatistik.h"
#include "colour/RGBErweiterung.h"
#include "colour/Lichtquellen.h"
#include "colour/XYZGewichtung.h"

PavetFarbmanagementInterface::~PavetFarbmanagementInterface() = default;

namespace {

constexpr int kHoechsterIndex = 78;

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
    if (u <= 35) w = {2 + static_cast<int>(u / 3), drei[u % 3]};
    else if (u <= 53) w = {2, Variante::SU};
    else if (u <= 56) w = {14, drei[u - 54]};
    else if (u <= 59) w = {15, drei[u - 57]};
    else if (u <= 71) w = {2 + static_cast<int>(u - 60), Variante::SGG};
    else if (u <= 76) w = {2, Variante::SU};
    else w = {static_cast<int>(u) - 63, Variante::SGG};  // 77: 014, 78: 015
    return true;
}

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
    Sensor_RGBVektor eins(1);
    eins.AddRGB(1, 1, 1);
    RGBErweiterungVektor t(1);
    m.InitRGBErweiterungsVektor(&eins, &t);
    return t.GetRGBLen();
}

// A matrix the model index can use: 3 x its term count.
bool PasstZuIndex(int index, const DMatrix* m) {
    ModellWahl w;
    if (!m || !m->data || !Waehle(index, w)) return false;
    std::unique_ptr<KalibriereKoeffModell000> modell(NeuesModell(w.nummer));
    return modell && m->rows == 3 && m->columns == Terme(*modell);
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
    DMatrix ergebnis(a.rows, b.columns);
    if (MatrixMultiplikation(&a, &b, &ergebnis) == 1) c.Init(&ergebnis);
}

// Copies `n` elements of a vector into another of the same kind.
void Uebertrage(FarbTripelVektor* von, FarbTripelVektor* nach, int kapazitaet, int n) {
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
    InitXYZSpektrum(&xyzSpektrum, xyzErste, xyzLetzte, xyzSchritt);
    InitXYZSpektrum(&sensorSpektrum, sensorErste, sensorLetzte, sensorSchritt);
    licht.Create(1, 0.0);
    filter.Create(1, 0.0);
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

int PavetFarbmanagementInterface1::SetGwMax(int maxGrey) {
    gwMax = maxGrey;
    return 0;
}

int PavetFarbmanagementInterface1::GetGwMax() { return gwMax; }

// ---- Primaries, whites, mask, chart data ----

int PavetFarbmanagementInterface1::SetRGBPrimaerfarben(CIE_XYZ* red, CIE_XYZ* green, CIE_XYZ* blue, CIE_XYZ* white) {
    rot = *red;
    gruen = *green;
    blau = *blue;
    rgbWeiss = *white;
    MatrizenAktualisieren();
    return 0;
}

int PavetFarbmanagementInterface1::GetRGBPrimaerfarben(CIE_XYZ* red, CIE_XYZ* green, CIE_XYZ* blue, CIE_XYZ* white) {
    Kopiere(rot, red);
    Kopiere(gruen, green);
    Kopiere(blau, blue);
    Kopiere(rgbWeiss, white);
    return 0;
}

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

int PavetFarbmanagementInterface1::SetFarbfeldMaske(IVektor* mask) {
    maske.Create(mask);
    return 0;
}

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

void PavetFarbmanagementInterface1::SetReferenzVektor(FarbTripelVektor* xyz) {
    Uebertrage(xyz, &referenz, xyz->capacity, xyz->count);
    tafelTyp = 1;
    weissIndex = kCCWeissIndex;
}

int PavetFarbmanagementInterface1::GetReferenzVektor(FarbTripelVektor* out) {
    // Fills out's own count without re-sizing it (as far as the reference
    // reaches: the elements beyond it are left alone).
    const int n = std::min(out->count, referenz.count);
    for (int k = 0; k < n; ++k) *out->GetElement(k) = *referenz.GetElement(k);
    return out->count;
}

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

int PavetFarbmanagementInterface1::SetTabellensucheParameter(ColorTableSearch_Prm* p) {
    tabellensuche = *p;
    return 1;
}

int PavetFarbmanagementInterface1::GetTabellensucheParameter(ColorTableSearch_Prm* out) {
    *out = tabellensuche;
    return 0;
}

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
    if (out->rows != 3 || out->columns != 3 || !out->data || !(a > 0)) return -1;
    if (!(from->p1 > 0) || !(from->p2 > 0) || !(from->p3 > 0)) return -1;
    std::fill(out->data, out->data + 9, 0.0);
    out->data[0] = (b / a) * to->p1 / from->p1;
    out->data[4] = (b / a) * to->p2 / from->p2;
    out->data[8] = (b / a) * to->p3 / from->p3;
    return 0;
}

int PavetFarbmanagementInterface1::WeissWechsel() {
    DMatrix D(3, 3);
    std::fill(D.data, D.data + 9, 0.0);
    WeissAnpassungsMatrix(&fitWeiss, &alternativWeiss, 1, 1, &D);
    Produkt(D, C, C);
    std::swap(fitWeiss, alternativWeiss);
    return 0;
}

void PavetFarbmanagementInterface1::TransformationenLaden() {
    transform[0].SetFarbTransformation(transformModell, &P);
    transform[1].SetFarbTransformation(transformModell, &K);
    transform[2].SetFarbTransformation(rohModell, &rohFit);
    transform[3].SetFarbTransformation(inversModell, &inversFit);
}

int PavetFarbmanagementInterface1::MatrizenAktualisieren() {
    const double m = Groesste(kameraWeiss);
    WeissAnpassungsMatrix(&fitWeiss, &pcsArbeitsWeiss, 1, m, &A);
    Produkt(A, C, P);
    WeissAnpassungsMatrix(&pcsArbeitsWeiss, &rgbWeiss, 1, 1, &B);
    TM_EBU_von_XYZ_nach_RGB(&rot, &gruen, &blau, &rgbWeiss, &E);
    Produkt(E, B, Q);
    Produkt(Q, P, K);
    Produkt(B, A, weissZuRGBWeiss);
    Produkt(E, weissZuRGBWeiss, angepasstZuRGB);
    TransformationenLaden();
    return 0;
}

int PavetFarbmanagementInterface1::SetSensorXYZMatrix(int model, DMatrix* m, int, Sensor_RGB* cameraWhite) {
    if (static_cast<unsigned>(model) > kHoechsterIndex) return -1;
    if (!PasstZuIndex(model, m)) return kFmArgument;
    transformModell = model;
    C.Init(m);
    kameraWeiss = *cameraWhite;
    PavetFarbtransformationsInterface1 t;
    t.SetFarbTransformation(model, &C);
    t.Transformation(kameraWeiss.p1, kameraWeiss.p2, kameraWeiss.p3, &fitWeiss.p1, &fitWeiss.p2, &fitWeiss.p3, 0);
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
    if (!PasstZuIndex(model, m)) return kFmArgument;
    transformModell = model;
    P.Init(m);
    kameraWeiss = *cameraWhite;
    fitWeiss = *fittedWhite;
    PavetFarbtransformationsInterface1 t;
    t.SetFarbTransformation(model, &P);
    t.Transformation(kameraWeiss.p1, kameraWeiss.p2, kameraWeiss.p3, &pcsArbeitsWeiss.p1, &pcsArbeitsWeiss.p2,
                     &pcsArbeitsWeiss.p3, 0);
    const double mx = Groesste(kameraWeiss);
    WeissAnpassungsMatrix(&fitWeiss, &pcsArbeitsWeiss, 1, mx, &A);
    DMatrix Ainv(3, 3);
    MInvers(&A, &Ainv, 1e-4, 1000);
    Produkt(Ainv, P, C);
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
    ModellWahl w;
    if (!Waehle(model, w)) return -1;
    modellIndex = model;
    modell.reset(NeuesModell(w.nummer));
    return model;
}

int PavetFarbmanagementInterface1::PruefeKalibrierung(int messAnzahl, CIE_LabVektor* lab) const {
    const int n = referenz.count;
    if (!lab || messAnzahl != n || maske.n != n) return kFmArgument;
    if (weissIndex < 0 || weissIndex >= n) return kFmArgument;
    if (tafelTyp == 1 && n < 240) return kFmArgument;
    if (tafelTyp == 2 && n != 140) return kFmArgument;
    return 0;
}

int PavetFarbmanagementInterface1::Kalibrierung(int model, FarbTripelVektor* rgb, CIE_LabVektor* lab,
                                                CIE_LabVektor* lab2) {
    ModellWahl w;
    if (!Waehle(model, w)) return -1;
    if (!rgb) return kFmArgument;
    if (const int r = PruefeKalibrierung(rgb->count, lab)) return r;
    modellIndex = model;
    Uebertrage(rgb, &gemessen, rgb->capacity, rgb->count);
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
    if (const int r = PruefeKalibrierung(gefunden.count, lab)) return r;
    modellIndex = model;
    Uebertrage(&gefunden, &gemessen, referenz.count, gefunden.count);
    Uebertrage(&zweite, &gemessen2, referenz.count, zweite.count);
    if (tafelTyp == 1) CC240Kalibrierung2(&referenz, &gemessen);
    if (tafelTyp == 2) CC140Kalibrierung2(&referenz, &gemessen);
    return KalibrierungIntern(lab, lab2);
}

int PavetFarbmanagementInterface1::KalibrierungIntern(CIE_LabVektor* lab, CIE_LabVektor* lab2) {
    transformModell = rohModell = inversModell = modellIndex;
    CCGetWeiss(weissIndex, &gemessen, &messWeiss);
    CCGetWeiss(weissIndex, &referenz, &referenzWeiss);
    Sensor_RGBVektor normRGB(gemessen.count);
    CCWeissAbgleichNorm(&gemessen, weissIndex, &normRGB);

    // Patches beyond the exclusion plane are left out of the fits only.
    IVektor gesichert;
    gesichert.Create(&maske);
    IVektor markiert;
    markiert.Create(maske.n, 0);
    ColorCheckerFunktionen001 werkzeug;
    if (werkzeug.AVVektorEbenePlus(&normRGB, &markiert, &ausblendNormale, 0.01) == 0)
        for (int i = 0; i < maske.n; ++i)
            if (markiert.data[i] == 1) maske.data[i] = 1;

    pcsArbeitsWeiss = pcsWeiss;
    CIE_XYZ verhaeltnis(pcsArbeitsWeiss.p1 / referenzWeiss.p1, pcsArbeitsWeiss.p2 / referenzWeiss.p2,
                        pcsArbeitsWeiss.p3 / referenzWeiss.p3);
    CIE_XYZVektor angepasst(referenz.count);
    CCWeissAbgleich(&referenz, &verhaeltnis, &angepasst);
    Sensor_RGBVektor refAlsRGB(referenz.count);
    CCBlindCopy(&referenz, &refAlsRGB);
    CIE_XYZVektor messAlsXYZ(gemessen.count);
    Uebertrage(&gemessen, &messAlsXYZ, gemessen.count, gemessen.count);

    ModellWahl w;
    Waehle(modellIndex, w);
    modell.reset(NeuesModell(w.nummer));
    if (!modell) {
        maske.Create(&gesichert);
        return kFmSpeicher;
    }
    modell->WeissIndex = weissIndex;
    rohFit.Create(3, Terme(*modell));

    auto passend = [&](Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, DMatrix* aus, CIE_LabVektor* d) {
        switch (w.variante) {
            case Variante::SU: return modell->KalibriereKoeffModell_SU(rgb, ref, &fitWeiss, &maske, aus, d);
            case Variante::SG: return modell->KalibriereKoeffModell_SG(rgb, ref, &fitWeiss, &maske, aus, d);
            case Variante::SGG: return modell->KalibriereKoeffModell_SGG(rgb, ref, &fitWeiss, &maske, aus, d);
            case Variante::K: return modell->KalibriereKoeffModell_K(rgb, ref, &fitWeiss, &maske, aus, d);
        }
        return 1;
    };
    // A fit that refuses (too few patches take part) is reported; the
    // matrices it would have written keep their values.
    int ergebnis = modell->KalibriereKoeffModell_SU(&refAlsRGB, &messAlsXYZ, &fitWeiss, &maske, &inversFit, lab);
    if (ergebnis >= 0) ergebnis = passend(&gemessen, &referenz, &rohFit, lab);
    if (ergebnis >= 0) ergebnis = passend(&normRGB, &angepasst, &C, lab2 ? lab2 : lab);
    maske.Create(&gesichert);
    if (ergebnis < 0) return ergebnis;

    kameraWeiss = *normRGB.GetElement(weissIndex);
    alternativWeiss = *angepasst.GetElement(weissIndex);
    MatrizenAktualisieren();
    return 0;
}

// ---- Applying the transforms ----

int PavetFarbmanagementInterface1::Farbkorrektur(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) {
    try {
        return transform[1].Transformation(r, g, b, gwMax, 0);
    } catch (int e) {
        return e;
    } catch (const std::bad_alloc&) {
        return kFmSpeicher;
    }
}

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
    return tageslicht ? TageslichtStrahlungsTripel(kelvin, xyzErste, xyzLetzte, xyzSchritt, &xyzSpektrum, out)
                      : PlanckStrahlungsTripel(kelvin, xyzErste, xyzLetzte, xyzSchritt, &xyzSpektrum, out);
}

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
    const double y = std::min(std::max(ChromatizitaetY(&P) + dy, 0.0), 1 - x);
    *out = CIE_XYZ(x, y, 1 - x - y);
    return 0;
}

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

// ---- Spectral data sets, spectral calibrations and comparison pictures:
// not in this build ----

int PavetFarbmanagementInterface1::SetRemissionsSpektren(CI2Matrix*, int, int) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::SetRemissionsSpektren(CI2Matrix*, int) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetRemissionsSpektren(CI2Matrix*, int*, int*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetRemissionsSpektren(CI2Matrix*, int*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::SetLichtquellenSpektrum(DVektor*, int, int, int) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetLichtquellenSpektrum(DVektor*, int*, int*, int*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::SetFilterSpektrum(DVektor*, int, int, int) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetFilterSpektrum(DVektor*, int*, int*, int*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::SetXYZSpektrum(FarbTripelVektor*, int, int, int) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetXYZSpektrum(FarbTripelVektor*, int*, int*, int*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::SetSensorSpektrum(FarbTripelVektor*, int, int, int) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetSensorSpektrum(FarbTripelVektor*, int*, int*, int*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetXYZLichtSpektrum(FarbTripelVektor*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetSensorLichtSpektrum(FarbTripelVektor*, int) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetSensorFilterLichtSpektrum(FarbTripelVektor*, int) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::SetSpektralNormierteMatrix(DMatrix*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetSpektralNormierteMatrix(DMatrix*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::FarbvergleichsBild(int, int, CI2Matrix*, CI2Matrix*, CI2Matrix*, CIE_LabVektor*) {
    return kFmNichtVerfuegbar;
}
int PavetFarbmanagementInterface1::FarbvergleichsBildRGB(int, int, CI2Matrix*, CI2Matrix*, CI2Matrix*) {
    return kFmNichtVerfuegbar;
}
int PavetFarbmanagementInterface1::FarbvergleichsBildTafel(int, CI2Matrix*, CI2Matrix*, CI2Matrix*) {
    return kFmNichtVerfuegbar;
}
int PavetFarbmanagementInterface1::FarbvergleichsBildXYZ(int, int, CI2Matrix*, CI2Matrix*, CI2Matrix*,
                                                         CIE_LabVektor*) {
    return kFmNichtVerfuegbar;
}
int PavetFarbmanagementInterface1::FarbvergleichsBildSensor(Sensor_RGBVektor*, int, CI2Matrix*, CI2Matrix*,
                                                            CI2Matrix*, CIE_LabVektor*) {
    return kFmNichtVerfuegbar;
}
int PavetFarbmanagementInterface1::FarbvergleichsBildSaettigung(int, int, CI2Matrix*, CI2Matrix*, CI2Matrix*,
                                                                CIE_LabVektor*) {
    return kFmNichtVerfuegbar;
}
int PavetFarbmanagementInterface1::FarbvergleichsBildUeberschuss(int, int, CI2Matrix*, CI2Matrix*, CI2Matrix*,
                                                                 CIE_LabVektor*) {
    return kFmNichtVerfuegbar;
}
int PavetFarbmanagementInterface1::FarbvergleichsBildSpektral(int, CI2Matrix*, CI2Matrix*, CI2Matrix*, int) {
    return kFmNichtVerfuegbar;
}
int PavetFarbmanagementInterface1::ReferenzBild(int, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::SensorBild(int, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::FarbvergleichsBildAusTabelle(CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*,
                                                                CI2Matrix*, CI2Matrix*, CIE_LabVektor*) {
    return kFmNichtVerfuegbar;
}
int PavetFarbmanagementInterface1::Spektralkalibrierung(int, CIE_LabVektor*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::KalibrierungAusSpektren(int, CIE_LabVektor*, CIE_LabVektor*) {
    return kFmNichtVerfuegbar;
}
int PavetFarbmanagementInterface1::SetTageslichtSpektrum(double, int, int, int) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::SetPlanckSpektrum(double, int, int, int) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::CreateTestbild(CI2Matrix*, CI2Matrix*, CI2Matrix*, int, int, int, int) {
    return kFmNichtVerfuegbar;
}
int PavetFarbmanagementInterface1::ShadingMatrix(CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) {
    return kFmNichtVerfuegbar;
}
int PavetFarbmanagementInterface1::ReferenzVektorAusSpektren() { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::SensorVektorAusSpektren(int) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetSensorWeiss(Sensor_RGB*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetXYZWeiss(CIE_XYZ*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::SensorSpektrumSchaetzung() { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetXYZSpektrumWert(int, double*, double*, double*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetSensorSpektrumWert(int, double*, double*, double*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetLichtquellenWert(int, double*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::GetFilterWert(int, double*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::NormiereSensorVektorKanalweise() { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::NormiereMaximum(FarbTripelVektor*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::NormiereSensorVektor() { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::NormiereSummen(FarbTripelVektor*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::SensorFilterLichtSpektrum(FarbTripelVektor*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::SensorLichtSpektrum(FarbTripelVektor*) { return kFmNichtVerfuegbar; }
int PavetFarbmanagementInterface1::XYZLichtSpektrum(FarbTripelVektor*) { return kFmNichtVerfuegbar; }
