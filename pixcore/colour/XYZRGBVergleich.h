#pragma once
// Comparison charts of a colour calibration: a grid of patches, each showing
// a reference colour above the colour a calibration model reproduces, with
// the per-patch Lab differences where asked. Patches are taken column by
// column, top to bottom inside a column. Display values are truncated and
// limited to 0 .. 16383. The charts check no sizes: the caller gives vectors
// with a patch for every cell (240 for the fixed 12 x 20 grids) and planes
// of the size given to Init; painting is clipped to the planes.
#include "colour/XYZGewichtung.h"

class CI2Matrix;
class CIE_LabVektor;
class CIE_XYZ;
class CIE_XYZVektor;
class DMatrix;
class FarbTripelVektor;
class PavetFarbtransformationsInterface;
class RGBErweiterung001;
class RGBErweiterungVektor;
class RGBrgbErweiterung000;
class Sensor_RGBVektor;

class XYZRGBVergleich000 {
public:
    // A grid of patchRows x patchColumns on 1000 x 600 until Init; a grid
    // without rows or columns paints nothing.
    XYZRGBVergleich000(int patchRows, int patchColumns);
    XYZRGBVergleich000(const XYZRGBVergleich000&) = default;
    XYZRGBVergleich000& operator=(const XYZRGBVergleich000&) = default;
    virtual ~XYZRGBVergleich000();

    // The planes (not owned); the image and patch sizes follow R's; 1.
    int Init(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B);
    // One cell: background, the upper colour over the lower, and two insets
    // of each in the other; 1.
    int FarbfeldMalen(int row, int column, RGBIntTripel* upper, RGBIntTripel* lower);

    int FarbvergleichsTafel(FarbTripelVektor* colours);
    int FarbvergleichsTafel(CIE_XYZVektor* ref, RGBErweiterungVektor* terms, DMatrix* C, DMatrix* D);
    int FarbvergleichsTafel(CIE_XYZVektor* ref, RGBErweiterungVektor* terms, DMatrix* C, DMatrix* D,
                            CIE_XYZ* white, CIE_LabVektor* out);
    int FarbvergleichsTafel(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, RGBErweiterung001* model, DMatrix* C,
                            DMatrix* D, CIE_XYZ* white, CIE_LabVektor* out);
    int FarbvergleichsTafel(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, RGBErweiterung001* model, DMatrix* C,
                            DMatrix* D, DMatrix* A, int w, CIE_LabVektor* out);
    int FarbvergleichsTafelXYZ(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, RGBErweiterung001* model, DMatrix* C,
                               DMatrix* D, DMatrix* A, int w, CIE_LabVektor* out);
    int FarbvergleichsTafelB(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, DMatrix* M, int w, CIE_LabVektor* out);
    // Fixed grid of 12 rows and 20 columns, whatever the object's grid.
    int FarbvergleichsTafel(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, RGBrgbErweiterung000* model, DMatrix* C,
                            DMatrix* D);
    int FarbvergleichsTafel1(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, RGBrgbErweiterung000* model, DMatrix* C,
                             DMatrix* D);
    int FarbvergleichsTafel(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, PavetFarbtransformationsInterface* t1,
                            PavetFarbtransformationsInterface* t2, PavetFarbtransformationsInterface* t3,
                            PavetFarbtransformationsInterface* t4, int w, CIE_LabVektor* out);

    CI2Matrix* R;
    CI2Matrix* G;
    CI2Matrix* B;
    RGBIntTripel hintergrund;
    int patchRows;
    int patchColumns;
    int width;
    int height;
    int patchWidth;
    int patchHeight;
    int randX;
    int randY;
    int einsatzTeiler;
    int halbTeiler;
    int flag;

private:
    template <class Patch>
    int Tafel(int rows, int columns, Patch patch);
    void Rechteck(int r0, int r1, int c0, int c1, const RGBIntTripel& farbe);
};
