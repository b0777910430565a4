// Every filter entry of the facade and of the anti-moire interface, with
// every id of its range, on planes of every small size and of odd shapes:
// each call answers (a result or a refusal), none ends the process, and
// under the sanitizers none reads or writes outside the planes or divides
// by zero. The filters take their default settings, as a host that never
// set a block runs them.
#include "FacadeFixture.h"

#include "pixcore/Matrizen.h"
#include "pixcore/PavetAntiMoireInterface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using pvitest::Ebene;
using pvitest::NeueFacade;

struct Form {
    int rows, cols;
};

// Squares 1 .. 64 and shapes with one small and one large size.
std::vector<Form> Formen() {
    std::vector<Form> f;
    for (int n = 1; n <= 64; ++n) f.push_back({n, n});
    for (const Form& s : {Form{1, 64}, Form{64, 1}, Form{2, 33}, Form{33, 2}, Form{3, 5}, Form{5, 3}, Form{7, 64},
                          Form{64, 7}, Form{23, 41}, Form{41, 23}, Form{39, 40}, Form{17, 96}})
        f.push_back(s);
    return f;
}

// Six planes (three inputs, three outputs) and a Bayer plane, textured.
struct Planes {
    explicit Planes(Form f)
        : r(f.rows, f.cols), g(f.rows, f.cols), b(f.rows, f.cols), ro(f.rows, f.cols), go(f.rows, f.cols),
          bo(f.rows, f.cols), raw(f.rows, f.cols), rawOut(f.rows, f.cols) {
        uint32_t seed = static_cast<uint32_t>(f.rows * 131 + f.cols);
        for (Ebene* e : {&r, &g, &b, &raw})
            for (uint16_t& v : e->px) {
                seed = seed * 1103515245u + 12345u;
                v = static_cast<uint16_t>((seed >> 9) % 0x3fff);
            }
        region.Init(0, 0, f.cols - 1, f.rows - 1);
        region.redPhase = 0;
        bereich.Init(0, 0, f.cols - 1, f.rows - 1);
    }
    Ebene r, g, b, ro, go, bo, raw, rawOut;
    CBereich_Offset region;
    CBereich bereich;
};

using Aufruf = int (*)(PavetInterpolationsInterface&, int, Planes&);

struct Eintrag {
    const char* name;
    int firstId, lastId;
    Aufruf run;
};

const Eintrag kEintraege[] = {
    {"SigmaMoire", 8000, 8010,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.SigmaMoire(id, &p.r.m, &p.g.m, &p.b.m, &p.ro.m, &p.go.m, &p.bo.m);
     }},
    {"AntiSiebMoire", 4000, 4012,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.AntiSiebMoire(id, &p.region, &p.r.m, &p.g.m, &p.b.m, &p.ro.m, &p.go.m, &p.bo.m);
     }},
    {"BandpassAntiMoire", 7000, 7010,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.BandpassAntiMoire(id, &p.region, &p.r.m, &p.g.m, &p.b.m, &p.ro.m, &p.go.m, &p.bo.m);
     }},
    {"FarbGlaettung", 9000, 9010,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.FarbGlaettung(id, &p.r.m, &p.g.m, &p.b.m, &p.ro.m, &p.go.m, &p.bo.m);
     }},
    {"RauschFilter in place", 6000, 6030,
     [](PavetInterpolationsInterface& f, int id, Planes& p) { return f.RauschFilter(id, &p.r.m, &p.g.m, &p.b.m); }},
    {"RauschFilter region", 6000, 6030,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.RauschFilter(id, &p.region, &p.r.m, &p.g.m, &p.b.m, &p.ro.m, &p.go.m, &p.bo.m);
     }},
    {"RauschFilter plane", 6000, 6030,
     [](PavetInterpolationsInterface& f, int id, Planes& p) { return f.RauschFilter(id, &p.raw.m); }},
    {"RauschFilter plane region", 6000, 6030,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.RauschFilter(id, &p.region, &p.raw.m, &p.rawOut.m);
     }},
    {"RauschFilterBayermask", 6000, 6030,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.RauschFilterBayermask(id, &p.region, &p.raw.m, &p.rawOut.m);
     }},
    {"SchaerfeFilter in place", 11000, 11020,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.SchaerfeFilter(id, &p.r.m, &p.g.m, &p.b.m);
     }},
    {"SchaerfeFilter region", 11000, 11020,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.SchaerfeFilter(id, &p.bereich, &p.r.m, &p.g.m, &p.b.m, &p.ro.m, &p.go.m, &p.bo.m);
     }},
    {"ToneMapping in place", 20000, 20010,
     [](PavetInterpolationsInterface& f, int id, Planes& p) { return f.ToneMapping(id, &p.r.m, &p.g.m, &p.b.m); }},
    {"ToneMapping plane", 20000, 20010,
     [](PavetInterpolationsInterface& f, int id, Planes& p) { return f.ToneMapping(id, &p.raw.m); }},
    {"FarbRauschTiefenwertFilter", 12000, 12010,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.FarbRauschTiefenwertFilter(id, &p.bereich, &p.r.m, &p.g.m, &p.b.m);
     }},
    {"RGBDynamikanpassung", 14000, 14010,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.RGBDynamikanpassung(id, 50, &p.r.m, &p.g.m, &p.b.m);
     }},
    {"Verzeichnungskorrektur", 19000, 19010,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.Verzeichnungskorrektur(id, &p.r.m, &p.g.m, &p.b.m, &p.ro.m, &p.go.m, &p.bo.m);
     }},
    {"Desmear", 13000, 13010,
     [](PavetInterpolationsInterface& f, int id, Planes& p) { return f.Desmear(id, &p.raw.m); }},
    {"DesmearPur", 13000, 13010,
     [](PavetInterpolationsInterface& f, int id, Planes& p) { return f.DesmearPur(id, &p.raw.m); }},
    {"Destitch", 16000, 16010,
     [](PavetInterpolationsInterface& f, int id, Planes& p) { return f.Destitch(id, &p.raw.m); }},
    {"RGBAbtastung", 17000, 17015,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.RGBAbtastung(id, &p.r.m, &p.g.m, &p.b.m, &p.ro.m, &p.go.m, &p.bo.m);
     }},
    {"PreviewAbtastung", 17000, 17015,
     [](PavetInterpolationsInterface& f, int id, Planes& p) {
         return f.PreviewAbtastung(id, &p.r.m, &p.g.m, &p.b.m, &p.ro.m, &p.go.m, &p.bo.m);
     }},
};

// Named by its entry in the test's listing.
void PrintTo(const Eintrag& e, std::ostream* os) {
    for (const char* c = e.name; *c; ++c) *os << (*c == ' ' ? '_' : *c);
}

class KleineEbenen : public ::testing::TestWithParam<Eintrag> {};

TEST_P(KleineEbenen, EverySizeAnswers) {
    const Eintrag& e = GetParam();
    auto facade = NeueFacade();
    ASSERT_TRUE(facade);
    for (const Form& form : Formen())
        for (int id = e.firstId; id <= e.lastId; ++id) {
            Planes p(form);
            SCOPED_TRACE(::testing::Message() << e.name << " id " << id << " on " << form.rows << " x " << form.cols);
            e.run(*facade, id, p);  // any answer will do; the call must return
        }
}

INSTANTIATE_TEST_SUITE_P(Facade, KleineEbenen, ::testing::ValuesIn(kEintraege),
                         [](const ::testing::TestParamInfo<Eintrag>& i) { return std::to_string(i.index); });

// The anti-moire interface runs the sigma filters with its own settings.
TEST(KleineEbenenAntiMoire, EverySizeAnswers) {
    std::unique_ptr<PavetAntiMoireInterface> a(CreatePavetAntiMoireInterface(0x3fff));
    ASSERT_TRUE(a);
    for (const Form& form : Formen())
        for (int id = 8000; id <= 8010; ++id) {
            Planes p(form);
            SCOPED_TRACE(::testing::Message() << "SigmaMoire id " << id << " on " << form.rows << " x " << form.cols);
            a->SigmaMoire(id, &p.r.m, &p.g.m, &p.b.m, &p.ro.m, &p.go.m, &p.bo.m);
        }
}

// A sigma filter whose distance has no neighbour for the middle pixels
// still gives a defined image: the filter answers and writes every output
// pixel, the same on every run.
TEST(KleineEbenenAntiMoire, SigmaFiltersOnPlanesBelowTwiceTheirDistance) {
    std::unique_ptr<PavetAntiMoireInterface> a(CreatePavetAntiMoireInterface(0x3fff));
    for (int id : {8004, 8005})
        for (int n : {23, 31, 39}) {
            SCOPED_TRACE(::testing::Message() << "id " << id << " on " << n << " x " << n);
            Planes p({n, n}), q({n, n});
            EXPECT_EQ(a->SigmaMoire(id, &p.r.m, &p.g.m, &p.b.m, &p.ro.m, &p.go.m, &p.bo.m), 0);
            EXPECT_EQ(a->SigmaMoire(id, &q.r.m, &q.g.m, &q.b.m, &q.ro.m, &q.go.m, &q.bo.m), 0);
            EXPECT_EQ(p.ro.px, q.ro.px);
            EXPECT_EQ(p.bo.px, q.bo.px);
            for (uint16_t v : p.ro.px) ASSERT_NE(v, pvitest::kUnberuehrt);
        }
}

} // namespace
