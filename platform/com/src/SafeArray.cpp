/*
 * Builds and manages one-dimensional arrays of fixed-size values that need no cleanup of their
 * own, so an array can be copied and freed as raw memory. The descriptor and its data are two
 * separate allocations. SafeArrayAccessData and SafeArrayUnaccessData must be paired, because the
 * lock count they share blocks SafeArrayDestroy.
 */
#include "com/SafeArray.h"

#include "base/Alloc.h"

#include <cstring>
#include <limits>

namespace pfcom {

uint32_t SafeArrayElementSize(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4: return 4;
    case VT_R8:
    case VT_DATE: return 8;
    // 0 marks a type that cannot be an element; creation fails on it, and the VARIANT code uses it
    // to reject such array tags.
    default: return 0;
    }
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count) {
    uint32_t size = SafeArrayElementSize(vt);
    if (size == 0) return nullptr;
    // Keeps count * size within 32 bits: for 8-byte elements the largest count is 4294967295 / 8 =
    // 536870911.
    if (count > std::numeric_limits<uint32_t>::max() / size) return nullptr;
    auto* sa = static_cast<SAFEARRAY*>(pfbase::Calloc(1, sizeof(SAFEARRAY)));
    if (!sa) return nullptr;
    // An empty array still gets room for one element, so a null pvData can stand for a failed
    // allocation.
    sa->pvData = pfbase::Calloc(count ? count : 1, size);
    if (!sa->pvData) {
        pfbase::Free(sa);
        return nullptr;
    }
    sa->cDims = 1;
    sa->cbElements = size;
    sa->rgsabound[0].cElements = count;
    sa->rgsabound[0].lLbound = lowerBound;
    sa->vt = vt;
    return sa;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t cDims, const SAFEARRAYBOUND* bounds) {
    if (cDims != 1 || !bounds) return nullptr;
    return SafeArrayCreateVector(vt, bounds[0].lLbound, bounds[0].cElements);
}

HRESULT SafeArrayDestroy(SAFEARRAY* sa) {
    if (!sa) return S_OK;
    if (sa->cLocks) return DISP_E_ARRAYISLOCKED;
    pfbase::Free(sa->pvData);
    pfbase::Free(sa);
    return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* sa, SAFEARRAY** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!sa) return S_OK;
    // The new buffer is sized from vt but the copy length comes from cbElements, so the two must
    // agree or memcpy could overrun.
    if (sa->cDims != 1 || SafeArrayElementSize(sa->vt) != sa->cbElements) return E_INVALIDARG;
    // The copy starts with a lock count of 0 even if the source is locked.
    SAFEARRAY* c = SafeArrayCreateVector(sa->vt, sa->rgsabound[0].lLbound, sa->rgsabound[0].cElements);
    if (!c) return E_OUTOFMEMORY;
    std::memcpy(c->pvData, sa->pvData, size_t(sa->rgsabound[0].cElements) * sa->cbElements);
    *out = c;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* sa, void** data) {
    if (!sa || !data) return E_INVALIDARG;
    if (sa->cLocks == std::numeric_limits<uint32_t>::max()) return E_UNEXPECTED;
    ++sa->cLocks;
    *data = sa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* sa) {
    if (!sa) return E_INVALIDARG;
    if (sa->cLocks == 0) return E_UNEXPECTED;
    --sa->cLocks;
    return S_OK;
}

uint32_t SafeArrayGetDim(const SAFEARRAY* sa) { return sa ? sa->cDims : 0; }

uint32_t SafeArrayGetElemsize(const SAFEARRAY* sa) { return sa ? sa->cbElements : 0; }

HRESULT SafeArrayGetLBound(const SAFEARRAY* sa, uint32_t dim, int32_t* bound) {
    if (!sa || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = sa->rgsabound[0].lLbound;
    return S_OK;
}

// The bound is lower + count - 1, summed in 64 bits: 5 and 3 give 7, and an empty array starting
// at 0 gives -1.
HRESULT SafeArrayGetUBound(const SAFEARRAY* sa, uint32_t dim, int32_t* bound) {
    if (!sa || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = static_cast<int32_t>(int64_t(sa->rgsabound[0].lLbound) + sa->rgsabound[0].cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(const SAFEARRAY* sa, VARTYPE* vt) {
    if (!sa || !vt) return E_INVALIDARG;
    *vt = sa->vt;
    return S_OK;
}

} // namespace pfcom
