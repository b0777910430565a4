// A 2 x 2 sensor-shift scan of a camera-sized frame (1360 x 1024) through
// the piezo-scan interface: the four frames placed into four planes, the
// phases balanced, and the merged output with the gated interpolation
// (15005) and with its smoothed form (15006).
#include "Ebenen.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetPiezoScanKalibrierungsInterface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kZ = 1024, kS = 1360;
const std::size_t kPixel = static_cast<std::size_t>(kZ) * kS;

struct Scan {
    Scan() : roh(4 * kPixel), ebenen(4 * kPixel), aus(3 * kPixel) {
        // A repeating pattern that differs between the four frames through k. Values run from 1000
        // to 1000 + 96 * 40 = 4840; r = 1, c = 2, k = 3 gives 16 and so 1640.
        for (int k = 0; k < 4; ++k)
            for (int r = 0; r < kZ; ++r)
                for (int c = 0; c < kS; ++c)
                    roh[k * kPixel + static_cast<std::size_t>(r) * kS + c] =
                        static_cast<uint16_t>(1000 + ((r * 7 + c * 3 + k) % 97) * 40);
        for (int k = 0; k < 4; ++k) {
            raw[k].Init(kZ, kS, roh.data() + k * kPixel);
            p[k].Init(kZ, kS, ebenen.data() + k * kPixel);
        }
        for (int k = 0; k < 3; ++k) o[k].Init(kZ, kS, aus.data() + k * kPixel);
        // Takes column before row, unlike the matrices above, and names the last column and row
        // (1359, 1023) rather than the size.
        region.Init(0, 0, kS - 1, kZ - 1);
    }
    // Rebuilds the four planes from the raw frames. The order matters: all four frames are placed
    // before the borders are mirrored, and the balance comes last, over the filled planes.
    void Zusammensetzen(PavetPiezoScanKalibrierungsInterface* i) {
        // Without this, a repeated call would start on the balanced planes of the previous one.
        std::fill(ebenen.begin(), ebenen.end(), uint16_t(0));
        for (int k = 0; k < 4; ++k) {
            // k gives the shifts (0,0), (1,0), (0,1) and (1,1) of the 2 x 2 scan; each call gets
            // all four planes.
            RGBScanPosition pos(k % 2, k / 2, 2, 2);
            i->AssembleStep2(15002, 0, &pos, &raw[k], &p[0], &p[1], &p[2], &p[3]);
        }
        RGBScanPosition pos;
        i->MirrorScanBorders(15002, 0, &pos, &p[0], &p[1], &p[2], &p[3]);
        i->ScanBalance(15002, &pos, 64, 16383, &p[0], &p[1], &p[2], &p[3]);
    }
    std::vector<uint16_t> roh, ebenen, aus;
    CI2Matrix raw[4], p[4], o[3];
    CBereich region;
};

// Times the whole rebuild, including clearing the planes. The rate counts the pixels of one frame,
// although each iteration places four.
void BM_ScanAssembleBalance(benchmark::State& state) {
    Scan s;
    std::unique_ptr<PavetPiezoScanKalibrierungsInterface> i(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
    for (auto _ : state) {
        s.Zusammensetzen(i.get());
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, kPixel);
}
BENCHMARK(BM_ScanAssembleBalance)->Unit(benchmark::kMillisecond);

void BM_ScanOutput(benchmark::State& state) {
    Scan s;
    std::unique_ptr<PavetPiezoScanKalibrierungsInterface> i(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
    // Assembled once before the loop, so only the output step is timed.
    s.Zusammensetzen(i.get());
    const int id = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Any id other than 15005 takes the filtered call, so a further Arg would land there too.
        if (id == 15005)
            i->ScanOutput(id, &s.region, 16383, &s.p[0], &s.p[1], &s.p[2], &s.p[3], &s.o[0], &s.o[1], &s.o[2]);
        else
            i->ScanOutputWithFilter(id, &s.region, 16383, &s.p[0], &s.p[1], &s.p[2], &s.p[3], &s.o[0], &s.o[1],
                                    &s.o[2]);
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, kPixel);
}
BENCHMARK(BM_ScanOutput)->Arg(15005)->Arg(15006)->Unit(benchmark::kMillisecond);

}  // namespace
