/*
 * Calibrates piezo commands from a grid of frames and measures the distance between two images,
 * both through the piezo-scan interface. A calibration turns the caller's separate arrays into one
 * record per grid point, sends the settings, lets the interface work on the records and copies the
 * results back. The arrays must hold perLine times lines entries each.
 */
#include "pixcore/DPSC_Piezo.h"

#include "pixcore/Matrizen.h"
#include "pixcore/PavetPiezoScanKalibrierungsInterface.h"

#include "core/Numerik.h"
#include "scan/PixelPosKalibrierung.h"
#include "stages/StufenRahmen.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

enum { kMessBlock = 11001, kMesser = 11004 };

// A grid the stage cannot hand on (negative counts, missing arrays).
constexpr int kVerweigert = -1;

// A corrected command rounded half up: the integer part of value + 0.5.
int Befehl(double v) { return pixcore::TruncClamp<int>(v + 0.5); }

}  // namespace

DPSC_Piezo::DPSC_Piezo(PavetInterpolationsInterface* given)
    : DPSC_Interface(given),
      edgeTolerance(30),
      edgePixelCount(1000),
      minimumSamples(10),
      reservedValue(100),
      smoothingHalfWidth(2),
      positionMethod(1),
      fitMethod(1),
      piezoLimits{0.0, 255.0, 0.0, 255.0} {}

DPSC_Piezo::~DPSC_Piezo() = default;
DPSC_Piezo::DPSC_Piezo(const DPSC_Piezo& other) = default;
DPSC_Piezo& DPSC_Piezo::operator=(const DPSC_Piezo& other) = default;

int DPSC_Piezo::UpdateParameterToInterface() {
    return stufen::Lauf(piezo, [&] {
        // The places in the block do not follow the order of the members: positionMethod is int 4
        // and smoothingHalfWidth int 5. UpdateParameterFromInterface must use the same places, or
        // a write followed by a read would swap settings.
        stufen::AendereBlock(piezo, kMessBlock, [&](int* ints, double* doubles) {
            ints[0] = edgeTolerance;
            ints[1] = edgePixelCount;
            ints[2] = minimumSamples;
            ints[3] = reservedValue;
            ints[4] = positionMethod;
            ints[5] = smoothingHalfWidth;
            ints[6] = fitMethod;
            std::memcpy(doubles, piezoLimits, sizeof piezoLimits);
        });
        return DPSC_Interface::UpdateParameterToInterface();
    });
}

int DPSC_Piezo::UpdateParameterFromInterface() {
    return stufen::Lauf(piezo, [&] {
        DPSC_Interface::UpdateParameterFromInterface();
        stufen::LeseBlock(piezo, kMessBlock, [&](const int* ints, const double* doubles) {
            edgeTolerance = ints[0];
            edgePixelCount = ints[1];
            minimumSamples = ints[2];
            reservedValue = ints[3];
            positionMethod = ints[4];
            smoothingHalfWidth = ints[5];
            fitMethod = ints[6];
            std::memcpy(piezoLimits, doubles, sizeof piezoLimits);
        });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPSC_Piezo::CalibrationStep(CBereich_Offset* region, int perLine, int lines, int width, int height,
                                uint16_t** frames, int* piezoX, int* piezoY, double* pixelX, double* pixelY,
                                int* newPiezoX, int* newPiezoY, double* measuredX, double* measuredY) {
    return stufen::Lauf(piezo, [&] {
        if (perLine < 0 || lines < 0) return kVerweigert;
        // Multiplied as long long, since 50000 by 50000 would overflow a 32-bit int. The limit
        // that follows keeps n small enough that even 2 * n fits an int.
        const long long anzahl = static_cast<long long>(perLine) * lines;
        if (anzahl > INT_MAX / 2) return kVerweigert;
        const int n = static_cast<int>(anzahl);
        // An empty grid may come with null arrays: n is 0, none of their elements is read or
        // written, and the interface is still called.
        if (n > 0 && (!frames || !piezoX || !piezoY || !pixelX || !pixelY || !newPiezoX || !newPiezoY ||
                      !measuredX || !measuredY))
            return kVerweigert;
        // Sized from the grid (at least one slot, so the interface always
        // gets arrays); the means are the interface's business only.
        const size_t plaetze = static_cast<size_t>(std::max(n, 1));
        std::vector<CI2Matrix> bilder(plaetze);
        std::vector<PiezoPxlPos> ziele(plaetze), gemessen(plaetze);
        std::vector<double> mittel(plaetze, 0.0);
        for (int k = 0; k < n; ++k) {
            stufen::Binde(bilder[k], width, height, frames[k]);
            ziele[k] = PiezoPxlPos(piezoX[k], piezoY[k], pixelX[k], pixelY[k]);
            // Both records start as the caller's values. ziele comes back with the corrected
            // commands and gemessen with the measured positions; an entry the interface leaves
            // alone returns the input.
            gemessen[k] = ziele[k];
        }
        UpdateParameterToInterface();
        const int result = piezo->CalibrationStep(kMesser, region, perLine, lines, bilder.data(), ziele.data(),
                                                  gemessen.data(), mittel.data());
        // Copied back whatever result says, so a caller must check the result before using the
        // outputs. The inputs were read completely in the first loop, so newPiezoX may be the same
        // array as piezoX.
        for (int k = 0; k < n; ++k) {
            newPiezoX[k] = Befehl(ziele[k].piezoX);
            newPiezoY[k] = Befehl(ziele[k].piezoY);
            measuredX[k] = gemessen[k].pixelX;
            measuredY[k] = gemessen[k].pixelY;
        }
        return result;
    });
}

int DPSC_Piezo::MeasureImageDistance(CBereich_Offset* region, int width, int height, uint16_t* first,
                                     uint16_t* second, double& dx, double& dy) {
    return stufen::Lauf(piezo, [&] {
        CI2Matrix a, b;
        stufen::Binde(a, width, height, first);
        stufen::Binde(b, width, height, second);
        UpdateParameterToInterface();
        // dx and dy go through by reference, so this stage neither presets nor rounds them; both
        // images share one width and height.
        return piezo->MeasureImageDistance(kMesser, region, &a, &b, dx, dy);
    });
}
