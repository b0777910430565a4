// The noise filters' region forms with outputs of the inputs' size: the
// filter classes use the planes they filter from as work planes, so the
// facade filters from copies; the caller's inputs keep their values in
// every form, and outputs that are the inputs get what separate outputs
// get.
#include "FacadeFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using pvitest::Ebene;
using pvitest::NeueFacade;

// A textured plane, deterministic.
Ebene Textur(int rows, int cols, uint32_t seed) {
    Ebene e(rows, cols);
    for (uint16_t& v : e.px) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint16_t>(1500 + (seed >> 8) % 9000);
    }
    return e;
}

const int kKlassen[] = {6005, 6007, 6008, 6009, 6010, 6011, 6016, 6017, 6018, 6019, 6020};

TEST(RauschEingaben, ThreePlaneRegionFormKeepsTheInputs) {
    for (int id : kKlassen)
        for (const CBereich_Offset& reg : {pvitest::Bereich(0, 0, 23, 35, 0), pvitest::Bereich(2, 3, 20, 30, 1)}) {
        SCOPED_TRACE(::testing::Message() << id << " region from row " << reg.firstRow);
        auto f = NeueFacade();
        Ebene r = Textur(24, 36, 1), g = Textur(24, 36, 2), b = Textur(24, 36, 3);
        const Ebene r0(r), g0(g), b0(b);
        Ebene ro(24, 36), go(24, 36), bo(24, 36);
        CBereich_Offset region = reg;
        ASSERT_EQ(f->RauschFilter(id, &region, &r.m, &g.m, &b.m, &ro.m, &go.m, &bo.m), PVI_OK);
        EXPECT_EQ(r.px, r0.px);
        EXPECT_EQ(g.px, g0.px);
        EXPECT_EQ(b.px, b0.px);
        // Outputs that are the inputs get what separate outputs got.
        auto h = NeueFacade();
        ASSERT_EQ(h->RauschFilter(id, &region, &r.m, &g.m, &b.m, &r.m, &g.m, &b.m), PVI_OK);
        EXPECT_EQ(r.px, ro.px);
        EXPECT_EQ(g.px, go.px);
        EXPECT_EQ(b.px, bo.px);
    }
}

TEST(RauschEingaben, OnePlaneAndBayerRegionFormsKeepTheInput) {
    for (int id : kKlassen)
        for (bool bayer : {false, true}) {
            SCOPED_TRACE(::testing::Message() << id << (bayer ? " Bayer" : " one plane"));
            auto f = NeueFacade();
            Ebene in = Textur(24, 36, 4);
            const Ebene in0(in);
            Ebene out(24, 36);
            CBereich_Offset reg = pvitest::Bereich(0, 0, 23, 35, 0);
            const int rc = bayer ? f->RauschFilterBayermask(id, &reg, &in.m, &out.m) : f->RauschFilter(id, &reg, &in.m, &out.m);
            ASSERT_EQ(rc, PVI_OK);
            EXPECT_EQ(in.px, in0.px);
            auto h = NeueFacade();
            const int rc2 = bayer ? h->RauschFilterBayermask(id, &reg, &in.m, &in.m) : h->RauschFilter(id, &reg, &in.m, &in.m);
            ASSERT_EQ(rc2, PVI_OK);
            EXPECT_EQ(in.px, out.px);
        }
}

}  // namespace
