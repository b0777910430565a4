// Demo of the image path as far as it exists: a 14-bit RGGB mosaic of a known
// scene at the camera's frame size is developed by the camera's default
// demosaicing (algorithm 017) and written as a 24-bit bitmap; the program
// prints the frame size, the time taken and the PSNR against the scene.
//
//   demo [output.bmp]      (default: demo.bmp in the current folder)
#include "BmpDatei.h"
#include "TestSzene.h"

#include "pixcore/Ablauf.h"
#include "demosaic/BMFarbinterpolation017.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int kRows = 1024;
const int kColumns = 1360;

// Over the rows [firstRow, endRow), all three colours, peak 16383.
double Psnr(const TestSzene& s, const CI2Matrix& r, const CI2Matrix& g, const CI2Matrix& b,
            int firstRow, int endRow) {
    double sum = 0.0;
    const size_t from = static_cast<size_t>(firstRow) * s.columns;
    const size_t to = static_cast<size_t>(endRow) * s.columns;
    const size_t n = to - from;
    for (size_t i = from; i < to; ++i) {
        const double dr = double(r.data[i]) - s.red[i];
        const double dg = double(g.data[i]) - s.green[i];
        const double db = double(b.data[i]) - s.blue[i];
        sum += dr * dr + dg * dg + db * db;
    }
    const double mse = sum / (3.0 * n);
    return mse == 0.0 ? INFINITY : 10.0 * std::log10(16383.0 * 16383.0 / mse);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "demo.bmp";

    TestSzene szene(kRows, kColumns);
    std::vector<uint16_t> bay(szene.red.size()), r(bay.size()), g(bay.size()), b(bay.size());
    CI2Matrix mBay, mR, mG, mB;
    mBay.Init(kRows, kColumns, bay.data());
    mR.Init(kRows, kColumns, r.data());
    mG.Init(kRows, kColumns, g.data());
    mB.Init(kRows, kColumns, b.data());
    szene.Mosaik(&mBay);

    CBereich_Offset region;
    region.Init(0, 0, kColumns - 1, kRows - 1);
    region.redPhase = 0;  // RGGB
    BMFarbinterpolation017 algo;
    const double start = TimeTableStamp();
    const int rc = algo.Interpolate(&region, &mBay, &mR, &mG, &mB);
    const double ms = TimeTableStamp() - start;
    if (rc != 0) {
        std::fprintf(stderr, "demosaicing failed with %d\n", rc);
        return 1;
    }

    std::printf("frame      %d x %d, 14-bit RGGB mosaic (colour bars, grey ramp, zone plate)\n",
                kColumns, kRows);
    std::printf("algorithm  017, %.2f ms (%.1f megapixels per second)\n", ms,
                kRows * kColumns / 1000.0 / ms);
    std::printf("PSNR       %.2f dB against the scene (bars %.2f, ramp %.2f, zone plate %.2f)\n",
                Psnr(szene, mR, mG, mB, 0, kRows), Psnr(szene, mR, mG, mB, 0, szene.barsEnd),
                Psnr(szene, mR, mG, mB, szene.barsEnd, szene.rampEnd),
                Psnr(szene, mR, mG, mB, szene.rampEnd, kRows));
    if (!SchreibeBmp24(path, mR, mG, mB)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("picture    %s\n", path.c_str());
    return 0;
}
