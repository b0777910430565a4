/*
 * Base of the anti-moire stages: it holds the interface they run on, either lent by the caller or
 * made here, and carries the maximum grey value between the member maxGrey and block 1999. The
 * pull and the push use the same slot, ints[0], so a change to one needs the same change in the
 * other. Calls on the interface go through stufen::Lauf.
 */
#include "pixcore/DPAP_Interface.h"

#include "pixcore/PavetAntiMoireInterface.h"

#include "stages/StufenRahmen.h"

#include <new>

namespace {

enum { kBlockAllgemein = 1999, kCountMsg = 1002, kCountMsgMitKontext = 1004 };

}  // namespace

DPAMA_Interface::DPAMA_Interface(PavetAntiMoireInterface* given)
    : maxGrey(0x3fff), antiMoire(given), ownsAntiMoire(false) {
    // A lent interface leaves antiMoireOwner_ untouched and ownsAntiMoire false; the lender has to
    // keep it alive as long as the stage.
    if (given) return;
    try {
        antiMoireOwner_.reset(CreatePavetAntiMoireInterface(0x3fff));
    } catch (const std::bad_alloc&) {
        antiMoireOwner_.reset();  // the holder released the interface already
    } catch (int) {
        antiMoireOwner_.reset();
    }
    // A failed or null creation leaves antiMoire null and ownsAntiMoire false, and the constructor
    // still finishes.
    antiMoire = antiMoireOwner_.get();
    ownsAntiMoire = antiMoire != nullptr;
}

DPAMA_Interface::~DPAMA_Interface() = default;
DPAMA_Interface::DPAMA_Interface(const DPAMA_Interface& other) = default;
DPAMA_Interface& DPAMA_Interface::operator=(const DPAMA_Interface& other) = default;

int DPAMA_Interface::GetVersion(int& major, int& minor, int& build) {
    major = 1;
    minor = 1;
    build = 5;
    return DPAP_ERFOLG;
}

int DPAMA_Interface::GetLastError() { return DPAP_ERFOLG; }

int DPAMA_Interface::SetProgressFunction(void* callback, int interval) {
    stufen::Lauf(antiMoire, [&] {
        stufen::SetzeFortschritt<PavetAntiMoireInterface, intptr_t>(antiMoire, kCountMsg, callback, interval);
        return 0;
    });
    // DPAP_OK comes back whatever the run inside returned.
    return DPAP_OK;
}

int DPAMA_Interface::SetProgressFunction_mC(void* callback, int interval, uintptr_t context) {
    stufen::Lauf(antiMoire, [&] {
        stufen::SetzeFortschritt<PavetAntiMoireInterface, intptr_t>(antiMoire, kCountMsgMitKontext, callback,
                                                                    interval);
        stufen::SetzeKontext(antiMoire, context);
        return 0;
    });
    return DPAP_OK;
}

int DPAMA_Interface::UpdateParameterFromInterface() {
    return stufen::Lauf(antiMoire, [&] {
        stufen::LeseBlock(antiMoire, kBlockAllgemein, [&](const int* ints, const double*) { maxGrey = ints[0]; });
        return DPAP_ERFOLG;
    });
}

int DPAMA_Interface::UpdateParameterToInterface() {
    return stufen::Lauf(antiMoire, [&] {
        stufen::AendereBlock(antiMoire, kBlockAllgemein, [&](int* ints, double*) { ints[0] = maxGrey; });
        return DPAP_ERFOLG;
    });
}
