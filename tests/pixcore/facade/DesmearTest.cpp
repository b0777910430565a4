// Desmearing and destitching through the facade: each operation and id
// against the function it names run directly, the smear filter's refusal,
// the destitcher's seam mode, and refused input.
#include "FacadeFixture.h"

#include "base/Alloc.h"
#include "core/Desmear.h"
#include "core/DualOutputKorrektur.h"
#include "filters/RGGBBitmapDestitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using pvitest::Ebene;
using pvitest::NeueFacade;
using pvitest::Schritte;

using P = PavetInterpolationsInterface1;

// A raw frame with bright columns that smear.
Ebene Roh(int rows, int cols) {
    // The ramp adds 0 to 255 to a base of 800, and columns 3, 10, 17 and so on get another 9000.
    // Pixel (0, 3) is 800 + 111 + 9000 = 9911, and the highest possible value, 10055, stays below
    // the 0x3fff passed to the smear functions.
    Ebene e(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            e.At(y, x) = static_cast<uint16_t>(800 + ((x * 37 + y * 11) & 0xff) + (x % 7 == 3 ? 9000 : 0));
    return e;
}

// Writes the smear block of the facade, which keeps the values for the operations that follow. The
// doubles go in the order a, b, c, the same order in which Faelle passes them to the direct
// functions.
void SmearBlock(P& f, double a, double b, double c, int n) {
    int ints[1] = {n};
    double d[3] = {a, b, c};
    f.SetParameter(PVI_ID_DESMEAR, ints, d);
}

using Operation = int (P::*)(int, CI2Matrix*);
using Funktion = std::function<int(CI2Matrix*)>;

// One row pairs a facade operation and id with the function expected to do the same work. The
// operation is a member pointer, so the tests call it on their own facade as (f.*op)(id, image).
struct Fall {
    const char* name;
    Operation op;
    int id;
    Funktion direkt;
};

// The same id can mean different functions: 13002 is recursive for Desmear but the column mean for
// both Kodak operations. Ids without a case of their own, such as -1, expect a fallback: the
// difference method for DesmearPur, the recursive one for Desmear. The lambdas capture by value
// because the returned rows outlive the parameters.
std::vector<Fall> Faelle(double a, double b, double c, int n, int max) {
    const Funktion purRekursiv = [=](CI2Matrix* m) { return DesmearPurRekursiv(m, a, b, max); };
    const Funktion purDifferenz = [=](CI2Matrix* m) { return DesmearPurDifferenz(m, a, b, max); };
    const Funktion purSaettigung = [=](CI2Matrix* m) { return DesmearPurDifferenzMitSaettigung(m, a, b, max); };
    const Funktion purSpalten = [=](CI2Matrix* m) { return DesmearPurSpaltenMittel(m, a, b, max); };
    const Funktion rekursiv = [=](CI2Matrix* m) { return DesmearRekursiv(m, a, b, c, n, max); };
    const Funktion spalten = [=](CI2Matrix* m) { return DesmearSpaltenMittel(m, a, b, c, n, max); };
    return {
        {"DesmearPur 13002", &P::DesmearPur, 13002, purRekursiv},
        {"DesmearPur 13003", &P::DesmearPur, 13003, purDifferenz},
        {"DesmearPur 13004", &P::DesmearPur, 13004, purSaettigung},
        {"DesmearPur 13005", &P::DesmearPur, 13005, purSpalten},
        {"DesmearPur -1", &P::DesmearPur, -1, purDifferenz},
        {"DesmearPur 13099", &P::DesmearPur, 13099, purDifferenz},
        {"Desmear 13003", &P::Desmear, 13003, spalten},
        {"Desmear 13002", &P::Desmear, 13002, rekursiv},
        {"Desmear -1", &P::Desmear, -1, rekursiv},
        {"Desmear 13005", &P::Desmear, 13005, rekursiv},
        {"DesmearPurKodak 13002", &P::DesmearPurKodak, 13002, purSpalten},
        {"DesmearPurKodak -1", &P::DesmearPurKodak, -1, purSpalten},
        {"DesmearKodak 13002", &P::DesmearKodak, 13002, spalten},
        {"DesmearKodak -1", &P::DesmearKodak, -1, spalten},
    };
}

// The lines per output row (int 0 of block 13001) reach the smear model as
// they are written.
TEST(Desmear, EachOperationAndIdRunsTheSmearFunctionItNames) {
    auto f = NeueFacade();
    SmearBlock(*f, 100.0, 2.5, 1.5, 3);
    // The direct functions need the same values as the facade: the block just written, and 0x3fff
    // as the maximum grey value.
    for (const Fall& fall : Faelle(100.0, 2.5, 1.5, 3, 0x3fff)) {
        SCOPED_TRACE(fall.name);
        Ebene bild = Roh(24, 20), erwartet = Roh(24, 20);
        ASSERT_EQ(fall.direkt(&erwartet.m), 0);
        // Without this guard, a function that changes nothing would let the comparison below pass
        // even if the facade did no work.
        ASSERT_NE(erwartet.px, bild.px);
        EXPECT_EQ(((*f).*fall.op)(fall.id, &bild.m), PVI_OK);
        EXPECT_EQ(bild.px, erwartet.px);
        // The facade is shared by all rows, so finding exactly these two steps also shows that the
        // step table starts afresh with each operation.
        const std::vector<std::pair<int, std::string>> soll = {{0, "Start : 24 20 0 0"}, {1, "Ende : 24 20 0 0"}};
        EXPECT_EQ(Schritte(*f), soll);
        EXPECT_FALSE(f->operationLaeuft);
    }
}

// With a = b = c = 0 every variant has a zero divisor: the refusal reaches
// the caller and the frame stays as it was.
TEST(Desmear, RefusalOfTheSmearFilterIsPassedOn) {
    auto f = NeueFacade();
    SmearBlock(*f, 0.0, 0.0, 0.0, 7);
    for (const Fall& fall : Faelle(0.0, 0.0, 0.0, 7, 0x3fff)) {
        SCOPED_TRACE(fall.name);
        Ebene bild = Roh(12, 10);
        const std::vector<uint16_t> vorher = bild.px;
        // The direct function is not run here. The table supplies just operation and id, and the
        // expected code is written out.
        EXPECT_EQ(((*f).*fall.op)(fall.id, &bild.m), -2);
        EXPECT_EQ(bild.px, vorher);
    }
}

TEST(Desmear, MissingImageOrBuffersAreReported) {
    auto f = NeueFacade();
    CI2Matrix leer;
    for (const Fall& fall : Faelle(100, 2.5, 1.5, 3, 0x3fff)) {
        SCOPED_TRACE(fall.name);
        EXPECT_EQ(((*f).*fall.op)(fall.id, nullptr), PVI_FEHLER_GROESSE);
        EXPECT_EQ(((*f).*fall.op)(fall.id, &leer), PVI_FEHLER_GROESSE);
        Ebene bild = Roh(12, 10);
        const std::vector<uint16_t> vorher = bild.px;
        {
            // The inner braces end the forced failure before the checks below and the next row,
            // which need working allocations.
            pfbase::AllocationFailureScope scope(1);
            EXPECT_EQ(((*f).*fall.op)(fall.id, &bild.m), PVI_FEHLER_SPEICHER);
        }
        EXPECT_EQ(bild.px, vorher);
        EXPECT_FALSE(f->operationLaeuft);
    }
}

// ---------------------------------------------------------------------------
// Destitch

// 552 x 336 with a gain step across every seam of the six-tile layout.
Ebene Naehte() {
    // Columns split at 176 and 376, rows at 168, giving tiles 0 to 5. The level depends on whether
    // row and column are even or odd, so neighbouring pixels differ even inside a tile. Pixel
    // (200, 400) lies in tile 5 with level 4000 and becomes 4000 * 1.05 = 4200.
    Ebene e(336, 552);
    const double gain[6] = {1.00, 1.04, 0.97, 1.03, 0.98, 1.05};
    const int level[4] = {4000, 6000, 6100, 3000};
    for (int y = 0; y < 336; ++y)
        for (int x = 0; x < 552; ++x) {
            const int t = (x < 176 ? 0 : x < 376 ? 1 : 2) + (y < 168 ? 0 : 3);
            e.At(y, x) = static_cast<uint16_t>(std::lround(level[(y & 1) * 2 + (x & 1)] * gain[t]));
        }
    return e;
}

// The destitcher works directly on the pixels of e, which must therefore outlive d. Its
// constructor takes columns before rows, the reverse of Ebene, and the mode has to be set before
// Destitch runs.
Ebene DirektDestitch(int mode) {
    Ebene e = Naehte();
    TRGGBBitmapDestitchHV d(e.px.data(), e.m.columns, e.m.rows);
    d.mode = mode;
    d.Destitch();
    return e;
}

TEST(Destitch, SixteenThousandTwoTakesTheSeamModeOfBlock16001OtherIdsTheirOwn) {
    auto f = NeueFacade();
    int ints[3];
    double d;
    // Reading the block first lets the test write it back with just the seam mode changed.
    f->GetParameter(PVI_ID_AUSGANGSNAHT, ints, &d);
    EXPECT_EQ(ints[2], 3);
    // Mode 1 differs both from the default 3 and from the 2 expected for the other ids, so
    // ignoring the block or applying it to all ids would fail.
    ints[2] = 1;
    f->SetParameter(PVI_ID_AUSGANGSNAHT, ints, &d);
    struct Fall {
        int id, mode;
    };
    for (const Fall& fall : {Fall{16002, 1}, Fall{16010, 2}, Fall{-1, 2}}) {
        SCOPED_TRACE(fall.id);
        Ebene bild = Naehte();
        const Ebene erwartet = DirektDestitch(fall.mode);
        ASSERT_EQ(f->Destitch(fall.id, &bild.m), PVI_OK);
        EXPECT_EQ(bild.px, erwartet.px);
        EXPECT_EQ(Schritte(*f).back(), std::make_pair(1, std::string("Ende : 336 552 0 0")));
    }
    // The modes differ on this frame, so the comparison tells them apart.
    EXPECT_NE(DirektDestitch(1).px, DirektDestitch(2).px);
}

TEST(Destitch, SeamMixingRunsWithBlock16001) {
    auto f = NeueFacade();
    int ints[3];
    double d;
    f->GetParameter(PVI_ID_AUSGANGSNAHT, ints, &d);
    int erwartetInts[3];
    double erwartetD;
    // A freshly constructed corrector supplies the expected defaults, so the test holds no copy of
    // the numbers.
    CDualOutputCorrectionRR00().GetParameter(erwartetInts, &erwartetD);
    EXPECT_EQ(std::vector<int>(ints, ints + 3), std::vector<int>(erwartetInts, erwartetInts + 3));
    EXPECT_EQ(d, erwartetD);
    ints[0] = 64;
    ints[1] = 16;
    f->SetParameter(PVI_ID_AUSGANGSNAHT, ints, &d);
    for (int id : {16003, 16004}) {
        SCOPED_TRACE(id);
        Ebene bild = Naehte();
        Ebene direkt = Naehte();
        CDualOutputCorrectionRR00 rr00;
        CDualOutputCorrectionRR01 rr01;
        // Both correctors get their parameters and run through the base reference; the id just
        // picks the object.
        CDualOutputCorrectionRR00& naht = id == 16003 ? rr00 : rr01;
        naht.SetParameter(ints, &d);
        naht.Korrektur(&direkt.m);
        ASSERT_EQ(f->Destitch(id, &bild.m), PVI_OK);
        EXPECT_EQ(bild.px, direkt.px);
        // Rules out agreement between two corrections that both left the frame alone.
        EXPECT_NE(bild.px, Naehte().px);
    }
}

TEST(Destitch, FailuresLeaveTheFrame) {
    auto f = NeueFacade();
    Ebene bild = Naehte();
    const std::vector<uint16_t> vorher = bild.px;
    {
        pfbase::AllocationFailureScope scope(1);
        EXPECT_EQ(f->Destitch(16002, &bild.m), PVI_FEHLER_SPEICHER);
    }
    EXPECT_EQ(bild.px, vorher);
    EXPECT_FALSE(f->operationLaeuft);
    EXPECT_EQ(f->Destitch(16002, nullptr), PVI_FEHLER_GROESSE);
    // A frame too small for the tiles comes back as it was.
    Ebene klein(6, 8, 500);
    // One pixel stands out from the flat 500, so smoothing or rescaling of this frame would show
    // in the comparison.
    klein.At(3, 3) = 900;
    const std::vector<uint16_t> kleinVorher = klein.px;
    EXPECT_EQ(f->Destitch(16002, &klein.m), PVI_OK);
    EXPECT_EQ(klein.px, kleinVorher);
}

}  // namespace
