// The manager's two entry points. Nothing thrown inside ever reaches the
// caller: running out of memory answers TWCC_LOWMEMORY, anything else
// TWCC_BUMMER.
#include "SourceManager.h"

#include <new>

TW_UINT16 TWAIN_CALL DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT,
                               TW_UINT16 MSG, TW_MEMREF pData) {
    twaindsm::SourceManager& manager = twaindsm::SourceManager::Instance();
    try {
        return manager.entry(pOrigin, pDest, DG, DAT, MSG, pData);
    } catch (const std::bad_alloc&) {
        return manager.fail(pOrigin, TWCC_LOWMEMORY);
    } catch (...) {
        return manager.fail(pOrigin, TWCC_BUMMER);
    }
}

void TWAIN_CALL DSM_SetSourceFolder(const char* folder) {
    try {
        twaindsm::SourceManager::Instance().setSourceFolder(folder ? folder : "");
    } catch (...) {
        // Out of memory for the name: the folder stays as it was.
    }
}
