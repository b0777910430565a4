/*
 * Builds a small COM server whose one class offers members covering different argument and result
 * kinds. A caller reaches a member by dispatch id through kMembers, and the member reads its
 * arguments from the DispatchCall and leaves its result there. The exported functions hand out,
 * register and unregister what kClasses lists, and the objects and the unload check share
 * g_module.
 */
#include "TestServer.h"

#include "com/ClassFactory.h"
#include "com/DispatchServer.h"

using namespace pfcom;

namespace {

ServerModule g_module;

class Calculator final : public DispatchServer<Calculator> {
public:
    Calculator() : DispatchServer(comtest::kDispatchIid, &g_module) {}

    HRESULT Add(DispatchCall& c) {
        c.SetI4(c.i4(0) + c.i4(1));
        return S_OK;
    }
    HRESULT Concat(DispatchCall& c) {
        return c.SetText(c.text(0) + c.text(1)) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Fail(DispatchCall& c) {
        // The I2 argument is signed and the code unsigned, so an argument of -1 raises code 65535.
        return c.Raise(static_cast<uint16_t>(c.i2(0)), "Calculation failed", "ComTestServer",
                       "calc.hlp", 42);
    }
    HRESULT Echo(DispatchCall& c) { return VariantCopyInd(c.result(), &c.arg(0)); }
    HRESULT Half(DispatchCall& c) {
        c.result()->vt = VT_R8;
        c.result()->dblVal = c.arg(0).dblVal / 2;
        return S_OK;
    }
    HRESULT Self(DispatchCall& c) {
        c.SetDispatch(this);
        return S_OK;
    }

    static const DispatchMember<Calculator> kMembers[];
};

// Row order fixes the dispatch ids, counted from 1: Concat is the second row, so kConcat is 2. A
// row inserted in the middle shifts the ids behind it away from Member.
const DispatchMember<Calculator> Calculator::kMembers[] = {
    {"Add", &Calculator::Add, {VT_I4, VT_I4}},
    {"Concat", &Calculator::Concat, {VT_BSTR, VT_BSTR}},
    {"Fail", &Calculator::Fail, {VT_I2}},
    {"Echo", &Calculator::Echo, {VT_VARIANT}},
    {"Half", &Calculator::Half, {VT_R8}},
    {"Self", &Calculator::Self, {}},
};

const ServerClass kClasses[] = {
    {comtest::kClsid, comtest::kProgId, "Test calculator", &CreateObject<Calculator>},
};

} // namespace

PFCOM_SERVER_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    return GetServerClassObject(g_module, kClasses, std::size(kClasses), clsid, iid, object);
}

PFCOM_SERVER_EXPORT HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }

PFCOM_SERVER_EXPORT HRESULT DllRegisterServer() {
    std::string path = ServerModulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    for (const auto& c : kClasses) {
        HRESULT hr = RegisterServerClass(c, path);
        // The first failure ends the loop, and classes registered before it stay registered.
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

PFCOM_SERVER_EXPORT HRESULT DllUnregisterServer() {
    for (const auto& c : kClasses) {
        HRESULT hr = UnregisterServerClass(c);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}
