/*
 * Checks how the stages hold, share and release the interface they work on, and how settings
 * travel between a stage's members and that interface. A stage either borrows the interface handed
 * to its constructor or makes its own, and copies of an owning stage share it. Values reach the
 * interface only through an explicit push and come back only through an explicit pull, so many
 * tests set a member to an unusual value, push, and read block 1999 directly. The last tests
 * exercise the helpers around a run: turning exceptions into result codes and binding caller
 * buffers as matrices.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/Alloc.h"
#include "pixcore/DPAP_Interface.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetAntiMoireInterface.h"
#include "pixcore/PavetInterpolationsInterface.h"
#include "pixcore/PavetPiezoScanKalibrierungsInterface.h"
#include "stages/StufenRahmen.h"
#include "StufenFixture.h"

using stufentest::AufzeichnendeFacade;
using stufentest::Lies;

namespace {

// The tests use only its address, which they compare with the word read back from the interface.
int Zaehler(int, int) { return 0; }
int ZaehlerMitKontext(int, int, uintptr_t) { return 0; }
// A context wider than 32 bits: it must arrive whole.
const uintptr_t kKontext = (uintptr_t{0x1234} << 32) | 0x89abcdefu;

// ---- construction and ownership ----

TEST(StufenRahmen, OhneFacadeErzeugtSieMitMaximalemGrauwert) {
    // With no argument the stage makes its own facade and hands it the stage's default maximum
    // grey value, 0x3fff or 16383, which then shows up as the first int of block 1999.
    DPAP_Interface stufe;
    ASSERT_NE(stufe.facade, nullptr);
    EXPECT_TRUE(stufe.ownsFacade);
    EXPECT_EQ(stufe.maxGrey, 0x3fff);
    EXPECT_EQ(stufe.generalValue, 50);
    EXPECT_EQ(Lies(stufe.facade, 1999).ints[0], 0x3fff);
    // Released by the stage's destructor: the leak checker sees it otherwise.
}

// The facade starts with 4095 while a new stage holds 16383. Block 1999 still reading 4095 at the
// end therefore shows that neither construction nor copying pushed the stage's value.
TEST(StufenRahmen, GegebeneFacadeBleibtAmLeben) {
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(4095));
    {
        DPAP_Interface stufe(f.get());
        EXPECT_EQ(stufe.facade, f.get());
        EXPECT_FALSE(stufe.ownsFacade);
        // A copy of a borrowing stage has to borrow as well. If it took ownership, its destructor
        // would release the facade that f still holds, and the read after the block would touch
        // freed memory.
        DPAP_Interface kopie(stufe);
        EXPECT_FALSE(kopie.ownsFacade);
    }
    // Nothing was pushed at construction, and the facade is still whole.
    EXPECT_EQ(Lies(f.get(), 1999).ints[0], 4095);
}

// Copies of an owning stage, by construction and by assignment, destroyed in
// either order: the facade is released once, after the last holder (the
// sanitizers report a second release or a use after release).
TEST(StufenRahmen, KopienGebenDieFacadeEinmalFrei) {
    // Two orders of destruction times two ways of copying give four rounds, each with fresh
    // stages.
    for (bool kopieZuerst : {true, false})
        for (bool perZuweisung : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kopieZuerst " << kopieZuerst << " zuweisung " << perZuweisung);
            auto original = std::make_unique<DPAP_Interface>();
            std::unique_ptr<DPAP_Interface> kopie;
            if (perZuweisung) {
                kopie = std::make_unique<DPAP_Interface>();  // its own facade goes at the assignment
                *kopie = *original;
            } else {
                kopie = std::make_unique<DPAP_Interface>(*original);
            }
            EXPECT_EQ(kopie->facade, original->facade);
            EXPECT_TRUE(kopie->ownsFacade);
            // Refers to the pointer that keeps its stage, while the next statement destroys the
            // other one. With kopieZuerst true the copy goes and the original stays.
            std::unique_ptr<DPAP_Interface>& bleibt = kopieZuerst ? original : kopie;
            (kopieZuerst ? kopie : original).reset();
            // 1000 differs from the default 16383, so reading it back proves that the push reached
            // a facade that outlived the first holder.
            bleibt->maxGrey = 1000;
            EXPECT_EQ(bleibt->UpdateParameterToInterface(), 1);
            EXPECT_EQ(Lies(bleibt->facade, 1999).ints[0], 1000);
            // Destroys the last holder inside the round, which is where the shared facade must go.
            bleibt.reset();
        }
}

// A scan stage holds two interfaces with separate ownership: the piezo interface, present in both
// rounds, and the facade, which it owns only when none was given.
TEST(StufenRahmen, ScanStufeKopienGebenBeideSchnittstellenEinmalFrei) {
    for (bool kopieZuerst : {true, false})
        for (bool eigeneFacade : {true, false}) {
            SCOPED_TRACE(testing::Message() << "kopieZuerst " << kopieZuerst << " eigene " << eigeneFacade);
            // Empty when the stage is to make its own facade, since get() then passes null.
            // Declared before the stages, so it is destroyed after them.
            std::unique_ptr<PavetInterpolationsInterface> gegeben(
                eigeneFacade ? nullptr : CreatePavetInterpolationsInterface(0x3fff));
            auto original = std::make_unique<DPSC_Interface>(gegeben.get());
            ASSERT_NE(original->piezo, nullptr);
            ASSERT_NE(original->facade, nullptr);
            EXPECT_EQ(original->ownsFacade, eigeneFacade);
            // Starts with a piezo interface and a facade of its own, so the assignment must let go
            // of both before it shares those of the original.
            auto kopie = std::make_unique<DPSC_Interface>();
            *kopie = *original;
            EXPECT_EQ(kopie->piezo, original->piezo);
            EXPECT_EQ(kopie->facade, original->facade);
            std::unique_ptr<DPSC_Interface>& bleibt = kopieZuerst ? original : kopie;
            (kopieZuerst ? kopie : original).reset();
            bleibt->maxGrey = 2000;
            EXPECT_EQ(bleibt->UpdateParameterToInterface(), 1);
            // The scan stage pushes to the piezo interface. The given facade keeps its 0x3fff, as
            // checked below, even though the stage holds it too.
            EXPECT_EQ(Lies(bleibt->piezo, 1999).ints[0], 2000);
            bleibt.reset();
            if (gegeben) {
                EXPECT_EQ(Lies(gegeben.get(), 1999).ints[0], 0x3fff);  // still alive
            }
        }
}

// The given interface is used again after the inner block, so it must survive a stage that
// borrowed it and was then assigned something else.
TEST(StufenRahmen, AntiMoireStufeEigeneUndGegebene) {
    std::unique_ptr<PavetAntiMoireInterface> gegeben(CreatePavetAntiMoireInterface(0x3fff));
    {
        DPAMA_Interface eigene;
        ASSERT_NE(eigene.antiMoire, nullptr);
        EXPECT_TRUE(eigene.ownsAntiMoire);
        DPAMA_Interface kopie(eigene);
        // Begins as a borrower. The assignment must replace the pointer and the ownership
        // together: keeping the old flag with the new pointer would leave the shared interface
        // with a wrong count of holders.
        DPAMA_Interface zugewiesen(gegeben.get());
        EXPECT_FALSE(zugewiesen.ownsAntiMoire);
        zugewiesen = kopie;
        EXPECT_EQ(zugewiesen.antiMoire, eigene.antiMoire);
        EXPECT_TRUE(zugewiesen.ownsAntiMoire);
    }
    DPAMA_Interface aufGegebener(gegeben.get());
    aufGegebener.maxGrey = 3000;
    EXPECT_EQ(aufGegebener.UpdateParameterToInterface(), 1);
    EXPECT_EQ(Lies(gegeben.get(), 1999).ints[0], 3000);
    // Clears the member first, so that 3000 can only come from the pull.
    aufGegebener.maxGrey = 0;
    EXPECT_EQ(aufGegebener.UpdateParameterFromInterface(), 1);
    EXPECT_EQ(aufGegebener.maxGrey, 3000);
}

// When the factory cannot make an interface the stage still exists; its
// update operations and runs answer -1, the rest answers as always.
TEST(StufenRahmen, OhneSchnittstelleAntwortenDieOperationenMinusEins) {
    // Fails the first allocation and, being sticky, those after it, so all three stages must be
    // built while it is armed. It is disarmed before the checks, which then run with normal
    // allocation.
    pfbase::AllocationFailureScope scheitern(1, true);
    DPAP_Interface dpap;
    DPSC_Interface dpsc;
    DPAMA_Interface dpama;
    pfbase::DisarmAllocationFailure();
    ASSERT_EQ(dpap.facade, nullptr);
    EXPECT_FALSE(dpap.ownsFacade);
    ASSERT_EQ(dpsc.piezo, nullptr);
    ASSERT_EQ(dpama.antiMoire, nullptr);
    // Arbitrary values that show whether a failed length query writes to its output arguments. It
    // must not, so a keeps its 7.
    int a = 7, b = 8;
    EXPECT_EQ(dpap.UpdateParameterToInterface(), -1);
    EXPECT_EQ(dpap.UpdateParameterFromInterface(), -1);
    EXPECT_EQ(dpap.GetParameterLenFromInterface(a, b), -1);
    EXPECT_EQ(a, 7);
    // Setting a progress function still answers 0 without an interface, unlike the update
    // operations with their -1.
    EXPECT_EQ(dpap.SetProgressFunction(reinterpret_cast<void*>(&Zaehler), 3), 0);
    EXPECT_EQ(dpap.GetLastError(), 1);
    EXPECT_EQ(dpsc.UpdateParameterToInterface(), -1);
    EXPECT_EQ(dpsc.UpdateParameterFromInterface(), -1);
    EXPECT_EQ(dpsc.SetProgressFunction_mC(reinterpret_cast<void*>(&ZaehlerMitKontext), 3, kKontext), 0);
    EXPECT_EQ(dpama.UpdateParameterToInterface(), -1);
    EXPECT_EQ(dpama.UpdateParameterFromInterface(), -1);
    // The failed pull has not disturbed the member, which still holds its default.
    EXPECT_EQ(dpap.maxGrey, 0x3fff);
    // Copies of interface-less stages stay harmless.
    DPSC_Interface kopie(dpsc);
    EXPECT_EQ(kopie.UpdateParameterToInterface(), -1);
}

// ---- queries ----

TEST(StufenRahmen, VersionenUndFehler) {
    DPAP_Interface dpap;
    DPSC_Interface dpsc;
    DPAMA_Interface dpama;
    struct Fall {
        int ergebnis, major, minor, build, fehler;
    };
    int ma = 0, mi = 0, bu = 0;
    // Elements of a braced list are evaluated from left to right, so GetVersion has filled ma, mi
    // and bu before they are copied into the row. Building the row through a function call with
    // parentheses would lose that guarantee.
    const Fall faelle[] = {
        {dpap.GetVersion(ma, mi, bu), ma, mi, bu, dpap.GetLastError()},
    };
    // Separate variables for each stage, so that a version one call failed to fill in can't pass
    // with numbers left by an earlier call.
    int ma2 = 0, mi2 = 0, bu2 = 0, ma3 = 0, mi3 = 0, bu3 = 0;
    const Fall scan{dpsc.GetVersion(ma2, mi2, bu2), ma2, mi2, bu2, dpsc.GetLastError()};
    const Fall moire{dpama.GetVersion(ma3, mi3, bu3), ma3, mi3, bu3, dpama.GetLastError()};
    // Each row is result, major, minor, build and last error: the first stage answers 1 with
    // version 2.20.20 and last error 1.
    const Fall erwartet[] = {{1, 2, 20, 20, 1}, {1, 1, 14, 3, 1}, {1, 1, 1, 5, 1}};
    const Fall gesehen[] = {faelle[0], scan, moire};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gesehen[i].ergebnis, erwartet[i].ergebnis);
        EXPECT_EQ(gesehen[i].major, erwartet[i].major);
        EXPECT_EQ(gesehen[i].minor, erwartet[i].minor);
        EXPECT_EQ(gesehen[i].build, erwartet[i].build);
        EXPECT_EQ(gesehen[i].fehler, erwartet[i].fehler);
    }
    // The -1 tells a reported count of zero doubles from an argument that was never written.
    int ints = 0, doubles = -1;
    EXPECT_EQ(dpap.GetParameterLenFromInterface(ints, doubles), 0);
    int fi = 0, fd = -1;
    // The stage's lengths must agree with what its facade reports for block 1999, so the test
    // compares the two answers and fixes no numbers.
    dpap.facade->GetParameterLen(1999, fi, fd);
    EXPECT_EQ(ints, fi);
    EXPECT_EQ(doubles, fd);
    CTimeTable* keine = nullptr;
    EXPECT_EQ(dpap.GetTimeTable(keine), 0);
}

// ---- progress set-up ----

TEST(StufenRahmen, FortschrittAufDerFacade) {
    // The plain function goes to word 1002 and the one with a context to word 1004, its context to
    // word 1005. Both calls write their number to block 1003, so the later 9 replaces the 7.
    DPAP_Interface stufe;
    EXPECT_EQ(stufe.SetProgressFunction(reinterpret_cast<void*>(&Zaehler), 7), 0);
    uintptr_t wort = 0;
    stufe.facade->GetAblaufParameter(1002, &wort);
    EXPECT_EQ(wort, reinterpret_cast<uintptr_t>(&Zaehler));
    EXPECT_EQ(Lies(stufe.facade, 1003).ints[0], 7);

    EXPECT_EQ(stufe.SetProgressFunction_mC(reinterpret_cast<void*>(&ZaehlerMitKontext), 9, kKontext), 0);
    stufe.facade->GetAblaufParameter(1004, &wort);
    EXPECT_EQ(wort, reinterpret_cast<uintptr_t>(&ZaehlerMitKontext));
    // The context is 0x123489abcdef. Passing it through a 32-bit int would lose the upper part,
    // 0x1234, which is why it is read as a pointer-sized word.
    stufe.facade->GetAblaufParameter(1005, &wort);
    EXPECT_EQ(wort, kKontext);
    EXPECT_EQ(Lies(stufe.facade, 1003).ints[0], 9);
}

// The scan stage reports progress through its piezo interface, so the facade it was given must not
// receive the function.
TEST(StufenRahmen, FortschrittAufDerPiezoSchnittstelleNichtAufDerFacade) {
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    DPSC_Interface stufe(f.get());
    EXPECT_EQ(stufe.SetProgressFunction_mC(reinterpret_cast<void*>(&ZaehlerMitKontext), 4, kKontext), 0);
    uintptr_t wort = 0;
    stufe.piezo->GetAblaufParameter(1004, &wort);
    EXPECT_EQ(wort, reinterpret_cast<uintptr_t>(&ZaehlerMitKontext));
    stufe.piezo->GetAblaufParameter(1005, &wort);
    EXPECT_EQ(wort, kKontext);
    EXPECT_EQ(Lies(stufe.piezo, 1003).ints[0], 4);
    // wort still holds the context from the previous read, so the 0 expected next must have been
    // written by the facade itself.
    f->GetAblaufParameter(1004, &wort);
    EXPECT_EQ(wort, 0u);
    EXPECT_EQ(stufe.SetProgressFunction(reinterpret_cast<void*>(&Zaehler), 6), 0);
    stufe.piezo->GetAblaufParameter(1002, &wort);
    EXPECT_EQ(wort, reinterpret_cast<uintptr_t>(&Zaehler));
    EXPECT_EQ(Lies(stufe.piezo, 1003).ints[0], 6);
}

// ---- parameter push and pull ----

TEST(StufenRahmen, PushSchreibtBlock1999PerLesenAendernSchreiben) {
    // Logs each SetParameter call before passing it on, so the test sees both what was written and
    // what the facade kept.
    AufzeichnendeFacade f;
    int alt[40];
    f.GetParameter(1999, alt, nullptr);
    DPAP_Interface stufe(&f);
    stufe.maxGrey = 4095;
    stufe.generalValue = 77;
    EXPECT_EQ(stufe.UpdateParameterToInterface(), 1);
    // The log also covers the construction of the stage. A single entry means that building it
    // wrote nothing and the push wrote one block once.
    ASSERT_EQ(f.reihenfolge, std::vector<int>{1999});
    const stufentest::Block& b = f.geschrieben[1999].back();
    ASSERT_GE(b.ints.size(), 2u);
    EXPECT_EQ(b.ints[0], 4095);
    EXPECT_EQ(b.ints[1], 77);
    // Everything else is what the facade answered for the block.
    std::vector<int> gelesen(64, 0);
    f.GetParameter(1999, gelesen.data(), nullptr);
    // Starts at 2 because the first two ints belong to the stage. The end is the length the facade
    // reported, which the 64 ints of gelesen must cover.
    for (size_t i = 2; i < b.ints.size(); ++i) EXPECT_EQ(b.ints[i], gelesen[i]) << i;
    EXPECT_EQ(Lies(&f, 1999).ints[0], 4095);
}

// A new stage keeps its default of 16383 although the facade holds 1023; only the pull brings the
// two together.
TEST(StufenRahmen, PullUebernimmtDenMaximalenGrauwertDerFacade) {
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(1023));
    DPAP_Interface stufe(f.get());
    EXPECT_EQ(stufe.maxGrey, 0x3fff);
    EXPECT_EQ(stufe.UpdateParameterFromInterface(), 1);
    EXPECT_EQ(stufe.maxGrey, 1023);
}

// Counts below the stage's ints or no array give -1, a negative double
// count -2; neither changes a member nor the caller's array.
TEST(StufenRahmen, VektorOperationenPruefenIhreZaehler) {
    // von is the expected answer when the stage reads from the arrays, nach when it writes to
    // them. Success differs between the two: 0 for reading, 1 for writing.
    struct Fall {
        int nInts, nDoubles;
        bool mitArray;
        int von, nach;
    };
    // The int count is checked before the double count: {1, -1} fails both and gives -1, while {2,
    // -1} passes the first and gives -2. Extra doubles don't make up for missing ints, as {0, 5}
    // shows.
    const Fall faelle[] = {
        {1, 0, true, -1, -1}, {0, 5, true, -1, -1},  {-3, 0, true, -1, -1}, {2, -1, true, -2, -2},
        {1, -1, true, -1, -1}, {5, 0, false, -1, -1}, {2, 0, true, 0, 1},    {3, 1, true, 0, 1},
    };
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    for (const Fall& c : faelle) {
        SCOPED_TRACE(testing::Message() << c.nInts << " " << c.nDoubles << " " << c.mitArray);
        // A new stage for each row, so that after a refused read the members must show the
        // defaults 16383 and 50.
        DPAP_Interface stufe(f.get());
        std::vector<int> ints = {111, 222, 333};
        double d = 1.5;
        EXPECT_EQ(stufe.UpdateParameterFromVektoren(c.nInts, c.nDoubles, c.mitArray ? ints.data() : nullptr, &d),
                  c.von);
        if (c.von == 0) {
            EXPECT_EQ(stufe.maxGrey, 111);
            EXPECT_EQ(stufe.generalValue, 222);
        } else {
            EXPECT_EQ(stufe.maxGrey, 0x3fff);
            EXPECT_EQ(stufe.generalValue, 50);
        }
        stufe.maxGrey = 5;
        stufe.generalValue = 6;
        // The stage writes two ints at most. With a count of 3 the result is 5, 6, -9, the third
        // entry untouched.
        std::vector<int> aus = {-7, -8, -9};
        EXPECT_EQ(stufe.UpdateParameterToVektoren(c.nInts, c.nDoubles, c.mitArray ? aus.data() : nullptr, &d),
                  c.nach);
        if (c.nach == 1)
            EXPECT_EQ(aus, (std::vector<int>{5, 6, -9}));
        else
            EXPECT_EQ(aus, (std::vector<int>{-7, -8, -9}));
        EXPECT_EQ(d, 1.5);
    }
}

// The scan stage writes only the first int of block 1999. The second, where the other stage puts
// its general value, must stay as the piezo interface had it.
TEST(StufenRahmen, ScanStufePushUndPullNurMaxGrey) {
    DPSC_Interface stufe;
    // Taken before the push, because the expected second int is whatever the interface held, not a
    // fixed number.
    const std::vector<int> vorher = Lies(stufe.piezo, 1999).ints;
    stufe.maxGrey = 4000;
    EXPECT_EQ(stufe.UpdateParameterToInterface(), 1);
    const std::vector<int> nachher = Lies(stufe.piezo, 1999).ints;
    EXPECT_EQ(nachher[0], 4000);
    EXPECT_EQ(nachher[1], vorher[1]);
    stufe.maxGrey = 1;
    EXPECT_EQ(stufe.UpdateParameterFromInterface(), 1);
    EXPECT_EQ(stufe.maxGrey, 4000);
}

// ---- what every stage shares around its run ----

TEST(StufenRahmen, LaufFaengtGeworfeneWerte) {
    // Its address stands for a present interface. These cases depend only on whether the pointer
    // is null.
    int schnittstelle = 0;
    struct Fall {
        int* s;
        int art;  // 0 result, 1 throws an int, 2 out of memory
        int erwartet;
    };
    // A null interface gives -1 instead of the callable's 3. A thrown int becomes the result
    // itself, here 5, and std::bad_alloc becomes 2, so none of these exceptions leaves Lauf.
    const Fall faelle[] = {{nullptr, 0, -1}, {&schnittstelle, 0, 3}, {&schnittstelle, 1, 5}, {&schnittstelle, 2, 2}};
    for (const Fall& c : faelle) {
        SCOPED_TRACE(c.art);
        const int r = stufen::Lauf(c.s, [&]() -> int {
            if (c.art == 1) throw 5;
            if (c.art == 2) throw std::bad_alloc();
            return 3;
        });
        EXPECT_EQ(r, c.erwartet);
    }
}

// A region of 10 rows by 20 columns binds outputs of 10 x 20 whatever the
// call's width and height; the facade receives the stage's copy with the
// flag byte cleared and the red phase kept.
TEST(StufenRahmen, BereichBindetDieAusgaben) {
    // The arguments are first column, first row, last column and last row, both ends inclusive: 24
    // - 5 + 1 = 20 columns and 12 - 3 + 1 = 10 rows.
    CBereich_Offset bereich;
    bereich.Init(5, 3, 24, 12);
    bereich.flag = 0xa5;
    bereich.redPhase = 2;
    CBereich_Offset eigener;
    // Four elements are enough although 10 x 20 are bound, because binding only stores the
    // address. The matrix must not own this stack array, or its destructor would try to free it.
    uint16_t puffer[4];
    struct Fall {
        int width, height;
    };
    // None of these sizes matches the region, and 0 x 0 would give an empty matrix if the call's
    // size were used.
    for (const Fall& c : {Fall{100, 50}, Fall{1, 1}, Fall{0, 0}}) {
        CI2Matrix aus;
        CBereich_Offset* an = stufen::UebernimmBereich(&bereich, eigener);
        stufen::BindeAusgabe(aus, &bereich, c.width, c.height, puffer);
        // The returned pointer must be the stage's copy, so that clearing the flag there leaves
        // the caller's region alone.
        ASSERT_EQ(an, &eigener);
        EXPECT_EQ(aus.rows, 10);
        EXPECT_EQ(aus.columns, 20);
        EXPECT_EQ(aus.data, puffer);
        EXPECT_FALSE(aus.ownsData);
        EXPECT_EQ(eigener.firstRow, 3);
        EXPECT_EQ(eigener.firstColumn, 5);
        EXPECT_EQ(eigener.lastRow, 12);
        EXPECT_EQ(eigener.lastColumn, 24);
        EXPECT_EQ(eigener.flag, 0);
        EXPECT_EQ(eigener.redPhase, 2);
    }
    EXPECT_EQ(bereich.flag, 0xa5);  // the caller's region stays as it was
    // Without a region there is nothing to copy, so the pointer is null and the output takes the
    // call's size. Width comes first in the call but becomes the columns: 7 and 4 give 4 rows by 7
    // columns.
    CI2Matrix ohne;
    EXPECT_EQ(stufen::UebernimmBereich(nullptr, eigener), nullptr);
    stufen::BindeAusgabe(ohne, nullptr, 7, 4, puffer);
    EXPECT_EQ(ohne.rows, 4);
    EXPECT_EQ(ohne.columns, 7);
    CI2Matrix eingabe;
    stufen::Binde(eingabe, 7, 4, puffer);
    EXPECT_EQ(eingabe.rows, 4);
    EXPECT_EQ(eingabe.columns, 7);
    EXPECT_EQ(eingabe.data, puffer);
}

}  // namespace
