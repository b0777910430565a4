#pragma once
// The demo's 1360 x 1024 frame for the demosaicing benchmarks: its known
// scene through an RGGB filter, three output planes and the whole frame as
// the region, with the PSNR of the planes against the scene.
#include "TestSzene.h"
#include "pixcore/Matrizen.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace benchbild {

const int kZeilen = 1024;
const int kSpalten = 1360;
const int kRand = 32;  // wider than either algorithm's border

struct DemoBild {
    DemoBild()
        : szene(kZeilen, kSpalten), bay(szene.red.size()), r(bay.size()), g(bay.size()),
          b(bay.size()) {
        mBay.Init(kZeilen, kSpalten, bay.data());
        mR.Init(kZeilen, kSpalten, r.data());
        mG.Init(kZeilen, kSpalten, g.data());
        mB.Init(kZeilen, kSpalten, b.data());
        szene.Mosaik(&mBay);
        region.Init(0, 0, kSpalten - 1, kZeilen - 1);
        region.redPhase = 0;
    }
    // Inside a border wider than the algorithm's (kRand unless it leaves a
    // wider one unfinished).
    double Psnr(int rand = kRand) const {
        double summe = 0.0;
        long n = 0;
        for (int y = rand; y < kZeilen - rand; ++y)
            for (int x = rand; x < kSpalten - rand; ++x) {
                const size_t i = static_cast<size_t>(y) * kSpalten + x;
                const double dr = double(r[i]) - szene.red[i];
                const double dg = double(g[i]) - szene.green[i];
                const double db = double(b[i]) - szene.blue[i];
                summe += dr * dr + dg * dg + db * db;
                n += 3;
            }
        return 10.0 * std::log10(16383.0 * 16383.0 / (summe / n));
    }
    TestSzene szene;
    std::vector<uint16_t> bay, r, g, b;
    CI2Matrix mBay, mR, mG, mB;
    CBereich_Offset region;
};

}  // namespace benchbild
