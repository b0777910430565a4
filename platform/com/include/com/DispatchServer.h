#pragma once
// The server side of late binding: an object whose members are numbered 1,
// 2, ... in the order of its dispatch table and invoked by that number as
// methods (DISPATCH_METHOD, or DISPATCH_PROPERTYGET for the same call).
//
// Each table row names a member, the member function and its parameter types.
// Before the member runs, the call's arguments are counted and converted to
// those types (DISP_E_BADPARAMCOUNT, or DISP_E_TYPEMISMATCH with the failing
// argument's index); VT_VARIANT takes an argument as it comes. A member
// reports a failure of its own through DispatchCall::Raise. Nothing a member
// throws leaves Invoke.
//
// An object is used by one client thread at a time; its reference count may
// be released from any thread.
#include "com/ClassFactory.h"
#include "com/Dispatch.h"
#include "com/RefCount.h"

#include <array>
#include <cstddef>
#include <string>

namespace pfcom {

// The arguments of one call, first to last, converted to the member's
// parameter types, and the slot for its result.
class DispatchCall {
public:
    DispatchCall(const VARIANT* args, uint32_t count, VARIANT* result, EXCEPINFO* excep)
        : args_(args), count_(count), result_(result), excep_(excep) {}

    uint32_t count() const { return count_; }
    const VARIANT& arg(uint32_t i) const { return args_[i]; }

    // Readers of arguments converted to their declared type.
    std::string text(uint32_t i) const { return Utf8FromBstr(args_[i].bstrVal); }
    BSTR bstr(uint32_t i) const { return args_[i].bstrVal; }
    int16_t i2(uint32_t i) const { return args_[i].iVal; }
    int32_t i4(uint32_t i) const { return args_[i].lVal; }
    bool boolean(uint32_t i) const { return args_[i].boolVal != VARIANT_FALSE; }
    // Borrowed for the call; null for a null reference.
    IDispatch* dispatch(uint32_t i) const { return args_[i].pdispVal; }

    // Starts as VT_EMPTY; whatever the member leaves here goes to the caller.
    VARIANT* result() { return result_; }
    void SetI2(int16_t v);
    void SetI4(int32_t v);
    // false when the text cannot be allocated.
    bool SetText(const std::string& utf8);
    // Hands the caller a reference of its own (null gives a null reference).
    void SetDispatch(IDispatch* p);

    // Fills the caller's EXCEPINFO and returns DISP_E_EXCEPTION.
    HRESULT Raise(uint16_t code, const std::string& description, const std::string& source,
                  const std::string& helpFile = {}, uint32_t helpContext = 0);

private:
    const VARIANT* args_;
    uint32_t count_;
    VARIANT* result_;
    EXCEPINFO* excep_;
};

constexpr size_t kMaxDispatchParams = 8;

// A member's parameter types, VT_EMPTY after the last.
using DispatchParams = std::array<VARTYPE, kMaxDispatchParams>;

// The non-generic part of every automation object of a server.
class DispatchObject : public IDispatch {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // No type information: count 0.
    HRESULT GetTypeInfoCount(uint32_t* count) override;
    HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) override;
    // Member names match without regard to ASCII case.
    HRESULT GetIDsOfNames(const IID& iid, OLECHAR** names, uint32_t count, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, uint32_t* argError) override;

protected:
    // `dispatchIid` is the class's own dispatch interface id, also answered
    // by QueryInterface; `module` (may be null) is locked while the object
    // lives.
    DispatchObject(const IID& dispatchIid, ServerModule* module);
    virtual ~DispatchObject();
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    virtual size_t MemberCount() const = 0;
    virtual const char* MemberName(size_t index) const = 0;
    virtual const DispatchParams& MemberParams(size_t index) const = 0;
    virtual HRESULT CallMember(size_t index, DispatchCall& call) = 0;

private:
    RefCount refs_;
    IID dispatchIid_;
    ServerModule* module_;
};

template <class T>
struct DispatchMember {
    const char* name;
    HRESULT (T::*method)(DispatchCall&);
    DispatchParams params;
};

// Base of a server class T with a table `static const DispatchMember<T>
// kMembers[]` whose row k has dispatch id k + 1.
template <class T>
class DispatchServer : public DispatchObject {
protected:
    using DispatchObject::DispatchObject;

private:
    size_t MemberCount() const override { return std::size(T::kMembers); }
    const char* MemberName(size_t i) const override { return T::kMembers[i].name; }
    const DispatchParams& MemberParams(size_t i) const override { return T::kMembers[i].params; }
    HRESULT CallMember(size_t i, DispatchCall& call) override {
        return (static_cast<T*>(this)->*T::kMembers[i].method)(call);
    }
};

} // namespace pfcom
