#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "base/Alloc.h"
#include "pixcore/BildAlgorithmenInterface.h"
#include "pixcore/BildEntwicklungInterface.h"
#include "pixcore/DPAMA_Stages.h"
#include "pixcore/DPAP_Interface.h"
#include "pixcore/DualOutputCalibrationInterface.h"
#include "pixcore/ICCProfileFarbtransformationsInterface.h"
#include "pixcore/PavetAWBInterface.h"
#include "pixcore/PavetAntiMoireInterface.h"
#include "pixcore/PavetFarbmanagementInterface.h"
#include "pixcore/PavetFarbtransformationsInterface.h"
#include "pixcore/PavetInterpolationsInterface.h"
#include "pixcore/PavetPiezoScanKalibrierungsInterface.h"
#include "pixcore/VektorMatrixAlgorithmenInterface.h"

namespace {

using Version = std::array<int, 3>;

void Addiere(Version& s, int a, int b, int c) {
    s[0] += a;
    s[1] += b;
    s[2] += c;
}

// What the query must have summed, asked of each object itself. An object
// whose factory gives nothing adds nothing.
struct Erwartet {
    Version sieben{0, 0, 0};
    Version acht{0, 0, 0};
};

template <class T>
void Ref(Version& s, T* o) {
    if (!o) return;
    int a = 0, b = 0, c = 0;
    o->GetVersion(a, b, c);
    Addiere(s, a, b, c);
}

template <class T>
void Zeiger(Version& s, T* o) {
    if (!o) return;
    int a = 0, b = 0, c = 0;
    o->GetVersion(&a, &b, &c);
    Addiere(s, a, b, c);
}

Erwartet Summen() {
    Erwartet e;
    Version beide{0, 0, 0};
    std::unique_ptr<PavetInterpolationsInterface> facade(CreatePavetInterpolationsInterface(0x3fff));
    std::unique_ptr<PavetAntiMoireInterface> antiMoire(CreatePavetAntiMoireInterface(0x3fff));
    Ref(beide, facade.get());
    Ref(beide, antiMoire.get());
    Ref(beide, std::unique_ptr<PavetFarbmanagementInterface>(CreatePavetFarbmanagementInterface(0x3fff)).get());
    Ref(beide, std::unique_ptr<PavetPiezoScanKalibrierungsInterface>(
                   CreatePavetPiezoScanKalibrierungsInterface(nullptr))
                   .get());
    Zeiger(beide, std::unique_ptr<PavetAWBInterface>(CreatePavetAWBInterface()).get());
    {
        DPAP_Interface dpap(facade.get());
        DPAMA_Interface dpama(antiMoire.get());
        DPSF_Interface dpsf;
        DPSC_Interface dpsc(facade.get());
        Ref(beide, &dpap);
        Ref(beide, &dpama);
        Ref(beide, &dpsf);
        Ref(beide, &dpsc);
    }
    Ref(beide, std::unique_ptr<BildEntwicklungInterface>(CreateBildEntwicklungInterface(0)).get());

    e.sieben = beide;
    Zeiger(e.sieben,
           std::unique_ptr<PavetFarbtransformationsInterface>(CreatePavetFarbtransformationsInterface(0)).get());
    Zeiger(e.sieben, std::unique_ptr<ICCProfileFarbtransformationsInterface>(
                         CreateICCProfileFarbtransformationsInterface(0))
                         .get());

    e.acht = beide;
    Ref(e.acht, std::unique_ptr<BildAlgorithmenInterface>(CreateBildAlgorithmenInterface(0x3fff)).get());
    Ref(e.acht,
        std::unique_ptr<VektorMatrixAlgorithmenInterface>(CreateVektorMatrixAlgorithmenInterface(0x3fff)).get());
    std::unique_ptr<DualOutputCalibrationInterface> dual(CreateDualOutputCalibrationInterface(nullptr, 0x3fff, 4000));
    if (dual) {
        int a = 0, b = 0, c = 0, r = 0;
        dual->GetVersion(a, b, c, r);
        Addiere(e.acht, a, b, c);
    }
    return e;
}

// The stage bases alone: what is left when no interface can be made.
Version StufenSumme() {
    Version s{0, 0, 0};
    pfbase::AllocationFailureScope scheitern(1, true);
    DPAP_Interface dpap;
    DPAMA_Interface dpama;
    DPSF_Interface dpsf;
    DPSC_Interface dpsc;
    Ref(s, &dpap);
    Ref(s, &dpama);
    Ref(s, &dpsf);
    Ref(s, &dpsc);
    return s;
}

struct Ergebnis {
    int rc;
    std::vector<int> fuehrend;
    Version summe;
};

// Outputs start as junk so every one the call writes is seen.
Ergebnis Sieben() {
    int a = -7, b = -7, c = -7, d = -7, x = -7, y = -7, z = -7;
    int rc = GetPavetInterpolationLibVersion(a, b, c, d, x, y, z);
    return {rc, {a, b, c, d}, {x, y, z}};
}

Ergebnis Acht() {
    int a = -7, b = -7, c = -7, d = -7, e = -7, x = -7, y = -7, z = -7;
    int rc = GetPavetInterpolationLibVersion(a, b, c, d, e, x, y, z);
    return {rc, {a, b, c, d, e}, {x, y, z}};
}

struct Form {
    const char* name;
    std::function<Ergebnis()> rufe;
    std::vector<int> fuehrend;
    Version Erwartet::*summe;
};

const Form kFormen[] = {
    {"sieben", Sieben, {3, 10, 50, 8}, &Erwartet::sieben},
    {"acht", Acht, {3, 10, 50, 2, 8}, &Erwartet::acht},
};

TEST(BibliotheksVersion, KonstantenUndSummenDerSchnittstellen) {
    const Erwartet e = Summen();
    const Version stufen = StufenSumme();
    for (const Form& f : kFormen) {
        SCOPED_TRACE(f.name);
        Ergebnis r = f.rufe();
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.fuehrend, f.fuehrend);
        EXPECT_EQ(r.summe, e.*f.summe);
        // The interfaces really were counted, not only the stage bases.
        EXPECT_NE(r.summe, stufen);
    }
}

// Every allocation through the failure hook fails: the interfaces made
// that way drop out, the stages stay, and so do the constants and the result.
TEST(BibliotheksVersion, OhneSchnittstellenZaehlenNurDieUebrigen) {
    const Erwartet voll = Summen();
    const Version stufen = StufenSumme();
    for (const Form& f : kFormen) {
        SCOPED_TRACE(f.name);
        Erwartet e;
        Ergebnis r;
        {
            pfbase::AllocationFailureScope scheitern(1, true);
            e = Summen();
            r = f.rufe();
        }
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.fuehrend, f.fuehrend);
        EXPECT_EQ(r.summe, e.*f.summe);
        // Interfaces did drop out (those made through the failure hook).
        EXPECT_NE(r.summe, voll.*f.summe);
        for (int i = 0; i < 3; ++i) EXPECT_GE(r.summe[i], stufen[i]);
    }
}

// One allocation fails somewhere on the way: whichever interface it hits
// drops out, nothing leaks or crashes, and the sums lie between the stages
// alone and the full sums.
TEST(BibliotheksVersion, EinzelneFehlgeschlageneAllokationen) {
    const Erwartet voll = Summen();
    const Version stufen = StufenSumme();
    for (const Form& f : kFormen) {
        for (int n : {1, 2, 3, 5, 8, 13, 21, 34}) {
            SCOPED_TRACE(testing::Message() << f.name << " allocation " << n);
            Ergebnis r;
            {
                pfbase::AllocationFailureScope scheitern(n);
                r = f.rufe();
            }
            EXPECT_EQ(r.rc, 0);
            EXPECT_EQ(r.fuehrend, f.fuehrend);
            for (int i = 0; i < 3; ++i) {
                EXPECT_GE(r.summe[i], stufen[i]);
                EXPECT_LE(r.summe[i], (voll.*f.summe)[i]);
            }
        }
    }
}

}  // namespace
