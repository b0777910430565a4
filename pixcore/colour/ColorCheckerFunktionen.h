#pragma once
// Toolbox of colour-chart work: synthetic spectra (Gauss bells, cumulative
// Gauss edges, straight lines) written into a spectrum table, infrared
// corrections of the red channel, and exclusion masks (1 excludes a patch).
//
// Spectrum table: row 0 holds ten times each column's wavelength, rows 1..
// spectra with 10000 for 1.0. An insert writes block b of count rows (rows
// count b + 1 .. count b + count), row i at the level a0 + (a1 - a0) i /
// (count - 1) (a one-row block at a0). Inserts answer 0, or 1 with the table
// unchanged for a block outside the table or a table without columns.
// Values are stored saturated to 0..65535; the plain and Plus Gauss forms
// limit above at 10000, the Minus forms below at 0, the lines both ways.
class CI2Matrix;
class CIE_XYZVektor;
class DVektor;
class IVektor;
class Sensor_RGB;
class Sensor_RGBVektor;

class ColorCheckerFunktionen001 {
public:
    ColorCheckerFunktionen001() = default;
    ColorCheckerFunktionen001(const ColorCheckerFunktionen001&) = default;
    ColorCheckerFunktionen001& operator=(const ColorCheckerFunktionen001&) = default;
    virtual ~ColorCheckerFunktionen001();

    // 0, or 1 (dst unchanged) when dst has fewer rows or other columns.
    int InitSpektrum(CI2Matrix* src, CI2Matrix* dst);
    int CopySpektrum(CI2Matrix* M, int from, int to);
    int InitSpektrumFrequenzen(CI2Matrix* src, CI2Matrix* dst);

    int InsertGaussSpalte(CI2Matrix* M, int count, int b, double a0, double a1, double mu, double sigma);
    int InsertGaussSpaltePlus(CI2Matrix* M, int count, int b, double a0, double a1, double mu, double sigma);
    int InsertGaussSpalteMinus(CI2Matrix* M, int count, int b, double a0, double a1, double mu, double sigma);
    // An edge rising to the level along the cumulated bell (a bell that is 0
    // everywhere after quantisation leaves its cells at 0).
    int InsertGaussIntegralSpalte(CI2Matrix* M, int count, int b, double a0, double a1, double mu, double sigma);
    int InsertGaussIntegralSpaltePlus(CI2Matrix* M, int count, int b, double a0, double a1, double mu, double sigma);
    int InsertGaussIntegralSpalteMinus(CI2Matrix* M, int count, int b, double a0, double a1, double mu, double sigma);
    // Lines of total rise d over the table's wavelength range, highest at the
    // level.
    int InsertGeradeSpalte(CI2Matrix* M, int count, int b, double a0, double a1, double d);
    int InsertGeradeSpaltePlus(CI2Matrix* M, int count, int b, double a0, double a1, double d);
    int InsertGeradeSpalteMinus(CI2Matrix* M, int count, int b, double a0, double a1, double d);

    // Red of patches count b .. count b + count - 1 (those inside v) times x; 0.
    int RGBVektorIRKorrektur(Sensor_RGBVektor* v, int count, int b, double x);
    // Red of patch k times f[k] where f[k] > 0; -1 when f's length differs.
    int RGBVektorIRKorrektur(Sensor_RGBVektor* v, DVektor* f);
    // Appends copies of patches first .. end - 1 (those inside both vectors),
    // the RGB copy's red times x; 0.
    int XYZRGBVektorIRKorrektur(CIE_XYZVektor* xyz, Sensor_RGBVektor* rgb, int first, int end, double x);

    // Masks: -1 when m's length differs from v's count, else 0.
    int AVVektorRot(Sensor_RGBVektor* v, IVektor* m, double t);
    int AVVektorGruen(Sensor_RGBVektor* v, IVektor* m, double t);
    int AVVektorBlau(Sensor_RGBVektor* v, IVektor* m, double t);
    int AVVektorBlauGEGruen(Sensor_RGBVektor* v, IVektor* m);
    int AVVektorGruenGEBlau(Sensor_RGBVektor* v, IVektor* m);
    int AVVektorEbenePlus(Sensor_RGBVektor* v, IVektor* m, Sensor_RGB* n, double t);
    int AVVektorEbeneMinus(Sensor_RGBVektor* v, IVektor* m, Sensor_RGB* n, double t);
    int AVVektorSaettigung(Sensor_RGBVektor* v, IVektor* m, double lo, double hi);
};
