// The run frame every monitored filter family shares, held to each family
// alike: a run reports its progress on the monitor it was given (at least
// one step, never more than it announced, the callback asked), ends with
// the monitor's abort code at the first step a callback refuses, runs the
// same without a monitor, and reports nothing to a monitor it was given
// back. A family whose run forgets its monitor, or whose setter does not
// keep it, fails here.
#include "filters/BPMoireFilter.h"
#include "filters/FarbGlaettung.h"
#include "filters/KantenGlaettung.h"
#include "filters/MaskMoireFilter.h"
#include "filters/RauschfilterKrmGlt.h"
#include "filters/RauschfilterLM.h"
#include "filters/RauschfilterLMZeile.h"
#include "filters/SchaerfeFilter.h"
#include "filters/SigmaMoireFilter.h"

#include "pixcore/Ablauf.h"
#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using pixtest::Ebene;
using pixtest::Zufall;

namespace {

// Large enough for the sigma filters' default window (2 x 10 + 1) and their
// gradient at distance 2 x 10 from every pixel.
constexpr int kSeite = 48;
constexpr int kAbbruch = 77;

// Textured planes, so that no family takes a flat-image shortcut, and the
// whole image as the region of the families that take one.
struct Szene {
    Szene()
        : rIn(kSeite, kSeite, Zufall(kSeite * kSeite, 4000, 1)), gIn(kSeite, kSeite, Zufall(kSeite * kSeite, 4000, 2)),
          bIn(kSeite, kSeite, Zufall(kSeite * kSeite, 4000, 3)), rOut(kSeite, kSeite), gOut(kSeite, kSeite),
          bOut(kSeite, kSeite) {
        region.Init(0, 0, kSeite - 1, kSeite - 1);
    }
    std::vector<uint16_t> Ausgaben() const {
        std::vector<uint16_t> v = rOut.values();
        for (const Ebene* e : {&gOut, &bOut}) {
            const std::vector<uint16_t> w = e->values();
            v.insert(v.end(), w.begin(), w.end());
        }
        return v;
    }
    Ebene rIn, gIn, bIn, rOut, gOut, bOut;
    CBereich_Offset region;
};

struct Familie {
    const char* name;
    std::function<std::unique_ptr<FilterRahmen>()> neu;
    std::function<int(FilterRahmen&, Szene&)> lauf;
    int zusatz;  // steps beyond the announced ones the family is known to count
};

template <class T, class L>
Familie Zeile(const char* name, L lauf, int zusatz = 0) {
    return {name, [] { return std::unique_ptr<FilterRahmen>(new T()); },
            [lauf](FilterRahmen& f, Szene& s) { return lauf(static_cast<T&>(f), s); }, zusatz};
}

const auto kFilterung = [](auto& f, Szene& s) {
    return f.Filterung(&s.rIn.m, &s.gIn.m, &s.bIn.m, &s.rOut.m, &s.gOut.m, &s.bOut.m);
};
const auto kSchaerfung = [](auto& f, Szene& s) {
    return f.Schaerfung(&s.rIn.m, &s.gIn.m, &s.bIn.m, &s.rOut.m, &s.gOut.m, &s.bOut.m);
};
const auto kGlaettung = [](auto& f, Szene& s) {
    return f.Glaettung(&s.rIn.m, &s.gIn.m, &s.bIn.m, &s.rOut.m, &s.gOut.m, &s.bOut.m);
};
const auto kKorrektur = [](auto& f, Szene& s) {
    return f.Korrektur(&s.rIn.m, &s.gIn.m, &s.bIn.m, &s.rOut.m, &s.gOut.m, &s.bOut.m);
};
const auto kBereichsKorrektur = [](auto& f, Szene& s) {
    return f.Korrektur(&s.region, &s.rIn.m, &s.gIn.m, &s.bIn.m, &s.rOut.m, &s.gOut.m, &s.bOut.m);
};

// One member or more of every family, each with its constructor settings.
std::vector<Familie> Familien() {
    return {
        Zeile<RauschfilterLM000>("RauschfilterLM000", kFilterung),
        Zeile<RauschfilterLM001>("RauschfilterLM001", kFilterung),
        Zeile<RauschfilterLM010>("RauschfilterLM010", kFilterung),
        Zeile<RauschfilterLM100>("RauschfilterLM100", kFilterung),
        Zeile<RauschfilterLM002>("RauschfilterLM002", kFilterung),
        Zeile<RauschfilterLM003>("RauschfilterLM003", kFilterung),
        Zeile<RauschfilterKrmGlt000>("RauschfilterKrmGlt000", kFilterung),
        Zeile<RauschfilterKrmGlt001>("RauschfilterKrmGlt001", kFilterung),
        Zeile<RauschfilterLM200>("RauschfilterLM200", kFilterung),
        Zeile<SchaerfeFilter000>("SchaerfeFilter000", kSchaerfung),
        Zeile<SchaerfeFilter002>("SchaerfeFilter002", kSchaerfung),
        Zeile<SchaerfeFilter003>("SchaerfeFilter003", kSchaerfung),
        Zeile<KantenGlaettung000>("KantenGlaettung000", kSchaerfung, 1),
        Zeile<KantenGlaettung003>("KantenGlaettung003", kSchaerfung),
        Zeile<KantenGlaettung004>("KantenGlaettung004", kSchaerfung, 1),
        Zeile<KantenGlaettung005>("KantenGlaettung005", kSchaerfung, 1),
        Zeile<FarbGlaettung000>("FarbGlaettung000", kGlaettung),
        Zeile<FarbGlaettung001>("FarbGlaettung001", kGlaettung),
        Zeile<FarbGlaettung002>("FarbGlaettung002", kGlaettung),
        Zeile<SigmaMoireFilter000>("SigmaMoireFilter000", kKorrektur),
        Zeile<SigmaMoireFilter003>("SigmaMoireFilter003", kKorrektur),
        Zeile<MaskMoireFilter000>("MaskMoireFilter000", kKorrektur),
        Zeile<BPMoireFilter011>("BPMoireFilter011", kBereichsKorrektur),
        Zeile<BPMoireFilter013>("BPMoireFilter013", kBereichsKorrektur),
    };
}

// A monitor whose callback is offered every count step; it answers
// `stoppen` and counts how often it was asked.
struct Zeuge {
    static int Frage(int, int, uintptr_t context) {
        Zeuge* z = reinterpret_cast<Zeuge*>(context);
        ++z->fragen;
        return z->stoppen ? 1 : 0;
    }
    explicit Zeuge(bool stop) : monitor(kAbbruch), stoppen(stop) {
        monitor.interval = 1;
        monitor.maxCount = 1 << 30;
        monitor.context = reinterpret_cast<uintptr_t>(this);
        monitor.SetCountMsgmC(reinterpret_cast<void*>(&Frage));
    }
    AblaufUeberwachung monitor;
    bool stoppen;
    int fragen = 0;
};

// The run's result; an abort some families let leave as the thrown int
// counts as that result.
int Ergebnis(const Familie& fam, FilterRahmen& f, Szene& s) {
    try {
        return fam.lauf(f, s);
    } catch (int code) {
        return code;
    }
}

} // namespace

TEST(FilterRahmen, EveryFamilyReportsToItsMonitorAndStopsWhenItSaysSo) {
    for (const Familie& fam : Familien()) {
        SCOPED_TRACE(fam.name);
        Szene ohne;
        const auto ohneMonitor = fam.neu();
        ASSERT_EQ(Ergebnis(fam, *ohneMonitor, ohne), 0);

        // Progress: steps counted within what the run announced, and the
        // callback asked; the monitor changes nothing of the image.
        Szene s;
        const auto f = fam.neu();
        Zeuge zaehler(false);
        f->SetAblaufUeberwachung(&zaehler.monitor);
        const int angekuendigt = f->GetMaxSendCount(&s.region, &s.rIn.m);
        ASSERT_EQ(Ergebnis(fam, *f, s), 0);
        EXPECT_GT(zaehler.monitor.count, 0);
        EXPECT_LE(zaehler.monitor.count, angekuendigt + fam.zusatz);
        EXPECT_GT(zaehler.fragen, 0);
        EXPECT_LE(zaehler.fragen, zaehler.monitor.count);
        EXPECT_EQ(s.Ausgaben(), ohne.Ausgaben());

        // Given back: the next run reports nothing to it.
        f->SetAblaufUeberwachung(nullptr);
        const int vorher = zaehler.monitor.count;
        Szene wieder;
        ASSERT_EQ(Ergebnis(fam, *f, wieder), 0);
        EXPECT_EQ(zaehler.monitor.count, vorher);

        // Abort: the first step the callback refuses ends the run with the
        // monitor's code, and no step is offered after it.
        Szene a;
        const auto g = fam.neu();
        Zeuge stopper(true);
        g->SetAblaufUeberwachung(&stopper.monitor);
        EXPECT_EQ(Ergebnis(fam, *g, a), kAbbruch);
        EXPECT_EQ(stopper.fragen, 1);
    }
}
