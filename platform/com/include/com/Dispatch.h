#pragma once
// Late-bound calls: a member is named by its dispatch id, its arguments travel
// as VARIANTs in DISPPARAMS (last argument first, as the wire order has it),
// and a failure inside the member comes back as DISP_E_EXCEPTION with an
// EXCEPINFO describing it.
#include "com/Variant.h"

#include <cstddef>
#include <cstdint>

namespace pfcom {

using DISPID = int32_t;
using LCID = uint32_t;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;

constexpr uint16_t DISPATCH_METHOD = 0x1;
constexpr uint16_t DISPATCH_PROPERTYGET = 0x2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 0x4;
constexpr uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

struct DISPPARAMS {
    VARIANTARG* rgvarg;           // arguments, last one first
    DISPID* rgdispidNamedArgs;
    uint32_t cArgs;
    uint32_t cNamedArgs;
};

// A dispatch exception. The callee allocates the strings; the caller frees
// them (ClearExcepInfo). wCode is the member's own 16-bit error code; scode
// an HRESULT when wCode is 0.
struct EXCEPINFO {
    uint16_t wCode;
    uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    uint32_t dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Type information is never offered by this layer; the name exists so that
// the interface has its usual shape.
struct ITypeInfo;

struct IDispatch : IUnknown {
    static constexpr IID kIid = {0x00020400, 0x0000, 0x0000,
                                 {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(const IID& iid, OLECHAR** names, uint32_t count, LCID lcid,
                                  DISPID* ids) = 0;
    // `argError` receives the index (in rgvarg) of the argument that failed
    // with DISP_E_TYPEMISMATCH or DISP_E_PARAMNOTFOUND.
    virtual HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                           uint32_t* argError) = 0;

protected:
    ~IDispatch() = default;
};
constexpr IID IID_IDispatch = IDispatch::kIid;

// Calls member `id` of `target` with `count` arguments given first to last;
// `result` and `excep` may be null. A deferred exception description is
// filled in before this returns.
HRESULT DispatchInvoke(IDispatch* target, DISPID id, uint16_t flags, const VARIANT* args,
                       size_t count, VARIANT* result, EXCEPINFO* excep);

// Frees the strings of `e` and zeroes it.
void ClearExcepInfo(EXCEPINFO* e);

} // namespace pfcom
