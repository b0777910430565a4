#pragma once
// Colour management from a colour chart: the reference colours of a chart
// and the colours a camera measured on it give a calibration model, adapted
// to the PCS white and to the white of an output RGB system, from which the
// camera-RGB-to-output-RGB matrix is read. The camera core computes a
// camera's colour matrix with one fresh object: SetRGBPrimaerfarben,
// SetPCSWeiss (D50), SetReferenzVektor (chart, type, white patch),
// SetFarbfeldMaske, Kalibrierung(1, measured, lab, null), GetKalibrierMatrix.
//
// The camera core calls the virtual operations by position: their order is
// part of the interface. Setting a curve with a step of 0 or less is
// refused (-1, curve unchanged); the comparison pictures refuse a rows
// argument below 1 (-1, nothing painted) and return an int thrown while
// painting.
//
// Calibration results: 0; -1 for a model index above 78 (also a negative
// one); kFmArgument (-2) for reference, measured and mask vectors of
// different counts, a white index outside them, a chart of type 1 or 2
// without its 240 or 140 patches, a null lab, a reference or measured value
// that is not finite, a reference white with a component of 0 or below, or
// a matrix that is not 3 x the model's term count or not finite, or matrix
// setters' whites that are not finite or (SetKameraPCSMatrix with whites)
// give no invertible adaptation — each before any member changes; kFmArgument also when the fits give a value
// that is not finite, with the matrices and whites as they were (a NaN or
// infinite matrix is never a success); kFmSpeicher (2)
// when the model object cannot be made; the negative code of a fit that
// refuses (too few patches taking part). One object serves one thread at a
// time.
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"

class CI2Matrix;
class ColorCheckerTafelsuche_Prm;
class ColorTableSearch_Prm;

constexpr int kFmArgument = -2;
constexpr int kFmSpeicher = 2;

class PavetFarbmanagementInterface {
public:
    PavetFarbmanagementInterface() = default;
    PavetFarbmanagementInterface(const PavetFarbmanagementInterface&) = default;
    virtual ~PavetFarbmanagementInterface();

    virtual int GetVersion(int& major, int& minor, int& build) = 0;
    virtual int GetLastError() = 0;
    virtual int SetGwMax(int maxGrey) = 0;
    virtual int GetGwMax() = 0;

    // Spectral data sets.
    virtual int SetRemissionsSpektren(CI2Matrix* table, int param, int whiteIndex) = 0;
    virtual int SetRemissionsSpektren(CI2Matrix* table, int value) = 0;
    virtual int GetRemissionsSpektren(CI2Matrix* out, int* param, int* whiteIndex) = 0;
    virtual int GetRemissionsSpektren(CI2Matrix* out, int* param) = 0;
    virtual int SetLichtquellenSpektrum(DVektor* values, int first, int last, int step) = 0;
    virtual int GetLichtquellenSpektrum(DVektor* out, int* first, int* last, int* step) = 0;
    virtual int SetFilterSpektrum(DVektor* values, int first, int last, int step) = 0;
    virtual int GetFilterSpektrum(DVektor* out, int* first, int* last, int* step) = 0;
    virtual int SetXYZSpektrum(FarbTripelVektor* cmf, int first, int last, int step) = 0;
    virtual int GetXYZSpektrum(FarbTripelVektor* out, int* first, int* last, int* step) = 0;
    virtual int SetSensorSpektrum(FarbTripelVektor* sens, int first, int last, int step) = 0;
    virtual int GetSensorSpektrum(FarbTripelVektor* out, int* first, int* last, int* step) = 0;
    virtual int GetXYZLichtSpektrum(FarbTripelVektor* out) = 0;
    virtual int GetSensorLichtSpektrum(FarbTripelVektor* out, int normMode) = 0;
    virtual int GetSensorFilterLichtSpektrum(FarbTripelVektor* out, int normMode) = 0;

    // Primaries, whites, mask and chart data.
    virtual int SetRGBPrimaerfarben(CIE_XYZ* red, CIE_XYZ* green, CIE_XYZ* blue, CIE_XYZ* white) = 0;
    virtual int GetRGBPrimaerfarben(CIE_XYZ* red, CIE_XYZ* green, CIE_XYZ* blue, CIE_XYZ* white) = 0;
    virtual int SetPCSWeiss(CIE_XYZ* white) = 0;
    virtual int GetPCSWeiss(CIE_XYZ* out) = 0;
    virtual int SetPCSWeissUndTemperatur(CIE_XYZ* white, int kind, double kelvin) = 0;
    virtual int GetPCSWeissUndTemperatur(CIE_XYZ* out, int* kind, double* kelvin) = 0;
    virtual int SetFarbfeldMaske(IVektor* mask) = 0;
    virtual int SetFarbfeldMaskenBereich(int first, int end) = 0;
    virtual int GetFarbfeldMaske(IVektor* out) = 0;
    virtual int GetFarbfeldMaskenBereich(int* first, int* end) = 0;
    virtual int SetAusblendEbene(Sensor_RGB* normal) = 0;
    virtual int GetAusblendEbene(Sensor_RGB* out) = 0;
    virtual int GetKalibrierWeiss(CIE_XYZ* fitted, Sensor_RGB* camera, CIE_XYZ* alternative) = 0;
    virtual int GetKalibrierWeiss(CIE_XYZ* fitted, Sensor_RGB* camera) = 0;
    virtual int SetAlternativWeiss(CIE_XYZ* white) = 0;
    // Chart type 1 and white 113 whatever xyz holds.
    virtual void SetReferenzVektor(FarbTripelVektor* xyz) = 0;
    virtual int GetReferenzVektor(FarbTripelVektor* out) = 0;
    virtual int SetReferenzVektor(FarbTripelVektor* xyz, int chartType, int whiteIndex) = 0;
    virtual int GetReferenzVektor(FarbTripelVektor* out, int* chartType, int* whiteIndex) = 0;
    virtual int SetSensorVektor(FarbTripelVektor* rgb) = 0;
    virtual int GetSensorVektor(FarbTripelVektor* out) = 0;
    virtual int SetTafelsucheParameter(ColorCheckerTafelsuche_Prm* p) = 0;
    virtual int GetTafelsucheParameter(ColorCheckerTafelsuche_Prm* out) = 0;
    virtual int SetTabellensucheParameter(ColorTableSearch_Prm* p) = 0;
    virtual int GetTabellensucheParameter(ColorTableSearch_Prm* out) = 0;
    virtual int SetSuchMethode(int method) = 0;
    virtual int GetSuchMethode(int* out) = 0;

    // Matrices of the chain.
    virtual int SetSensorXYZMatrix(int model, DMatrix* m, int ignored, Sensor_RGB* cameraWhite) = 0;
    virtual int GetSensorXYZMatrix(int* model, DMatrix* out, CIE_XYZ* pcsWhite, Sensor_RGB* cameraWhite) = 0;
    virtual int GetSensorXYZMatrix(int* model, DMatrix* out, CIE_XYZ* pcsWhite, Sensor_RGB* cameraWhite,
                                   CIE_XYZ* ratio) = 0;
    virtual int SetKameraPCSMatrix(int model, DMatrix* m) = 0;
    virtual int GetKameraPCSMatrix(int* model, DMatrix* out) = 0;
    virtual int SetKameraPCSMatrix(int model, DMatrix* m, CIE_XYZ* fittedWhite, Sensor_RGB* cameraWhite,
                                   int ignored) = 0;
    virtual int GetKameraPCSMatrix(int* model, DMatrix* out, CIE_XYZ* fittedWhite, Sensor_RGB* cameraWhite,
                                   CIE_XYZ* ratio) = 0;
    virtual int SetRohMatrix(int model, DMatrix* m) = 0;
    virtual int GetRohMatrix(int* model, DMatrix* out) = 0;
    virtual int SetRohMatrix(int model, DMatrix* m, CIE_XYZ* referenceWhite, Sensor_RGB* measuredWhite) = 0;
    virtual int GetRohMatrix(int* model, DMatrix* out, CIE_XYZ* referenceWhite, Sensor_RGB* measuredWhite) = 0;
    virtual int SetInversMatrix(int model, DMatrix* m) = 0;
    virtual int GetInversMatrix(int* model, DMatrix* out) = 0;
    virtual int SetSpektralNormierteMatrix(DMatrix* m) = 0;
    virtual int GetSpektralNormierteMatrix(DMatrix* out) = 0;
    virtual int GetWeissAnpassungsMatrizen(DMatrix* a, DMatrix* q, CIE_XYZ* fittedWhite, Sensor_RGB* cameraWhite) = 0;
    // The camera-RGB-to-output-RGB matrix.
    virtual int GetKalibrierMatrix(DMatrix* out) = 0;
    virtual int GetKalibrierMatrix(int* model, DMatrix* out) = 0;
    virtual int GetRGBMatrix(DMatrix* out) = 0;

    // Chart searches and calibration.
    virtual int TafelSuche(CI2Matrix* image, FarbTripelVektor* rgb, FarbTripelVektor* second) = 0;
    virtual int TabellenSuche(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, FarbTripelVektor* rgb,
                              FarbTripelVektor* second) = 0;
    virtual int TabellenSuche(CI2Matrix* image, FarbTripelVektor* rgb, FarbTripelVektor* second) = 0;
    virtual int KalibrierungAusBild(int model, CI2Matrix* image, CIE_LabVektor* lab, CIE_LabVektor* lab2) = 0;
    virtual int Kalibrierung(int model, FarbTripelVektor* rgb, CIE_LabVektor* lab, CIE_LabVektor* lab2) = 0;

    // Comparison pictures.
    virtual int FarbvergleichsBild(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                   CIE_LabVektor* lab) = 0;
    virtual int FarbvergleichsBildRGB(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) = 0;
    virtual int FarbvergleichsBildTafel(int model, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) = 0;
    virtual int FarbvergleichsBildXYZ(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                      CIE_LabVektor* lab) = 0;
    virtual int FarbvergleichsBildSensor(Sensor_RGBVektor* rgb, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                         CIE_LabVektor* lab) = 0;
    virtual int FarbvergleichsBildSaettigung(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                             CIE_LabVektor* lab) = 0;
    virtual int FarbvergleichsBildUeberschuss(int model, int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                              CIE_LabVektor* lab) = 0;
    virtual int FarbvergleichsBildSpektral(int model, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int normMode) = 0;
    virtual int ReferenzBild(int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) = 0;
    virtual int SensorBild(int rows, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) = 0;
    virtual int FarbvergleichsBildAusTabelle(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CI2Matrix* r2, CI2Matrix* g2,
                                             CI2Matrix* b2, CIE_LabVektor* lab) = 0;

    // Spectral calibration.
    virtual int Spektralkalibrierung(int kind, CIE_LabVektor* lab) = 0;
    virtual int KalibrierungAusSpektren(int model, CIE_LabVektor* lab, CIE_LabVektor* lab2) = 0;

    // Applying the transforms.
    virtual int Farbkorrektur(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) = 0;
    virtual int FarbtransformationPCS(double r, double g, double b, double* x, double* y, double* z) = 0;
    virtual int FarbtransformationRoh(double r, double g, double b, double* x, double* y, double* z) = 0;
    virtual int FarbtransformationInvers(double r, double g, double b, double* x, double* y, double* z) = 0;

    virtual int SetTageslichtSpektrum(double kelvin, int first, int last, int step) = 0;
    virtual int SetPlanckSpektrum(double kelvin, int first, int last, int step) = 0;

    // Light sources: temperatures, distances from the loci, chromaticities.
    virtual int GetFarbtemperaturRobertson(CIE_XYZ* xyz, double* kelvin, double* distance) = 0;
    virtual int GetPlanckFarbabstand(CIE_XYZ* xyz, double* kelvin, double* a, double* b) = 0;
    virtual int GetTageslichtTemperatur(CIE_XYZ* xyz, double* kelvin, double* dy) = 0;
    virtual int GetTageslichtFarbabstand(CIE_XYZ* xyz, double* kelvin, double* a, double* b) = 0;
    virtual int GetXYZRobertson(CIE_XYZ* out, double kelvin, double distance) = 0;
    virtual int GetPlanckFarbort(CIE_XYZ* out, double kelvin, double a, double b) = 0;
    virtual int GetTageslichtFarbortY(CIE_XYZ* out, double kelvin, double dy) = 0;
    virtual int GetTageslichtFarbort(CIE_XYZ* out, double kelvin, double a, double b) = 0;
    virtual int GetPlanckTemperatur(CIE_XYZ* xyz, double* kelvin, double* dy) = 0;
    virtual int GetPlanckFarbortY(CIE_XYZ* out, double kelvin, double dy) = 0;

    virtual int CreateTestbild(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int p1, int p2, int p3, int p4) = 0;
    virtual int ShadingMatrix(CI2Matrix* image, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) = 0;

    virtual int ReferenzVektorAusSpektren() = 0;
    virtual int SensorVektorAusSpektren(int mode) = 0;
    virtual int GetSensorWeiss(Sensor_RGB* out) = 0;
    virtual int GetXYZWeiss(CIE_XYZ* out) = 0;
    virtual int SensorSpektrumSchaetzung() = 0;
};

// A new object with the given maximum grey value, or null when it cannot be
// allocated. The caller deletes it.
PavetFarbmanagementInterface* CreatePavetFarbmanagementInterface(int maxGrey);
