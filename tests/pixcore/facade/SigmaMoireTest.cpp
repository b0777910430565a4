// The sigma moire filters through the facade: 8004 runs SigmaMoireFilter003,
// 8005 and every other id SigmaMoireFilter004, block 8001 reaches both,
// their time tables answer for their ids, and the facade's monitor counts
// and stops the run.
#include "FacadeFixture.h"

#include "filters/SigmaMoireFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using pvitest::Ebene;
using pvitest::NeueFacade;

// Three 24 x 26 input planes with column stripes of period 4, and outputs of the same size kept
// apart from them, so one object can feed either the facade or a filter called directly. Equal
// construction gives equal inputs, which is what makes the results of two objects comparable.
struct Planes {
    Planes()
        : r(24, 26, 0), g(24, 26, 0), b(24, 26, 0), rOut(24, 26), gOut(24, 26), bOut(24, 26) {
        for (int i = 0; i < 24; ++i)
            for (int j = 0; j < 26; ++j) {
                // The bright pairs are shifted per plane: columns 0 and 1 of each four in green, 3
                // and 0 in red, 1 and 2 in blue. The colours therefore disagree at the stripe
                // edges.
                g.At(i, j) = static_cast<uint16_t>((j % 4) < 2 ? 3000 + i : 1000 + j);
                r.At(i, j) = static_cast<uint16_t>(((j + 1) % 4) < 2 ? 2600 : 900 + 7 * i);
                b.At(i, j) = static_cast<uint16_t>(((j + 3) % 4) < 2 ? 2400 - 5 * j : 800);
            }
    }
    int Facade(PavetInterpolationsInterface& f, int id) {
        return f.SigmaMoire(id, &r.m, &g.m, &b.m, &rOut.m, &gOut.m, &bOut.m);
    }
    int Direkt(SigmaMoireFilter000& f) { return f.Korrektur(&r.m, &g.m, &b.m, &rOut.m, &gOut.m, &bOut.m); }
    // Joins the outputs in the order red, green, blue, so a single vector comparison covers all
    // three planes.
    std::vector<uint16_t> Aus() const {
        std::vector<uint16_t> v = rOut.px;
        v.insert(v.end(), gOut.px.begin(), gOut.px.end());
        v.insert(v.end(), bOut.px.begin(), bOut.px.end());
        return v;
    }
    Ebene r, g, b, rOut, gOut, bOut;
};

int gMeldungen = 0;
// The comma expression counts the call and still returns 0, which lets the run go on.
int Zaehle(int, int) { return ++gMeldungen, 0; }
int Stopp(int, int) { return 1; }

void SetzeRueckruf(PavetInterpolationsInterface1* f, int (*rueckruf)(int, int)) {
    // The words are pointer-wide because an int could not hold a 64-bit callback address; only the
    // array's pointer is cast to fit the signature.
    uintptr_t worte[2] = {reinterpret_cast<uintptr_t>(rueckruf), 1};
    f->SetParameter(PVI_ID_COUNTMSG, reinterpret_cast<int*>(worte), nullptr);
}

}  // namespace

TEST(SigmaMoireFacade, IdsRunTheirFilterWithBlock8001) {
    auto f = NeueFacade(4095);
    int block[2] = {};
    f->GetParameter(PVI_ID_SIGMAMOIRE, block, nullptr);
    EXPECT_EQ(std::vector<int>(block, block + 2), (std::vector<int>{10, 20}));
    int neu[2] = {2, 25};
    f->SetParameter(PVI_ID_SIGMAMOIRE, neu, nullptr);

    // Sets by hand the block and grey value the facade was given, then runs on fresh planes; the
    // filter is destroyed on return.
    auto erwartet = [&](std::unique_ptr<SigmaMoireFilter000> filter) {
        filter->SetParameter(neu, nullptr);
        filter->maxGrey = 4095;
        Planes p;
        EXPECT_EQ(p.Direkt(*filter), 0);
        return p.Aus();
    };
    const auto soll3 = erwartet(std::make_unique<SigmaMoireFilter003>());
    const auto soll4 = erwartet(std::make_unique<SigmaMoireFilter004>());
    // Were both results equal, the loop below could not tell which filter an id had run.
    ASSERT_NE(soll3, soll4);
    struct Fall {
        int id;
        const std::vector<uint16_t>* soll;
    };
    for (const Fall& c : {Fall{8004, &soll3}, Fall{8005, &soll4}, Fall{8000, &soll4}, Fall{-1, &soll4}}) {
        SCOPED_TRACE(c.id);
        Planes p;
        ASSERT_EQ(p.Facade(*f, c.id), PVI_OK);
        EXPECT_EQ(p.Aus(), *c.soll);
    }
    // Each id answers with its filter's table in all three queries.
    for (int id : {8004, 8005}) {
        CTimeTable* t = f->GetZeitTabelle(id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t, f->GetZeitTabelleFilter(id));
        EXPECT_EQ(t, f->GetTimeTable(id));
        EXPECT_EQ(t->count, 24);
        EXPECT_EQ(std::string(t->texts[1]), "Klassifizierung Kasten0 Len = 2  : 24 26 0 0 ");
    }
    // Count and text are alike for both ids, so only the addresses show that the tables are
    // separate.
    EXPECT_NE(f->GetZeitTabelle(8004), f->GetZeitTabelle(8005));
}

TEST(SigmaMoireFacade, CountsAbortsAndRefusals) {
    auto f = NeueFacade();
    int neu[2] = {2, 25};
    f->SetParameter(PVI_ID_SIGMAMOIRE, neu, nullptr);
    SetzeRueckruf(f.get(), &Zaehle);
    gMeldungen = 0;
    Planes p;
    ASSERT_EQ(p.Facade(*f, 8005), PVI_OK);
    EXPECT_EQ(gMeldungen, 23);
    SetzeRueckruf(f.get(), &Stopp);
    EXPECT_EQ(p.Facade(*f, 8004), PVI_ABBRUCH);
    // Planes of another size: the filter's 8, nothing written.
    Planes q;
    Ebene schmal(24, 25);
    // Stopp is still installed here, yet the size code is expected and not PVI_ABBRUCH.
    EXPECT_EQ(f->SigmaMoire(8005, &q.r.m, &q.g.m, &q.b.m, &q.rOut.m, &schmal.m, &q.bOut.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(schmal.px, std::vector<uint16_t>(24 * 25, pvitest::kUnberuehrt));
    // A 25-pixel window does not fit 24 x 26: the box filter's 7.
    int gross[2] = {12, 20};
    f->SetParameter(PVI_ID_SIGMAMOIRE, gross, nullptr);
    // The window is 2 * 12 + 1 = 25 pixels: it would fit the 26 columns but exceeds the 24 rows.
    EXPECT_EQ(q.Facade(*f, 8005), 7);
}
