#include "source/KovixApp.h"

#include "twainsource/DataSource.h"

#include "classlib/App.h"
#include "twain/Constants.h"

TW_UINT16 TWAIN_CALL DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {
    // Resources, windows and the application object of the call are this
    // module's, not the host application's.
    classlib::ModuleStateScope moduleState(ModuleAnchor());
    // The dispatcher catches what its operations throw; this is the last
    // guard for the source manager, which must never see an exception.
    try {
        CKovixTwain& source = GetKovixTwain();
        if (!source.CheckConnection(pOrigin, DG, DAT, MSG, pData)) return TWRC_FAILURE;
        return source.Dispatch(DG, DAT, MSG, pData);
    } catch (...) {
        return TWRC_FAILURE;
    }
}
