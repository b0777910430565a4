#pragma once
// The TWAIN source manager, TWAINDSM.so, and the entry points both sides of
// it use. An application and the data sources it opens meet only here:
//
// - The application's own triplets go to DSM_Entry with a null destination:
//   DG_CONTROL/DAT_PARENT/MSG_OPENDSM (pData: address of the parent window
//   handle, or null) assigns the application's Id in its identity and must
//   come first; MSG_CLOSEDSM ends it once no source is open.
//   DG_CONTROL/DAT_IDENTITY with MSG_GETFIRST, MSG_GETNEXT, MSG_GETDEFAULT
//   lists the sources; MSG_OPENDS opens one by ProductName (an empty name
//   opens the default) and MSG_CLOSEDS closes it again (pData: the source's
//   identity). DG_CONTROL/DAT_STATUS/MSG_GET reports and clears the manager's
//   condition code for this application.
// - Every other triplet of the application names an open source as
//   destination and reaches that source's DS_Entry with the application's
//   identity as origin.
// - DG_CONTROL/DAT_ENTRYPOINT/MSG_GET gives a TWAIN 2 application (DF_APP2
//   in its SupportedGroups; Size set to sizeof(TW_ENTRYPOINT)) DSM_Entry and
//   the memory functions; a handle they make is the block's address
//   (twain/AddressMemory.h). DG_CONTROL/DAT_CALLBACK or DAT_CALLBACK2/
//   MSG_REGISTER_CALLBACK, with an open source as destination, registers
//   the application's callback for that source's notifications.
// - A source's notifications (DG_CONTROL/DAT_NULL with MSG_XFERREADY,
//   MSG_CLOSEDSREQ, MSG_CLOSEDSOK or MSG_DEVICEEVENT; origin the source,
//   destination the application) may come from any thread. With a
//   callback registered the manager calls it at once, on the notifying
//   thread (origin the source, destination the application, DG_CONTROL/
//   DAT_NULL/the message, RefCon as pData); an application of TWAIN 2.3
//   or later that calls the source while its callback runs gets
//   TWCC_SEQERROR. Without one they are queued and handed to the
//   application on its own thread as the answer to its next
//   DG_CONTROL/DAT_EVENT/MSG_PROCESSEVENT for that source (TWRC_DSEVENT,
//   TWMessage the notification, the source not called), oldest first. Each
//   queued one also sends kDsmNotifyMessage to the application's parent
//   window, from the notifying thread, so an application waiting for its
//   window's messages wakes up.
//
// Sources are the ".ds" files in the source folder and in every folder below
// it, as the TWAIN Working Group's manager finds them below its twain folder
// (one folder for each source): the manager's own folder unless
// DSM_SetSourceFolder chose another. A source library is loaded when
// it is listed (and unloaded after it told its identity) and when it is
// opened; it is unloaded when the last application that opened it closes it,
// so opening it again starts from a fresh load. As the TWAIN Working Group's
// manager does on 64-bit Linux, a source whose identity names no DG_CONTROL
// and DG_IMAGE or an unknown protocol, or that shares no data group with
// the application, is left out of listings and opens (and the debugger
// output says why); a DF_DS2 source gets DG_CONTROL/DAT_ENTRYPOINT/MSG_SET
// before MSG_OPENDS, and is not opened when it refuses it
// (TWCC_OPERATIONERROR).
//
// The library's shared-object name is "TWAINDSM.so", which both of the
// names "TWAIN_32.DLL" and "TWAINDSM.DLL" map to.
//
// Failures answer TWRC_FAILURE with a condition code: TWCC_SEQERROR for a
// triplet outside the manager's states for this application, TWCC_NODS for
// an unknown source, TWCC_BADDEST for a destination this application has not
// opened, TWCC_BADVALUE for a missing record, TWCC_LOWMEMORY when memory runs
// out. A source's refusal of MSG_OPENDS becomes the manager's condition code.
#include "twain/Records.h"

#define TWAINDSM_EXPORT extern "C" __attribute__((visibility("default")))

using DSENTRYPROC = TW_UINT16 (*)(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                  TW_MEMREF pData);
using DSMSETSOURCEFOLDERPROC = void (*)(const char* folder);

// The message a notification sends to the parent window: the null message,
// which asks for nothing but to look at the queue.
constexpr uint32_t kDsmNotifyMessage = 0x0000;

TWAINDSM_EXPORT TW_UINT16 TWAIN_CALL DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG,
                                               TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);

// Chooses the folder searched (with the folders below it) for ".ds" files
// from the next listing or open
// on; null or "" goes back to the manager's own folder. Sources already open
// stay open.
TWAINDSM_EXPORT void TWAIN_CALL DSM_SetSourceFolder(const char* folder);
