// Output of every D-series member pinned value for value: a hash over the
// three planes of many small runs (both mosaic sizes, all four red phases,
// noisy and smooth content, 14- and 16-bit data, an inner region with planes
// of its own size) for several parameter blocks, and three samples of one
// run. Reworking the passes for speed must leave every value as it was;
// a deliberate change of behaviour re-records the constants here. Every
// case runs on each kernel copy the processor can take (baseline, AVX2).
#include "DSeriesFixture.h"
#include "pixcore/Golden.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

using namespace dtest;

namespace {

struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Wort(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    void Ebene(const std::vector<uint16_t>& p) {
        for (uint16_t v : p) {
            h ^= v & 0xff;
            h *= 1099511628211ull;
            h ^= v >> 8;
            h *= 1099511628211ull;
        }
    }
};

uint32_t Weiter(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// Triangle wave of the given period between 0 and `hoehe`.
int Dreieck(int t, int periode, int hoehe) {
    const int p = t % periode;
    const int halb = periode / 2;
    return (p < halb ? p : periode - p) * hoehe / halb;
}

enum class Inhalt { Rauschen, Glatt };

struct Mosaik {
    int zeilen, spalten, phase;
    Inhalt inhalt;
    int maxWert;  // also the grey maximum of the run
    bool innen;   // an inner region, planes of the region's size
};

// Noise over the whole range with a few samples at 65535 even for 14-bit
// runs; smooth content as crossing triangle waves, a colour per channel.
void Fuelle(Bild& b, const Mosaik& m, uint32_t seed) {
    uint32_t s = seed;
    for (int y = 0; y < m.zeilen; ++y)
        for (int x = 0; x < m.spalten; ++x) {
            int v;
            if (m.inhalt == Inhalt::Rauschen) {
                v = static_cast<int>(Weiter(s) % (static_cast<uint32_t>(m.maxWert) + 1));
                if (Weiter(s) % 53 == 0) v = 65535;
                if (Weiter(s) % 47 == 0) v = 0;
            } else {
                const int kanal = (y & 1) * 2 + (x & 1);
                v = 1 + Dreieck(x * (3 + kanal) + y * 5 + 7 * kanal, 61, m.maxWert / 2) +
                    Dreieck(y * 4 + x + 11 * kanal, 43, m.maxWert / 2 - 2);
            }
            b.X(y, x) = static_cast<uint16_t>(v);
        }
}

// The two small sizes keep every pass of the short runs; the longer runs
// move their area in by up to 44 samples a side, which only the large
// mosaic outlasts.
std::vector<Mosaik> Mosaike() {
    std::vector<Mosaik> v;
    for (int phase = 0; phase < 4; ++phase)
        for (Inhalt inhalt : {Inhalt::Rauschen, Inhalt::Glatt}) {
            for (int maxWert : {0x3fff, 0xffff}) {
                v.push_back({29, 37, phase, inhalt, maxWert, false});
                v.push_back({48, 64, phase, inhalt, maxWert, false});
            }
            v.push_back({100, 120, phase, inhalt, inhalt == Inhalt::Glatt ? 0xffff : 0x3fff,
                         false});
        }
    v.push_back({100, 120, 2, Inhalt::Rauschen, 0x3fff, true});
    v.push_back({100, 120, 1, Inhalt::Glatt, 0x3fff, true});
    return v;
}

struct Ergebnis {
    uint64_t hash;
    int r, g, b;  // at row 50, column 61 of the large noise mosaic, phase 1
};

// Every mosaic through one member with one parameter block; `nurGruen` runs
// D018's green-only entry point instead.
Ergebnis Fahre(const Mitglied& mitglied, const std::vector<int>& block, bool nurGruen) {
    Fnv fnv;
    Ergebnis e{0, -1, -1, -1};
    uint32_t seed = 12345;
    for (const Mosaik& m : Mosaike()) {
        const int r0 = m.innen ? 3 : 0, c0 = m.innen ? 5 : 0;
        const int rz = m.innen ? m.zeilen - 6 : m.zeilen, sz = m.innen ? m.spalten - 9 : m.spalten;
        Bild bild(m.zeilen, m.spalten, rz, sz);
        Fuelle(bild, m, seed++);
        CBereich_Offset reg;
        reg.Init(c0, r0, c0 + sz - 1, r0 + rz - 1);
        reg.redPhase = m.phase;
        auto g = mitglied.make();
        std::vector<int> p = block;
        double d = 0.8;
        g->Obj().SetParameter(p.data(), &d);
        g->Obj().maxGrey = m.maxWert;
        int rc;
        if (nurGruen) {
            auto& d18 = dynamic_cast<BMFarbinterpolationD018&>(g->Obj());
            rc = d18.InterpolateGruen(&reg, &bild.mBay, &bild.mG);
        } else {
            rc = g->Run(&reg, bild);
        }
        fnv.Wort(static_cast<uint32_t>(rc));
        fnv.Ebene(bild.r);
        fnv.Ebene(bild.g);
        fnv.Ebene(bild.b);
        if (m.zeilen == 100 && m.phase == 1 && m.inhalt == Inhalt::Rauschen && !m.innen) {
            e.r = bild.R(50, 61);
            e.g = bild.G(50, 61);
            e.b = bild.B(50, 61);
        }
    }
    e.hash = fnv.h;
    return e;
}

// A class derived outside the family may replace any step, so its passes
// go through the virtual table; with nothing replaced they must give what
// the family's own classes give.
template <class T>
struct Abgeleitet : T {};

template <class T>
Mitglied A(const char* name) {
    return {name, Art::Anteile, 0,
            [] { return std::unique_ptr<Glied>(new GliedT<Abgeleitet<T>>); }};
}

std::vector<Mitglied> AbgeleiteteMitglieder() {
    return {A<BMFarbinterpolationD001>("D001"), A<BMFarbinterpolationD004>("D004"),
            A<BMFarbinterpolationD008>("D008"), A<BMFarbinterpolationD012>("D012"),
            A<BMFarbinterpolationD013>("D013"), A<BMFarbinterpolationD015>("D015"),
            A<BMFarbinterpolationD016>("D016"), A<BMFarbinterpolationD017>("D017"),
            A<BMFarbinterpolationD018>("D018"), A<BMFarbinterpolationD019>("D019"),
            A<BMFarbinterpolationD030>("D030"), A<BMFarbinterpolationD031>("D031"),
            A<BMFarbinterpolationD032>("D032")};
}

struct Fall {
    const char* mitglied;
    int glatt, verf, offset, schwelle;
    bool nurGruen;
    uint64_t hash;
    int r, g, b;
};

// Member, smoothing iterations, refinement passes, share offset, peak
// threshold, green-only run; hash and the three samples.
// clang-format off
const Fall kFaelle[] = {
    {"D001", 2, 1, 1, 100, false, 0x70878720da5d453full, 6282, 13711, 10875},
    {"D001", 0, 1, 1, 100, false, 0x7df56396ca0aa3b2ull, 7753, 13711, 10452},
    {"D001", 1, 3, 5, 0, false, 0xe8eba7a9a6e4211eull, 7754, 13711, 10453},
    {"D001", 4, 6, 1, 300, false, 0x65ab281e838f97f5ull, 8010, 13711, 11815},
    {"D004", 2, 1, 1, 100, false, 0xff61be7ecdbe3fceull, 6266, 13711, 10857},
    {"D004", 0, 1, 1, 100, false, 0x0de7ee1d3d959ee2ull, 7755, 13711, 10448},
    {"D004", 1, 3, 5, 0, false, 0x9e08189906902e1cull, 7758, 13711, 10449},
    {"D004", 4, 6, 1, 300, false, 0x9c2d97a444180956ull, 8005, 13711, 11802},
    {"D008", 2, 1, 1, 100, false, 0x829c79028e4dab67ull, 6282, 13711, 10875},
    {"D008", 0, 1, 1, 100, false, 0xefd54914a2f6a306ull, 7753, 13711, 10452},
    {"D008", 1, 3, 5, 0, false, 0x19f7a74dfbd9f045ull, 7754, 13711, 10453},
    {"D008", 4, 6, 1, 300, false, 0x74484b7130ca3d57ull, 8009, 13711, 11814},
    {"D012", 2, 1, 1, 100, false, 0x2aaa4b26254ea2b7ull, 5626, 13711, 10072},
    {"D012", 0, 1, 1, 100, false, 0x1e8538b155c320daull, 7233, 13711, 9599},
    {"D012", 1, 3, 5, 0, false, 0x2e8ee82cba502db2ull, 7234, 13711, 9599},
    {"D012", 4, 6, 1, 300, false, 0xb4a4102fa0e5c76bull, 7335, 13711, 10962},
    {"D013", 2, 1, 1, 100, false, 0x734887f73793f96aull, 5528, 13731, 9859},
    {"D013", 0, 1, 1, 100, false, 0xe62d379bc037e87dull, 7256, 13731, 9426},
    {"D013", 1, 3, 5, 0, false, 0xaf502eb51dad1c3cull, 7257, 13731, 9427},
    {"D013", 4, 6, 1, 300, false, 0x2436f2149ec39613ull, 7657, 13731, 10879},
    {"D015", 2, 1, 1, 100, false, 0x323675b4ab095f73ull, 5528, 13731, 9859},
    {"D015", 0, 1, 1, 100, false, 0x756a8def17bbbb80ull, 7256, 13731, 9426},
    {"D015", 1, 3, 5, 0, false, 0x0dadb54754943226ull, 7257, 13731, 9427},
    {"D015", 4, 6, 1, 300, false, 0x4d094a0403b50c87ull, 7657, 13731, 10879},
    {"D016", 2, 1, 1, 100, false, 0x734887f73793f96aull, 5528, 13731, 9859},
    {"D016", 0, 1, 1, 100, false, 0xe62d379bc037e87dull, 7256, 13731, 9426},
    {"D016", 1, 3, 5, 0, false, 0xd69d465d99bc3a35ull, 6851, 11549, 11810},
    {"D016", 4, 6, 1, 300, false, 0x842870da989e0883ull, 8661, 10862, 10646},
    {"D017", 2, 1, 1, 100, false, 0x323675b4ab095f73ull, 5528, 13731, 9859},
    {"D017", 0, 1, 1, 100, false, 0x756a8def17bbbb80ull, 7256, 13731, 9426},
    {"D017", 1, 3, 5, 0, false, 0xdac6eec823cffa89ull, 6851, 11549, 11810},
    {"D017", 4, 6, 1, 300, false, 0x4ff261725f15cedcull, 8661, 10862, 10646},
    {"D018", 2, 1, 1, 100, false, 0xacce600c46c6af2cull, 6272, 13731, 10584},
    {"D018", 0, 1, 1, 100, false, 0x5ebe93afd2d931e6ull, 6272, 13731, 10584},
    {"D018", 1, 3, 5, 0, false, 0x7b88778e013da7eeull, 5379, 11549, 8254},
    {"D018", 4, 6, 1, 300, false, 0x3245b7364777cd3full, 5019, 10862, 8361},
    {"D019", 2, 1, 1, 100, false, 0x176d56a97ee3bb1bull, 6271, 13731, 10583},
    {"D019", 0, 1, 1, 100, false, 0x1fd4eff562e3a56dull, 6271, 13731, 10583},
    {"D019", 1, 3, 5, 0, false, 0x3d639067921629c3ull, 5378, 11549, 8252},
    {"D019", 4, 6, 1, 300, false, 0x4db3a613ce7c7767ull, 5018, 10862, 8357},
    {"D030", 2, 1, 1, 100, false, 0xa9988e87727c8ba1ull, 12354, 13731, 14359},
    {"D030", 0, 1, 1, 100, false, 0x43c94d75d3d45717ull, 11159, 13731, 14073},
    {"D030", 1, 3, 5, 0, false, 0xa57e2ab54d2702c8ull, 10464, 11549, 11581},
    {"D030", 4, 6, 1, 300, false, 0x0fa0a4813fb0d0ccull, 10123, 10862, 11344},
    {"D031", 2, 1, 1, 100, false, 0x899409f616ee5534ull, 12750, 13731, 14062},
    {"D031", 0, 1, 1, 100, false, 0xbd80c4b83e58d0c9ull, 11159, 13731, 13975},
    {"D031", 1, 3, 5, 0, false, 0x7e25470452fc2b9aull, 10668, 11549, 11559},
    {"D031", 4, 6, 1, 300, false, 0x2cd97c8299a25cf2ull, 10227, 10862, 11174},
    {"D032", 2, 1, 1, 100, false, 0x7d4a6c9e295d20a7ull, 12750, 13731, 14062},
    {"D032", 0, 1, 1, 100, false, 0x1ae5b43fa5a2cb7eull, 11159, 13731, 13975},
    {"D032", 1, 3, 5, 0, false, 0x3ced9845607c5f21ull, 10668, 11549, 11559},
    {"D032", 4, 6, 1, 300, false, 0xcd96f6b06e443f1aull, 10227, 10862, 11174},
    {"D018", 2, 1, 1, 100, true, 0x9a66c877f5436081ull, 48879, 13731, 48879},
    {"D018", 0, 4, 1, 100, true, 0x96d9b60302a74867ull, 48879, 11086, 48879},
};
// clang-format on

}  // namespace

class DSeriesGolden : public ::testing::TestWithParam<pixcore::Vektorpfad> {
protected:
    pixtest::PfadWahl wahl{GetParam()};
};

TEST_P(DSeriesGolden, EveryMemberKeepsItsOutput) {
    const std::vector<Mitglied> alle = AlleMitglieder();
    ASSERT_GT(sizeof kFaelle / sizeof kFaelle[0], 0u);
    for (const Fall& f : kFaelle) {
        const Mitglied* m = nullptr;
        for (const Mitglied& k : alle)
            if (std::string(k.name) == f.mitglied) m = &k;
        ASSERT_NE(m, nullptr) << f.mitglied;
        std::vector<int> block = Block(f.glatt, f.verf);
        block[5] = f.offset;
        block[6] = f.schwelle;
        const Ergebnis e = Fahre(*m, block, f.nurGruen);
        char zeile[200];
        std::snprintf(zeile, sizeof zeile, "{\"%s\", %d, %d, %d, %d, %s, 0x%016" PRIx64
                      "ull, %d, %d, %d},",
                      f.mitglied, f.glatt, f.verf, f.offset, f.schwelle,
                      f.nurGruen ? "true" : "false", e.hash, e.r, e.g, e.b);
        SCOPED_TRACE(zeile);
        EXPECT_EQ(e.hash, f.hash);
        EXPECT_EQ(e.r, f.r);
        EXPECT_EQ(e.g, f.g);
        EXPECT_EQ(e.b, f.b);
    }
}

TEST_P(DSeriesGolden, DerivedClassesGiveTheSameOutputThroughTheVirtualSteps) {
    const std::vector<Mitglied> abgeleitet = AbgeleiteteMitglieder();
    for (const Fall& f : kFaelle) {
        if (f.nurGruen || f.glatt != 2) continue;
        for (const Mitglied& m : abgeleitet) {
            if (std::string(m.name) != f.mitglied) continue;
            SCOPED_TRACE(f.mitglied);
            std::vector<int> block = Block(f.glatt, f.verf);
            block[5] = f.offset;
            block[6] = f.schwelle;
            const Ergebnis e = Fahre(m, block, false);
            EXPECT_EQ(e.hash, f.hash);
            EXPECT_EQ(e.g, f.g);
        }
    }
}

// Each output plane holds its own colour, so planes handed twice, or a
// plane that is the mosaic, could not get what separate planes get: every
// member, its own class and a derived one (every step through the virtual
// table), refuses them with 8 before anything is written.
TEST_P(DSeriesGolden, PlanesHandedTwiceAreRefusedBeforeAnythingIsWritten) {
    enum class Doppelt { GruenIstBlau, RotIstGruen, RotIstBlau, BlauIstMosaik, GruenImRot };
    std::vector<Mitglied> mitglieder = AlleMitglieder();
    for (const Mitglied& m : AbgeleiteteMitglieder()) mitglieder.push_back(m);
    for (const Mitglied& m : mitglieder)
        for (Doppelt d : {Doppelt::GruenIstBlau, Doppelt::RotIstGruen, Doppelt::RotIstBlau, Doppelt::BlauIstMosaik,
                          Doppelt::GruenImRot}) {
            SCOPED_TRACE(::testing::Message() << m.name << " case " << static_cast<int>(d));
            Bild bild(48, 64);
            Textur(bild, 16383, 7);
            const Bild vorher(bild);
            CBereich_Offset reg = Ganz(48, 64, 0);
            CI2Matrix r, g, b;
            r.Init(48, 64, bild.r.data());
            g.Init(48, 64, d == Doppelt::RotIstGruen ? bild.r.data() : bild.g.data());
            b.Init(48, 64, d == Doppelt::GruenIstBlau ? bild.g.data()
                           : d == Doppelt::RotIstBlau ? bild.r.data()
                           : d == Doppelt::BlauIstMosaik ? bild.bay.data()
                                                         : bild.b.data());
            // Green starting a row into red: the planes share all but a row.
            if (d == Doppelt::GruenImRot) g.Init(48, 64, bild.r.data() + 64);
            auto glied = m.make();
            std::vector<int> p = Block(1, 3);
            double dd = 0.8;
            glied->Obj().SetParameter(p.data(), &dd);
            EXPECT_EQ(glied->Obj().Interpolate(&reg, &bild.mBay, &r, &g, &b), 8);
            EXPECT_EQ(bild.r, vorher.r);
            EXPECT_EQ(bild.g, vorher.g);
            EXPECT_EQ(bild.b, vorher.b);
            EXPECT_EQ(bild.bay, vorher.bay);
        }
}

// The steps a derived class replaces are the ones its passes run.
TEST_P(DSeriesGolden, ReplacedStepsAreCalled) {
    struct Gruen : BMFarbinterpolationD032 {
        int KruemmungsInterpolationW(const uint16_t*) override { return 111; }
        int KruemmungsInterpolationS(const uint16_t*) override { return 111; }
        int FarbtonKruemmungsMass(const uint16_t*, const uint16_t*, int) override { return 0; }
        int KruemmungsInterpolation1W(const uint16_t*) override { return 222; }
        int KruemmungsInterpolation1S(const uint16_t*) override { return 222; }
        int FarbKorrelation4_0(const uint16_t*, const uint16_t*, const uint16_t*, int,
                               int) override {
            schaetzung1 = schaetzung2 = 5;
            mass1 = mass2 = 0;
            ++korrelationen;
            return 1;
        }
        int FarbDifferenzAnpassung(const uint16_t*, const uint16_t*, int, int) override {
            return kDifferenzOffset + 7;
        }
        int FarbDifferenzInterpolation(uint16_t* d, const uint16_t*, int, int) override {
            *d = kDifferenzOffset + 7;
            return 0;
        }
        int FarbDifferenzKruemmungsreduktion(const uint16_t*, uint16_t* out, int, int) override {
            *out = kDifferenzOffset + 7;
            return 0;
        }
        int korrelationen = 0;
    };
    Bild bild(80, 90);
    Textur(bild, 0x3fff, 7);
    CBereich_Offset reg = Ganz(80, 90, 0);
    Gruen g;
    ASSERT_EQ(g.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    EXPECT_GT(g.korrelationen, 0);
    // The colour sites keep the first green choice (the mean of the two
    // estimates, the measures being 0); the refinement pass, on the grid
    // moved by one column, writes the green sites. Every difference is 7.
    const int rand = g.GetMaxRand();
    ASSERT_LT(rand, 30);
    for (int y = rand; y < 80 - rand; ++y)
        for (int x = rand; x < 90 - rand; ++x) {
            const bool farbe = (y & 1) == (x & 1);
            const int gruen = farbe ? 111 : 222;
            ASSERT_EQ(bild.G(y, x), gruen) << y << " " << x;
            ASSERT_EQ(bild.R(y, x), gruen + 7) << y << " " << x;
            ASSERT_EQ(bild.B(y, x), gruen + 7) << y << " " << x;
        }
}

// D032's difference passes on areas from a few cells to none: mosaics
// whose last passes keep 0 to 5 row pairs and cells, with regions that
// start on odd rows and columns, each red phase, 14- and 16-bit data and
// 0 to 3 smoothing iterations (so the passes number 9 to 15). Each pass
// moves in by two samples a side, so somewhere in every run a pass reads
// around a row pair that the pass before it was the last to write.
struct KleinFall {
    int glatt;
    uint64_t hash;
};

// clang-format off
const KleinFall kKleinFaelle[] = {
    {0, 0x096e2c15ce5cc285ull}, {1, 0x31f7a8e3107628b4ull}, {2, 0x4559b18c8d08e86full}, {3, 0x64de3adc925b4cfeull},
};
// clang-format on

TEST_P(DSeriesGolden, D032KeepsItsOutputOnSmallAndOddAreas) {
    for (const KleinFall& f : kKleinFaelle) {
        Fnv fnv;
        uint32_t seed = 555;
        // The passes take 4 x their number off each dimension; the sizes
        // run from a few samples short of that to a few row pairs past it.
        const int basis = 4 * (9 + 2 * f.glatt) + 4;
        for (int zeilen = basis - 6; zeilen <= basis + 13; ++zeilen) {
            const int spalten = 2 * basis + 7 - zeilen;
            const bool innen = zeilen % 3 != 0;
            const int r0 = innen ? 1 + zeilen % 2 : 0, c0 = innen ? 1 + (zeilen / 2) % 2 : 0;
            const int rz = zeilen - 2 * r0, sz = spalten - c0 - 1;
            const Mosaik m{zeilen, spalten, zeilen % 4, zeilen % 5 == 0 ? Inhalt::Glatt : Inhalt::Rauschen,
                           zeilen % 2 ? 0xffff : 0x3fff, innen};
            Bild bild(zeilen, spalten, rz, sz);
            Fuelle(bild, m, seed++);
            CBereich_Offset reg;
            reg.Init(c0, r0, c0 + sz - 1, r0 + rz - 1);
            reg.redPhase = m.phase;
            BMFarbinterpolationD032 d;
            std::vector<int> p = Block(f.glatt, 1);
            double dd = 0.8;
            d.SetParameter(p.data(), &dd);
            d.maxGrey = m.maxWert;
            fnv.Wort(static_cast<uint32_t>(d.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB)));
            fnv.Ebene(bild.r);
            fnv.Ebene(bild.g);
            fnv.Ebene(bild.b);
        }
        char zeile[80];
        std::snprintf(zeile, sizeof zeile, "{%d, 0x%016" PRIx64 "ull},", f.glatt, fnv.h);
        SCOPED_TRACE(zeile);
        EXPECT_EQ(fnv.h, f.hash);
    }
}

// The demo's scene (colour bars, grey ramp, zone plate) through all four
// red phases, with the facade's default parameter block.
struct SzenenFall {
    const char* mitglied;
    uint64_t hash;
};

// clang-format off
const SzenenFall kSzenenFaelle[] = {
    {"D001", 0x8a249032df6361e8ull}, {"D004", 0x2bfc9ace68afc6a1ull}, {"D008", 0x7782a56259129f5dull}, {"D012", 0xc37c74732a9bdd8full},
    {"D013", 0xc3660593d702cf40ull}, {"D015", 0x688c0baa20490251ull}, {"D016", 0xc3660593d702cf40ull}, {"D017", 0x688c0baa20490251ull},
    {"D018", 0x0dccba5f58d7fa66ull}, {"D019", 0x984659b341f49f82ull}, {"D030", 0x94b4e77f90111d75ull}, {"D031", 0x4a9a2ed1a3fe10d5ull},
    {"D032", 0x3849db46f816ae33ull},
};
// clang-format on

TEST_P(DSeriesGolden, EveryMemberKeepsItsOutputOnTheDemoScene) {
    const int zeilen = 72, spalten = 96;
    const TestSzene szene(zeilen, spalten);
    const std::vector<Mitglied> alle = AlleMitglieder();
    for (const SzenenFall& f : kSzenenFaelle) {
        const Mitglied* m = nullptr;
        for (const Mitglied& k : alle)
            if (std::string(k.name) == f.mitglied) m = &k;
        ASSERT_NE(m, nullptr) << f.mitglied;
        pixtest::Fnv64 fnv;
        for (int phase = 0; phase < 4; ++phase) {
            Bild bild(zeilen, spalten);
            bild.Mosaic(phase, [&](int y, int x) {
                const size_t i = static_cast<size_t>(y) * spalten + x;
                return demotest::Rgb{szene.red[i], szene.green[i], szene.blue[i]};
            });
            CBereich_Offset reg = Ganz(zeilen, spalten, phase);
            auto g = m->make();
            std::vector<int> p = Block(2, 1);
            double d = 0.8;
            g->Obj().SetParameter(p.data(), &d);
            fnv.Wort(static_cast<uint32_t>(g->Run(&reg, bild)));
            fnv.Ebene(bild.r);
            fnv.Ebene(bild.g);
            fnv.Ebene(bild.b);
        }
        char zeile[80];
        std::snprintf(zeile, sizeof zeile, "{\"%s\", 0x%016" PRIx64 "ull},", f.mitglied, fnv.h);
        SCOPED_TRACE(zeile);
        EXPECT_EQ(fnv.h, f.hash);
    }
}

INSTANTIATE_TEST_SUITE_P(Pfade, DSeriesGolden, ::testing::ValuesIn(pixtest::Vektorpfade()),
                         pixtest::PfadParameterName);
