// Demo of the image path as far as it exists: a 14-bit RGGB mosaic of a known
// scene at the camera's frame size is developed through the processing
// facade as the camera core develops every colour image (demosaicing 2133,
// then the default sharpening and noise filter 6017 in place) and written as
// a 24-bit bitmap. The program prints the frame size, the facade's step
// times and the PSNR against the scene.
//
//   demo [output.bmp]      (default: demo.bmp in the current folder)
#include "BmpDatei.h"
#include "KameraBloecke.h"
#include "TestSzene.h"

#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include <cmath>
#include <cstdio>
#include <memory>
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

void PsnrZeile(const char* was, const TestSzene& s, const CI2Matrix& r, const CI2Matrix& g, const CI2Matrix& b) {
    std::printf("PSNR       %-18s %.2f dB against the scene (bars %.2f, ramp %.2f, zone plate %.2f)\n", was,
                Psnr(s, r, g, b, 0, kRows), Psnr(s, r, g, b, 0, s.barsEnd), Psnr(s, r, g, b, s.barsEnd, s.rampEnd),
                Psnr(s, r, g, b, s.rampEnd, kRows));
}

// One facade operation, timed, with the steps its step table recorded: each
// label and the time since the one before.
template <class Lauf>
bool Schritt(PavetInterpolationsInterface& f, const char* name, Lauf&& lauf) {
    const double start = TimeTableStamp();
    const int rc = lauf();
    const double ms = TimeTableStamp() - start;
    if (rc != PVI_OK) {
        std::fprintf(stderr, "%s failed with %d\n", name, rc);
        return false;
    }
    std::printf("%-28s %8.2f ms (%.1f megapixels per second)\n", name, ms, kRows * kColumns / 1000.0 / ms);
    const CTimeTable* t = f.GetZeitTabelleFilter(0);
    for (int i = 1; t && i < t->count; ++i)
        std::printf("  %-40s %8.2f ms\n", t->texts[i], t->ms[i] - t->ms[i - 1]);
    return true;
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

    // The camera core's facade with its two filter blocks.
    std::unique_ptr<PavetInterpolationsInterface> facade(CreatePavetInterpolationsInterface(0x3fff));
    if (!facade) {
        std::fprintf(stderr, "no processing facade\n");
        return 1;
    }
    KameraBloecke(*facade, 2, 1);

    CBereich_Offset region;
    region.Init(0, 0, kColumns - 1, kRows - 1);
    region.redPhase = 0;  // RGGB

    std::printf("frame      %d x %d, 14-bit RGGB mosaic (colour bars, grey ramp, zone plate)\n", kColumns, kRows);
    const double start = TimeTableStamp();
    if (!Schritt(*facade, "Farbinterpolation 2133",
                 [&] { return facade->Farbinterpolation(2133, &region, &mBay, &mR, &mG, &mB); }))
        return 1;
    std::vector<uint16_t> demosaikR(r), demosaikG(g), demosaikB(b);
    if (!Schritt(*facade, "SchaerfeFilter -1 (11013)", [&] { return facade->SchaerfeFilter(-1, &mR, &mG, &mB); }))
        return 1;
    if (!Schritt(*facade, "RauschFilter 6017", [&] { return facade->RauschFilter(6017, &mR, &mG, &mB); })) return 1;
    const double gesamt = TimeTableStamp() - start;
    std::printf("%-28s %8.2f ms\n", "developed in", gesamt);

    CI2Matrix dR, dG, dB;
    dR.Init(kRows, kColumns, demosaikR.data());
    dG.Init(kRows, kColumns, demosaikG.data());
    dB.Init(kRows, kColumns, demosaikB.data());
    PsnrZeile("demosaiced", szene, dR, dG, dB);
    PsnrZeile("developed", szene, mR, mG, mB);
    if (!SchreibeBmp24(path, mR, mG, mB)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("picture    %s\n", path.c_str());
    return 0;
}
