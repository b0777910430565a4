/*
 * Implements the automation side of a server object on top of a member table supplied by the
 * derived class. GetIDsOfNames turns a name into an id, and Invoke turns the id back into a table
 * index, checks and converts the arguments, and hands them to CallMember in a DispatchCall. The
 * member answers through that DispatchCall, either by setting the result or by raising an error.
 * The object counts its own references and keeps its module locked while it lives.
 */
#include "com/DispatchServer.h"

#include "base/Text.h"

#include <strings.h>

#include <new>
#include <vector>

namespace pfcom {
namespace {

// The converted arguments of one call; frees what the conversions allocated.
class ConvertedArgs {
public:
    // Each slot starts as VT_EMPTY because VariantChangeType works on an existing destination
    // value.
    explicit ConvertedArgs(uint32_t count) : values_(count), owned_(count, false) {
        for (auto& v : values_) VariantInit(&v);
    }
    ~ConvertedArgs() {
        for (size_t i = 0; i < values_.size(); ++i)
            if (owned_[i]) VariantClear(&values_[i]);
    }
    ConvertedArgs(const ConvertedArgs&) = delete;
    ConvertedArgs& operator=(const ConvertedArgs&) = delete;

    // Takes the argument as it comes: the caller still owns it.
    void Borrow(uint32_t i, const VARIANT& v) { values_[i] = v; }
    HRESULT Convert(uint32_t i, const VARIANT& v, VARTYPE vt) {
        HRESULT hr = VariantChangeType(&values_[i], &v, 0, vt);
        // Only a successful conversion marks the slot as owned. A borrowed slot stays unmarked,
        // since clearing it would free the caller's value.
        owned_[i] = SUCCEEDED(hr);
        return hr;
    }
    const VARIANT* data() const { return values_.data(); }

private:
    std::vector<VARIANT> values_;
    std::vector<bool> owned_;   // converted values this call frees
};

void FillExcep(EXCEPINFO* e, uint16_t code, const std::string& description,
               const std::string& source, const std::string& helpFile, uint32_t helpContext) {
    if (!e) return;
    // Frees the old strings first, so the record must be zeroed or validly filled on entry;
    // DispatchInvoke zeroes it before the call.
    ClearExcepInfo(e);
    e->wCode = code;
    e->bstrSource = SysAllocStringUtf8(source);
    e->bstrDescription = SysAllocStringUtf8(description);
    e->bstrHelpFile = helpFile.empty() ? nullptr : SysAllocStringUtf8(helpFile);
    e->dwHelpContext = helpContext;
    // A code of 0 would leave the caller without any error value.
    e->scode = code ? 0 : E_FAIL;
}

} // namespace

void DispatchCall::SetI2(int16_t v) {
    // A member may set its result more than once: the earlier value is freed first. This relies on
    // Invoke having initialised the slot.
    VariantClear(result_);
    result_->vt = VT_I2;
    result_->iVal = v;
}

void DispatchCall::SetI4(int32_t v) {
    VariantClear(result_);
    result_->vt = VT_I4;
    result_->lVal = v;
}

bool DispatchCall::SetText(const std::string& utf8) {
    VariantClear(result_);
    BSTR s = SysAllocStringUtf8(utf8);
    // The type tag is set only after the allocation has succeeded, so on failure the result stays
    // VT_EMPTY.
    if (!s) return false;
    result_->vt = VT_BSTR;
    result_->bstrVal = s;
    return true;
}

void DispatchCall::SetDispatch(IDispatch* p) {
    VariantClear(result_);
    // The result owns a reference of its own, and the member keeps the one it had. A null pointer
    // is stored as a VT_DISPATCH holding null.
    if (p) p->AddRef();
    result_->vt = VT_DISPATCH;
    result_->pdispVal = p;
}

// A member returns this value as its own result. The details are dropped when the caller passed no
// EXCEPINFO, but the code is still DISP_E_EXCEPTION.
HRESULT DispatchCall::Raise(uint16_t code, const std::string& description,
                            const std::string& source, const std::string& helpFile,
                            uint32_t helpContext) {
    try {
        FillExcep(excep_, code, description, source, helpFile, helpContext);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return DISP_E_EXCEPTION;
}

DispatchObject::DispatchObject(const IID& dispatchIid, ServerModule* module)
    : dispatchIid_(dispatchIid), module_(module) {
    // The module is optional; without one the object holds no lock and the destructor releases
    // none.
    if (module_) module_->Lock();
}

DispatchObject::~DispatchObject() {
    if (module_) module_->Unlock();
}

HRESULT DispatchObject::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    // An object without a dispatch interface id of its own can pass IID_NULL; the extra test keeps
    // a query for IID_NULL from matching it.
    if (iid == IID_IUnknown || iid == IID_IDispatch || (iid == dispatchIid_ && iid != IID_NULL)) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

uint32_t DispatchObject::AddRef() { return refs_.AddRef(); }

uint32_t DispatchObject::Release() {
    uint32_t n = refs_.Release();
    // The count is read from the return value, since after the decrement another thread may
    // already have ended the object.
    if (n == 0) delete this;
    return n;
}

// A count of 0 says there is no type information, which agrees with GetTypeInfo refusing every
// index.
HRESULT DispatchObject::GetTypeInfoCount(uint32_t* count) {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(uint32_t, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT DispatchObject::GetIDsOfNames(const IID& iid, OLECHAR** names, uint32_t count, LCID,
                                      DISPID* ids) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0) return E_INVALIDARG;
    try {
        for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        // Callers pass member names as plain zero-terminated strings, not
        // BSTRs: there is no length prefix to read.
        if (!names[0]) return DISP_E_UNKNOWNNAME;
        std::string name = pfbase::Utf16ToUtf8(std::u16string_view(names[0], pfbase::Utf16Length(names[0])));
        // Named parameters are not offered, so only the member name resolves.
        for (size_t k = 0; k < MemberCount(); ++k) {
            // Names match without regard to case, and the first match in table order wins.
            if (strcasecmp(MemberName(k), name.c_str()) == 0) {
                // Ids are the table index plus one, so index 0 has id 1; Invoke subtracts it
                // again. Reordering the members therefore changes their ids.
                ids[0] = static_cast<DISPID>(k + 1);
                // With further names the member id is still filled in, but the parameter names
                // keep DISPID_UNKNOWN and the call reports that.
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        }
        return DISP_E_UNKNOWNNAME;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DispatchObject::Invoke(DISPID id, const IID& iid, LCID, uint16_t flags,
                               DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                               uint32_t* argError) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!params || (params->cArgs && !params->rgvarg)) return E_INVALIDARG;
    if (id < 1 || size_t(id) > MemberCount()) return DISP_E_MEMBERNOTFOUND;
    // A call flagged only as a property put is refused. Method and property get are not told
    // apart, because CallMember is not given the flags.
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    if (params->cNamedArgs) return DISP_E_NONAMEDARGS;
    const size_t index = size_t(id) - 1;
    const DispatchParams& types = MemberParams(index);
    // The parameter list ends at the first VT_EMPTY or at the end of the array: VT_BSTR, VT_I4,
    // VT_EMPTY declares 2. The argument count must match exactly, so there are no optional
    // parameters.
    uint32_t declared = 0;
    while (declared < types.size() && types[declared] != VT_EMPTY) ++declared;
    if (params->cArgs != declared) return DISP_E_BADPARAMCOUNT;
    try {
        ConvertedArgs args(declared);
        for (uint32_t i = 0; i < declared; ++i) {
            // rgvarg holds the last argument first.
            uint32_t wire = declared - 1 - i;
            const VARIANT& in = params->rgvarg[wire];
            // A VT_VARIANT parameter takes a value of whatever type, so it is passed on
            // unconverted, VT_BYREF included.
            if (types[i] == VT_VARIANT) {
                args.Borrow(i, in);
                continue;
            }
            HRESULT hr = args.Convert(i, in, types[i]);
            if (FAILED(hr)) {
                // The reported index is the position in rgvarg, not the parameter's position in
                // the declaration.
                if (argError) *argError = wire;
                return hr == DISP_E_OVERFLOW || hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
            }
        }
        VARIANT local;
        VariantInit(&local);
        VARIANT* out = result ? result : &local;
        // The caller's slot is initialised without being cleared, so it must not own a value on
        // entry.
        VariantInit(out);
        DispatchCall call(args.data(), declared, out, excep);
        // The converted arguments are freed when args goes out of scope, so a member that keeps
        // one has to copy it.
        HRESULT hr = CallMember(index, call);
        // When the caller wants no result, whatever the member produced is freed here; otherwise
        // it now belongs to the caller.
        if (out == &local) VariantClear(&local);
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        // Nothing a member throws may unwind into the caller's module.
        return E_UNEXPECTED;
    }
}

} // namespace pfcom
