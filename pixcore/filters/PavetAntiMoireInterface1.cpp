/*
 * Puts two sigma filters and one mask filter behind a single interface addressed by numeric ids.
 * Parameter calls keep each block in the object and hand it on to the filters, and the read calls
 * answer from the object's own fields. The correction calls all go through Lauf, which asks the
 * chosen filter for its count, runs it and turns a thrown int or a failed allocation into the
 * return code. The filters share one monitor, so runs on the same object must not overlap, and
 * callback, interval and context have to be set before the run that should use them.
 */
#include "filters/PavetAntiMoireInterface1.h"

#include "base/Alloc.h"
#include "core/Numerik.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

enum AntiMoireId {
    kCountMsg = 1002,
    kIntervall = 1003,
    kCountMsgMC = 1004,
    kKontext = 1005,
    kAllgemein = 1999,
    kSigmaBlock = 8001,
    kSigmaA = 8004,
    kSigmaB = 8005,
    kMaskeBlock = 10001,
    kMaske = 10002
};

constexpr int kAbbruch = 5;

// Run control travels as pointer-wide words in the int array.
intptr_t Wort(const int* ints, int i) {
    // An int array need not be aligned for intptr_t, hence the byte copy. The index counts words,
    // not ints: with 8-byte words and 4-byte ints, word 1 covers ints[2] and ints[3].
    intptr_t w;
    std::memcpy(&w, reinterpret_cast<const char*>(ints) + i * sizeof(intptr_t), sizeof w);
    return w;
}

void SetzeWort(int* ints, int i, intptr_t w) {
    std::memcpy(reinterpret_cast<char*>(ints) + i * sizeof(intptr_t), &w, sizeof w);
}

// The monitor reports at multiples of the interval: at least 1.
int Intervall(intptr_t v) { return pixcore::ToInt(std::max<int64_t>(v, 1)); }

}  // namespace

PavetAntiMoireInterface::PavetAntiMoireInterface() = default;
PavetAntiMoireInterface::~PavetAntiMoireInterface() = default;

PavetAntiMoireInterface1::PavetAntiMoireInterface1()
    : sigmaInts{}, sigmaDoubles{}, maskeInts{}, maskeDoubles{}, maxGrauwert(0),
      eigeneTabelle(std::make_unique<CTimeTable>()), monitor(0) {
    monitor.abortCode = kAbbruch;
    sigmaA.GetParameter(sigmaInts, sigmaDoubles);
    // Both sigma filters write into the same arrays, so whatever sigmaB writes last is what
    // GetParameter hands out until block 8001 is set.
    sigmaB.GetParameter(sigmaInts, sigmaDoubles);
    maske.GetParameter(maskeInts, maskeDoubles);
    // The filters receive the address of a member, so the object has to stay where it was built.
    // In a copied object they would still count through the old monitor.
    sigmaA.SetAblaufUeberwachung(&monitor);
    sigmaB.SetAblaufUeberwachung(&monitor);
    maske.SetAblaufUeberwachung(&monitor);
    maxGrauwert = sigmaB.maxGrey;
}

PavetAntiMoireInterface1::~PavetAntiMoireInterface1() = default;

// Running out of memory gives null rather than an exception, whether the object itself or a member
// its constructor allocates cannot be had. The caller owns the result.
PavetAntiMoireInterface* CreatePavetAntiMoireInterface(int maxGrey) {
    try {
        if (pfbase::AllocationShouldFail()) return nullptr;
        auto* a = new PavetAntiMoireInterface1();
        a->SetzeMaxGrauwert(maxGrey);
        return a;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// As block 1999: a value of 0 or below is kept as the object's but is no
// grey range for the filters, which keep their own.
void PavetAntiMoireInterface1::SetzeMaxGrauwert(int maxGrey) {
    maxGrauwert = maxGrey;
    if (maxGrey <= 0) return;
    sigmaA.maxGrey = maxGrey;
    sigmaB.maxGrey = maxGrey;
    maske.maxGrey = maxGrey;
}

int PavetAntiMoireInterface1::GetVersion(int& major, int& minor, int& build) {
    major = 1;
    minor = 1;
    build = 14;
    return 0;
}

int PavetAntiMoireInterface1::GetLastError() { return 0; }

int PavetAntiMoireInterface1::SetAblaufParameter(int id, intptr_t* values) {
    if (!values) return 0;
    // Read before the id is looked at, so a non-null array must hold at least one word even for an
    // id that is then ignored. Unknown ids return 0 as well.
    void* callback = reinterpret_cast<void*>(values[0]);
    switch (id) {
        case kCountMsg: monitor.SetCountMsg(callback); break;
        case kCountMsgMC: monitor.SetCountMsgmC(callback); break;
        case kKontext: monitor.context = static_cast<uintptr_t>(values[0]); break;
        default: break;
    }
    return 0;
}

int PavetAntiMoireInterface1::GetAblaufParameter(int id, intptr_t* values) {
    if (!values) return 0;
    switch (id) {
        case kCountMsg: values[0] = reinterpret_cast<intptr_t>(monitor.countMsg); break;
        case kCountMsgMC: values[0] = reinterpret_cast<intptr_t>(monitor.countMsgmC); break;
        case kKontext: values[0] = static_cast<intptr_t>(monitor.context); break;
        default: break;
    }
    return 0;
}

// The array must fit the id: 1002 reads two pointer-wide words, 1005 one word, 8001 and 10001 two
// ints, 1003 and 1999 one int.
int PavetAntiMoireInterface1::SetParameter(int id, int* ints, double*) {
    if (!ints) return 0;
    switch (id) {
        case kCountMsg:
            monitor.SetCountMsg(reinterpret_cast<void*>(Wort(ints, 0)));
            monitor.interval = Intervall(Wort(ints, 1));
            break;
        case kIntervall: monitor.interval = Intervall(ints[0]); break;
        case kKontext: monitor.context = static_cast<uintptr_t>(Wort(ints, 0)); break;
        case kAllgemein:
            maxGrauwert = ints[0];
            if (ints[0] > 0) {
                sigmaA.maxGrey = sigmaB.maxGrey = maske.maxGrey = ints[0];
            }
            break;
        case kSigmaBlock:
            // The stored copy changes first and then goes to both sigma filters, so this id cannot
            // set one of them apart from the other.
            std::copy(ints, ints + 2, sigmaInts);
            sigmaA.SetParameter(sigmaInts, sigmaDoubles);
            sigmaB.SetParameter(sigmaInts, sigmaDoubles);
            break;
        case kMaskeBlock:
            std::copy(ints, ints + 2, maskeInts);
            maske.SetParameter(maskeInts, maskeDoubles);
            break;
        default: break;
    }
    return 0;
}

int PavetAntiMoireInterface1::GetParameter(int id, int* ints, double*) {
    if (!ints) return 0;
    switch (id) {
        case kCountMsg:
            SetzeWort(ints, 0, reinterpret_cast<intptr_t>(monitor.countMsg));
            SetzeWort(ints, 1, monitor.interval);
            break;
        case kIntervall: ints[0] = monitor.interval; break;
        case kKontext: SetzeWort(ints, 0, static_cast<intptr_t>(monitor.context)); break;
        case kAllgemein: ints[0] = maxGrauwert; break;
        case kSigmaBlock: std::copy(sigmaInts, sigmaInts + 2, ints); break;
        case kMaskeBlock: std::copy(maskeInts, maskeInts + 2, ints); break;
        default: break;
    }
    return 0;
}

int PavetAntiMoireInterface1::GetParameterLen(int id, int& ints, int& doubles) {
    // The run-control blocks travel as pointer-wide words: the ints that
    // GetParameter writes for them, so that an array of this length holds
    // them.
    constexpr int kWortInts = static_cast<int>(sizeof(intptr_t) / sizeof(int));
    // With 8-byte pointers and 4-byte ints kWortInts is 2, so 1002 needs 4 ints and 1005 needs 2.
    // With 4-byte pointers both come to 2, which is also the answer for the ids that carry a
    // single int.
    switch (id) {
        case kCountMsg: ints = std::max(2, 2 * kWortInts); break;
        case kKontext: ints = std::max(2, kWortInts); break;
        default: ints = 2; break;
    }
    doubles = 0;
    return 0;
}

template <class Zaehlung, class Run>
int PavetAntiMoireInterface1::Lauf(Zaehlung zaehlung, Run run) {
    try {
        // The maximum has to be in place before run() counts against it. An int thrown at any
        // step, the final report included, becomes the result in place of rc; exceptions other
        // than int and bad_alloc pass on to the caller.
        monitor.ResetCounter();
        const int count = zaehlung();
        monitor.maxCount = count;
        const int rc = run();
        monitor.UpdatePixelCounter(count);
        return rc;
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return 2;
    }
}

int PavetAntiMoireInterface1::SigmaMoire(int id, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CI2Matrix* rOut,
                                         CI2Matrix* gOut, CI2Matrix* bOut) {
    SigmaMoireFilter000& f = id == kSigmaA ? static_cast<SigmaMoireFilter000&>(sigmaA) : sigmaB;
    return Lauf([&] { return f.GetMaxSendCount(nullptr, r); },
                [&] { return f.Korrektur(r, g, b, rOut, gOut, bOut); });
}

// All three overloads ignore the id and run the same mask filter. The count comes from the first
// image plane, not from the mask.
int PavetAntiMoireInterface1::MaskMoire(int, int pixelsPerRow, CI1Matrix* mask, CI1Matrix* rgbIn,
                                        CI1Matrix* rgbOut) {
    return Lauf([&] { return maske.GetMaxSendCount(nullptr, rgbIn); },
                [&] { return maske.Korrektur(pixelsPerRow, mask, rgbIn, rgbOut); });
}

int PavetAntiMoireInterface1::MaskMoire(int, CI1Matrix* mask, CI1Matrix* r, CI1Matrix* g, CI1Matrix* b,
                                        CI1Matrix* rOut, CI1Matrix* gOut, CI1Matrix* bOut) {
    return Lauf([&] { return maske.GetMaxSendCount(nullptr, r); },
                [&] { return maske.Korrektur(mask, r, g, b, rOut, gOut, bOut); });
}

int PavetAntiMoireInterface1::MaskMoire(int, CI1Matrix* mask, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b,
                                        CI2Matrix* rOut, CI2Matrix* gOut, CI2Matrix* bOut) {
    return Lauf([&] { return maske.GetMaxSendCount(nullptr, r); },
                [&] { return maske.Korrektur(mask, r, g, b, rOut, gOut, bOut); });
}

// The table still belongs to this object or its filter, so callers must not delete it or use it
// after the object is gone. Unlike SigmaMoire, which runs sigmaB for any id but 8004, an unknown
// id here gets the object's own table.
CTimeTable* PavetAntiMoireInterface1::GetZeitTabelle(int id) {
    switch (id) {
        case kSigmaA: return sigmaA.timeTable;
        case kSigmaB: return sigmaB.timeTable;
        case kMaske: return maske.timeTable;
        default: return eigeneTabelle.get();
    }
}
