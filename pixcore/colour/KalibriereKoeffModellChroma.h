#pragma once
// Chromaticity calibration models of the 240-patch chart: x and y of the
// reference fitted on the chromaticity terms of an expansion, the intensity
// (Y for the xYy models, I = X + Y + Z for the xIy models) on the plain R, G,
// B. The fits correct the caller's rgb in place for the chart's lighting
// and write C (3 x the chromaticity term count), white (the estimate of
// patch 113) and dLab (240 differences). They answer 1, or -1 with rgb and
// the outputs unchanged when rgb or ref holds fewer than 240 patches, or the
// negative code of a fit that refuses.
class CIE_LabVektor;
class CIE_XYZ;
class CIE_XYZVektor;
class DMatrix;
class RGBErweiterungVektor;
class RGBrgbErweiterung000;
class Sensor_RGBVektor;

#define PIXCORE_CHROMAMODELL_BASIS(Name)                                                                       \
    class Name {                                                                                               \
    public:                                                                                                    \
        Name();                                                                                                \
        Name(const Name&) = delete;                                                                            \
        Name& operator=(const Name&) = delete;                                                                 \
        virtual ~Name();                                                                                       \
        virtual int InitErweiterungsVektor_RGB(Sensor_RGBVektor* rgb, RGBErweiterungVektor* out);             \
        virtual int InitErweiterungsVektor_rgb(Sensor_RGBVektor* rgb, RGBErweiterungVektor* out);             \
        virtual int KalibriereKoeffModell_SU(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,        \
                                             int first, int end, DMatrix* C, CIE_LabVektor* dLab);            \
        virtual int KalibriereKoeffModell_SG(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,        \
                                             int first, int end, DMatrix* C, CIE_LabVektor* dLab);            \
                                                                                                               \
    protected:                                                                                                 \
        RGBrgbErweiterung000* erweiterung;                                                                     \
    }

PIXCORE_CHROMAMODELL_BASIS(KalibriereKoeffModellxYy000);
PIXCORE_CHROMAMODELL_BASIS(KalibriereKoeffModellxIy000);
#undef PIXCORE_CHROMAMODELL_BASIS

#define PIXCORE_CHROMAMODELL(Name, Basis) \
    class Name : public Basis {           \
    public:                               \
        Name();                           \
        ~Name() override;                 \
    }

PIXCORE_CHROMAMODELL(KalibriereKoeffModellxYy001, KalibriereKoeffModellxYy000);
PIXCORE_CHROMAMODELL(KalibriereKoeffModellxYy002, KalibriereKoeffModellxYy000);
PIXCORE_CHROMAMODELL(KalibriereKoeffModellxYy003, KalibriereKoeffModellxYy000);
PIXCORE_CHROMAMODELL(KalibriereKoeffModellxIy001, KalibriereKoeffModellxIy000);
PIXCORE_CHROMAMODELL(KalibriereKoeffModellxIy002, KalibriereKoeffModellxIy000);
PIXCORE_CHROMAMODELL(KalibriereKoeffModellxIy003, KalibriereKoeffModellxIy000);
#undef PIXCORE_CHROMAMODELL
