/*
 * Runs piezo-scan calibration, cell assembly, border mirroring, statistics and output filtering
 * for a caller who picks the variant by a numeric id. SetParameter fills the state that later
 * calls use: block 11001 is copied into the three measurers, while block 15001 is kept here and
 * read by the output calls. The measuring and image calls go through one frame, Ueberwacht, which
 * takes the facade's own callback away, resets the shared monitor, runs the work, turns thrown
 * codes into a return value and gives the callback back. That frame has one slot for the saved
 * callback, so such calls must not be nested.
 */
#include "scan/PavetPiezoScanKalibrierungsInterface1.h"

#include "base/Alloc.h"
#include "core/AblaufWorte.h"
#include "core/GrauwertArithmetik.h"
#include "core/Numerik.h"
#include "pixcore/PavetInterpolationsInterface.h"
#include "scan/ScanKernels.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// These ids play two roles. 1002 to 1005, 1999, 11001 and 15001 name settings to read or write,
// the others pick a measurer or a kernel variant. An id can mean something different from one
// method to the next, so each switch has to be read for itself.
enum PiezoId {
    kCountMsg = 1002,
    kIntervall = 1003,
    kCountMsgMC = 1004,
    kKontext = 1005,
    kAllgemein = 1999,
    kMessBlock = 11001,
    kAchse = 11002,
    kAchseSchwelle = 11003,
    kGradient = 11004,
    kAusgabeBlock = 15001,
    kSpiegeln = 15002,
    kLaplace = 15003,
    kLaplaceDifferenz = 15004,
    kGesteuert = 15005,
    kGesteuertSelektiv = 15006
};

// Return codes of this object. The first is handed to the monitor in the constructor, and an int
// thrown during a run ends up as the result of the call.
constexpr int kAbbruch = 5;
// Ueberwacht returns this when a worker throws std::bad_alloc.
constexpr int kKeinSpeicher = 2;
// Stands for unusable measuring input: a grid size out of range is returned directly, null
// pointers are thrown as this code inside the frame.
constexpr int kMessfehler = 9;

using pixcore::LeseAblaufWort;
using pixcore::SchreibeAblaufWort;

// The monitor reports at multiples of the interval: at least 1.
int Intervall(int64_t v) { return static_cast<int>(pixcore::Clamp<int64_t>(v, 1, INT32_MAX)); }

}  // namespace

PavetPiezoScanKalibrierungsInterface::PavetPiezoScanKalibrierungsInterface() = default;
PavetPiezoScanKalibrierungsInterface::~PavetPiezoScanKalibrierungsInterface() = default;

// With a null argument the object creates and owns a facade, otherwise the caller keeps ownership
// and must keep the facade alive for as long as this object exists.
PavetPiezoScanKalibrierungsInterface1::PavetPiezoScanKalibrierungsInterface1(PavetInterpolationsInterface* f)
    : monitor(0) {
    monitor.abortCode = kAbbruch;
    if (!f) {
        f = CreatePavetInterpolationsInterface(0x3fff);
        // A creation that yields null is turned into the exception that the factory function below
        // maps to nullptr.
        if (!f) throw std::bad_alloc();
        // Set only once creation has succeeded, so the clean-up paths delete nothing but a facade
        // made here.
        ownsFacade = true;
    }
    facade = f;
    // The destructor does not run when a constructor throws, and facade is a raw pointer, so an
    // owned one has to be deleted by hand. The measurers are released before it because they use
    // it.
    try {
        messer11004 = std::make_unique<DistanceScanImage004>(facade);
        messer11002 = std::make_unique<DistanceScanImage005>(facade);
        messer11003 = std::make_unique<DistanceScanImage006>(facade);
        eigeneTabelle = std::make_unique<CTimeTable>();
    } catch (...) {
        messer11004.reset();
        messer11002.reset();
        messer11003.reset();
        if (ownsFacade) delete facade;
        throw;
    }
    // All three measurers count through the one monitor member, so its reset in Ueberwacht covers
    // whichever of them is chosen.
    messer11004->SetAblaufUeberwachung(&monitor);
    messer11002->SetAblaufUeberwachung(&monitor);
    messer11003->SetAblaufUeberwachung(&monitor);
    // Seeds the copies of block 11001 from one measurer, so that GetParameter has real values to
    // report before anything was written.
    messer11003->GetParameter(messInts, messDoubles);
    // Until a caller writes block 1999 it reports what the measurers use.
    maxGrauwert = messer11003->maxGrey;
}

PavetPiezoScanKalibrierungsInterface1::~PavetPiezoScanKalibrierungsInterface1() {
    // The order matters twice. The measurers use the facade deleted below, and they were given the
    // address of monitor, which as a later member would be destroyed before them if they were left
    // to the automatic clean-up.
    messer11004.reset();
    messer11002.reset();
    messer11003.reset();
    if (ownsFacade) delete facade;
}

// Callers see every failure handled here as nullptr. The int handler is needed because building a
// member can throw the code 2 instead of std::bad_alloc.
PavetPiezoScanKalibrierungsInterface* CreatePavetPiezoScanKalibrierungsInterface(
    PavetInterpolationsInterface* facade) {
    try {
        if (pfbase::AllocationShouldFail()) return nullptr;
        return new PavetPiezoScanKalibrierungsInterface1(facade);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (int) {
        return nullptr;
    }
}

int PavetPiezoScanKalibrierungsInterface1::GetVersion(int& major, int& minor, int& build) {
    major = 1;
    minor = 16;
    build = 9;
    return 0;
}

int PavetPiezoScanKalibrierungsInterface1::GetLastError() { return 0; }

// Null and unknown ids are ignored and still give 0, so the result does not show whether anything
// was stored. A non-null value must point to at least one readable word, as it is read before the
// id is looked at.
int PavetPiezoScanKalibrierungsInterface1::SetAblaufParameter(int id, uintptr_t* value) {
    if (!value) return 0;
    void* callback = reinterpret_cast<void*>(value[0]);
    switch (id) {
        case kCountMsg: monitor.SetCountMsg(callback); break;
        case kCountMsgMC: monitor.SetCountMsgmC(callback); break;
        case kKontext: monitor.context = value[0]; break;
        default: break;
    }
    return 0;
}

// An unknown id leaves value[0] untouched and returns 0, so a caller should preset the word, as
// SuspendFacadeMonitor does before it asks the facade.
int PavetPiezoScanKalibrierungsInterface1::GetAblaufParameter(int id, uintptr_t* value) {
    if (!value) return 0;
    switch (id) {
        case kCountMsg: value[0] = reinterpret_cast<uintptr_t>(monitor.countMsg); break;
        case kCountMsgMC: value[0] = reinterpret_cast<uintptr_t>(monitor.countMsgmC); break;
        case kKontext: value[0] = monitor.context; break;
        default: break;
    }
    return 0;
}

// As with the other setters here, 0 comes back even when the id is unknown or a needed array is
// null.
int PavetPiezoScanKalibrierungsInterface1::SetParameter(int id, int* ints, double* doubles) {
    if (!ints) return 0;
    switch (id) {
        case kCountMsg:
            // The int array carries pointer-sized words for this id, and the index passed to
            // LeseAblaufWort counts words: word 0 is the callback, word 1 the interval.
            monitor.SetCountMsg(reinterpret_cast<void*>(LeseAblaufWort(ints, 0)));
            // The limit is applied while the word is still unsigned. A word with all bits set
            // becomes INT32_MAX this way, whereas a cast to int64_t first could make it -1 and so
            // an interval of 1. A word of 0 becomes 1.
            monitor.interval = Intervall(static_cast<int64_t>(std::min<uintptr_t>(LeseAblaufWort(ints, 1), INT32_MAX)));
            break;
        // The interval is a plain int here, not a word. Zero and negative values become 1.
        case kIntervall: monitor.interval = Intervall(ints[0]); break;
        case kKontext: monitor.context = LeseAblaufWort(ints, 0); break;
        case kAllgemein:
            // The value is kept as written, but only a positive one reaches the measurers. After
            // writing 0, GetParameter reports 0 while the measurers go on with their previous
            // maximum.
            maxGrauwert = ints[0];
            if (ints[0] > 0) messer11004->maxGrey = messer11002->maxGrey = messer11003->maxGrey = ints[0];
            break;
        case kMessBlock:
            // This block needs both arrays. Without doubles nothing changes, so the ints are never
            // taken over alone.
            if (!doubles) break;
            // The caller must supply 7 ints and 4 doubles. All three measurers are then set from
            // the same copies, so switching the measurer id keeps the settings.
            std::copy(ints, ints + 7, messInts);
            std::copy(doubles, doubles + 4, messDoubles);
            messer11004->SetParameter(messInts, messDoubles);
            messer11002->SetParameter(messInts, messDoubles);
            messer11003->SetParameter(messInts, messDoubles);
            break;
        case kAusgabeBlock:
            // Only stored here. The output methods pass these values to their kernels at call
            // time, so a write takes effect from the next output call on.
            ausgabe[0] = ints[0];
            ausgabe[1] = ints[1];
            break;
        default: break;
    }
    return 0;
}

// Counterpart of SetParameter with the same layouts: block 11001 needs room for 7 ints and 4
// doubles, and unknown ids leave the arrays as they were.
int PavetPiezoScanKalibrierungsInterface1::GetParameter(int id, int* ints, double* doubles) {
    if (!ints) return 0;
    switch (id) {
        case kCountMsg:
            SchreibeAblaufWort(ints, 0, reinterpret_cast<uintptr_t>(monitor.countMsg));
            SchreibeAblaufWort(ints, 1, static_cast<uintptr_t>(monitor.interval));
            break;
        case kIntervall: ints[0] = monitor.interval; break;
        case kKontext: SchreibeAblaufWort(ints, 0, monitor.context); break;
        case kAllgemein: ints[0] = maxGrauwert; break;
        case kMessBlock:
            if (!doubles) break;
            std::copy(messInts, messInts + 7, ints);
            std::copy(messDoubles, messDoubles + 4, doubles);
            break;
        case kAusgabeBlock:
            ints[0] = ausgabe[0];
            ints[1] = ausgabe[1];
            break;
        default: break;
    }
    return 0;
}

// Every id except 1999 gets the size of block 11001, 7 ints and 4 doubles, including ids that no
// block belongs to. A result is therefore no proof that the id exists.
int PavetPiezoScanKalibrierungsInterface1::GetParameterLen(int id, int& ints, int& doubles) {
    if (id == kAllgemein) {
        ints = 2;
        doubles = 0;
    } else {
        ints = 7;
        doubles = 4;
    }
    return 0;
}

// Moves the facade's callback into gesicherterRueckruf and sets the facade's to null. A second
// call before the restore would read that null and lose the saved callback.
int PavetPiezoScanKalibrierungsInterface1::SuspendFacadeMonitor() {
    uintptr_t aus = 0;
    // Cleared first, so that a query which writes nothing leads to null being restored and not to
    // the callback of an earlier run.
    gesicherterRueckruf = 0;
    facade->GetAblaufParameter(kCountMsg, &gesicherterRueckruf);
    facade->SetAblaufParameter(kCountMsg, &aus);
    return 0;
}

// Must follow SuspendFacadeMonitor, because it writes back whatever the slot holds at that moment.
int PavetPiezoScanKalibrierungsInterface1::RestoreFacadeMonitor() {
    facade->SetAblaufParameter(kCountMsg, &gesicherterRueckruf);
    return 0;
}

// Frame around one worker. An int or std::bad_alloc thrown by the worker becomes the return value,
// so the restore is still reached; workers must not let other exception types out, as those would
// pass it by. The image kernels run with a maxCount of 0.
template <class Run>
int PavetPiezoScanKalibrierungsInterface1::Ueberwacht(int maxCount, Run run) {
    SuspendFacadeMonitor();
    int rc;
    try {
        monitor.ResetCounter();
        monitor.maxCount = maxCount;
        rc = run();
        // Brings the counter to its maximum after a run that returned, whatever its code, and is
        // skipped after a throw. It stands inside the try, so an int thrown from here replaces the
        // worker's result.
        monitor.UpdatePixelCounter(maxCount);
    } catch (int code) {
        rc = code;
    } catch (const std::bad_alloc&) {
        rc = kKeinSpeicher;
    }
    RestoreFacadeMonitor();
    return rc;
}

// Ids 11002 and 11003 pick their measurers, and any other id falls back to the 11004 one.
int PavetPiezoScanKalibrierungsInterface1::CalibrationStep(int id, CBereich_Offset* region, int perLine,
                                                           int lines, CI2Matrix* images, PiezoPxlPos* targets,
                                                           PiezoPxlPos* measured, double* means) {
    DistanceScanImage002* m = messer11004.get();
    if (id == kAchse) m = messer11002.get();
    if (id == kAchseSchwelle) m = messer11003.get();
    // The count maximum per line x lines x 3 + 2 must be an int.
    if (perLine < 0 || lines < 0 || static_cast<int64_t>(perLine) * lines > (INT32_MAX - 2) / 3) return kMessfehler;
    // GetMaxSendCount is evaluated as an argument, before the frame and its handlers are entered,
    // so the size check has to come first. That check accepts products up to 715827881: 26754 by
    // 26754 points pass, 26755 by 26755 are refused.
    return Ueberwacht(m->GetMaxSendCount(perLine, lines), [&] {
        // The measurers would read through these without looking.
        if (!region || !images || !targets || !measured) throw kMessfehler;
        // This selection must agree with the one for m above, otherwise the announced maximum
        // would belong to another measurer than the one that runs.
        if (id == kAchse) return messer11002->PositionsKorrektur(region, perLine, lines, images, targets, measured, means);
        if (id == kAchseSchwelle)
            return messer11003->PositionsKorrektur(region, perLine, lines, images, targets, measured, means);
        return messer11004->PositionsKorrektur(region, perLine, lines, images, targets, measured, means);
    });
}

// Here an unknown id falls back to the 11002 measurer, unlike in CalibrationStep, where it is the
// 11004 one.
int PavetPiezoScanKalibrierungsInterface1::MeasureImageDistance(int id, CBereich_Offset* region, CI2Matrix* first,
                                                                CI2Matrix* second, double& dx, double& dy) {
    DistanceScanImage002* m = messer11002.get();
    if (id == kGradient) m = messer11004.get();
    if (id == kAchseSchwelle) m = messer11003.get();
    // A single image pair has no grid, so the maximum is asked for with 0 points and 0 lines.
    return Ueberwacht(m->GetMaxSendCount(0, 0), [&] {
        // Thrown inside the frame, so the caller gets 9 back and dx and dy are not written.
        if (!region || !first || !second) throw kMessfehler;
        if (id == kGradient) return messer11004->DistanceMeasure(region, first, second, dx, dy);
        if (id == kAchseSchwelle) return messer11003->DistanceMeasure(region, first, second, dx, dy);
        return messer11002->DistanceMeasure(region, first, second, dx, dy);
    });
}

// The id is ignored. The frame is still useful for a kernel without counting: the facade stays
// silent and a failed allocation becomes code 2.
int PavetPiezoScanKalibrierungsInterface1::AssembleStep3(int, int phase, RGBScanPosition* position,
                                                         CI2Matrix* raw, CI2Matrix* red, CI2Matrix* rowGreen,
                                                         CI2Matrix* columnGreen, CI2Matrix* blue, int saturation,
                                                         CI2Matrix* counts) {
    return Ueberwacht(0, [&] {
        return pixcore::scan::AssembleScanCell4Sat(phase, position, raw, red, rowGreen, columnGreen, blue,
                                                   saturation, counts);
    });
}

// Like AssembleStep3 with two separate green planes, but without a saturation limit and a count
// image.
int PavetPiezoScanKalibrierungsInterface1::AssembleStep2(int, int phase, RGBScanPosition* position,
                                                         CI2Matrix* raw, CI2Matrix* red, CI2Matrix* rowGreen,
                                                         CI2Matrix* columnGreen, CI2Matrix* blue) {
    return Ueberwacht(0, [&] {
        return pixcore::scan::AssembleScanCell4(phase, position, raw, red, rowGreen, columnGreen, blue);
    });
}

// Variant with a single green plane for RGBScanPosition; the id is ignored here, while the
// overload for RGBRotPosition evaluates it.
int PavetPiezoScanKalibrierungsInterface1::AssembleStep(int, int phase, RGBScanPosition* position, CI2Matrix* raw,
                                                        CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    return Ueberwacht(0, [&] { return pixcore::scan::AssembleScanCell3(phase, position, raw, red, green, blue); });
}

// In this method 15003 and 15004 choose which green variant of the kernel runs, and all other ids
// take the general one.
int PavetPiezoScanKalibrierungsInterface1::AssembleStep(int id, int phase, RGBRotPosition* position,
                                                        CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                                                        CI2Matrix* blue) {
    return Ueberwacht(0, [&] {
        if (id == kLaplace) return pixcore::scan::AssembleRotCellRowGreen(phase, position, raw, red, green, blue);
        if (id == kLaplaceDifferenz)
            return pixcore::scan::AssembleRotCellColumnGreen(phase, position, raw, red, green, blue);
        return pixcore::scan::AssembleRotCell(phase, position, raw, red, green, blue);
    });
}

// Any id other than 15002 succeeds with 0 and leaves the planes as they are.
int PavetPiezoScanKalibrierungsInterface1::MirrorScanBorders(int id, int phase, RGBScanPosition* position,
                                                             CI2Matrix* red, CI2Matrix* rowGreen,
                                                             CI2Matrix* columnGreen, CI2Matrix* blue) {
    return Ueberwacht(0, [&] {
        if (id != kSpiegeln) return 0;
        return pixcore::scan::MirrorPlaneBorders(phase, position, red, rowGreen, columnGreen, blue);
    });
}

int PavetPiezoScanKalibrierungsInterface1::EvaluateScanStatistik(int, RGBScanPosition* position,
                                                                 CBereich_Offset* region, CI2Matrix* p1,
                                                                 CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4,
                                                                 int low, int maxGrey, int phases, double* m1,
                                                                 double* m2, double* m3, double* m4) {
    return Ueberwacht(0, [&] {
        // The kernel gets the value one below maxGrey, for example 1023 for 1024. INT32_MIN is
        // passed on unchanged because subtracting from it would overflow a signed int.
        const int oben = maxGrey > INT32_MIN ? maxGrey - 1 : maxGrey;
        return pixcore::scan::ScanPhaseMeans(position, region, p1, p2, p3, p4, low, oben, phases, m1, m2, m3, m4);
    });
}

// maxGrey reaches this kernel unchanged, without the step down by one that EvaluateScanStatistik
// makes.
int PavetPiezoScanKalibrierungsInterface1::ScanBalance(int, RGBScanPosition* position, int low, int maxGrey,
                                                       CI2Matrix* red, CI2Matrix* rowGreen, CI2Matrix* columnGreen,
                                                       CI2Matrix* blue) {
    return Ueberwacht(0, [&] {
        return pixcore::scan::ScanBalanceKernel(position, low, maxGrey, red, rowGreen, columnGreen, blue);
    });
}

// Overload without output planes: it works on p1 to p4 in place and uses both settings of block
// 15001.
int PavetPiezoScanKalibrierungsInterface1::ScanOutputWithFilter(int, CBereich* region, int maxGrey, CI2Matrix* p1,
                                                                CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4) {
    return Ueberwacht(0, [&] {
        return pixcore::scan::FilteredOutputInPlace(region, maxGrey, ausgabe[0], ausgabe[1], p1, p2, p3, p4);
    });
}

// The id also decides which settings count: 15005 uses the first value of block 15001, 15006 uses
// both, 15003 and 15004 only maxGrey. Any other id smooths and uses none of them.
int PavetPiezoScanKalibrierungsInterface1::ScanOutputWithFilter(int id, CBereich* region, int maxGrey,
                                                                CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                                                                CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2,
                                                                CI2Matrix* o3) {
    using namespace pixcore::scan;
    return Ueberwacht(0, [&] {
        switch (id) {
            case kLaplace: return FilteredOutputGreenLaplace(region, maxGrey, p1, p2, p3, p4, o1, o2, o3);
            case kLaplaceDifferenz:
                return FilteredOutputLaplaceDifference(region, maxGrey, p1, p2, p3, p4, o1, o2, o3);
            case kGesteuert: return FilteredOutputGated(region, maxGrey, ausgabe[0], p1, p2, p3, p4, o1, o2, o3);
            case kGesteuertSelektiv:
                return FilteredOutputGatedSelective(region, maxGrey, ausgabe[0], ausgabe[1], p1, p2, p3, p4, o1,
                                                    o2, o3);
            default: return ScanOutputSmoothed(region, p1, p2, p3, p4, o1, o2, o3);
        }
    });
}

// Only 15005 uses the region, maxGrey, p1 and p4. Every other id combines p3 and p2 alone and
// returns -1 if one of these two is null.
int PavetPiezoScanKalibrierungsInterface1::ScanOutput(int id, CBereich* region, int maxGrey, CI2Matrix* p1,
                                                      CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4) {
    return Ueberwacht(0, [&] {
        if (id == kGesteuert) return pixcore::scan::ScanOutputInPlace(region, maxGrey, ausgabe[0], p1, p2, p3, p4);
        if (!p2 || !p3) return -1;
        BildSummeShift(1, p3, p2);
        return 0;
    });
}

// Three ids share one kernel that receives the id and tells them apart itself. The remaining ids
// copy the region, and maxGrey and block 15001 play no part.
int PavetPiezoScanKalibrierungsInterface1::ScanOutput(int id, CBereich* region, int maxGrey, CI2Matrix* p1,
                                                      CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4, CI2Matrix* o1,
                                                      CI2Matrix* o2, CI2Matrix* o3) {
    return Ueberwacht(0, [&] {
        if (id == kLaplace || id == kLaplaceDifferenz || id == kGesteuert)
            return pixcore::scan::ScanOutputMerged(id, region, maxGrey, ausgabe[0], p1, p2, p3, p4, o1, o2, o3);
        return pixcore::scan::ScanOutputCopy(region, p1, p2, p3, p4, o1, o2, o3);
    });
}

// An id without a measurer gets the object's own table instead of null. That table belongs to this
// object, so the caller must not delete it or use it after the object is gone.
CTimeTable* PavetPiezoScanKalibrierungsInterface1::GetZeitTabelle(int id) {
    switch (id) {
        case kAchse: return messer11002->timeTable;
        case kAchseSchwelle: return messer11003->timeTable;
        case kGradient: return messer11004->timeTable;
        default: return eigeneTabelle.get();
    }
}
