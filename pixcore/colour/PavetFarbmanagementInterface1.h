/*
 * Keeps the state of a camera colour calibration in one object and implements the abstract
 * interface on top of it. Spectra, chart pictures or ready vectors supply reference and measured
 * patch colours, a calibration model relates the two, and the resulting matrices are loaded into
 * transform objects that serve single colours and pictures. Matrices can also be handed in
 * directly instead of being fitted. The operations pass intermediate results to each other through
 * the members, so the order of calls matters: spectra, whites, mask and model come before a
 * calibration, and a calibration or a set matrix before a transformation.
 */
#pragma once
// The implementation of the colour-management interface. Its private
// virtual operations follow the public ones in this order, after them.
#include <memory>

#include "colour/FarbtafelSuche.h"
#include "colour/KalibriereKoeffModell.h"
#include "pixcore/FarbTripel.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetFarbmanagementInterface.h"
#include "pixcore/PavetFarbtransformationsInterface.h"

// The colour adjustments of the comparison pictures, q the ratio of the
// alternative to the fitted white: by saturation (grey colours keep their
// values, saturated ones take the ratio in full), and by channel excess (the
// red factor follows the blue excess, the blue factor the red one).
void FarbvergleichsSaettigung(Sensor_RGBVektor& v, const double q[3]);
// Both adjustments return nothing, so the result is written back into v; pass a copy if the
// unadjusted colours are still needed. The array parameter is really a pointer, so the compiler
// does not check that q has three elements. A fitted white component of 100 and an alternative of
// 110 give a ratio of 1.1.
void FarbvergleichsUeberschuss(Sensor_RGBVektor& v, const double q[3]);

// The slots of the overriding methods are fixed by the base class, while the virtual methods
// introduced here are added in their order of declaration. Inserting or reordering one changes the
// table for separately compiled callers, which then have to be rebuilt.
class PavetFarbmanagementInterface1 : public PavetFarbmanagementInterface {
public:
    PavetFarbmanagementInterface1();
    ~PavetFarbmanagementInterface1() override;
    // The unique_ptr member already rules out copying. Declaring the copy operations also
    // suppresses the implicit moves, so the object stays where it was created and is passed on by
    // pointer or reference.
    PavetFarbmanagementInterface1(const PavetFarbmanagementInterface1&) = delete;
    PavetFarbmanagementInterface1& operator=(const PavetFarbmanagementInterface1&) = delete;

    int GetVersion(int& major, int& minor, int& build) override;
    int GetLastError() override;
    int SetGwMax(int maxGrey) override;
    int GetGwMax() override;
    int SetRemissionsSpektren(CI2Matrix* table, int param, int whiteIndex) override;
    int SetRemissionsSpektren(CI2Matrix* table, int value) override;
    int GetRemissionsSpektren(CI2Matrix* out, int* param, int* whiteIndex) override;
    int GetRemissionsSpektren(CI2Matrix* out, int* param) override;
    int SetLichtquellenSpektrum(DVektor* values, int first, int last, int step) override;
    int GetLichtquellenSpektrum(DVektor* out, int* first, int* last, int* step) override;
    int SetFilterSpektrum(DVektor* values, int first, int last, int step) override;
    int GetFilterSpektrum(DVektor* out, int* first, int* last, int* step) override;
    int SetXYZSpektrum(FarbTripelVektor* cmf, int first, int last, int step) override;
    int GetXYZSpektrum(FarbTripelVektor* out, int* first, int* last, int* step) override;
    int SetSensorSpektrum(FarbTripelVektor* sens, int first, int last, int step) override;
    int GetSensorSpektrum(FarbTripelVektor* out, int* first, int* last, int* step) override;
    int GetXYZLichtSpektrum(FarbTripelVektor* out) override;
    int GetSensorLichtSpektrum(FarbTripelVektor* out, int normMode) override;
    int GetSensorFilterLichtSpektrum(FarbTripelVektor* out, int normMode) override;
    int SetRGBPrimaerfarben(CIE_XYZ* red, CIE_XYZ* green, CIE_XYZ* blue, CIE_XYZ* white) override;
    int GetRGBPrimaerfarben(CIE_XYZ* red, CIE_XYZ* green, CIE_XYZ* blue, CIE_XYZ* white) override;
    int SetPCSWeiss(CIE_XYZ* white) override;
    int GetPCSWeiss(CIE_XYZ* out) override;
    int SetPCSWeissUndTemperatur(CIE_XYZ* white, int kind, double kelvin) override;
    int GetPCSWeissUndTemperatur(CIE_XYZ* out, int* kind, double* kelvin) override;
    int SetFarbfeldMaske(IVektor* mask) override;
    // This form takes a first and an end index, whereas the spectrum setters take a first and a
    // last. Do not carry the bounds of one convention over to the other unchecked.
    int SetFarbfeldMaskenBereich(int first, int end) override;
    int GetFarbfeldMaske(IVektor* out) override;
    int GetFarbfeldMaskenBereich(int* first, int* end) override;
    int SetAusblendEbene(Sensor_RGB* normal) override;
    int GetAusblendEbene(Sensor_RGB* out) override;
    int GetKalibrierWeiss(CIE_XYZ* fitted, Sensor_RGB* camera, CIE_XYZ* alternative) override;
    int GetKalibrierWeiss(CIE_XYZ* fitted, Sensor_RGB* camera) override;
    int SetAlternativWeiss(CIE_XYZ* white) override;
    // Unlike its three-argument overload this one returns no status, so a caller cannot learn the
    // outcome from the call itself. It also receives neither chart type nor white index.
    void SetReferenzVektor(FarbTripelVektor* xyz) override;
    int GetReferenzVektor(FarbTripelVektor* out) override;
    int SetReferenzVektor(FarbTripelVektor* xyz, int chartType, int whiteIndex) override;
    int GetReferenzVektor(FarbTripelVektor* out, int* chartType, int* whiteIndex) override;
    int SetSensorVektor(FarbTripelVektor* rgb) override;
    int GetSensorVektor(FarbTripelVektor* out) override;
    int SetTafelsucheParameter(ColorCheckerTafelsuche_Prm* p) override;
    int GetTafelsucheParameter(ColorCheckerTafelsuche_Prm* out) override;
    int SetTabellensucheParameter(ColorTableSearch_Prm* p) override;
    int GetTabellensucheParameter(ColorTableSearch_Prm* out) override;
    int SetSuchMethode(int method) override;
    int GetSuchMethode(int* out) override;
    // The matching getter hands out a PCS white, but this setter has no parameter for one.
    // Restoring a saved state therefore has to pass that white separately, through SetPCSWeiss or
    // SetPCSWeissUndTemperatur.
    int SetSensorXYZMatrix(int model, DMatrix* m, int ignored, Sensor_RGB* cameraWhite) override;
    int GetSensorXYZMatrix(int* model, DMatrix* out, CIE_XYZ* pcsWhite, Sensor_RGB* cameraWhite) override;
    int GetSensorXYZMatrix(int* model, DMatrix* out, CIE_XYZ* pcsWhite, Sensor_RGB* cameraWhite,
                           CIE_XYZ* ratio) override;
    int SetKameraPCSMatrix(int model, DMatrix* m) override;
    int GetKameraPCSMatrix(int* model, DMatrix* out) override;
    int SetKameraPCSMatrix(int model, DMatrix* m, CIE_XYZ* fittedWhite, Sensor_RGB* cameraWhite, int ignored) override;
    int GetKameraPCSMatrix(int* model, DMatrix* out, CIE_XYZ* fittedWhite, Sensor_RGB* cameraWhite,
                           CIE_XYZ* ratio) override;
    // The short form carries no whites. Use the four-argument overload when the reference and
    // measured white belonging to the matrix have to travel with it.
    int SetRohMatrix(int model, DMatrix* m) override;
    int GetRohMatrix(int* model, DMatrix* out) override;
    int SetRohMatrix(int model, DMatrix* m, CIE_XYZ* referenceWhite, Sensor_RGB* measuredWhite) override;
    int GetRohMatrix(int* model, DMatrix* out, CIE_XYZ* referenceWhite, Sensor_RGB* measuredWhite) override;
    int SetInversMatrix(int model, DMatrix* m) override;
    int GetInversMatrix(int* model, DMatrix* out) override;
    int SetSpektralNormierteMatrix(DMatrix* m) override;
    int GetSpektralNormierteMatrix(DMatrix* out) override;
    int GetWeissAnpassungsMatrizen(DMatrix* a, DMatrix* q, CIE_XYZ* fittedWhite, Sensor_RGB* cameraWhite) override;
    int GetKalibrierMatrix(DMatrix* out) override;
    int GetKalibrierMatrix(int* model, DMatrix* out) override;
    int GetRGBMatrix(DMatrix* out) override;
    int TafelSuche(CI2Matrix* image, FarbTripelVektor* rgb, FarbTripelVektor* second) override;
    int TabellenSuche(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, FarbTripelVektor* rgb,
                      FarbTripelVektor* second) override;
    int TabellenSuche(CI2Matrix* image, FarbTripelVektor* rgb, FarbTripelVektor* second) override;
    int KalibrierungAusBild(int model, CI2Matrix* image, CIE_LabVektor* lab, CIE_LabVektor* lab2) override;
    // Takes patch colours that are already measured, where KalibrierungAusBild starts from a
    // picture. Both receive the model number as an argument, so the model does not have to be
    // chosen in an earlier call.
    int Kalibrierung(int model, FarbTripelVektor* rgb, CIE_LabVektor* lab, CIE_LabVektor* lab2) override;
    int FarbvergleichsBild(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CIE_LabVektor* lab) override;
    int FarbvergleichsBildRGB(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) override;
    int FarbvergleichsBildTafel(int model, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) override;
    int FarbvergleichsBildXYZ(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                              CIE_LabVektor* lab) override;
    int FarbvergleichsBildSensor(Sensor_RGBVektor* rgb, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                 CIE_LabVektor* lab) override;
    int FarbvergleichsBildSaettigung(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                     CIE_LabVektor* lab) override;
    int FarbvergleichsBildUeberschuss(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                      CIE_LabVektor* lab) override;
    int FarbvergleichsBildSpektral(int model, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int normMode) override;
    int ReferenzBild(int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) override;
    int SensorBild(int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) override;
    int FarbvergleichsBildAusTabelle(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CI2Matrix* r2, CI2Matrix* g2,
                                     CI2Matrix* b2, CIE_LabVektor* lab) override;
    int Spektralkalibrierung(int kind, CIE_LabVektor* lab) override;
    int KalibrierungAusSpektren(int model, CIE_LabVektor* lab, CIE_LabVektor* lab2) override;
    int Farbkorrektur(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) override;
    int FarbtransformationPCS(double r, double g, double b, double* x, double* y, double* z) override;
    int FarbtransformationRoh(double r, double g, double b, double* x, double* y, double* z) override;
    int FarbtransformationInvers(double r, double g, double b, double* x, double* y, double* z) override;
    // The caller chooses the sampling grid here: 380 to 730 in steps of 10 covers 36 wavelengths,
    // both ends counted. The CIE daylight formulas are defined from 4000 K to 25000 K, a narrower
    // range than the Planck formula has.
    int SetTageslichtSpektrum(double kelvin, int first, int last, int step) override;
    int SetPlanckSpektrum(double kelvin, int first, int last, int step) override;
    // Robertson's method interpolates between tabulated lines of equal correlated temperature,
    // working in reciprocal temperature, where 5000 K is 200 mired. GetXYZRobertson is the
    // opposite direction, from temperature and distance to a colour, so the two must agree on the
    // sign and scale of the distance.
    int GetFarbtemperaturRobertson(CIE_XYZ* xyz, double* kelvin, double* distance) override;
    int GetPlanckFarbabstand(CIE_XYZ* xyz, double* kelvin, double* a, double* b) override;
    int GetTageslichtTemperatur(CIE_XYZ* xyz, double* kelvin, double* dy) override;
    int GetTageslichtFarbabstand(CIE_XYZ* xyz, double* kelvin, double* a, double* b) override;
    int GetXYZRobertson(CIE_XYZ* out, double kelvin, double distance) override;
    int GetPlanckFarbort(CIE_XYZ* out, double kelvin, double a, double b) override;
    int GetTageslichtFarbortY(CIE_XYZ* out, double kelvin, double dy) override;
    int GetTageslichtFarbort(CIE_XYZ* out, double kelvin, double a, double b) override;
    int GetPlanckTemperatur(CIE_XYZ* xyz, double* kelvin, double* dy) override;
    int GetPlanckFarbortY(CIE_XYZ* out, double kelvin, double dy) override;
    int CreateTestbild(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int p1, int p2, int p3, int p4) override;
    int ShadingMatrix(CI2Matrix* image, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) override;
    // There are no parameters, so the inputs have to be in the object already; set the spectra
    // before calling this or SensorVektorAusSpektren.
    int ReferenzVektorAusSpektren() override;
    int SensorVektorAusSpektren(int mode) override;
    int GetSensorWeiss(Sensor_RGB* out) override;
    int GetXYZWeiss(CIE_XYZ* out) override;
    int SensorSpektrumSchaetzung() override;

    // The implementation's own operations follow in this order; they are
    // reachable here for the library and its white-box tests only.
    // Chromatic adaptation by XYZ scaling: diag((b / a) to / from); 0, or -1
    // (out unchanged) for out not 3 x 3, a <= 0 or a component of from <= 0.
    virtual int WeissAnpassungsMatrix(CIE_XYZ* from, CIE_XYZ* to, double a, double b, DMatrix* out);
    virtual int WeissWechsel();
    virtual int MatrizenAktualisieren();
    virtual int SetKalibrierModell(int model);
    // Neither a model nor measured colours are passed in, so both must be stored in the object
    // before the call.
    virtual int KalibrierungIntern(CIE_LabVektor* lab, CIE_LabVektor* lab2);
    // Works without arguments, so maskeErste and maskeEnde must hold the wanted range beforehand.
    virtual int MaskeAusBereich();
    // Each spectrum has its own first, last and step, so values are asked for by wavelength and
    // not by position. On a grid from 300 in steps of 10, 550 is entry 25; on one from 380 in
    // steps of 5 it is entry 34. Using one index for two spectra would pair different wavelengths.
    virtual int GetXYZSpektrumWert(int lambda, double* x, double* y, double* z);
    virtual int GetSensorSpektrumWert(int lambda, double* r, double* g, double* b);
    virtual int GetLichtquellenWert(int lambda, double* v);
    virtual int GetFilterWert(int lambda, double* v);
    virtual int NormiereSensorVektorKanalweise();
    // The vector to scale is an argument here and in NormiereSummen, and it is changed in place.
    // NormiereSensorVektor and NormiereSensorVektorKanalweise take none and can only work on the
    // object's own data.
    virtual int NormiereMaximum(FarbTripelVektor* v);
    virtual int NormiereSensorVektor();
    virtual int NormiereSummen(FarbTripelVektor* v);
    // The three internal spectrum products have no normalisation mode; that choice exists only on
    // the public sensor getters.
    virtual int SensorFilterLichtSpektrum(FarbTripelVektor* out);
    virtual int SensorLichtSpektrum(FarbTripelVektor* out);
    virtual int XYZLichtSpektrum(FarbTripelVektor* out);

private:
    // Checks shared by the two calibrations; 0 or kFmArgument.
    int PruefeKalibrierung(FarbTripelVektor* mess, CIE_LabVektor* lab);
    // Loads the four transforms from the current matrices.
    void TransformationenLaden();
    // The Planck or daylight twin of a light-source operation.
    int Temperatur(bool tageslicht, CIE_XYZ* xyz, double* kelvin, double* dy);
    // Farbort is the inverse: it turns kelvin, a and b back into a colour. Change the two
    // together, or a colour converted there and back no longer returns to itself.
    int Farbabstand(bool tageslicht, CIE_XYZ* xyz, double* kelvin, double* a, double* b);
    int Farbort(bool tageslicht, CIE_XYZ* out, double kelvin, double a, double b);
    // Inverse of Temperatur, with dy as the offset that both must measure in the same way.
    int FarbortY(bool tageslicht, CIE_XYZ* out, double kelvin, double dy);
    int Strahler(bool tageslicht, double kelvin, FarbTripel* out);
    // The comparison pictures' common preparation for a white: the measured
    // colours divided by the white patch, the reference moved to the working
    // PCS white.
    struct Vorbereitung;
    // Vorbereitung is only declared in this header, which is enough because it is passed by
    // reference; its layout can change without touching users of the class. The result comes back
    // in v. Dividing by the white patch turns a channel of 120 with a white of 200 into 0.6 and
    // the white itself into 1, so no white channel may be zero.
    void Vorbereiten(const CIE_XYZ& weiss, Sensor_RGBVektor* quelle, Vorbereitung& v);
    int MitTermen(int rows, int spalten, FarbTripelVektor* ref, FarbTripelVektor* farben, CI2Matrix* r, CI2Matrix* g,
                  CI2Matrix* b);
    // Shared body of the two adjusted comparison pictures, whose parameters it repeats: true
    // selects the saturation adjustment, false the channel excess.
    int Angepasst(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CIE_LabVektor* lab, bool saettigung);

public:
    // Members, in the order of the object's data model.
    int xyzErste = 300, xyzLetzte = 790, xyzSchritt = 10;
    // With the starting grid of 300 to 790 in steps of 10, counting both ends gives (790 - 300) /
    // 10 + 1 = 50 wavelengths. Range and vector belong together; changing one alone shifts every
    // later lookup. The members are public, and a direct write bypasses whatever the setters do.
    CIE_XYZVektor xyzSpektrum;
    int sensorErste = 300, sensorLetzte = 790, sensorSchritt = 10;
    Sensor_RGBVektor sensorSpektrum;
    int remissionsWeissIndex = 0;
    int remissionsParameter = 1;
    CI2Matrix remissionen;
    // The step starts at 1 and not 0, so that (last - first) / step stays defined before a light
    // source is set.
    int lichtErste = 0, lichtLetzte = 0, lichtSchritt = 1;
    DVektor licht;
    int filterErste = 0, filterLetzte = 0, filterSchritt = 1;
    DVektor filter;
    CIE_XYZVektor referenz;
    Sensor_RGBVektor gemessen;
    Sensor_RGBVektor gemessen2;
    int tafelTyp = 1;
    // Independent of remissionsWeissIndex, which belongs to the table of reflectance spectra; the
    // two start with different values and must not be interchanged.
    int weissIndex = 113;
    ColorCheckerTafelsuche_Prm tafelsuche;
    ColorTableSearch_Prm tabellensuche;
    int suchMethode = 0;
    int modellIndex = 0;
    int spektralArt = 0;
    int transformModell = 0;
    // The raw and inverse matrices have their own model numbers because each can be set
    // separately. The number of terms built from a colour must fit the matrix it is multiplied
    // with, so a matrix and its number have to change together.
    int rohModell = 0;
    int inversModell = 0;
    // A matrix passed to WeissAnpassungsMatrix as its output must be sized 3 x 3 first, since any
    // other shape is refused and left as it was. With equal whites, a = 100 and b = 50, that
    // method writes 0.5 along the diagonal.
    DMatrix inversFit, rohFit, C, P, A, B, weissZuRGBWeiss, angepasstZuRGB, Q, E, K;
    CIE_XYZ rot, gruen, blau;
    CIE_XYZ rgbWeiss;
    CIE_XYZ pcsWeiss;
    CIE_XYZ pcsArbeitsWeiss;
    // SetPCSWeissUndTemperatur takes white, kind and temperature in one call. SetPCSWeiss has only
    // the white, so it cannot convey a new temperature or kind.
    double farbtemperatur = 5000;
    int temperaturArt = 0;
    CIE_XYZ fitWeiss;
    CIE_XYZ alternativWeiss;
    Sensor_RGB kameraWeiss;
    CIE_XYZ referenzWeiss;
    Sensor_RGB messWeiss;
    int maskeErste = 216, maskeEnde = 228;
    IVektor maske;
    // The plane is described by a normal alone, with no offset.
    Sensor_RGB ausblendNormale;
    // Owned here, so replacing the model destroys the previous one; do not keep a raw pointer to
    // it across a model change. It has to match modellIndex.
    std::unique_ptr<KalibriereKoeffModell000> modell;
    // Held by value, so the transforms live exactly as long as this object. Assigning to a matrix
    // member runs none of this class's code, so TransformationenLaden has to follow before the
    // transforms reflect the change.
    PavetFarbtransformationsInterface1 transform[4];
    // The largest grey value, not the number of grey levels: 255 for 8-bit pictures, 4095 for
    // 12-bit ones.
    int gwMax = 0;
};
