#pragma once
// How well an image shows the simulated camera's checker scene
// (SimVxc410::setCheckerScene): the correlation of its brightness with the
// scene's pattern where each pixel looks, for an image that covers the
// sensor area sensorWidth x sensorHeight evenly (a binned, skipped or
// reduced read-out of the whole sensor). 1 is the scene itself; a flat,
// stale or misplaced picture comes near 0.
#include <cmath>
#include <cstdint>

namespace simcamera {

// `brightness(x, y)` of the image's pixel in column x of row y (row 0 at
// the top of the sensor).
template <class Brightness>
double CheckerCorrelation(int32_t width, int32_t height, int32_t sensorWidth, int32_t sensorHeight, double period,
                          Brightness brightness) {
    if (width <= 0 || height <= 0 || period <= 0) return 0;
    const double w = 2 * M_PI / period;
    const double sx = double(sensorWidth) / width, sy = double(sensorHeight) / height;
    double n = 0, a = 0, b = 0, aa = 0, bb = 0, ab = 0;
    // Every pixel of every second row and column is plenty.
    for (int32_t y = 0; y < height; y += 2)
        for (int32_t x = 0; x < width; x += 2) {
            // The middle of the sensor area the pixel stands for.
            const double px = (x + 0.5) * sx - 0.5, py = (y + 0.5) * sy - 0.5;
            const double scene = std::tanh(3 * std::sin(w * px)) * std::tanh(3 * std::sin(w * py));
            const double v = brightness(x, y);
            n += 1;
            a += scene;
            b += v;
            aa += scene * scene;
            bb += v * v;
            ab += scene * v;
        }
    const double va = aa - a * a / n, vb = bb - b * b / n;
    if (va <= 0 || vb <= 0) return 0;
    return (ab - a * b / n) / std::sqrt(va * vb);
}

} // namespace simcamera
