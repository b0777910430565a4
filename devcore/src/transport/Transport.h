#pragma once
// DevCore reaches cameras only through BusLink, which it loads by file name
// at run time and binds entry point by entry point, so that DevCore still
// loads and answers when BusLink or one of its names is missing: every slot
// starts as a default stub (1 for the results, 0 for the frame transfer
// mode, null for the allocators, nothing for BusL_Free) and holds it again
// after Unload.
//
// Threads: Load and Unload run on the thread of DVC_Init and DVC_Exit; the
// client serialises them against every other call. The wrappers may be
// called from any thread once bound.
#include "buslink/BusLink.h"

namespace devcore::transport {

// Loads BusLink and binds its 31 names; returns how many were found (0 when
// the library was not loaded). `path` (a file, or a folder to which
// "BusLink.dll" is added) wins; else the folder of the loaded module
// `anchorName`; else the program's folder. With `tryPlainName` a failed load
// from the path is retried by the plain name. Both may be null. A load while
// bound frees the module bound before.
int Load(const char* path, const char* anchorName, bool tryPlainName);
// Frees the module when one is loaded and puts every default stub back.
void Unload();
// Whether a module is loaded, and how many of the 31 names it bound.
bool IsLoaded();
int BoundNames();

// The calls DevCore makes: each calls its slot with its arguments unchanged
// and returns its result untranslated (StatusMaps.h translates).
BusLResult BusL_Init(GenCB callback, uintptr_t user);
BusLResult BusL_Exit();
BusLResult BusL_GetVersion(int32_t type, VersionRecord* record);
BusLResult BusL_FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* pNumber, uint64_t* list);
BusLResult BusL_ConnectCamera(uint32_t lo, uint32_t hi, MsgCB msgCb, uintptr_t msgUser);
BusLResult BusL_ConnectLoader(uint32_t lo, uint32_t hi);
BusLResult BusL_Get1394DriverVersion(uint32_t lo, uint32_t hi, VersionRecord* record);
BusLResult BusL_DisconnectCamera(uint32_t lo, uint32_t hi);
BusLResult BusL_GetFPGAStatus(uint32_t lo, uint32_t hi, int32_t* status);
BusLResult BusL_OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* command);
BusLResult BusL_SendCommands(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list, CmdCB callback,
                             uintptr_t user);
BusLResult BusL_WriteDataToCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                  uint32_t subkind, uint32_t* cameraAddress, uint32_t timeoutMs);
BusLResult BusL_ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                   uint32_t subkind, uint32_t* cameraAddress, uint32_t timeoutMs);
BusLResult BusL_ConfigureFrameEx(uint32_t lo, uint32_t hi, FRAME_FEATURES* list, int32_t variant);
BusLResult BusL_QueryFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list);
BusLResult BusL_OpenFrameTransfer(uint32_t lo, uint32_t hi, FRAME_SEQUENCE* sequence);
BusLResult BusL_CloseFrameTransfer(uint32_t lo, uint32_t hi);
BusLResult BusL_StartAcquisition(uint32_t lo, uint32_t hi, ACQPARA* acq);
BusLResult BusL_AbortAcquisition(uint32_t lo, uint32_t hi);
BusLResult BusL_InternConfig(uint32_t lo, uint32_t hi, int32_t* pValue, uint32_t type);
BusLResult BusL_GetFrameTransferMode(uint32_t lo, uint32_t hi);

} // namespace devcore::transport
