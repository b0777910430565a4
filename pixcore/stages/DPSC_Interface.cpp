/*
 * Gives scan stages a piezo-scan interface, built on a facade that is either the caller's or made
 * here, and moves maxGrey to and from block 1999 through it. Construction settles the facade first
 * and the interface second; progress and parameter calls then go through piezo, not through the
 * facade. Allocation failures and int exceptions end inside the constructor and leave piezo null.
 */
#include "pixcore/DPAP_Interface.h"

#include "pixcore/PavetInterpolationsInterface.h"
#include "pixcore/PavetPiezoScanKalibrierungsInterface.h"

#include "stages/StufenRahmen.h"

#include <new>

namespace {

enum { kBlockAllgemein = 1999, kCountMsg = 1002, kCountMsgMitKontext = 1004 };

}  // namespace

DPSC_Interface::DPSC_Interface(PavetInterpolationsInterface* given)
    : maxGrey(0x3fff), facade(given), ownsFacade(false), piezo(nullptr) {
    try {
        if (!given) {
            facadeOwner_.reset(CreatePavetInterpolationsInterface(0x3fff));
            facade = facadeOwner_.get();
            ownsFacade = facade != nullptr;
        }
        // The piezo-scan interface runs on the facade: its holder keeps the
        // facade's holder, so the facade goes only after the interface,
        // whichever copy of the stage goes last.
        std::shared_ptr<PavetInterpolationsInterface> traeger = facadeOwner_;
        // With a borrowed facade the holder copied above is empty and keeps nothing alive, so the
        // caller's facade must outlast the stage and its copies.
        PavetPiezoScanKalibrierungsInterface* p = CreatePavetPiezoScanKalibrierungsInterface(facade);
        // The capture is needed although the body does not use it: the deleter's copy of traeger
        // lives until the interface has been deleted.
        piezoOwner_ = std::shared_ptr<PavetPiezoScanKalibrierungsInterface>(
            p, [traeger](PavetPiezoScanKalibrierungsInterface* q) { delete q; });
        piezo = piezoOwner_.get();
    } catch (const std::bad_alloc&) {
        // A holder that could not be made has released what it was given;
        // the stage stays usable and its runs answer -1.
        piezo = piezoOwner_.get();
    } catch (int) {
        // piezoOwner_ has not been assigned yet when a factory throws, so this sets piezo to null.
        piezo = piezoOwner_.get();
    }
}

DPSC_Interface::~DPSC_Interface() = default;
DPSC_Interface::DPSC_Interface(const DPSC_Interface& other) = default;
DPSC_Interface& DPSC_Interface::operator=(const DPSC_Interface& other) = default;

int DPSC_Interface::GetVersion(int& major, int& minor, int& build) {
    major = 1;
    minor = 14;
    build = 3;
    return DPAP_ERFOLG;
}

int DPSC_Interface::GetLastError() { return DPAP_ERFOLG; }

// The answer is DPAP_OK even when the callback could not be set, because the result of the run is
// dropped.
int DPSC_Interface::SetProgressFunction(void* callback, int interval) {
    stufen::Lauf(piezo, [&] {
        stufen::SetzeFortschritt<PavetPiezoScanKalibrierungsInterface, uintptr_t>(piezo, kCountMsg, callback,
                                                                                  interval);
        return 0;
    });
    return DPAP_OK;
}

int DPSC_Interface::SetProgressFunction_mC(void* callback, int interval, uintptr_t context) {
    stufen::Lauf(piezo, [&] {
        stufen::SetzeFortschritt<PavetPiezoScanKalibrierungsInterface, uintptr_t>(piezo, kCountMsgMitKontext,
                                                                                  callback, interval);
        stufen::SetzeKontext(piezo, context);
        return 0;
    });
    return DPAP_OK;
}

int DPSC_Interface::UpdateParameterFromInterface() {
    return stufen::Lauf(piezo, [&] {
        stufen::LeseBlock(piezo, kBlockAllgemein, [&](const int* ints, const double*) { maxGrey = ints[0]; });
        return DPAP_ERFOLG;
    });
}

int DPSC_Interface::UpdateParameterToInterface() {
    return stufen::Lauf(piezo, [&] {
        // Only int 0 is replaced; the rest of the block goes back as it was read.
        stufen::AendereBlock(piezo, kBlockAllgemein, [&](int* ints, double*) { ints[0] = maxGrey; });
        return DPAP_ERFOLG;
    });
}
