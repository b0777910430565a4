// The colour-difference noise filters through the facade's noise
// operations, one test per family of ids: each runs the id's class with
// block 6001, the facade's maximum grey value (and for 6020 its shared
// square-root tables), gives the result of that class run directly, and
// leaves every plane in its own format.
#include "FacadeFixture.h"

#include "core/DaempfungsLuts.h"
#include "filters/RauschfilterLM.h"
#include "filters/RauschfilterLMZeile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using pvitest::Ebene;
using pvitest::NeueFacade;
using pvitest::Schritte;

struct Drei {
    Drei(int rows, int cols, uint32_t seed) : r(rows, cols), g(rows, cols), b(rows, cols) {
        int k = 0;
        for (Ebene* e : {&r, &g, &b}) {
            const int level = 3000 + 2000 * k++;
            for (size_t i = 0; i < e->px.size(); ++i) {
                seed = seed * 1103515245u + 12345u;
                e->px[i] = static_cast<uint16_t>(level + (seed >> 8) % 400 + (i % static_cast<size_t>(cols) > 20 ? 3000 : 0));
            }
        }
    }
    Drei(const Drei& o) : r(o.r), g(o.g), b(o.b) {}
    Ebene r, g, b;
};

// The id's class as the facade builds it, with the facade's block 6001 and
// maximum grey value.
std::unique_ptr<RauschfilterLM000> Klasse(int id, PavetInterpolationsInterface1& f, WurzelLuts000& luts) {
    std::unique_ptr<RauschfilterLM000> k;
    switch (id) {
        case 6005: k.reset(new RauschfilterLM000); break;
        case 6007: k.reset(new RauschfilterLM001); break;
        case 6008: k.reset(new RauschfilterLM002); break;
        case 6009: k.reset(new RauschfilterLM003); break;
        case 6010: k.reset(new RauschfilterLM010); break;
        case 6011: k.reset(new RauschfilterLM013); break;
        case 6019: k.reset(new RauschfilterLM003A); break;
        default: k.reset(new RauschfilterLM003B); break;
    }
    int ints[40] = {}, allgemein[40] = {};
    double doubles[20] = {};
    f.GetParameter(ID_NOISEFILTER_PRM, ints, doubles);
    f.GetParameter(ID_PVI_ALLGEMEIN_PRM, allgemein, doubles);
    k->SetParameter(ints, doubles);
    k->SetParameterPVIA(allgemein, doubles);
    if (id == 6020) static_cast<RauschfilterLM003B*>(k.get())->SetWurzelLuts(&luts);
    return k;
}

// Thresholds that smooth this image, and two repetitions for 6019.
void Block(PavetInterpolationsInterface1* f) {
    pvitest::AendereBlock(f, ID_NOISEFILTER_PRM, [](int* ints, double*) {
        ints[16] = ints[17] = ints[18] = 300;
        ints[19] = 2;
    });
}

void Pruefe(const std::vector<int>& ids, int rows, int cols) {
    for (int id : ids) {
        SCOPED_TRACE(id);
        // A facade of 12-bit data: the maximum grey value reaches the class.
        auto f = NeueFacade(4095);
        Block(f.get());
        WurzelLuts000 luts;
        const Drei bild(rows, cols, 5u);

        // The camera core's in-place call on three planes.
        Drei ein(bild), erwartet(bild), dort(bild);
        auto k = Klasse(id, *f, luts);
        ASSERT_EQ(k->Filterung(&ein.r.m, &ein.g.m, &ein.b.m, &erwartet.r.m, &erwartet.g.m, &erwartet.b.m), 0);
        ASSERT_EQ(f->RauschFilter(id, &dort.r.m, &dort.g.m, &dort.b.m), PVI_OK);
        EXPECT_EQ(dort.r.px, erwartet.r.px);
        EXPECT_EQ(dort.g.px, erwartet.g.px);
        EXPECT_EQ(dort.b.px, erwartet.b.px);
        EXPECT_NE(dort.g.px, bild.g.px);
        EXPECT_EQ(f->monitor.maxCount, k->GetMaxSendCount(nullptr, nullptr));
        for (const Ebene* e : {&dort.r, &dort.g, &dort.b}) {
            EXPECT_EQ(e->m.rows, rows);
            EXPECT_EQ(e->m.columns, cols);
        }
        for (const CI2Matrix& m : f->arbeit) {
            EXPECT_EQ(m.rows, rows);
            EXPECT_EQ(m.columns, cols);
        }
        EXPECT_EQ(Schritte(*f).back().second,
                  "RauschFilter " + std::to_string(id) + " : " + std::to_string(rows) + " " + std::to_string(cols) + " 0 0");

        // One plane in place, and the Bayer region form.
        Ebene eine(bild.g), eineErwartet(rows, cols), eineEin(bild.g);
        ASSERT_EQ(k->Filterung(&eineEin.m, &eineErwartet.m), 0);
        ASSERT_EQ(f->RauschFilter(id, &eine.m), PVI_OK);
        EXPECT_EQ(eine.px, eineErwartet.px);
        EXPECT_EQ(f->monitor.maxCount, k->GetMaxSendCount0(nullptr, nullptr));

        Ebene mosaik(bild.r), aus(rows, cols), ausErwartet(rows, cols);
        ASSERT_EQ(k->FilterungBayermask(&mosaik.m, &ausErwartet.m), 0);
        CBereich_Offset reg = pvitest::Bereich(0, 0, rows - 1, cols - 1, 0);
        ASSERT_EQ(f->RauschFilterBayermask(id, &reg, &mosaik.m, &aus.m), PVI_OK);
        EXPECT_EQ(aus.px, ausErwartet.px);
        EXPECT_EQ(f->monitor.maxCount, 4 * k->GetMaxSendCount0(nullptr, nullptr));
        EXPECT_FALSE(f->operationLaeuft);
    }
}

TEST(RauschLM, TwoDimensionalFamilyRunsThroughTheFacade) { Pruefe({6005, 6007, 6010}, 30, 44); }

TEST(RauschLM, RowWiseFamilyRunsThroughTheFacadeOnANonSquareImage) { Pruefe({6008, 6009, 6011, 6019}, 30, 44); }

TEST(RauschLM, SquareRootFilterUsesTheFacadesTables) {
    Pruefe({6020}, 26, 40);
    auto f = NeueFacade();
    Drei bild(26, 40, 9u);
    ASSERT_EQ(f->RauschFilter(6020, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    EXPECT_EQ(f->wurzelLuts.x0, 256);
    EXPECT_EQ(f->wurzelLuts.g1, 6);
    EXPECT_EQ(f->wurzelLuts.g2, 6);
    EXPECT_EQ(f->wurzelLuts.maximum, 0x3fff);
}

// The default noise id is 6009 in the in-place forms.
TEST(RauschLM, DefaultIdRunsLM003) {
    auto f = NeueFacade();
    const Drei bild(24, 30, 3u);
    Drei a(bild), b(bild);
    ASSERT_EQ(f->RauschFilter(-1, &a.r.m, &a.g.m, &a.b.m), PVI_OK);
    EXPECT_EQ(Schritte(*f).back().second, "RauschFilter 6009 : 24 30 0 0");
    ASSERT_EQ(f->RauschFilter(6009, &b.r.m, &b.g.m, &b.b.m), PVI_OK);
    EXPECT_EQ(a.r.px, b.r.px);
    EXPECT_EQ(a.g.px, b.g.px);
    Ebene eins(bild.g), zwei(bild.g);
    ASSERT_EQ(f->RauschFilter(-1, &eins.m), PVI_OK);
    ASSERT_EQ(f->RauschFilter(6009, &zwei.m), PVI_OK);
    EXPECT_EQ(eins.px, zwei.px);
}

// A filter's own refusal comes back through the operation: a low-pass
// length the image cannot take (7), the planes as they were.
TEST(RauschLM, FilterRefusalsAreReturned) {
    auto f = NeueFacade();
    pvitest::AendereBlock(f.get(), ID_NOISEFILTER_PRM, [](int* ints, double*) {
        ints[4] = 0;
        ints[5] = 20;
    });
    const Drei bild(24, 30, 3u);
    Drei a(bild);
    EXPECT_EQ(f->RauschFilter(6009, &a.r.m, &a.g.m, &a.b.m), 7);
    EXPECT_EQ(f->RauschFilter(6005, &a.r.m, &a.g.m, &a.b.m), 7);
    EXPECT_FALSE(f->operationLaeuft);
    for (const Ebene* e : {&a.r, &a.g, &a.b}) {
        EXPECT_EQ(e->m.rows, 24);
        EXPECT_EQ(e->m.columns, 30);
    }
}

} // namespace
