#pragma once
// Automation values: a type tag and one value of that type. A VARIANT owns
// what it holds (a string, an array, one reference to an object) unless it
// holds a reference (VT_BYREF) to a value someone else owns.
//
// Supported types: VT_EMPTY, VT_NULL, VT_I1, VT_I2, VT_I4, VT_R4, VT_R8,
// VT_DATE, VT_BSTR, VT_BOOL, VT_UI1, VT_UI2, VT_UI4, VT_DISPATCH, VT_UNKNOWN,
// one-dimensional arrays of the numeric types (VT_ARRAY | type), and VT_BYREF
// to any of these or to a VARIANT. Anything else is DISP_E_BADVARTYPE.
#include "com/Bstr.h"
#include "com/HResult.h"
#include "com/SafeArray.h"
#include "com/Unknown.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pfcom {

struct IDispatch;

using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Days since 1899-12-30; the fraction is the time of day. Before that day
// the whole part counts back and the fraction still counts forward
// (-1.25 is 1899-12-29 06:00).
using DATE = double;

struct VARIANT {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int8_t cVal;
        uint8_t bVal;
        int16_t iVal;
        uint16_t uiVal;
        int32_t lVal;
        uint32_t ulVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        int8_t* pcVal;
        uint8_t* pbVal;
        int16_t* piVal;
        uint16_t* puiVal;
        int32_t* plVal;
        uint32_t* pulVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what `v` owns and leaves it VT_EMPTY. DISP_E_BADVARTYPE, and `v`
// untouched, for a type this layer does not know.
HRESULT VariantClear(VARIANT* v);
// `dest` is cleared first; strings and arrays are copied, objects get one
// more reference, a VT_BYREF stays a reference.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Like VariantCopy, but a VT_BYREF source is copied as the value it refers to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);

// Flags of VariantChangeType.
constexpr uint16_t VARIANT_NOVALUEPROP = 0x01;
// Booleans become "True" and "False" instead of "-1" and "0".
constexpr uint16_t VARIANT_ALPHABOOL = 0x02;

// Converts `src` (looking through VT_BYREF) to type `vt` into `dest`; `dest`
// may be `src`. Numbers, dates and booleans are written and read in the C
// locale whatever the process or thread locale: integers in decimal, VT_R4
// with 7 and VT_R8 with 15 significant digits ("0.45", "1E+20"), dates as
// "YYYY-MM-DDTHH:MM:SS". Reals become integers rounded half to even.
// DISP_E_TYPEMISMATCH for text that is no value of the type, DISP_E_OVERFLOW
// for a value out of the type's range, DISP_E_BADVARTYPE for unknown types;
// `dest` is left as it was on any failure.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);

// The C-locale texts of VariantChangeType, for callers that need them
// without a VARIANT. The readers skip leading and trailing blanks.
// FormatReal writes `digits` significant digits, or with 0 the shortest text
// that reads back to the same value; exponents are written "E+20".
std::string FormatReal(double value, int digits);
std::string FormatReal(float value, int digits);
std::string FormatDateText(DATE d);
bool ParseDateText(std::string_view text, DATE* d);

// Owns one VARIANT; for callers that build arguments or receive results.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    Variant(const Variant& o) {
        VariantInit(&v_);
        VariantCopy(&v_, &o.v_);
    }
    Variant& operator=(const Variant& o) {
        if (this != &o) VariantCopy(&v_, &o.v_);
        return *this;
    }
    ~Variant() { VariantClear(&v_); }

    static Variant I1(int8_t x) { Variant r; r.v_.vt = VT_I1; r.v_.cVal = x; return r; }
    static Variant I2(int16_t x) { Variant r; r.v_.vt = VT_I2; r.v_.iVal = x; return r; }
    static Variant I4(int32_t x) { Variant r; r.v_.vt = VT_I4; r.v_.lVal = x; return r; }
    static Variant UI1(uint8_t x) { Variant r; r.v_.vt = VT_UI1; r.v_.bVal = x; return r; }
    static Variant UI2(uint16_t x) { Variant r; r.v_.vt = VT_UI2; r.v_.uiVal = x; return r; }
    static Variant UI4(uint32_t x) { Variant r; r.v_.vt = VT_UI4; r.v_.ulVal = x; return r; }
    static Variant R4(float x) { Variant r; r.v_.vt = VT_R4; r.v_.fltVal = x; return r; }
    static Variant R8(double x) { Variant r; r.v_.vt = VT_R8; r.v_.dblVal = x; return r; }
    static Variant Date(DATE x) { Variant r; r.v_.vt = VT_DATE; r.v_.date = x; return r; }
    static Variant Bool(bool x) {
        Variant r;
        r.v_.vt = VT_BOOL;
        r.v_.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    }
    static Variant Null() { Variant r; r.v_.vt = VT_NULL; return r; }
    // An empty text on allocation failure is not told apart here: callers
    // that must know use SysAllocStringUtf8.
    static Variant Text(std::string_view utf8) {
        Variant r;
        r.v_.bstrVal = SysAllocStringUtf8(utf8);
        r.v_.vt = VT_BSTR;
        return r;
    }
    // Takes a new reference to `p` (null allowed).
    static Variant Dispatch(IDispatch* p);

    VARIANT* get() { return &v_; }
    const VARIANT* get() const { return &v_; }
    VARTYPE vt() const { return v_.vt; }
    const VARIANT& operator*() const { return v_; }
    const VARIANT* operator->() const { return &v_; }
    // Clears and returns the slot for an out argument.
    VARIANT* put() {
        VariantClear(&v_);
        return &v_;
    }
    // Hands the value to the caller and leaves this empty.
    VARIANT detach() {
        VARIANT r = v_;
        VariantInit(&v_);
        return r;
    }

    // The value as C-locale text ("" when it has none).
    std::string text() const;

private:
    VARIANT v_;
};

} // namespace pfcom
