#include "KBXmlFixture.h"

#include <cstdlib>

namespace kbxmltest {
namespace {

// The module writes errors to the log when the mask has bit 1; it reads the
// mask each time it is loaded, always after this ran.
const bool kLogErrors = [] { return ::setenv(tracex::kMaskVariable, "1", 1) == 0; }();

} // namespace

const tracex::Capture& LogSinceStart() {
    // Made before any test runs, so it sees the module announce itself.
    static tracex::Capture capture;
    return capture;
}

namespace {
const tracex::Capture& kStartCapture = LogSinceStart();
} // namespace

std::string BinPath(const std::string& file) {
    return (fs::read_symlink("/proc/self/exe").parent_path() / file).string();
}

Variant Call(IDispatch* target, DISPID id, const std::vector<Variant>& args) {
    std::vector<VARIANT> wire;
    for (const Variant& a : args) wire.push_back(*a);
    Variant result;
    EXCEPINFO excep{};
    HRESULT hr = DispatchInvoke(target, id, DISPATCH_METHOD, wire.data(), wire.size(), result.put(), &excep);
    EXPECT_EQ(hr, S_OK) << "member " << id;
    ClearExcepInfo(&excep);
    return result;
}

Variant Handle(IDispatch* node) { return Variant::Dispatch(node); }

Variant Handle(const Variant& result) { return Variant::Dispatch(HandleOf(result)); }

IDispatch* HandleOf(const Variant& result) {
    EXPECT_EQ(result.vt(), VT_DISPATCH);
    return result.vt() == VT_DISPATCH ? result->pdispVal : nullptr;
}

std::string TextOf(const Variant& result) {
    EXPECT_EQ(result.vt(), VT_BSTR);
    if (result.vt() != VT_BSTR || !result->bstrVal) return "<null>";
    return Utf8FromBstr(result->bstrVal);
}

std::vector<std::string> BoxTexts(const pfbase::InteractionCapture& boxes) {
    std::vector<std::string> texts;
    for (const auto& b : boxes.boxes()) texts.push_back(b.text);
    return texts;
}

std::vector<tracex::Entry> Writes(const tracex::Capture& capture) {
    std::vector<tracex::Entry> writes;
    for (const tracex::Entry& e : capture.entries())
        if (e.kind == tracex::Entry::Kind::Write) writes.push_back(e);
    return writes;
}

void KBXmlTest::SetUp() {
    ASSERT_TRUE(kLogErrors);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // One reference for the whole run keeps the module and the libraries
    // it brings (the class library among them) loaded, as the data source,
    // which links those libraries itself, keeps them.
    static const pfbase::ModuleHandle kKeptLoaded = pfbase::LoadModule(KBXmlPath());
    ASSERT_NE(kKeptLoaded, nullptr) << pfbase::LastModuleError();
    module_ = pfbase::LoadModule(KBXmlPath());
    ASSERT_NE(module_, nullptr) << pfbase::LastModuleError();
    ASSERT_EQ(Register(), S_OK);
}

void KBXmlTest::TearDown() {
    if (module_) {
        // The flat exports' document goes with the test.
        Entry<void (*)()>("XmlDomTagDetach")();
        pfbase::FreeModule(module_);
    }
    CoUninitialize();
    CoFreeUnusedLibraries();
}

ComPtr<IDispatch> KBXmlTest::Create(const char* progId) {
    ComPtr<IDispatch> object;
    EXPECT_EQ(CreateInstanceByProgID(progId, IID_IDispatch, object.putVoid()), S_OK) << progId;
    return object;
}

ComPtr<IDispatch> KBXmlTest::NewXmlX() {
    ComPtr<IDispatch> x = Create(kbxml::kXmlXProgId);
    if (x) { EXPECT_EQ(Call(x.get(), kbxml::kXmlXInitialize)->iVal, 1); }
    return x;
}

std::string KBXmlTest::Write(const std::string& name, const std::string& content) {
    std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string KBXmlTest::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace kbxmltest
