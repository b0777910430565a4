#pragma once
// Calibration models: a term expansion paired with a coefficient fit, so
// that the reference XYZ of the chart patches is about C times the term
// vectors of the measured RGB. Model 00k uses the expansion RGBErweiterung00k.
//
// The four fits: SU (every weight 1), SG (Lab-sensitivity weights), SGG (SG,
// then patches whose Lab error passes twice the root mean square weighted
// ten times and fitted again), K (the Lab-linearised joint fit). Each comes
// with a mask (non-zero = patch excluded) or a half-open range of excluded
// patches. Results: coeff (3 x n), white (the fitted estimate of patch
// WeissIndex) and dLab (one Lab difference per patch, excluded ones too).
//
// A fit answers 1, or refuses with a negative code and leaves coeff, white
// and dLab as they were: kModellAnzahlVerschieden (rgb and ref differ in
// count), kModellWeissAusserhalb (WeissIndex outside the patches),
// kCCZuWenigPatches (fewer patches taking part than terms), or the size code
// of a kernel.
class CIE_LabVektor;
class CIE_XYZ;
class CIE_XYZVektor;
class DMatrix;
class IVektor;
class RGBErweiterung001;
class RGBErweiterungVektor;
class Sensor_RGBVektor;

constexpr int kModellAnzahlVerschieden = -10;
constexpr int kModellWeissAusserhalb = -11;

class KalibriereKoeffModell000 {
public:
    KalibriereKoeffModell000();
    KalibriereKoeffModell000(const KalibriereKoeffModell000&) = delete;
    KalibriereKoeffModell000& operator=(const KalibriereKoeffModell000&) = delete;
    virtual ~KalibriereKoeffModell000();

    // out := the expansion's terms of every patch of rgb, in order; 1.
    virtual int InitRGBErweiterungsVektor(Sensor_RGBVektor* rgb, RGBErweiterungVektor* out);
    virtual int KalibriereKoeffModell_SU(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white, IVektor* mask,
                                         DMatrix* coeff, CIE_LabVektor* dLab);
    virtual int KalibriereKoeffModell_SU(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white, int first,
                                         int end, DMatrix* coeff, CIE_LabVektor* dLab);
    virtual int KalibriereKoeffModell_SG(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white, IVektor* mask,
                                         DMatrix* coeff, CIE_LabVektor* dLab);
    virtual int KalibriereKoeffModell_SG(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white, int first,
                                         int end, DMatrix* coeff, CIE_LabVektor* dLab);
    // The mask form reads white (the white of the fit run before) for the
    // first fit's Lab errors before writing its own.
    virtual int KalibriereKoeffModell_SGG(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white, IVektor* mask,
                                          DMatrix* coeff, CIE_LabVektor* dLab);
    virtual int KalibriereKoeffModell_SGG(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white, int first,
                                          int end, DMatrix* coeff, CIE_LabVektor* dLab);
    // K drops the excluded patches (also those beyond a short mask and from
    // first to the end when end lies beyond the patches) where the other
    // fits only weight them 0.
    virtual int KalibriereKoeffModell_K(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white, IVektor* mask,
                                        DMatrix* coeff, CIE_LabVektor* dLab);
    virtual int KalibriereKoeffModell_K(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white, int first,
                                        int end, DMatrix* coeff, CIE_LabVektor* dLab);

    int WeissIndex;

    // The model's term expansion (owned by the model).
    RGBErweiterung001* Erweiterung() const { return erweiterung; }

protected:
    RGBErweiterung001* erweiterung;

private:
    struct Ausschluss;
    enum class Art { SU, SG, SGG };
    int Gewichtet(Art art, Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white, const Ausschluss& aus,
                  DMatrix* coeff, CIE_LabVektor* dLab);
    int Linearisiert(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white, const Ausschluss& aus,
                     DMatrix* coeff, CIE_LabVektor* dLab);
};

#define PIXCORE_KOEFFMODELL(Name)                          \
    class Name : public KalibriereKoeffModell000 {         \
    public:                                                \
        Name();                                            \
        ~Name() override;                                  \
    }

PIXCORE_KOEFFMODELL(KalibriereKoeffModell002);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell003);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell004);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell005);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell006);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell007);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell008);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell009);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell010);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell011);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell012);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell013);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell014);
PIXCORE_KOEFFMODELL(KalibriereKoeffModell015);

#undef PIXCORE_KOEFFMODELL
