#pragma once
// The entry points of the data source VemorVXC410.ds, which a TWAIN source
// manager loads by file name: DS_Entry, through which every triplet of the
// connected application arrives, and the two callbacks a host application
// may hand to the shell's folder-browse dialog. They are the module's only
// exports; callers look them up by name.
//
// Folder browsing: the dialog calls back with BFFM_INITIALIZED when it is
// up (the caller data is the start folder, handed on unread with
// BFFM_SETSELECTIONW) and with BFFM_SELCHANGED when the selection moved;
// there `lParam` is the selected folder's path as a zero-terminated UTF-8
// text (null when the selection has no path). The callbacks answer through
// the dialog window's messages and return 0.
#include "twain/SourceManager.h"

#include "base/WindowMessage.h"

#include <cstdint>

#define VXC_DS_EXPORT extern "C" __attribute__((visibility("default")))

// Messages between the folder-browse dialog and its callback.
enum : uint32_t {
    BFFM_INITIALIZED = 1,        // to the callback: the dialog is up
    BFFM_SELCHANGED = 2,         // to the callback: lParam the selected folder's path
    BFFM_ENABLEOK = 0x0465,      // to the dialog: lParam 0 disables OK
    BFFM_SETSELECTIONW = 0x0467, // to the dialog: wParam TRUE, lParam the folder to select
};

using BFFCALLBACK = int (*)(pfbase::WindowHandle window, uint32_t message, intptr_t lParam, intptr_t data);

VXC_DS_EXPORT TW_UINT16 TWAIN_CALL DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                            TW_MEMREF pData);

// Selects the caller data's folder when the dialog is up.
VXC_DS_EXPORT int BrowseCallbackProc(pfbase::WindowHandle window, uint32_t message, intptr_t lParam,
                                     intptr_t data);
// The same, and keeps the dialog's OK disabled for a selection on a
// removable, remote or CD drive or below "\NetHood\".
VXC_DS_EXPORT int BrowseCallbackProcLocal(pfbase::WindowHandle window, uint32_t message, intptr_t lParam,
                                          intptr_t data);
