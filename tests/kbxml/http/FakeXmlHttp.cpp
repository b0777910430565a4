// "Microsoft.XMLHTTP" for the tests: open, setRequestHeader and send are
// written down, and responseText answers what was written, so a test sees
// every call and its arguments. open raises a dispatch exception for the
// method "FAIL".
#include "com/ClassFactory.h"
#include "com/DispatchServer.h"

#include <string>

using namespace pfcom;

namespace {

// Serves a COM class whose objects append an entry to a string for each successful call and hand
// that string back as the response, so the order of the entries is the order of the calls. Calls
// come in by member name through kMembers, while the exported functions at the end register the
// class, give out its factory and report whether the module may be unloaded.
ServerModule g_module;

constexpr CLSID kClsid = {0x3B0C6E1A, 0x51D2, 0x4F0B, {0x9A, 0x41, 0x6C, 0x0D, 0x52, 0x7E, 0x11, 0x90}};
[[maybe_unused]] constexpr IID kIid = {0x3B0C6E1B, 0x51D2, 0x4F0B, {0x9A, 0x41, 0x6C, 0x0D, 0x52, 0x7E, 0x11, 0x90}};

class Request final : public DispatchServer<Request> {
public:
    Request() : DispatchServer(kIid, &g_module) {}

    HRESULT Open(DispatchCall& c) {
        // Checked before anything is appended, so a failed open leaves no entry.
        if (c.text(0) == "FAIL") return c.Raise(12, "The request cannot be opened", "FakeXmlHttp");
        log_ += "open(" + c.text(0) + "," + c.text(1) + "," + std::to_string(c.arg(2).iVal) + "," +
                c.text(3) + "," + c.text(4) + ");";
        return S_OK;
    }
    HRESULT SetRequestHeader(DispatchCall& c) {
        log_ += "header(" + c.text(0) + "," + c.text(1) + ");";
        return S_OK;
    }
    HRESULT Send(DispatchCall& c) {
        // The argument is declared as VT_VARIANT and may hold any type, so it is turned into text
        // by the helper below.
        log_ += "send(" + Text(c.arg(0)) + ");";
        return S_OK;
    }
    // Reading does not clear the record; a later read returns the same entries and any added
    // since.
    HRESULT ResponseText(DispatchCall& c) { return c.SetText(log_) ? S_OK : E_OUTOFMEMORY; }

    static const DispatchMember<Request> kMembers[];

private:
    static std::string Text(const VARIANT& v) {
        Variant copy;
        // VariantCopyInd follows a by-reference variant, so copy holds the value itself and the
        // caller's argument stays unchanged.
        VariantCopyInd(copy.put(), &v);
        return copy.text();
    }

    std::string log_;
};

// The position of a type is the index the methods use: the third one of open is VT_I2, which is
// why Open can read arg(2).iVal directly.
const DispatchMember<Request> Request::kMembers[] = {
    {"open", &Request::Open, {VT_BSTR, VT_BSTR, VT_I2, VT_BSTR, VT_BSTR}},
    {"setRequestHeader", &Request::SetRequestHeader, {VT_BSTR, VT_BSTR}},
    {"send", &Request::Send, {VT_VARIANT}},
    {"responseText", &Request::ResponseText, {}},
};

const ServerClass kClasses[] = {
    {kClsid, "Microsoft.XMLHTTP", "Test HTTP request", &CreateObject<Request>},
};

} // namespace

PFCOM_SERVER_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    return GetServerClassObject(g_module, kClasses, std::size(kClasses), clsid, iid, object);
}

PFCOM_SERVER_EXPORT HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }

PFCOM_SERVER_EXPORT HRESULT DllRegisterServer() {
    // The function's own address identifies the module it lives in, so the registered path is
    // right wherever the file lies.
    return RegisterServerClass(kClasses[0], ServerModulePath(reinterpret_cast<const void*>(&DllRegisterServer)));
}
