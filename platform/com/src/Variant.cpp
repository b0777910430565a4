/*
 * Copies, clears and converts VARIANT values, and turns reals and dates into text and back. The
 * copying and converting functions check the type tag, build the result in a fresh VARIANT and
 * hand it to Commit, which clears the destination last; that order lets source and destination be
 * the same. Where the value behind a reference is wanted, Deref first reduces it to a borrowed
 * plain value. Numeric conversions pass through Number, an exact integer or a double, so a target
 * type needs no code of its own for each source type. A destination must hold a valid VARIANT
 * beforehand, because its old content is freed.
 */
#include "com/Variant.h"

#include "com/Dispatch.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace pfcom {
namespace {

bool IsScalar(VARTYPE t) {
    switch (t) {
    case VT_EMPTY: case VT_NULL: case VT_I1: case VT_I2: case VT_I4: case VT_R4: case VT_R8:
    case VT_DATE: case VT_BSTR: case VT_BOOL: case VT_UI1: case VT_UI2: case VT_UI4:
    case VT_DISPATCH: case VT_UNKNOWN: case VT_ERROR:
        return true;
    default:
        return false;
    }
}

// Every type tag this layer can hold, copy and free.
bool IsKnown(VARTYPE vt) {
    VARTYPE base = vt & VT_TYPEMASK;
    VARTYPE mods = vt & ~VT_TYPEMASK;
    if (mods == 0) return IsScalar(base);
    // An array is known when its elements have a fixed size, which leaves out arrays of VT_BSTR or
    // VT_VARIANT.
    if (mods == VT_ARRAY || mods == (VT_ARRAY | VT_BYREF)) return SafeArrayElementSize(base) != 0;
    // VT_EMPTY and VT_NULL carry no value that could be pointed at, so references to them are
    // refused.
    if (mods == VT_BYREF) return base == VT_VARIANT || (IsScalar(base) && base != VT_EMPTY && base != VT_NULL);
    return false;
}

// The value a VT_BYREF refers to, as a plain VARIANT that does not own it.
// A reference to a VARIANT is followed (once, as callers nest no deeper).
bool Deref(const VARIANT* src, VARIANT* out) {
    if (!(src->vt & VT_BYREF)) {
        *out = *src;
        return true;
    }
    if (!src->byref) return false;
    VARTYPE base = src->vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
        // The inner VARIANT is copied bit by bit, so *out shares its string, array or object and
        // must not be cleared.
        const VARIANT* inner = src->pvarVal;
        if (inner->vt & VT_BYREF) return false;
        *out = *inner;
        return true;
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = base;
    if (base & VT_ARRAY) {
        v.parray = *src->pparray;
        *out = v;
        return true;
    }
    switch (base) {
    case VT_I1: v.cVal = *src->pcVal; break;
    case VT_UI1: v.bVal = *src->pbVal; break;
    case VT_I2: v.iVal = *src->piVal; break;
    case VT_UI2: v.uiVal = *src->puiVal; break;
    case VT_BOOL: v.boolVal = *src->pboolVal; break;
    case VT_I4: v.lVal = *src->plVal; break;
    case VT_ERROR: v.scode = *src->plVal; break;
    case VT_UI4: v.ulVal = *src->pulVal; break;
    case VT_R4: v.fltVal = *src->pfltVal; break;
    case VT_R8: v.dblVal = *src->pdblVal; break;
    case VT_DATE: v.date = *src->pdate; break;
    case VT_BSTR: v.bstrVal = *src->pbstrVal; break;
    case VT_UNKNOWN: v.punkVal = *src->ppunkVal; break;
    case VT_DISPATCH: v.pdispVal = *src->ppdispVal; break;
    default: return false;
    }
    *out = v;
    return true;
}

// Copies a plain (non-reference) value into `dest`, which the caller has
// cleared.
HRESULT CopyPlain(VARIANT* dest, const VARIANT& src) {
    // v starts with the bits of src, which is enough for numbers; strings, arrays and objects get
    // a copy or a reference of their own below. On failure *dest is untouched.
    VARIANT v = src;
    if (src.vt == VT_BSTR) {
        if (src.bstrVal) {
            v.bstrVal = SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal));
            if (!v.bstrVal) return E_OUTOFMEMORY;
        }
    } else if (src.vt & VT_ARRAY) {
        HRESULT hr = SafeArrayCopy(src.parray, &v.parray);
        if (FAILED(hr)) return hr;
    } else if (src.vt == VT_UNKNOWN || src.vt == VT_DISPATCH) {
        // punkVal reads the pointer of either type, as both share the union and IDispatch derives
        // from IUnknown.
        if (src.punkVal) src.punkVal->AddRef();
    }
    *dest = v;
    return S_OK;
}

// ---- numbers ----

struct Number {
    // Tells which of i and d holds the value. Integers are kept apart because a double cannot hold
    // every integer beyond 2^53.
    bool isInt;
    int64_t i;
    double d;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Decimal text in the C locale: an integer when it has only digits,
// otherwise a real. DISP_E_OVERFLOW for an integer beyond 64 bits.
HRESULT ParseNumber(std::string_view text, Number* n) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // from_chars takes no sign of its own and no second sign after ours.
    if (s.empty() || s.front() == '+' || s.front() == '-') return DISP_E_TYPEMISMATCH;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    uint64_t u = 0;
    auto ir = std::from_chars(first, last, u);
    // It is an integer when the digits reach the end of the text; "12.5" stops at the point and is
    // read again below as a real.
    if (ir.ec == std::errc() && ir.ptr == last) {
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) return DISP_E_OVERFLOW;
        *n = Number{true, negative ? -int64_t(u) : int64_t(u), 0};
        return S_OK;
    }
    if (ir.ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    double d = 0;
    auto dr = std::from_chars(first, last, d, std::chars_format::general);
    if (dr.ptr != last || dr.ec == std::errc::invalid_argument) return DISP_E_TYPEMISMATCH;
    if (dr.ec == std::errc::result_out_of_range) {
        // Out of range leaves `d` unset: a negative exponent is a value too
        // small to hold, which reads as 0; anything else is too large.
        size_t e = s.find_first_of("eE");
        if (e == std::string_view::npos || e + 1 >= s.size() || s[e + 1] != '-') return DISP_E_OVERFLOW;
        d = 0;
    }
    *n = Number{false, 0, negative ? -d : d};
    return S_OK;
}

// Rounds half to even whatever the floating-point rounding mode is.
double RoundHalfEven(double d) {
    // floor keeps diff between 0 and 1 for negative values too: 2.5 gives r = 2, which is even and
    // stays; 3.5 goes from 3 to 4; -2.5 goes from -3 to -2.
    double r = std::floor(d);
    double diff = d - r;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return r;
}

HRESULT ToInteger(const Number& n, int64_t lo, int64_t hi, int64_t* out) {
    if (n.isInt) {
        if (n.i < lo || n.i > hi) return DISP_E_OVERFLOW;
        *out = n.i;
        return S_OK;
    }
    // NaN would slip through both range tests below, and casting it to an integer is undefined.
    if (std::isnan(n.d)) return DISP_E_OVERFLOW;
    // Rounding comes before the range check: for the range 0 to 255, 255.4 becomes 255 and is
    // accepted, while 255.5 becomes 256 and overflows.
    double r = RoundHalfEven(n.d);
    if (r < double(lo) || r > double(hi)) return DISP_E_OVERFLOW;
    *out = int64_t(r);
    return S_OK;
}

double AsDouble(const Number& n) { return n.isInt ? double(n.i) : n.d; }

// C-locale text of a real; exponents with "E" as automation writes them.
template <class Real>
std::string RealText(Real value, int digits) {
    char buf[64];
    // digits counts significant digits; 0 or less selects the shortest text that reads back as the
    // same value. With 15 digits 0.1 + 0.2 gives 0.3, and 1e20 gives 1E+20.
    auto r = digits > 0 ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits)
                        : std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

// ---- dates ----

// DATE covers the years 100 to 9999.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958466.0;   // exclusive: 10000-01-01
constexpr int64_t kDaysTo1970 = 25569;   // 1899-12-30 .. 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before. 1970-01-01 falls in year 1969: era 4, yoe 369, doy 306, doe
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// Reverses DaysFromCivil. For z = 0 the shifted 719468 gives era 4 and doe 135080, then yoe 369,
// doy 306 and mp 10, which is January 1 of 1969 + 1 = 1970.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

bool ReadDigits(std::string_view s, size_t pos, size_t count, unsigned* out) {
    // Text that is too short fails here, so a caller can ask for a field before it has checked the
    // length.
    if (pos + count > s.size()) return false;
    unsigned v = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    *out = v;
    return true;
}

const char* kAlphaTrue = "True";
const char* kAlphaFalse = "False";

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The number a scalar value stands for; false for strings and objects.
bool NumberOf(const VARIANT& v, Number* n) {
    switch (v.vt) {
    case VT_EMPTY: *n = {true, 0, 0}; return true;
    case VT_I1: *n = {true, v.cVal, 0}; return true;
    case VT_UI1: *n = {true, v.bVal, 0}; return true;
    case VT_I2: *n = {true, v.iVal, 0}; return true;
    case VT_UI2: *n = {true, v.uiVal, 0}; return true;
    case VT_I4: *n = {true, v.lVal, 0}; return true;
    case VT_UI4: *n = {true, v.ulVal, 0}; return true;
    // True counts as -1, the value of VARIANT_TRUE, and not as 1.
    case VT_BOOL: *n = {true, v.boolVal ? -1 : 0, 0}; return true;
    case VT_R4: *n = {false, 0, v.fltVal}; return true;
    case VT_R8: *n = {false, 0, v.dblVal}; return true;
    case VT_DATE: *n = {false, 0, v.date}; return true;
    default: return false;
    }
}

HRESULT TextOf(const VARIANT& v, uint16_t flags, std::string* out) {
    switch (v.vt) {
    case VT_EMPTY: *out = ""; return S_OK;
    case VT_BSTR: *out = Utf8FromBstr(v.bstrVal); return S_OK;
    case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL) *out = v.boolVal ? kAlphaTrue : kAlphaFalse;
        else *out = v.boolVal ? "-1" : "0";
        return S_OK;
    case VT_R4: *out = FormatReal(v.fltVal, 7); return S_OK;
    case VT_R8: *out = FormatReal(v.dblVal, 15); return S_OK;
    case VT_DATE:
        *out = FormatDateText(v.date);
        return out->empty() ? DISP_E_OVERFLOW : S_OK;
    default: {
        Number n;
        // What reaches this branch and passes NumberOf is an integer, since reals, dates and
        // Booleans have cases above; n.i therefore holds the value.
        if (!NumberOf(v, &n)) return DISP_E_TYPEMISMATCH;
        *out = std::to_string(n.i);
        return S_OK;
    }
    }
}

// Converts a plain value; `out` is a fresh VARIANT the caller owns on success.
HRESULT Convert(const VARIANT& src, uint16_t flags, VARTYPE vt, VARIANT* out) {
    VARIANT r;
    VariantInit(&r);
    // Equal types come first, so that arrays, VT_NULL and VT_ERROR can be copied although the
    // check below refuses to convert them.
    if (vt == src.vt) {
        HRESULT hr = CopyPlain(&r, src);
        if (SUCCEEDED(hr)) *out = r;
        return hr;
    }
    if (vt == VT_EMPTY) {
        *out = r;
        return S_OK;
    }
    if (src.vt == VT_NULL || src.vt == VT_ERROR || vt == VT_NULL || vt == VT_ERROR ||
        (src.vt & VT_ARRAY) || (vt & (VT_ARRAY | VT_BYREF)))
        return DISP_E_TYPEMISMATCH;

    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (src.vt != VT_DISPATCH && src.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        // QueryInterface returns a counted reference, which r takes over. A null object stays null
        // under the new type.
        void* p = nullptr;
        if (src.punkVal) {
            if (FAILED(src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p)))
                return DISP_E_TYPEMISMATCH;
        }
        r.vt = vt;
        r.byref = p;
        *out = r;
        return S_OK;
    }
    if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;

    if (vt == VT_BSTR) {
        std::string text;
        HRESULT hr = TextOf(src, flags, &text);
        if (FAILED(hr)) return hr;
        r.bstrVal = SysAllocStringUtf8(text);
        if (!r.bstrVal) return E_OUTOFMEMORY;
        r.vt = VT_BSTR;
        *out = r;
        return S_OK;
    }

    Number n;
    if (src.vt == VT_BSTR) {
        std::string text = Utf8FromBstr(src.bstrVal);
        // A string becomes a date through the fixed date format alone; a plain number in text form
        // is refused.
        if (vt == VT_DATE) {
            DATE d;
            if (!ParseDateText(text, &d)) return DISP_E_TYPEMISMATCH;
            r.vt = VT_DATE;
            r.date = d;
            *out = r;
            return S_OK;
        }
        // The two words are tried first; other text must be a number, so "2" is true, "0" is false
        // and "yes" fails.
        if (vt == VT_BOOL) {
            std::string_view t = Trim(text);
            if (EqualsNoCase(t, kAlphaTrue) || EqualsNoCase(t, kAlphaFalse)) {
                r.vt = VT_BOOL;
                r.boolVal = EqualsNoCase(t, kAlphaTrue) ? VARIANT_TRUE : VARIANT_FALSE;
                *out = r;
                return S_OK;
            }
        }
        HRESULT hr = ParseNumber(text, &n);
        if (FAILED(hr)) return hr;
    } else if (!NumberOf(src, &n)) {
        return DISP_E_TYPEMISMATCH;
    }

    int64_t i = 0;
    HRESULT hr = S_OK;
    // A failed range check still writes a field of r, but the function returns below before r
    // reaches *out. r owns nothing here, so nothing leaks.
    switch (vt) {
    case VT_I1: hr = ToInteger(n, INT8_MIN, INT8_MAX, &i); r.cVal = int8_t(i); break;
    case VT_UI1: hr = ToInteger(n, 0, UINT8_MAX, &i); r.bVal = uint8_t(i); break;
    case VT_I2: hr = ToInteger(n, INT16_MIN, INT16_MAX, &i); r.iVal = int16_t(i); break;
    case VT_UI2: hr = ToInteger(n, 0, UINT16_MAX, &i); r.uiVal = uint16_t(i); break;
    case VT_I4: hr = ToInteger(n, INT32_MIN, INT32_MAX, &i); r.lVal = int32_t(i); break;
    case VT_UI4: hr = ToInteger(n, 0, UINT32_MAX, &i); r.ulVal = uint32_t(i); break;
    case VT_BOOL: r.boolVal = AsDouble(n) != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R4: {
        double d = AsDouble(n);
        // Infinity and NaN are passed on; a finite double beyond the float range is refused.
        if (std::isfinite(d) && std::fabs(d) > double(FLT_MAX)) hr = DISP_E_OVERFLOW;
        r.fltVal = float(d);
        break;
    }
    case VT_R8: r.dblVal = AsDouble(n); break;
    case VT_DATE: {
        double d = AsDouble(n);
        // Written as a negated test so that NaN fails too.
        if (!(d >= kMinDate && d < kMaxDate)) hr = DISP_E_OVERFLOW;
        r.date = d;
        break;
    }
    default: return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr)) return hr;
    r.vt = vt;
    *out = r;
    return S_OK;
}

// Puts a finished `result` into `dest`. `dest` may be the source or what it
// refers to, so it is cleared only now that the result exists; when it
// cannot be cleared, the result is dropped and `dest` stays as it was.
HRESULT Commit(VARIANT* dest, VARIANT* result) {
    // Clearing can fail on a locked array or an unknown tag. On success dest takes over what
    // result owns, so the caller must not clear result afterwards.
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(result);
        return hr;
    }
    *dest = *result;
    return S_OK;
}

} // namespace

void VariantInit(VARIANT* v) {
    if (!v) return;
    // Overwrites the old content without freeing it; a VARIANT that already holds a value needs
    // VariantClear instead.
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    if (!IsKnown(v->vt)) return DISP_E_BADVARTYPE;
    // A reference does not own its target, so it is just forgotten.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            // A locked array cannot be freed; v then keeps it and the error goes to the caller.
            HRESULT hr = SafeArrayDestroy(v->parray);
            if (FAILED(hr)) return hr;
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if (v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) {
            if (v->punkVal) v->punkVal->Release();
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    if (!IsKnown(src->vt)) return DISP_E_BADVARTYPE;
    VARIANT copy;
    VariantInit(&copy);
    // A reference is copied as a reference, so both VARIANTs then point at the same storage;
    // VariantCopyInd copies the value behind it.
    HRESULT hr = (src->vt & VT_BYREF) ? (copy = *src, S_OK) : CopyPlain(&copy, *src);
    if (FAILED(hr)) return hr;
    return Commit(dest, &copy);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (!IsKnown(src->vt)) return DISP_E_BADVARTYPE;
    VARIANT plain;
    if (!Deref(src, &plain)) return E_INVALIDARG;
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = CopyPlain(&copy, plain);
    if (FAILED(hr)) return hr;
    return Commit(dest, &copy);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    if (!IsKnown(src->vt) || !IsKnown(vt) || (vt & VT_BYREF)) return DISP_E_BADVARTYPE;
    try {
        VARIANT plain;
        if (!Deref(src, &plain)) return E_INVALIDARG;
        VARIANT result;
        VariantInit(&result);
        // plain is borrowed and therefore not cleared. When the conversion fails, dest keeps its
        // old value.
        HRESULT hr = Convert(plain, flags, vt, &result);
        if (FAILED(hr)) return hr;
        return Commit(dest, &result);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

std::string FormatReal(double value, int digits) { return RealText(value, digits); }

// A separate float overload matters for the shortest form: 0.1f gives 0.1, while widened to double
// it would give 0.10000000149011612.
std::string FormatReal(float value, int digits) { return RealText(value, digits); }

std::string FormatDateText(DATE d) {
    if (!(d >= kMinDate && d < kMaxDate)) return {};
    // The whole part is a signed day, and the fraction is a time that runs forward whatever the
    // sign: -1.25 is day -1 at 0.25 * 24 = 6 hours, so 1899-12-29T06:00:00.
    double whole = std::trunc(d);
    int64_t day = int64_t(whole);
    int64_t secs = std::llround(std::fabs(d - whole) * 86400.0);
    // Rounding can reach a full day: 1.999999 gives 86400 seconds and becomes day 2 at 00:00:00.
    if (secs >= 86400) {
        secs -= 86400;
        ++day;
    }
    int64_t y;
    unsigned m, dd;
    CivilFromDays(day - kDaysTo1970, &y, &m, &dd);
    // The carry above can lead from the last day of 9999 into the year 10000.
    if (y > 9999) return {};
    // Room for every field at its widest, which the compiler cannot rule out.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", (long long)y, m, dd,
                  (long long)(secs / 3600), (long long)(secs / 60 % 60), (long long)(secs % 60));
    return buf;
}

bool ParseDateText(std::string_view text, DATE* out) {
    std::string_view s = Trim(text);
    unsigned y, m, d, hh = 0, mm = 0, ss = 0;
    // The length test stands before s[4] and s[7] are read, which would otherwise lie past the end
    // of a short text.
    if (!ReadDigits(s, 0, 4, &y) || s.size() < 10 || s[4] != '-' || !ReadDigits(s, 5, 2, &m) ||
        s[7] != '-' || !ReadDigits(s, 8, 2, &d))
        return false;
    double fraction = 0;
    if (s.size() > 10) {
        if ((s[10] != 'T' && s[10] != ' ') || !ReadDigits(s, 11, 2, &hh) || s.size() < 16 ||
            s[13] != ':' || !ReadDigits(s, 14, 2, &mm))
            return false;
        size_t pos = 16;
        if (s.size() > pos) {
            if (s[pos] != ':' || !ReadDigits(s, pos + 1, 2, &ss)) return false;
            pos += 3;
            if (s.size() > pos) {
                if (s[pos] != '.' || s.size() == pos + 1) return false;
                double scale = 0.1;
                for (size_t i = pos + 1; i < s.size(); ++i) {
                    if (s[i] < '0' || s[i] > '9') return false;
                    fraction += (s[i] - '0') * scale;
                    scale /= 10;
                }
            }
        }
    }
    // February has 29 days here; the leap test below takes the last one away in ordinary years,
    // such as 1900 but not 2000.
    static const unsigned kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 100 || m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1] || (m == 2 && d == 29 && !leap) ||
        hh > 23 || mm > 59 || ss > 59)
        return false;
    int64_t serial = DaysFromCivil(y, m, d) + kDaysTo1970;
    // Below, the time is subtracted for days before 1899-12-30, which matches FormatDateText:
    // 1899-12-29 06:00 has serial -1 and time 0.25, so it becomes -1.25.
    double time = (hh * 3600.0 + mm * 60.0 + ss + fraction) / 86400.0;
    *out = serial >= 0 ? double(serial) + time : double(serial) - time;
    return true;
}

Variant Variant::Dispatch(IDispatch* p) {
    Variant r;
    r.v_.vt = VT_DISPATCH;
    r.v_.pdispVal = p;
    // The caller keeps its own reference; this one belongs to the returned Variant.
    if (p) p->AddRef();
    return r;
}

std::string Variant::text() const {
    Variant t;
    // With flags 0 a Boolean reads as -1 or 0. A value that cannot be converted gives the same
    // empty text as an empty string.
    if (FAILED(VariantChangeType(&t.v_, &v_, 0, VT_BSTR))) return {};
    return Utf8FromBstr(t.v_.bstrVal);
}

} // namespace pfcom
