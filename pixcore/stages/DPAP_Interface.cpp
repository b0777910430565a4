/*
 * Keeps the parameters common to processing stages and carries them to and from block 1999 of an
 * interpolation facade. The constructor borrows the caller's facade or makes one, and later calls
 * reach it inside stufen::Lauf. Transfers go through the vector operations, which map maxGrey to
 * int 0 and generalValue to int 1. A changed member therefore does not reach the facade until the
 * parameters are written to it.
 */
#include "pixcore/DPAP_Interface.h"

#include "pixcore/PavetInterpolationsInterface.h"

#include "stages/StufenRahmen.h"

#include <new>

namespace {

// The facade a stage creates for itself, held so that its copies share it.
// A failed factory (or no memory for the holder) leaves the stage without.
std::shared_ptr<PavetInterpolationsInterface> EigeneFacade() {
    try {
        return std::shared_ptr<PavetInterpolationsInterface>(CreatePavetInterpolationsInterface(0x3fff));
    } catch (const std::bad_alloc&) {
        return nullptr;  // the holder deleted the facade already
    } catch (int) {
        return nullptr;
    }
}

}  // namespace

// A given facade is only borrowed: facadeOwner_ stays empty, and the caller must keep the facade
// alive for as long as the stage and its copies use it. With none given the stage makes one, and
// ownsFacade becomes true only if that worked; otherwise facade stays null.
DPAP_Interface::DPAP_Interface(PavetInterpolationsInterface* given)
    : maxGrey(0x3fff), generalValue(50), facade(given), ownsFacade(false) {
    if (!given) {
        facadeOwner_ = EigeneFacade();
        facade = facadeOwner_.get();
        ownsFacade = facade != nullptr;
    }
}

DPAP_Interface::~DPAP_Interface() = default;
DPAP_Interface::DPAP_Interface(const DPAP_Interface& other) = default;
DPAP_Interface& DPAP_Interface::operator=(const DPAP_Interface& other) = default;

int DPAP_Interface::GetVersion(int& major, int& minor, int& build) {
    major = 2;
    minor = 20;
    build = 20;
    return DPAP_ERFOLG;
}

int DPAP_Interface::GetLastError() { return DPAP_ERFOLG; }

// The result of stufen::Lauf is dropped here, so the answer is DPAP_OK whether or not the callback
// could be set.
int DPAP_Interface::SetProgressFunction(void* callback, int interval) {
    stufen::Lauf(facade, [&] {
        stufen::SetzeFortschritt<PavetInterpolationsInterface, uintptr_t>(facade, PVI_ID_COUNTMSG, callback,
                                                                          interval);
        return 0;
    });
    return DPAP_OK;
}

int DPAP_Interface::SetProgressFunction_mC(void* callback, int interval, uintptr_t context) {
    stufen::Lauf(facade, [&] {
        stufen::SetzeFortschritt<PavetInterpolationsInterface, uintptr_t>(facade, PVI_ID_COUNTMSG_MC, callback,
                                                                          interval);
        stufen::SetzeKontext(facade, context);
        return 0;
    });
    return DPAP_OK;
}

int DPAP_Interface::UpdateParameterFromInterface() {
    return stufen::Lauf(facade, [&] {
        LeseAllgemein();
        return DPAP_ERFOLG;
    });
}

int DPAP_Interface::UpdateParameterToInterface() {
    return stufen::Lauf(facade, [&] {
        SchreibeAllgemein();
        return DPAP_ERFOLG;
    });
}

// Block 1999 has the base's layout whatever vectors a stage keeps, so these
// use the base's vector operations. The buffer starts with the members: the
// facade reports only int 0, and generalValue keeps its value.
void DPAP_Interface::LeseAllgemein() {
    stufen::BlockPuffer b;
    DPAP_Interface::UpdateParameterToVektoren(3, 1, b.ints, b.doubles);
    facade->GetParameter(ID_PVI_ALLGEMEIN_PRM, b.ints, b.doubles);
    DPAP_Interface::UpdateParameterFromVektoren(3, 1, b.ints, b.doubles);
}

void DPAP_Interface::SchreibeAllgemein() {
    stufen::AendereBlock(facade, ID_PVI_ALLGEMEIN_PRM, [&](int* ints, double* doubles) {
        DPAP_Interface::UpdateParameterToVektoren(3, 1, ints, doubles);
    });
}

// The int count and pointer are tested before the doubles count, and a refusal leaves both members
// as they were. With nInts 1 the answer is DPAP_ZU_WENIG_INTS; 2 ints and 0 doubles are enough,
// since the doubles array is not read.
int DPAP_Interface::UpdateParameterFromVektoren(int nInts, int nDoubles, int* ints, double*) {
    if (nInts < 2 || !ints) return DPAP_ZU_WENIG_INTS;
    if (nDoubles < 0) return DPAP_ZU_WENIG_DOUBLES;
    maxGrey = ints[0];
    generalValue = ints[1];
    return DPAP_OK;
}

int DPAP_Interface::UpdateParameterToVektoren(int nInts, int nDoubles, int* ints, double*) {
    if (nInts < 2 || !ints) return DPAP_ZU_WENIG_INTS;
    if (nDoubles < 0) return DPAP_ZU_WENIG_DOUBLES;
    ints[0] = maxGrey;
    ints[1] = generalValue;
    return DPAP_ERFOLG;
}

int DPAP_Interface::GetParameterLenFromInterface(int& nInts, int& nDoubles) {
    return stufen::Lauf(facade, [&] {
        facade->GetParameterLen(ID_PVI_ALLGEMEIN_PRM, nInts, nDoubles);
        return DPAP_OK;
    });
}

int DPAP_Interface::GetTimeTable(CTimeTable*) { return DPAP_OK; }
