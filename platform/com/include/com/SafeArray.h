#pragma once
// One-dimensional arrays of fixed-size numeric elements, as automation values
// carry byte blocks. The array owns its data; locked data (AccessData) keeps
// the array from being destroyed.
#include "com/HResult.h"

#include <cstdint>

namespace pfcom {

using VARTYPE = uint16_t;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
    VARTYPE vt;   // element type
};

// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_R4, VT_R8,
// VT_BOOL, VT_DATE. Elements start zeroed. Null for another type, for a
// size beyond 32 bits or when the allocation fails.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count);
// Only one dimension (cDims 1); null otherwise.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t cDims, const SAFEARRAYBOUND* bounds);
// DISP_E_ARRAYISLOCKED while data is accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* sa);
HRESULT SafeArrayCopy(const SAFEARRAY* sa, SAFEARRAY** out);
HRESULT SafeArrayAccessData(SAFEARRAY* sa, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* sa);
uint32_t SafeArrayGetDim(const SAFEARRAY* sa);
uint32_t SafeArrayGetElemsize(const SAFEARRAY* sa);
// `dim` is 1; DISP_E_BADINDEX otherwise.
HRESULT SafeArrayGetLBound(const SAFEARRAY* sa, uint32_t dim, int32_t* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* sa, uint32_t dim, int32_t* bound);
HRESULT SafeArrayGetVartype(const SAFEARRAY* sa, VARTYPE* vt);

// Size of one element of `vt` when an array may hold it, else 0.
uint32_t SafeArrayElementSize(VARTYPE vt);

} // namespace pfcom
