// The filter stages on planes of every small size and of odd shapes, with
// their default settings: each call answers, none ends the process (under
// the sanitizers none reads or writes outside the planes or divides by
// zero).
#include "pixcore/DPAMA_Stages.h"
#include "pixcore/DPAP_FilterStages.h"
#include "pixcore/DPAP_NoiseFilter.h"
#include "pixcore/Matrizen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Width and height are in pixels.
struct Form {
    int width, height;
};

std::vector<Form> Formen() {
    std::vector<Form> f;
    // The squares 1 x 1 up to 64 x 64 come first, so a stage's window is larger than the plane in
    // the early cases.
    for (int n = 1; n <= 64; ++n) f.push_back({n, n});
    for (const Form& s : {Form{64, 1}, Form{1, 64}, Form{33, 2}, Form{5, 3}, Form{64, 7}, Form{41, 23}})
        f.push_back(s);
    return f;
}

// Each plane holds exactly width x height pixels with no margin, so an access past the last pixel
// leaves the vector's storage.
struct Planes {
    explicit Planes(Form f) {
        const size_t n = static_cast<size_t>(f.width) * f.height;
        // The seed depends on the form alone, so a failing size repeats with the same pixels; 64 x
        // 1 starts at 64 * 131 + 1 = 8385.
        uint32_t seed = static_cast<uint32_t>(f.width * 131 + f.height);
        for (auto* p : {&i1, &i2, &i3, &o1, &o2, &o3}) p->assign(n, 0);
        for (auto* p : {&i1, &i2, &i3})
            for (uint16_t& v : *p) {
                seed = seed * 1103515245u + 12345u;
                // The low bits of this generator repeat after short periods, hence the shift; the
                // modulo keeps values in 0 to 0x3ffe.
                v = static_cast<uint16_t>((seed >> 9) % 0x3fff);
            }
        // The bounds are inclusive: a 1 x 1 plane gives 0 to 0.
        region.Init(0, 0, f.width - 1, f.height - 1);
        region.redPhase = 0;
    }
    std::vector<uint16_t> i1, i2, i3, o1, o2, o3;
    CBereich_Offset region;
};

TEST(KleineEbenenStufen, EverySizeAnswers) {
    DPAMA_SigmaMoire sigma;
    DPAP_NoiseFilter rauschen;
    DPAP_SharpeningFilter schaerfe;
    // The three stages live across all forms, so whatever they keep from 64 x 64 meets the 64 x 1
    // plane next.
    for (const Form& f : Formen()) {
        SCOPED_TRACE(::testing::Message() << f.width << " x " << f.height);
        Planes p(f);
        sigma.Filter(f.width, f.height, p.i1.data(), p.i2.data(), p.i3.data(), p.o1.data(), p.o2.data(), p.o3.data());
        rauschen.NoiseFilter(f.width, f.height, p.i1.data(), p.i2.data(), p.i3.data(), &p.region, p.o1.data(),
                             p.o2.data(), p.o3.data(), nullptr);
        rauschen.NoiseFilter(f.width, f.height, p.i1.data(), &p.region, p.o1.data(), nullptr);
        schaerfe.SharpeningFilter(f.width, f.height, p.i1.data(), p.i2.data(), p.i3.data(), &p.region, p.o1.data(),
                                  p.o2.data(), p.o3.data());
    }
}

}  // namespace
