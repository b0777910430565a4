#pragma once
// What BusLink expects of UsbLink, the outside transport of the maker's USB
// cameras: the 50 entry points it binds by name, with their argument counts.
// BusLink calls the ones its USB admin forwards to (UsbLinkAdmin); the others
// are bound but not called, so their argument types beyond the camera id are
// UsbLink's own affair. UsbLink reports arrivals and removals through the
// GenCB pair given to UsbL_Init.
//
// 64-bit: callbacks and the callers' user values are pointer-width, as in
// BusLink's own interface.
#include "buslink/BusLink.h"

// These function pointer types describe how one transport library is called once its entry points
// have been looked up. Most calls name a camera by the two 32-bit halves of its id, low half
// first, and report through a BusLResult. The lookup goes by name, so the compiler cannot compare
// a type here with the function behind it; argument count, widths and the BUSL_CALL convention
// must be kept right by hand. Init comes with the callback pair, and the connect calls come before
// the calls that work on a camera.
typedef BusLResult(BUSL_CALL* UsbL_InitFn)(GenCB callback, uintptr_t user);
typedef BusLResult(BUSL_CALL* UsbL_ExitFn)();
typedef BusLResult(BUSL_CALL* UsbL_CanHandleFn)(uint32_t lo, uint32_t hi);
typedef BusLResult(BUSL_CALL* UsbL_GetVersionFn)(int32_t type, VersionRecord* record);
// The cameras come back as 64-bit entries, while the calls on a single camera take the id as two
// 32-bit halves, so a caller has to split an entry before using it.
typedef BusLResult(BUSL_CALL* UsbL_FindCamerasFn)(uint32_t maskLo, uint32_t maskHi, int32_t* pCount, uint64_t* list);
// msgUser is pointer-width, so a caller can pass an object's address through it without losing the
// upper half on 64-bit.
typedef BusLResult(BUSL_CALL* UsbL_ConnectCameraFn)(uint32_t lo, uint32_t hi, MsgCB msgCb, uintptr_t msgUser);
// Takes the camera id alone: unlike UsbL_ConnectCameraFn it has no place for a message callback.
typedef BusLResult(BUSL_CALL* UsbL_ConnectLoaderFn)(uint32_t lo, uint32_t hi);
// 0 when UsbLink holds the camera.
typedef BusLResult(BUSL_CALL* UsbL_IsConnectedFn)(uint32_t lo, uint32_t hi);
typedef BusLResult(BUSL_CALL* UsbL_GetCameraVersionFn)(uint32_t lo, uint32_t hi, VersionRecord* record);
typedef BusLResult(BUSL_CALL* UsbL_Get1394DriverVersionFn)(uint32_t lo, uint32_t hi, VersionRecord* record);
typedef BusLResult(BUSL_CALL* UsbL_DisconnectCameraFn)(uint32_t lo, uint32_t hi);
typedef BusLResult(BUSL_CALL* UsbL_GetFPGAStatusFn)(uint32_t lo, uint32_t hi, int32_t* status);
typedef BusLResult(BUSL_CALL* UsbL_GetFPGALoadCapabilitiesFn)(uint32_t lo, uint32_t hi, int32_t* value);
typedef BusLResult(BUSL_CALL* UsbL_OperateCommandFn)(uint32_t lo, uint32_t hi, CameraCommand* command);
// The list is an array of count pointers to commands, not an array of commands laid end to end.
typedef BusLResult(BUSL_CALL* UsbL_SendCommandsFn)(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list,
                                                  CmdCB callback, uintptr_t user);
// cameraAddress goes by pointer, so the callee is able to change it; pass a variable whose value
// may differ after the call.
typedef BusLResult(BUSL_CALL* UsbL_WriteDataToCameraFn)(uint32_t lo, uint32_t hi, uint32_t length, void* data,
                                                       uint32_t kind, uint32_t subkind, uint32_t* cameraAddress,
                                                       uint32_t timeoutMs);
typedef BusLResult(BUSL_CALL* UsbL_ReadDataFromCameraFn)(uint32_t lo, uint32_t hi, uint32_t length, void* data,
                                                        uint32_t kind, uint32_t subkind, uint32_t* cameraAddress,
                                                        uint32_t timeoutMs);
typedef BusLResult(BUSL_CALL* UsbL_ConfigureFrameInterimFn)(uint32_t lo, uint32_t hi, FRAME_FEATURES* list);
typedef BusLResult(BUSL_CALL* UsbL_ConfigureFrameFn)(uint32_t lo, uint32_t hi, FRAME_FEATURES* list);
// Same arguments as UsbL_ConfigureFrameFn plus the variant, so the two types cannot be swapped in
// a binding.
typedef BusLResult(BUSL_CALL* UsbL_ConfigureFrameExFn)(uint32_t lo, uint32_t hi, FRAME_FEATURES* list,
                                                      int32_t variant);
typedef BusLResult(BUSL_CALL* UsbL_QueryFrameFn)(uint32_t lo, uint32_t hi, FRAME_FEATURES* list);
typedef BusLResult(BUSL_CALL* UsbL_OpenFrameTransferFn)(uint32_t lo, uint32_t hi, FRAME_SEQUENCE* sequence);
typedef BusLResult(BUSL_CALL* UsbL_CloseFrameTransferFn)(uint32_t lo, uint32_t hi);
typedef BusLResult(BUSL_CALL* UsbL_StartAcquisitionFn)(uint32_t lo, uint32_t hi, ACQPARA* acq);
typedef BusLResult(BUSL_CALL* UsbL_AbortAcquisitionFn)(uint32_t lo, uint32_t hi);
// `value` is a number or a pointer as the type says (BusL_InternConfig).
typedef BusLResult(BUSL_CALL* UsbL_InternConfigFn)(uint32_t lo, uint32_t hi, uintptr_t value, uint32_t type);
typedef BusLResult(BUSL_CALL* UsbL_GetFrameTransferModeFn)(uint32_t lo, uint32_t hi);
// The three Alloc types return the block itself and no BusLResult, so there is no error code to
// look at, only the pointer.
typedef FRAME_FEATURES*(BUSL_CALL* UsbL_Alloc_FRAME_FEATURESFn)(int32_t n);
typedef FRAME_SEQUENCE*(BUSL_CALL* UsbL_Alloc_FRAME_SEQUENCEFn)(int32_t n);
typedef ACQPARA*(BUSL_CALL* UsbL_Alloc_ACQPARAFn)(int32_t n);
// The untyped pointer lets one entry point take blocks of every Alloc type.
typedef void(BUSL_CALL* UsbL_FreeFn)(void* block);
typedef void(BUSL_CALL* UsbL_FinalizeDevicesFn)();
// The number of cameras UsbLink has connected.
typedef int32_t(BUSL_CALL* UsbL_GetDeviceCountFn)();
typedef BusLResult(BUSL_CALL* UsbL_GetLastHResultFn)(uint32_t lo, uint32_t hi);
typedef BusLResult(BUSL_CALL* UsbL_GetLastHErrorFn)(uint32_t lo, uint32_t hi);
// The text buffer belongs to the caller, and size is the only thing that tells the callee how long
// it is.
typedef BusLResult(BUSL_CALL* UsbL_GetCameraDescriptionFn)(uint32_t lo, uint32_t hi, char* text, int32_t size);
typedef BusLResult(BUSL_CALL* UsbL_GetCameraSerialNumberFn)(uint32_t lo, uint32_t hi, char* text, int32_t size);
// The untyped pointer with a size makes the compiler accept any structure here, so a wrong one is
// not caught at build time.
typedef BusLResult(BUSL_CALL* UsbL_GetQ5SetFn)(uint32_t lo, uint32_t hi, void* set, int32_t size);
typedef BusLResult(BUSL_CALL* UsbL_SetPtpPropertiesFn)(uint32_t lo, uint32_t hi, void* properties, int32_t size);
typedef BusLResult(BUSL_CALL* UsbL_GetPtpPropertiesFn)(uint32_t lo, uint32_t hi, void* properties, int32_t size);
// The callback is a plain void pointer: neither its signature nor its calling convention is
// checked where it is passed.
typedef BusLResult(BUSL_CALL* UsbL_StartCaptureFn)(uint32_t lo, uint32_t hi, void* settings, int32_t size,
                                                  void* callback, uintptr_t user);
typedef BusLResult(BUSL_CALL* UsbL_TerminateCaptureFn)(uint32_t lo, uint32_t hi);
typedef BusLResult(BUSL_CALL* UsbL_PrepareCaptureFn)(uint32_t lo, uint32_t hi, void* settings, int32_t size,
                                                    int32_t mode);
typedef BusLResult(BUSL_CALL* UsbL_GetActualThumbNailFn)(uint32_t lo, uint32_t hi, void* buffer, int32_t size,
                                                        int32_t* written);
typedef BusLResult(BUSL_CALL* UsbL_GetActualImageFn)(uint32_t lo, uint32_t hi, void* buffer, int32_t size);
typedef BusLResult(BUSL_CALL* UsbL_DeleteImagesInRAMFn)(uint32_t lo, uint32_t hi);
typedef BusLResult(BUSL_CALL* UsbL_AbortManualWhiteBalanceFn)(uint32_t lo, uint32_t hi);
typedef BusLResult(BUSL_CALL* UsbL_GetImageDimensionsFn)(uint32_t lo, uint32_t hi, int32_t* width, int32_t* height);
// Unlike UsbL_GetQ5SetFn no size is passed, so the callee cannot learn from the call how much room
// there is.
typedef BusLResult(BUSL_CALL* UsbL_GetQ5DescriptionSetFn)(uint32_t lo, uint32_t hi, void* set);
// Has no camera id among its arguments; everything travels behind the one pointer.
typedef BusLResult(BUSL_CALL* UsbL_DataExchangeFn)(void* exchange);
