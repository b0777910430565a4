// Recorded outputs of the facade's default noise filter 6009 (and of its
// colour-difference relatives) on the demo's scene and on noise, so that
// reworking their loops cannot shift a single value. The constants are
// FNV-1a 64 hashes of the output planes taken from the straightforward
// implementation.
#include "filters/RauschfilterLM.h"
#include "filters/RauschfilterLMZeile.h"

#include "pixcore/Golden.h"
#include "pixcore/TestEbenen.h"
#include "core/DaempfungsLuts.h"

#include <gtest/gtest.h>

#include <memory>

using pixtest::Ebene;

namespace {

enum class Lauf { Sechs, Eine, Bayer };
enum class Bild { Szene, Rauschen };

struct Fall {
    int id;
    Bild bild;
    Lauf lauf;
    int schwelle, typ, laenge;  // all three thresholds, all low-pass types and lengths; 0: as built
    uint64_t hash;
};

std::unique_ptr<RauschfilterLM000> Klasse(int id, WurzelLuts000& luts) {
    switch (id) {
        case 6005: return std::make_unique<RauschfilterLM000>();
        case 6007: return std::make_unique<RauschfilterLM001>();
        case 6008: return std::make_unique<RauschfilterLM002>();
        case 6010: return std::make_unique<RauschfilterLM010>();
        case 6011: return std::make_unique<RauschfilterLM013>();
        case 6019: {
            auto f = std::make_unique<RauschfilterLM003A>();
            f->repetitions = 2;
            return f;
        }
        case 6020: {
            auto f = std::make_unique<RauschfilterLM003B>();
            f->SetWurzelLuts(&luts);
            return f;
        }
        default: return std::make_unique<RauschfilterLM003>();
    }
}

uint64_t Hash(const Fall& c) {
    const int rows = c.bild == Bild::Szene ? 60 : 37, columns = c.bild == Bild::Szene ? 84 : 29;
    const std::size_t n = static_cast<std::size_t>(rows) * columns;
    const int top[3] = {16383, 16383, 16383};
    const pixtest::FarbEbenen e =
        c.bild == Bild::Szene ? pixtest::SzenenEbenen(rows, columns) : pixtest::RauschEbenen(n, top, 61u);
    WurzelLuts000 luts;
    std::unique_ptr<RauschfilterLM000> f = Klasse(c.id, luts);
    int ints[40] = {};
    f->GetParameter(ints, nullptr);
    for (int i = 4; i <= 15; i += 2) {
        if (c.typ) ints[i] = c.typ;
        if (c.laenge) ints[i + 1] = c.laenge;
    }
    if (c.schwelle) ints[16] = ints[17] = ints[18] = c.schwelle;
    f->SetParameter(ints, nullptr);

    pixtest::Fnv64 h;
    if (c.lauf == Lauf::Sechs) {
        Ebene r(rows, columns, e.r), g(rows, columns, e.g), b(rows, columns, e.b);
        Ebene ro(rows, columns), go(rows, columns), bo(rows, columns);
        EXPECT_EQ(f->Filterung(&r.m, &g.m, &b.m, &ro.m, &go.m, &bo.m), 0);
        h.Ebene(ro.pixels);
        h.Ebene(go.pixels);
        h.Ebene(bo.pixels);
    } else {
        Ebene in(rows, columns, e.g), out(rows, columns);
        if (c.lauf == Lauf::Bayer && c.bild == Bild::Szene) TestSzene(rows, columns).Mosaik(&in.m);
        EXPECT_EQ(c.lauf == Lauf::Eine ? f->Filterung(&in.m, &out.m) : f->FilterungBayermask(&in.m, &out.m), 0);
        h.Ebene(out.pixels);
    }
    return h.h;
}

TEST(Golden6009, OutputsUnchanged) {
    const Fall faelle[] = {
        // 6009 as the facade runs it by default, on the scene in its three runs.
        {6009, Bild::Szene, Lauf::Sechs, 0, 0, 0, 0x0acf451db00128ceull},
        {6009, Bild::Szene, Lauf::Eine, 0, 0, 0, 0xc68f8f46a4af77b2ull},
        {6009, Bild::Szene, Lauf::Bayer, 0, 0, 0, 0xd7b97123c2360d9dull},
        // Other settings: box means of length 2, higher thresholds; noise
        // reaching both ends of the range on an odd, non-square image.
        {6009, Bild::Szene, Lauf::Sechs, 400, 0, 2, 0xc3232972ca55fcecull},
        {6009, Bild::Rauschen, Lauf::Sechs, 0, 0, 0, 0x6116dacf173ca8e6ull},
        {6009, Bild::Rauschen, Lauf::Eine, 1000, 2, 3, 0xcb4ed369c9475b29ull},
        // The relatives on the scene.
        {6005, Bild::Szene, Lauf::Sechs, 0, 0, 0, 0xe0c3aa4112c81514ull},
        {6007, Bild::Szene, Lauf::Sechs, 0, 0, 0, 0x5e1aa7ae8ffd631eull},
        {6008, Bild::Szene, Lauf::Sechs, 0, 0, 0, 0xfb7dca054ca3b4e5ull},
        {6010, Bild::Szene, Lauf::Sechs, 0, 0, 0, 0xece8573bfdc4573eull},
        {6011, Bild::Szene, Lauf::Sechs, 0, 0, 0, 0xece5561b4fcff458ull},
        {6019, Bild::Rauschen, Lauf::Sechs, 0, 0, 0, 0xaf1f590e0da90146ull},
        {6020, Bild::Szene, Lauf::Sechs, 0, 0, 0, 0xdc549d37e3ff1ddaull},
        {6020, Bild::Rauschen, Lauf::Bayer, 300, 0, 0, 0x036e23b99e311aaeull},
    };
    pixtest::PruefeHashes(faelle, Hash);
}

} // namespace
