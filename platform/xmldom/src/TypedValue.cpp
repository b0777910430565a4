/*
 * Converts between the text of an element and a VARIANT, guided by one table that ties each data
 * type to its name and its VARTYPE. TextToTyped parses integers, booleans, dates and base64 with
 * code chosen by type and leaves the final narrowing of numbers to VariantChangeType. TypedToText
 * goes the other way: it first converts the value to the VARTYPE of the row, then formats it. Both
 * report a value that does not fit as DISP_E_TYPEMISMATCH with a sentence in `why`.
 */
#include "TypedValue.h"

#include <charconv>
#include <strings.h>

#include <cstring>
#include <limits>

namespace pfxml {

using namespace pfcom;

namespace {

struct TypeRow {
    DataType type;
    const char* name;
    VARTYPE vt;
};

// None and Unknown have no row. RowOf then gives null, which the callers take as plain text, or as
// an empty name in DataTypeName.
const TypeRow kTypes[] = {
    {DataType::I2, "i2", VT_I2},           {DataType::I4, "i4", VT_I4},
    {DataType::R4, "r4", VT_R4},           {DataType::R8, "r8", VT_R8},
    {DataType::DateTime, "dateTime", VT_DATE}, {DataType::String, "string", VT_BSTR},
    {DataType::Boolean, "boolean", VT_BOOL}, {DataType::UI1, "ui1", VT_UI1},
    {DataType::UI2, "ui2", VT_UI2},        {DataType::UI4, "ui4", VT_UI4},
    {DataType::Base64, "bin.base64", VT_ARRAY | VT_UI1},
};

const TypeRow* RowOf(DataType t) {
    for (const auto& r : kTypes)
        if (r.type == t) return &r;
    return nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool EqualsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Integers are written as integers: "1.5" is no i4.
bool ParseInteger(const std::string& text, int64_t* out) {
    std::string t = Trimmed(text);
    const char* p = t.data();
    const char* end = t.data() + t.size();
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no sign for an unsigned type.
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // Ends empty text, a lone sign and a doubled one such as "+-5".
    if (p == end || *p == '+' || *p == '-') return false;
    uint64_t u = 0;
    auto r = std::from_chars(p, end, u);
    // from_chars stops at the first character it cannot use, so "1.5" parses as 1 but leaves `ptr`
    // at the point and is refused. Digits too many for 64 bits set `ec`.
    if (r.ec != std::errc() || r.ptr != end) return false;
    // Keeps the cast and the negation below within int64_t.
    if (u > uint64_t(std::numeric_limits<int64_t>::max())) return false;
    *out = negative ? -int64_t(u) : int64_t(u);
    return true;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// `why` is written without a check, so callers must pass a string.
HRESULT Mismatch(const std::string& text, DataType type, std::string* why) {
    *why = "The value '" + text + "' is not valid for the data type '" + DataTypeName(type) + "'.";
    return DISP_E_TYPEMISMATCH;
}

// VariantInit does not release what `v` held before, so it must not own anything. The caller owns
// the new BSTR.
HRESULT SetText(VARIANT* v, const std::string& text) {
    BSTR s = SysAllocStringUtf8(text);
    if (!s) return E_OUTOFMEMORY;
    VariantInit(v);
    v->vt = VT_BSTR;
    v->bstrVal = s;
    return S_OK;
}

} // namespace

DataType DataTypeFromName(const std::string& name) {
    for (const auto& r : kTypes)
        if (name == r.name) return r.type;
    return DataType::Unknown;
}

const char* DataTypeName(DataType type) {
    const TypeRow* r = RowOf(type);
    return r ? r->name : "";
}

HRESULT TextToTyped(DataType type, const std::string& text, VARIANT* value, std::string* why) {
    const TypeRow* row = RowOf(type);
    // Strings and types without a row keep the text as it is, blanks at the ends included.
    if (!row || type == DataType::String) return SetText(value, text);
    // The result is built here and copied to `value` only at the end, so a failed conversion
    // leaves the caller's variant as it was.
    VARIANT v;
    VariantInit(&v);
    switch (type) {
    case DataType::I2:
    case DataType::I4:
    case DataType::UI1:
    case DataType::UI2:
    case DataType::UI4: {
        int64_t i = 0;
        if (!ParseInteger(text, &i)) return Mismatch(text, type, why);
        VARIANT wide;
        VariantInit(&wide);
        wide.vt = VT_R8;   // every 32-bit integer is exact in a double
        wide.dblVal = double(i);
        // Admits everything that fits either i4 or ui4, so 40000 passes even for i2, and the
        // narrower limit is left to the conversion below. A number too large to be exact in the
        // double is refused here, before `wide` is used.
        if (i < INT32_MIN || i > int64_t(UINT32_MAX)) return Mismatch(text, type, why);
        HRESULT hr = VariantChangeType(&v, &wide, 0, row->vt);
        if (FAILED(hr)) return Mismatch(text, type, why);
        break;
    }
    case DataType::R4:
    case DataType::R8: {
        Variant t = Variant::Text(text);
        if (FAILED(VariantChangeType(&v, t.get(), 0, row->vt))) return Mismatch(text, type, why);
        break;
    }
    case DataType::Boolean: {
        // After trimming, " TRUE " counts as true, while other words and numbers, "2" for
        // instance, are a mismatch.
        std::string t = Trimmed(text);
        if (t == "1" || EqualsNoCase(t, "true")) v.boolVal = VARIANT_TRUE;
        else if (t == "0" || EqualsNoCase(t, "false")) v.boolVal = VARIANT_FALSE;
        else return Mismatch(text, type, why);
        v.vt = VT_BOOL;
        break;
    }
    case DataType::DateTime:
        if (!ParseDateText(text, &v.date)) return Mismatch(text, type, why);
        v.vt = VT_DATE;
        break;
    case DataType::Base64: {
        std::string bytes;
        if (!DecodeBase64(text, &bytes)) return Mismatch(text, type, why);
        // The element count of a SAFEARRAY bound has 32 bits; a longer size would be cut by the
        // cast below.
        if (bytes.size() > UINT32_MAX) return E_OUTOFMEMORY;
        SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, uint32_t(bytes.size()));
        if (!sa) return E_OUTOFMEMORY;
        // Empty text decodes to no bytes and gives an array of zero elements, with nothing to
        // copy.
        if (!bytes.empty()) std::memcpy(sa->pvData, bytes.data(), bytes.size());
        v.vt = VT_ARRAY | VT_UI1;
        v.parray = sa;
        break;
    }
    default:
        return SetText(value, text);
    }
    *value = v;
    return S_OK;
}

HRESULT TypedToText(DataType type, const VARIANT& value, std::string* text, std::string* why) {
    const TypeRow* row = RowOf(type);
    Variant v;
    if (type == DataType::Base64) {
        // VariantCopyInd looks through a reference, so the checks after it see the array itself.
        // Signed bytes are accepted too and encoded bit for bit.
        if (FAILED(VariantCopyInd(v.put(), &value)) ||
            (v.vt() != (VT_ARRAY | VT_UI1) && v.vt() != (VT_ARRAY | VT_I1)) || !v->parray) {
            *why = "Only a byte array can be stored as 'bin.base64'.";
            return DISP_E_TYPEMISMATCH;
        }
        *text = EncodeBase64(static_cast<const uint8_t*>(v->parray->pvData),
                             v->parray->rgsabound[0].cElements);
        return S_OK;
    }
    VARTYPE vt = row ? row->vt : VARTYPE(VT_BSTR);
    HRESULT hr = VariantChangeType(v.put(), &value, 0, vt);
    if (FAILED(hr)) {
        *why = std::string("The value cannot be stored as '") + (row ? row->name : "string") + "'.";
        // Lack of memory is passed on as such; other failures of the conversion become a type
        // mismatch.
        return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
    }
    switch (vt) {
    case VT_R8: *text = FormatReal(v->dblVal, 0); break;
    case VT_R4: *text = FormatReal(v->fltVal, 0); break;
    // VARIANT_TRUE is -1, so the number itself is not written; TextToTyped reads both "1" and "0"
    // back.
    case VT_BOOL: *text = v->boolVal ? "1" : "0"; break;
    case VT_DATE: *text = FormatDateText(v->date); break;
    default: *text = v.text(); break;
    }
    return S_OK;
}

std::string EncodeBase64(const uint8_t* data, size_t size) {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        // Missing bytes of the last group count as zero and their characters become '='. The
        // single byte 0x4D gives n = 0x4D0000, the indexes 19 and 16, and so "TQ==".
        uint32_t n = uint32_t(data[i]) << 16;
        if (i + 1 < size) n |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < size) n |= data[i + 2];
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < size ? kBase64[(n >> 6) & 63] : '=';
        out += i + 2 < size ? kBase64[n & 63] : '=';
    }
    return out;
}

bool DecodeBase64(const std::string& text, std::string* bytes) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    size_t symbols = 0;
    for (char c : text) {
        if (IsBlank(c)) continue;
        if (c == '=') {
            ++padding;
            ++symbols;
            continue;
        }
        int v = Base64Value(c);
        if (v < 0 || padding) return false;   // nothing but padding after padding
        ++symbols;
        // Older bits may fall off the top of `acc`, since at most 12 are still needed. For "TQ==",
        // 19 and 16 make 1232 with 12 bits; shifted right by 4 that is 0x4D, and the 4 bits left
        // over are ignored.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    // Padding counts as symbols, so "TQ=" fails with 3 and "T===" with three pads. Empty text
    // passes with no bytes. `bytes` is written only after this check.
    if (symbols % 4 != 0 || padding > 2) return false;
    *bytes = std::move(out);
    return true;
}

} // namespace pfxml
