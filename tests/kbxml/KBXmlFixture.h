#pragma once
// The XML module as its clients meet it: registered into a registry of the
// test's own, created by ProgID and driven by dispatch id, its flat exports
// bound by name from the module loaded by path. Message boxes and log
// entries are recorded.
#include "kbxml/KBXml.h"

#include "../platform/TestFolder.h"

#include "com/ClassFactory.h"
#include "com/Dispatch.h"
#include "com/Runtime.h"

#include "base/Interaction.h"
#include "base/Module.h"
#include "registry/Registry.h"
#include "tracex/Tracex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace kbxmltest {

using namespace pfcom;
namespace fs = std::filesystem;

// A module beside the test program.
std::string BinPath(const std::string& file);
inline std::string KBXmlPath() { return BinPath("KBXml.so"); }

// Calls member `id` with `args` given first to last; the member must accept
// the call.
Variant Call(IDispatch* target, DISPID id, const std::vector<Variant>& args = {});
// A handle argument (null allowed).
Variant Handle(IDispatch* node);
Variant Handle(const Variant& result);
// The handle a member returned; null for a null handle.
IDispatch* HandleOf(const Variant& result);
// A text result as UTF-8; "<null>" for the null string.
std::string TextOf(const Variant& result);
// A string value of UTF-16 code units as a caller may hand them, lone
// surrogates too.
inline Variant Utf16Text(std::u16string_view units) {
    Variant v;
    VARIANT* raw = v.put();
    raw->vt = VT_BSTR;
    raw->bstrVal = pfcom::SysAllocStringLen(units.data(), static_cast<uint32_t>(units.size()));
    return v;
}

// The text of the message boxes shown so far, one per box.
std::vector<std::string> BoxTexts(const pfbase::InteractionCapture& boxes);

class KBXmlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    template <class F>
    F Entry(const char* name) {
        return reinterpret_cast<F>(pfbase::ModuleSymbol(module_, name));
    }
    HRESULT Register() { return Entry<DllRegisterServerFn>(kDllRegisterServer)(); }
    HRESULT Unregister() { return Entry<DllUnregisterServerFn>(kDllUnregisterServer)(); }
    HRESULT CanUnloadNow() { return Entry<DllCanUnloadNowFn>(kDllCanUnloadNow)(); }

    // A new object of the class registered under `progId`.
    ComPtr<IDispatch> Create(const char* progId);
    // A CXmlX with its document.
    ComPtr<IDispatch> NewXmlX();

    std::string Write(const std::string& name, const std::string& content);
    static std::string Read(const std::string& path);

    pftest::TestFolder folder_{"kbxml"};
    pfreg::ScopedRootFolder registry_{(folder_ / "registry").string()};
    pfbase::InteractionCapture boxes_;
    tracex::Capture log_;
    pfbase::ModuleHandle module_ = nullptr;
};

// Every log entry since the test program started.
const tracex::Capture& LogSinceStart();

// Log writes (module start and end left out).
std::vector<tracex::Entry> Writes(const tracex::Capture& capture);

} // namespace kbxmltest
