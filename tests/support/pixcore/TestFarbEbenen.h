#pragma once
// Three colour planes of one size over the test's own buffers, lent to
// CI2Matrix headers the way the camera core lends its images.
#include "pixcore/Matrizen.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixtest {

using Pixel = std::array<uint16_t, 3>;

struct Ebenen {
    std::vector<uint16_t> r, g, b;
    CI2Matrix mr, mg, mb;

    // One row of the given samples per plane; each plane is as long as its
    // samples, so a test can hand in planes of different sizes.
    Ebenen(std::vector<uint16_t> R, std::vector<uint16_t> G, std::vector<uint16_t> B)
        : r(std::move(R)), g(std::move(G)), b(std::move(B)) {
        mr.Init(1, static_cast<int>(r.size()), r.data());
        mg.Init(1, static_cast<int>(g.size()), g.data());
        mb.Init(1, static_cast<int>(b.size()), b.data());
    }
    // One row of the given pixels.
    explicit Ebenen(const std::vector<Pixel>& px) : Ebenen(Kanal(px, 0), Kanal(px, 1), Kanal(px, 2)) {}
    // size.rows x size.columns pixels of one colour.
    struct Groesse {
        int rows, columns;
    };
    Ebenen(Groesse size, Pixel px)
        : r(Anzahl(size.rows, size.columns), px[0]), g(r.size(), px[1]), b(r.size(), px[2]) {
        mr.Init(size.rows, size.columns, r.data());
        mg.Init(size.rows, size.columns, g.data());
        mb.Init(size.rows, size.columns, b.data());
    }
    Ebenen(const Ebenen&) = delete;
    Ebenen& operator=(const Ebenen&) = delete;

    std::vector<Pixel> Pixels() const {
        std::vector<Pixel> out(r.size());
        for (size_t i = 0; i < r.size(); ++i) out[i] = {r[i], g[i], b[i]};
        return out;
    }

private:
    static std::size_t Anzahl(int rows, int columns) {
        return rows > 0 && columns > 0 ? static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) : 0;
    }
    static std::vector<uint16_t> Kanal(const std::vector<Pixel>& px, int k) {
        std::vector<uint16_t> v;
        for (const Pixel& p : px) v.push_back(p[static_cast<size_t>(k)]);
        return v;
    }
};

} // namespace pixtest
