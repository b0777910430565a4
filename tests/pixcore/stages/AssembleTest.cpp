// The scan assembly stage: plane binding, what it hands the piezo-scan
// interface at each step, and a 2 x 2 scan in the documented order against
// the same calls made straight on an interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/Alloc.h"
#include "pixcore/DPSC_Assemble.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetPiezoScanKalibrierungsInterface.h"
#include "scan/PavetPiezoScanKalibrierungsInterface1.h"
#include "StufenFixture.h"

using stufentest::Lies;

namespace {

constexpr int kN = 16;  // raw frames and planes are kN x kN
using Ebene = std::vector<uint16_t>;

// Builds a raw frame whose pixels all lie 37 above those of frame k - 1, so a frame taken for
// another position changes the assembled planes. Pixel (1, 0) is 429 in frame 0 and 466 in frame
// 1. The largest possible value, 1410 for k = 3, stays below the grey limits used here.
Ebene Roh(int k) {
    Ebene px(kN * kN);
    for (int y = 0; y < kN; ++y)
        for (int x = 0; x < kN; ++x) px[y * kN + x] = static_cast<uint16_t>(400 + 37 * k + ((x * 29 + y * 41) % 900));
    return px;
}

// One call as the interface saw it.
struct Aufruf {
    // The name also tells overloads apart: a trailing 7 marks the forms with three extra output
    // planes, and Rot marks the step that takes an RGBRotPosition.
    std::string name;
    // Arguments a call does not have stay 0. For the statistics call, phase holds the number of
    // phases instead of the mode.
    int id = 0, phase = 0, low = 0, maxGrey = 0;
    RGBScanPosition pos;
    // Data addresses in argument order, not pixel contents, so a test can see which of its buffers
    // was passed in which place.
    std::vector<const uint16_t*> ebenen;
};

// A piezo-scan interface that records the assembly calls and runs them; the
// two output steps may answer given results instead.
class AufzeichnenderPiezo : public PavetPiezoScanKalibrierungsInterface1 {
public:
    using P = PavetPiezoScanKalibrierungsInterface1;
    AufzeichnenderPiezo() : P(nullptr) {}

    int AssembleStep3(int id, int phase, RGBScanPosition* pos, CI2Matrix* raw, CI2Matrix* r, CI2Matrix* g1,
                      CI2Matrix* g2, CI2Matrix* b, int saturation, CI2Matrix* counts) override {
        // The saturation limit goes into the maxGrey field, so one record type serves all calls.
        Merke("AssembleStep3", id, phase, pos, 0, saturation, {raw, r, g1, g2, b, counts});
        return P::AssembleStep3(id, phase, pos, raw, r, g1, g2, b, saturation, counts);
    }
    int AssembleStep2(int id, int phase, RGBScanPosition* pos, CI2Matrix* raw, CI2Matrix* r, CI2Matrix* g1,
                      CI2Matrix* g2, CI2Matrix* b) override {
        Merke("AssembleStep2", id, phase, pos, 0, 0, {raw, r, g1, g2, b});
        return P::AssembleStep2(id, phase, pos, raw, r, g1, g2, b);
    }
    int AssembleStep(int id, int phase, RGBScanPosition* pos, CI2Matrix* raw, CI2Matrix* r, CI2Matrix* g,
                     CI2Matrix* b) override {
        Merke("AssembleStep", id, phase, pos, 0, 0, {raw, r, g, b});
        return P::AssembleStep(id, phase, pos, raw, r, g, b);
    }
    int AssembleStep(int id, int phase, RGBRotPosition* pos, CI2Matrix* raw, CI2Matrix* r, CI2Matrix* g,
                     CI2Matrix* b) override {
        // Converted so that both position types fit the same record. The local object is enough
        // because Merke copies it.
        RGBScanPosition p(pos->x0, pos->y0, pos->sx, pos->sy);
        Merke("AssembleStepRot", id, phase, &p, 0, 0, {raw, r, g, b});
        return P::AssembleStep(id, phase, pos, raw, r, g, b);
    }
    int MirrorScanBorders(int id, int phase, RGBScanPosition* pos, CI2Matrix* r, CI2Matrix* g1, CI2Matrix* g2,
                          CI2Matrix* b) override {
        Merke("MirrorScanBorders", id, phase, pos, 0, 0, {r, g1, g2, b});
        // An answer of 0 or more replaces the real call; a negative one lets the base class do the
        // work. A test can therefore not prescribe an error code below zero.
        return spiegelAntwort >= 0 ? spiegelAntwort : P::MirrorScanBorders(id, phase, pos, r, g1, g2, b);
    }
    int EvaluateScanStatistik(int id, RGBScanPosition* pos, CBereich_Offset* region, CI2Matrix* p1, CI2Matrix* p2,
                              CI2Matrix* p3, CI2Matrix* p4, int low, int maxGrey, int phases, double* m1,
                              double* m2, double* m3, double* m4) override {
        Merke("EvaluateScanStatistik", id, phases, pos, low, maxGrey, {p1, p2, p3, p4});
        // Copied by value so that the region can still be checked once the stage's call has
        // returned.
        bereich = *region;
        return P::EvaluateScanStatistik(id, pos, region, p1, p2, p3, p4, low, maxGrey, phases, m1, m2, m3, m4);
    }
    int ScanBalance(int id, RGBScanPosition* pos, int low, int maxGrey, CI2Matrix* r, CI2Matrix* g1, CI2Matrix* g2,
                    CI2Matrix* b) override {
        Merke("ScanBalance", id, 0, pos, low, maxGrey, {r, g1, g2, b});
        return P::ScanBalance(id, pos, low, maxGrey, r, g1, g2, b);
    }
    int ScanOutput(int id, CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                   CI2Matrix* p4) override {
        // Output calls carry no position, so the record keeps a default one.
        Merke("ScanOutput", id, 0, nullptr, 0, maxGrey, {p1, p2, p3, p4});
        return ausgabeAntwort >= 0 ? ausgabeAntwort : P::ScanOutput(id, region, maxGrey, p1, p2, p3, p4);
    }
    int ScanOutput(int id, CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                   CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) override {
        Merke("ScanOutput7", id, 0, nullptr, 0, maxGrey, {p1, p2, p3, p4, o1, o2, o3});
        return ausgabeAntwort >= 0 ? ausgabeAntwort
                                   : P::ScanOutput(id, region, maxGrey, p1, p2, p3, p4, o1, o2, o3);
    }
    int ScanOutputWithFilter(int id, CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                             CI2Matrix* p4) override {
        Merke("ScanOutputWithFilter", id, 0, nullptr, 0, maxGrey, {p1, p2, p3, p4});
        return ausgabeAntwort >= 0 ? ausgabeAntwort
                                   : P::ScanOutputWithFilter(id, region, maxGrey, p1, p2, p3, p4);
    }
    int ScanOutputWithFilter(int id, CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                             CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) override {
        Merke("ScanOutputWithFilter7", id, 0, nullptr, 0, maxGrey, {p1, p2, p3, p4, o1, o2, o3});
        return ausgabeAntwort >= 0 ? ausgabeAntwort
                                   : P::ScanOutputWithFilter(id, region, maxGrey, p1, p2, p3, p4, o1, o2, o3);
    }

    // Kept in call order, which is how the tests check the sequence of steps.
    std::vector<Aufruf> aufrufe;
    CBereich_Offset bereich;
    // The second answer is shared by the four output overrides; -1 means that the real code runs.
    int spiegelAntwort = -1, ausgabeAntwort = -1;

private:
    void Merke(const char* name, int id, int phase, const RGBScanPosition* pos, int low, int maxGrey,
               std::initializer_list<CI2Matrix*> ebenen) {
        Aufruf a;
        a.name = name;
        a.id = id;
        a.phase = phase;
        a.low = low;
        a.maxGrey = maxGrey;
        if (pos) a.pos = *pos;
        // A null matrix is recorded as a null address rather than skipped, so the later entries
        // keep their argument index.
        for (CI2Matrix* m : ebenen) a.ebenen.push_back(m ? m->data : nullptr);
        aufrufe.push_back(a);
    }
};

// Five planes filled with 7, a value that differs from the 0 written by InitAssemble, so cleared
// and untouched planes can be told apart. The stage is bound to this memory, so the object has to
// outlive the stage's work on it.
struct Ebenen {
    Ebene p[5] = {Ebene(kN * kN, 7), Ebene(kN * kN, 7), Ebene(kN * kN, 7), Ebene(kN * kN, 7), Ebene(kN * kN, 7)};
    void Binde(DPSC_Assemble& s) {
        s.SetAssembleMatrizen(kN, kN, p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data());
    }
};

// Runs lauf with the stage working on p, then gives the stage its own interface back. Without the
// last step the stage would reach its destructor holding p, which in these tests is a stack object
// that it did not create.
template <class F>
void MitPiezo(DPSC_Assemble& s, PavetPiezoScanKalibrierungsInterface* p, F&& lauf) {
    PavetPiezoScanKalibrierungsInterface* eigenes = s.piezo;
    s.piezo = p;
    lauf();
    s.piezo = eigenes;
}

// The form with three buffers binds planes 1, 2 and 4 and leaves planes 3 and 5 as they were. The
// getters follow the same rule: with three pointers the third one reports plane 4, while with four
// it reports plane 3.
TEST(DPSC_Assemble, DreiPufferBindenPlane4) {
    DPSC_Assemble stufe;
    Ebenen e;
    e.Binde(stufe);
    Ebene a(8 * 4), b(8 * 4), c(8 * 4);
    EXPECT_EQ(stufe.SetAssembleMatrizen(8, 4, a.data(), b.data(), c.data()), 0);
    int w = 0, h = 0;
    uint16_t *p1 = nullptr, *p2 = nullptr, *p3 = nullptr, *p4 = nullptr, *p5 = nullptr;
    EXPECT_EQ(stufe.GetAssembleMatrizen(w, h, p1, p2, p3), 0);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(p1, a.data());
    EXPECT_EQ(p2, b.data());
    EXPECT_EQ(p3, c.data());
    EXPECT_EQ(stufe.GetAssembleMatrizen(w, h, p1, p2, p3, p4), 0);
    EXPECT_EQ(p3, e.p[2].data());  // plane3 as it was
    EXPECT_EQ(p4, c.data());
    EXPECT_EQ(stufe.GetAssembleMatrizen(w, h, p1, p2, p3, p4, p5), 0);
    EXPECT_EQ(p5, e.p[4].data());
    // Only the rebound planes take the new 8 x 4 size, so the planes of one stage can differ in
    // size.
    EXPECT_EQ(stufe.plane3.columns, kN);
}

TEST(DPSC_Assemble, InitAssembleNulltAlleFuenf) {
    DPSC_Assemble stufe;
    Ebenen e;
    e.Binde(stufe);
    EXPECT_EQ(stufe.InitAssemble(3), 0);
    EXPECT_EQ(stufe.mode, 3);
    for (const Ebene& p : e.p) EXPECT_EQ(p, Ebene(kN * kN, 0));

    // A bound plane without data: nothing changes.
    Ebenen f;
    f.Binde(stufe);
    // Binds the same four buffers again, but with no data for plane 5.
    stufe.SetAssembleMatrizen(kN, kN, f.p[0].data(), f.p[1].data(), f.p[2].data(), f.p[3].data(), nullptr);
    // The call is refused before it changes anything: the mode stays 3 and the four planes that do
    // have data keep their 7.
    EXPECT_EQ(stufe.InitAssemble(0), -1);
    EXPECT_EQ(stufe.mode, 3);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(f.p[k], Ebene(kN * kN, 7));
}

// What each operation hands the interface: ids from the modes, the mode as
// phase, the planes, the lower limits, the kept position, the mirrored one.
TEST(DPSC_Assemble, AufrufeAnDieSchnittstelle) {
    DPSC_Assemble stufe;
    AufzeichnenderPiezo p;
    Ebenen e;
    e.Binde(stufe);
    // Sets the mode that the assembly steps later pass on as their phase.
    stufe.InitAssemble(1);
    // With step mode 1 the steps, the statistics and the balance all use id 15003; the plain scan
    // further down runs with 15002.
    stufe.stepMode = 1;
    stufe.maxGrey = 4000;
    Ebene raw = Roh(0);
    // The position for AssembleStep3 differs from those of the earlier steps, so the later calls
    // reveal which one the stage kept.
    RGBScanPosition pos(0, 0, 2, 2), pos3(1, 0, 2, 2);
    RGBRotPosition rot(0, 1, 2, 2);
    double m[4][40] = {};
    CBereich ganz;
    ganz.Init(0, 0, kN - 1, kN - 1);
    MitPiezo(stufe, &p, [&] {
        stufe.AssembleStep(&pos, kN, kN, raw.data());
        stufe.AssembleStep(&rot, kN, kN, raw.data());
        stufe.AssembleStep2(&pos, kN, kN, raw.data());
        // Passes the mirrored position: (0, 0) in a 2 x 2 scan goes out as (1, 1).
        stufe.AssembleStep2i(&pos, kN, kN, raw.data());
        stufe.AssembleStep3(&pos3, kN, kN, raw.data());
        // Takes no position itself. This call and ScanBalance use the one kept from the step
        // before, here (1, 0).
        stufe.EvaluateScanStatistik(4, m[0], m[1], m[2], m[3]);
        stufe.ScanBalance();
    });
    const uint16_t* r = raw.data();
    const uint16_t* ebene[5] = {e.p[0].data(), e.p[1].data(), e.p[2].data(), e.p[3].data(), e.p[4].data()};
    struct Erwartet {
        const char* name;
        int id, phase, low, maxGrey, x0, y0;
        std::vector<const uint16_t*> ebenen;
    };
    // The steps with three colours use planes 1, 2 and 4 and skip plane 3. Plane 5 appears only in
    // AssembleStep3, as its last argument. The lower limit is 100 for the statistics and 50 for
    // the balance.
    const Erwartet erwartet[] = {
        {"AssembleStep", 15003, 1, 0, 0, 0, 0, {r, ebene[0], ebene[1], ebene[3]}},
        {"AssembleStepRot", 15003, 1, 0, 0, 0, 1, {r, ebene[0], ebene[1], ebene[3]}},
        {"AssembleStep2", 15003, 1, 0, 0, 0, 0, {r, ebene[0], ebene[1], ebene[2], ebene[3]}},
        {"AssembleStep2", 15003, 1, 0, 0, 1, 1, {r, ebene[0], ebene[1], ebene[2], ebene[3]}},
        {"AssembleStep3", 15003, 1, 0, 4000, 1, 0, {r, ebene[0], ebene[1], ebene[2], ebene[3], ebene[4]}},
        {"EvaluateScanStatistik", 15003, 4, 100, 4000, 1, 0, {ebene[0], ebene[1], ebene[2], ebene[3]}},
        {"ScanBalance", 15003, 0, 50, 4000, 1, 0, {ebene[0], ebene[1], ebene[2], ebene[3]}},
    };
    // Fatal on a mismatch, because the loop below indexes the expected table by the number of
    // recorded calls.
    ASSERT_EQ(p.aufrufe.size(), std::size(erwartet));
    for (size_t i = 0; i < p.aufrufe.size(); ++i) {
        const Aufruf& a = p.aufrufe[i];
        const Erwartet& x = erwartet[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.name, x.name);
        EXPECT_EQ(a.id, x.id);
        EXPECT_EQ(a.phase, x.phase);
        EXPECT_EQ(a.low, x.low);
        EXPECT_EQ(a.maxGrey, x.maxGrey);
        EXPECT_EQ(a.pos.x0, x.x0);
        EXPECT_EQ(a.pos.y0, x.y0);
        EXPECT_EQ(a.pos.sx, 2);
        EXPECT_EQ(a.pos.sy, 2);
        // Compares addresses, so a stage that worked on copies of the planes or of the raw frame
        // would fail here.
        EXPECT_EQ(a.ebenen, x.ebenen);
    }
    EXPECT_EQ(pos.x0, 0);  // the mirrored step left the caller's record alone
    EXPECT_EQ(pos.y0, 0);
    EXPECT_EQ(stufe.scanPosition.x0, 1);
    // The statistics cover the whole plane although the caller gives no region. The last row and
    // column are inclusive, hence 15 for a 16 x 16 plane.
    EXPECT_EQ(p.bereich.firstRow, 0);
    EXPECT_EQ(p.bereich.lastRow, kN - 1);
    EXPECT_EQ(p.bereich.lastColumn, kN - 1);
}

// The output operations mirror the borders (always 15002, the mode as
// phase), then merge with their own id, and answer the sum.
TEST(DPSC_Assemble, AusgabenSpiegelnUndSummieren) {
    struct Fall {
        const char* name;
        int id;
        // Gives the four output forms one signature; those without output buffers ignore the
        // pointer.
        std::function<int(DPSC_Assemble&, CBereich*, uint16_t*)> lauf;
    };
    const Fall faelle[] = {
        {"ScanOutput", 15005, [](DPSC_Assemble& s, CBereich* r, uint16_t*) { return s.ScanOutput(r); }},
        {"ScanOutput7", 15005,
         [](DPSC_Assemble& s, CBereich* r, uint16_t* o) {
             // The three output planes lie one after the other in a single buffer, at offsets 0,
             // 256 and 512.
             return s.ScanOutput(r, kN, kN, o, o + kN * kN, o + 2 * kN * kN);
         }},
        {"ScanOutputWithFilter", 15006,
         [](DPSC_Assemble& s, CBereich* r, uint16_t*) { return s.ScanOutputWithFilter(r); }},
        {"ScanOutputWithFilter7", 15006,
         [](DPSC_Assemble& s, CBereich* r, uint16_t* o) {
             return s.ScanOutputWithFilter(r, kN, kN, o, o + kN * kN, o + 2 * kN * kN);
         }},
    };
    for (const Fall& c : faelle) {
        SCOPED_TRACE(c.name);
        DPSC_Assemble stufe;
        stufe.stepMode = 1;  // not used by the outputs
        AufzeichnenderPiezo p;
        // The given answers keep the real code from running. As 3 and 4 differ, the sum 7 cannot
        // come from either call alone.
        p.spiegelAntwort = 3;
        p.ausgabeAntwort = 4;
        Ebenen e;
        e.Binde(stufe);
        // Mode 2 differs from step mode 1, so the phase recorded for the mirroring shows which of
        // the two was passed.
        stufe.InitAssemble(2);
        Ebene aus(3 * kN * kN);
        CBereich ganz;
        ganz.Init(0, 0, kN - 1, kN - 1);
        int r = 0;
        MitPiezo(stufe, &p, [&] { r = c.lauf(stufe, &ganz, aus.data()); });
        EXPECT_EQ(r, 7);
        ASSERT_EQ(p.aufrufe.size(), 2u);
        EXPECT_EQ(p.aufrufe[0].name, "MirrorScanBorders");
        EXPECT_EQ(p.aufrufe[0].id, 15002);
        EXPECT_EQ(p.aufrufe[0].phase, 2);
        EXPECT_EQ(p.aufrufe[1].name, c.name);
        EXPECT_EQ(p.aufrufe[1].id, c.id);
        // The stage's grey limit when no test has set another.
        EXPECT_EQ(p.aufrufe[1].maxGrey, 0x3fff);
        // Only the forms with separate outputs record seven planes; entries 4 to 6 are then the
        // caller's buffers.
        if (p.aufrufe[1].ebenen.size() == 7) {
            EXPECT_EQ(p.aufrufe[1].ebenen[4], aus.data());
            EXPECT_EQ(p.aufrufe[1].ebenen[6], aus.data() + 2 * kN * kN);
        }
    }
}

// A 2 x 2 scan in the documented order through the stage gives what the
// same calls straight on an interface give.
TEST(DPSC_Assemble, ZweiMalZweiScanInDerDokumentiertenReihenfolge) {
    // The x offset runs fastest. The last entry, (1, 1), is the position that the steps after the
    // assembly work with.
    const RGBScanPosition positionen[4] = {{0, 0, 2, 2}, {1, 0, 2, 2}, {0, 1, 2, 2}, {1, 1, 2, 2}};
    std::vector<Ebene> roh;
    for (int k = 0; k < 4; ++k) roh.push_back(Roh(k));
    CBereich ganz;
    ganz.Init(0, 0, kN - 1, kN - 1);

    DPSC_Assemble stufe;
    Ebenen e;
    // Prefilled with 9 so that the final check can tell written output from an untouched buffer.
    Ebene aus(3 * kN * kN, 9);
    double m[4][40] = {};
    EXPECT_EQ(stufe.SetAssembleMatrizen(kN, kN, e.p[0].data(), e.p[1].data(), e.p[2].data(), e.p[3].data(),
                                        e.p[4].data()),
              0);
    // Has to follow the binding, since it clears the planes bound at that moment, and has to come
    // before the first step, whose results it would otherwise wipe out.
    EXPECT_EQ(stufe.InitAssemble(0), 0);
    for (int k = 0; k < 4; ++k) {
        // A fresh copy for each step, because the call takes a pointer to a position it could
        // modify.
        RGBScanPosition pos = positionen[k];
        EXPECT_EQ(stufe.AssembleStep3(&pos, kN, kN, roh[k].data()), 0) << k;
    }
    EXPECT_EQ(stufe.EvaluateScanStatistik(4, m[0], m[1], m[2], m[3]), 0);
    EXPECT_EQ(stufe.ScanBalance(), 0);
    // Mirrors the borders itself before merging. The reference run below has to make that call
    // separately.
    EXPECT_EQ(stufe.ScanOutput(&ganz, kN, kN, aus.data(), aus.data() + kN * kN, aus.data() + 2 * kN * kN), 0);

    // The same straight on an interface.
    std::unique_ptr<PavetPiezoScanKalibrierungsInterface> p(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
    // The first two ints of block 15001 are settingA and settingB, which the stage above leaves at
    // their initial values.
    std::vector<int> ab(40, 0);
    ab[0] = ab[1] = 1;
    p->SetParameter(15001, ab.data(), nullptr);
    Ebenen r;
    // Does by hand what InitAssemble did for the stage.
    for (Ebene& x : r.p) std::fill(x.begin(), x.end(), 0);
    CI2Matrix q[5], rohM, o[3];
    for (int k = 0; k < 5; ++k) q[k].Init(kN, kN, r.p[k].data());
    Ebene refAus(3 * kN * kN, 9);
    for (int k = 0; k < 3; ++k) o[k].Init(kN, kN, refAus.data() + k * kN * kN);
    // Declared outside the loop because the statistics, the balance and the mirroring below need
    // the last position, as the stage keeps it.
    RGBScanPosition pos;
    for (int k = 0; k < 4; ++k) {
        pos = positionen[k];
        rohM.Init(kN, kN, roh[k].data());
        // Id 15002 and phase 0 match a stage with mode 0 and an unchanged step mode; q[4] takes
        // the place of plane 5.
        ASSERT_EQ(p->AssembleStep3(15002, 0, &pos, &rohM, &q[0], &q[1], &q[2], &q[3], 0x3fff, &q[4]), 0);
    }
    double n[4][40] = {};
    CBereich_Offset ganzOffset;
    ganzOffset.Init(0, 0, kN - 1, kN - 1);
    ASSERT_EQ(p->EvaluateScanStatistik(15002, &pos, &ganzOffset, &q[0], &q[1], &q[2], &q[3], 100, 0x3fff, 4, n[0],
                                       n[1], n[2], n[3]),
              0);
    ASSERT_EQ(p->ScanBalance(15002, &pos, 50, 0x3fff, &q[0], &q[1], &q[2], &q[3]), 0);
    // Has to run after the balance and before the output, the order in which the stage makes these
    // calls.
    ASSERT_EQ(p->MirrorScanBorders(15002, 0, &pos, &q[0], &q[1], &q[2], &q[3]), 0);
    ASSERT_EQ(p->ScanOutput(15005, &ganz, 0x3fff, &q[0], &q[1], &q[2], &q[3], &o[0], &o[1], &o[2]), 0);

    // Compares the planes after the whole sequence, so differences in the balance or the mirrored
    // borders show up as well as those in the assembly.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(e.p[k], r.p[k]) << "plane " << k + 1;
    EXPECT_EQ(aus, refAus);
    EXPECT_NE(aus, Ebene(3 * kN * kN, 9));
    // Only the first four entries of each row are compared, one for each of the four phases. The
    // doubles must match exactly, since both sides do the same arithmetic on the same data.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(m[k][i], n[k][i]);
}

// Checks both directions: the fields are written into the interface's blocks, then read back by a
// second stage.
TEST(DPSC_Assemble, PushSchreibtBlock15001UndMaxGrey) {
    DPSC_Assemble stufe;
    stufe.settingA = 5;
    stufe.settingB = 6;
    stufe.maxGrey = 1023;
    EXPECT_EQ(stufe.UpdateParameterToInterface(), 1);
    const stufentest::Block b = Lies(stufe.piezo, 15001);
    EXPECT_EQ(b.ints[0], 5);
    EXPECT_EQ(b.ints[1], 6);
    EXPECT_EQ(Lies(stufe.piezo, 1999).ints[0], 1023);
    DPSC_Assemble andere(stufe);  // shares the interface
    // Cleared first, so the values checked below can only have come from the interface.
    andere.settingA = andere.settingB = 0;
    andere.maxGrey = 0;
    EXPECT_EQ(andere.UpdateParameterFromInterface(), 1);
    EXPECT_EQ(andere.settingA, 5);
    EXPECT_EQ(andere.settingB, 6);
    EXPECT_EQ(andere.maxGrey, 1023);
}

TEST(DPSC_Assemble, OhneSchnittstelleMinusEins) {
    // Has to be armed before the stage is constructed, so that creating its interface fails and
    // piezo stays null. It is disarmed right afterwards to let the rest of the test allocate
    // normally.
    pfbase::AllocationFailureScope scheitern(1, true);
    DPSC_Assemble stufe;
    pfbase::DisarmAllocationFailure();
    ASSERT_EQ(stufe.piezo, nullptr);
    Ebenen e;
    e.Binde(stufe);
    Ebene raw = Roh(0);
    RGBScanPosition pos;
    RGBRotPosition rot;
    double m[4][40] = {};
    CBereich ganz;
    ganz.Init(0, 0, kN - 1, kN - 1);
    const std::vector<std::function<int()>> laeufe = {
        [&] { return stufe.AssembleStep(&pos, kN, kN, raw.data()); },
        [&] { return stufe.AssembleStep(&rot, kN, kN, raw.data()); },
        [&] { return stufe.AssembleStep2(&pos, kN, kN, raw.data()); },
        [&] { return stufe.AssembleStep2i(&pos, kN, kN, raw.data()); },
        [&] { return stufe.AssembleStep3(&pos, kN, kN, raw.data()); },
        [&] { return stufe.EvaluateScanStatistik(4, m[0], m[1], m[2], m[3]); },
        [&] { return stufe.ScanBalance(); },
        [&] { return stufe.ScanOutput(&ganz); },
        [&] { return stufe.ScanOutputWithFilter(&ganz); },
    };
    for (size_t i = 0; i < laeufe.size(); ++i) EXPECT_EQ(laeufe[i](), -1) << i;
    // The refused calls must leave the bound planes at their initial 7.
    for (const Ebene& p : e.p) EXPECT_EQ(p, Ebene(kN * kN, 7));
    // Clearing the planes and storing the mode involve only the stage's own data.
    EXPECT_EQ(stufe.InitAssemble(2), 0);  // needs no interface
}

}  // namespace
