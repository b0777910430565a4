/*
 * Splits pixels into channel buffers, or takes the three buffers directly, and reads them back as
 * pixels once code under test has changed them in place.
 */
#pragma once
// Three small one-row colour planes over the test's own buffers, lent to
// CI2Matrix headers the way the camera core lends its images.
#include <array>
#include <cstdint>
#include <vector>

#include "pixcore/Matrizen.h"

using Pixel = std::array<uint16_t, 3>;

struct Ebenen {
    // The headers point into these vectors: elements may change, but a reallocation would leave
    // mr, mg and mb dangling.
    std::vector<uint16_t> r, g, b;
    CI2Matrix mr, mg, mb;

    Ebenen(std::vector<uint16_t> R, std::vector<uint16_t> G, std::vector<uint16_t> B)
        : r(std::move(R)), g(std::move(G)), b(std::move(B)) {
        mr.Init(1, static_cast<int>(r.size()), r.data());
        mg.Init(1, static_cast<int>(g.size()), g.data());
        mb.Init(1, static_cast<int>(b.size()), b.data());
    }
    explicit Ebenen(const std::vector<Pixel>& px) : Ebenen(Kanal(px, 0), Kanal(px, 1), Kanal(px, 2)) {}
    Ebenen(const Ebenen&) = delete;
    Ebenen& operator=(const Ebenen&) = delete;

    std::vector<Pixel> Pixels() const {
        // The length comes from r alone, so g and b must be at least as long.
        std::vector<Pixel> out(r.size());
        for (size_t i = 0; i < r.size(); ++i) out[i] = {r[i], g[i], b[i]};
        return out;
    }

private:
    static std::vector<uint16_t> Kanal(const std::vector<Pixel>& px, int k) {
        std::vector<uint16_t> v;
        for (const Pixel& p : px) v.push_back(p[k]);
        return v;
    }
};
