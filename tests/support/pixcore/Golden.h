#pragma once
// Tools of the golden-output tests that pin the per-frame operations value
// for value: an FNV-1a 64 hash over planes, the demo's known scene at a test
// size, noisy planes, and both copies of the vectorised kernels (baseline
// and AVX2) to run every case on. Needs PixCoreInternals and the demo's
// scene source (tools/demo/TestSzene.cpp) in the test program.
#include "TestSzene.h"
#include "core/Vektorpfad.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pixtest {

struct Fnv64 {
    uint64_t h = 0xcbf29ce484222325ull;
    void Byte(uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    void Wort(uint32_t v) {
        for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Low byte first.
    void Ebene(const uint16_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            Byte(static_cast<uint8_t>(p[i]));
            Byte(static_cast<uint8_t>(p[i] >> 8));
        }
    }
    void Ebene(const std::vector<uint16_t>& p) { Ebene(p.data(), p.size()); }
    void Ebene(const std::vector<uint8_t>& p) {
        for (uint8_t b : p) Byte(b);
    }
};

// Noise over 0 .. top with every 53rd sample at 65535 and every 47th at 0
// (on average), so the clamps at both ends are reached.
inline std::vector<uint16_t> Rauschen(std::size_t n, int top, uint32_t seed) {
    std::vector<uint16_t> v(n);
    uint32_t s = seed;
    auto weiter = [&s] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    for (auto& x : v) {
        int w = static_cast<int>(weiter() % (static_cast<uint32_t>(top) + 1));
        if (weiter() % 53 == 0) w = 65535;
        if (weiter() % 47 == 0) w = 0;
        x = static_cast<uint16_t>(w);
    }
    return v;
}

// Three colour planes: the demo's developed scene, or noise per plane
// (each below its own top, seeds seed, seed + 1, seed + 2).
struct FarbEbenen {
    std::vector<uint16_t> r, g, b;
};

inline FarbEbenen SzenenEbenen(int rows, int columns) {
    const TestSzene szene(rows, columns);
    return {szene.red, szene.green, szene.blue};
}

inline FarbEbenen RauschEbenen(std::size_t n, const int (&top)[3], uint32_t seed) {
    return {Rauschen(n, top[0], seed), Rauschen(n, top[1], seed + 1), Rauschen(n, top[2], seed + 2)};
}

// The kernel copies this processor can run: always the baseline, AVX2 and
// AVX-512 when present.
inline std::vector<pixcore::Vektorpfad> Vektorpfade() {
    std::vector<pixcore::Vektorpfad> v{pixcore::Vektorpfad::Basis};
    if (pixcore::Avx2Verfuegbar()) v.push_back(pixcore::Vektorpfad::Avx2);
    if (pixcore::Avx512Verfuegbar()) v.push_back(pixcore::Vektorpfad::Avx512);
    return v;
}

inline std::string PfadName(pixcore::Vektorpfad p) {
    switch (p) {
    case pixcore::Vektorpfad::Avx512: return "Avx512";
    case pixcore::Vektorpfad::Avx2: return "Avx2";
    default: return "Basis";
    }
}

// Names the instances of a suite run over Vektorpfade().
inline std::string PfadParameterName(const ::testing::TestParamInfo<pixcore::Vektorpfad>& info) {
    return PfadName(info.param);
}

// Each case of a table through `hash(fall)` against its recorded `hash`;
// a mismatch names the case and the hash to record.
template <class Fall, std::size_t N, class Hash>
void PruefeHashes(const Fall (&faelle)[N], Hash hash) {
    for (std::size_t nr = 0; nr < N; ++nr) {
        const uint64_t h = hash(faelle[nr]);
        char zeile[80];
        std::snprintf(zeile, sizeof zeile, "case %zu: 0x%016" PRIx64 "ull", nr, h);
        SCOPED_TRACE(zeile);
        EXPECT_EQ(h, faelle[nr].hash);
    }
}

// Forces one copy for its lifetime, then returns to what the processor
// offers.
class PfadWahl {
public:
    explicit PfadWahl(pixcore::Vektorpfad p) { pixcore::SetzeVektorpfad(p); }
    ~PfadWahl() { pixcore::SetzeVektorpfad(pixcore::BesterVektorpfad()); }
    PfadWahl(const PfadWahl&) = delete;
    PfadWahl& operator=(const PfadWahl&) = delete;
};

}  // namespace pixtest
