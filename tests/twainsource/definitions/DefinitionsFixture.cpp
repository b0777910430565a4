/*
 * Gives each definitions test a registered XML module, small file helpers, a scripted camera and
 * builders for mode definition XML. The fixture's members set up the test folder and registry root
 * before SetUp runs, so the registration made there lands in the test's own registry. TearDown
 * gives back the module reference and then closes the COM runtime. The camera answers through
 * callbacks that its constructor installs, reading a mode table that tests may edit. The XML
 * builders nest: flags and names go into a mode element, and mode elements into a file.
 */
#include "DefinitionsFixture.h"

#include "com/ClassFactory.h"
#include "com/Runtime.h"
#include "tracex/TracexModule.h"

#include <filesystem>
#include <fstream>

// A function-local static is built on the first call, so the log is ready even for code that runs
// during static initialisation.
const CTracex& KbModuleLog() {
    static CTracex log("test_twainsource_definitions", false);
    return log;
}

namespace deftest {

namespace fs = std::filesystem;

namespace {

// Resolves the running executable through /proc, so the module is found beside the test binary
// whatever the working directory is.
std::string BinPath(const std::string& file) {
    return (fs::read_symlink("/proc/self/exe").parent_path() / file).string();
}

// Indexed by mode id, so the order must match the sizes table in the FakeCamera constructor.
const char* const kModeNames[] = {"Raw data image", "Full Frame - 1 Shot", "Low res. - 1 Shot", "Subsample",
                                  "Progressive VGA", "3x3 Color Binning", "5x5 Color Binning", "4 Shot",
                                  "9 Shot", "16 Shot", "36 Shot"};

} // namespace

pfbase::ModuleHandle LoadAndRegisterXmlModule() {
    // One reference for the whole run keeps the module and what it brings
    // loaded, as the data source keeps them.
    static const pfbase::ModuleHandle kKeptLoaded = pfbase::LoadModule(BinPath("KBXml.so"));
    EXPECT_NE(kKeptLoaded, nullptr) << pfbase::LastModuleError();
    // A second reference, separate from the static one, goes to the caller. Freeing it in TearDown
    // therefore does not unload the module between tests.
    pfbase::ModuleHandle module = pfbase::LoadModule(BinPath("KBXml.so"));
    if (!module) {
        ADD_FAILURE() << pfbase::LastModuleError();
        return nullptr;
    }
    auto reg = reinterpret_cast<pfcom::DllRegisterServerFn>(pfbase::ModuleSymbol(module, pfcom::kDllRegisterServer));
    EXPECT_NE(reg, nullptr);
    // The conditional turns a missing entry point into a failed expectation instead of a call
    // through null.
    EXPECT_EQ(reg ? reg() : pfcom::E_FAIL, pfcom::S_OK);
    return module;
}

void DefinitionsTest::SetUp() {
    ASSERT_EQ(pfcom::CoInitialize(nullptr), pfcom::S_OK);
    module_ = LoadAndRegisterXmlModule();
    ASSERT_NE(module_, nullptr);
}

void DefinitionsTest::TearDown() {
    // module_ is null when loading failed in SetUp, and googletest still runs TearDown then.
    if (module_) pfbase::FreeModule(module_);
    pfcom::CoUninitialize();
    pfcom::CoFreeUnusedLibraries();
}

std::string DefinitionsTest::Write(const std::string& name, const std::string& content) {
    const std::string path = (folder_ / name).string();
    // Binary mode keeps line ends and UTF-8 bytes as given. The temporary stream closes at the end
    // of the statement, so the file is complete before its path is returned; an existing file is
    // replaced.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string DefinitionsTest::Read(const std::string& path) {
    // A file that cannot be opened gives an empty string, not a failure.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

FakeCamera::FakeCamera() {
        // The callbacks capture this, which is why the class forbids copying: a copy's callbacks
        // would still ask the original camera.
        queryMode = [this](int32_t mode, ModeImage* image) { return QueryMode(mode, image); };
        defaultName = [this](int32_t mode) { return GetModeName(mode); };
        shotCount = [this](int32_t mode) { return GetModeValueA(mode); };
        exposureFactor = [this](int32_t mode) { return GetModeValueB(mode); };
        takeAsFullFrame = [this](int32_t mode) { SetLiveFormatFF(mode); };
    // One row per mode id. The binning modes divide the 2080 x 1542 frame, 2080/3 giving 693 and
    // 2080/5 giving 416; modes 7 to 10 multiply it by 2, 3, 4 and 6.
    const uint32_t sizes[][2] = {{2080, 1542}, {2080, 1542}, {1040, 771},  {520, 385},   {640, 480},  {693, 514},
                                 {416, 308},   {4160, 3084}, {6240, 4626}, {8320, 6168}, {12480, 9252}};
    for (int32_t m = 0; m < 11; ++m) {
        ModeImage image;
        image.width = sizes[m][0];
        image.height = sizes[m][1];
        image.bits = m == 0 ? 14 : 8;
        image.channels = m == 0 ? 1 : 3;
        image.bytesPerSample = m == 0 ? 2 : 1;
        modes[m] = image;
    }
}

bool FakeCamera::QueryMode(int32_t mode, ModeImage* image) {
    auto it = modes.find(mode);
    // A mode erased from the map counts as unsupported, and the caller's image stays untouched.
    if (it == modes.end()) return false;
    *image = it->second;
    return true;
}

std::string FakeCamera::GetModeName(int32_t mode) {
    // Looks at the id alone and not at the map, so a mode that a test has removed still has its
    // name.
    return mode >= 0 && mode < 11 ? kModeNames[mode] : "unknown";
}

// Shot counts 1, 1, 1, 1, 1, 1, 1, 4, 9, 16, 36; exposure factors 9 and 25
// for the binning modes.
double FakeCamera::GetModeValueA(int32_t mode) {
    switch (mode) {
    case 7: return 4;
    case 8: return 9;
    case 9: return 16;
    case 10: return 36;
    default: return 1;
    }
}

double FakeCamera::GetModeValueB(int32_t mode) { return mode == 5 ? 9 : mode == 6 ? 25 : 1; }

std::string Flags(const std::vector<std::pair<std::string, std::string>>& flags) {
    std::string xml = "<Flags>";
    // Keeps the order of the pairs, which matters: the mode reader treats a group that starts with
    // "Live" differently. Names and values go in unescaped.
    for (const auto& [name, value] : flags) xml += "<" + name + ">" + value + "</" + name + ">";
    return xml + "</Flags>";
}

std::string Names(const std::string& language, const std::string& capture, const std::string& live,
                  const std::string& longName) {
    // The long name travels in the Neutral element; the reader returns it for the kinds other than
    // Captured and Live.
    return "<" + language + "><Captured>" + capture + "</Captured><Live>" + live + "</Live><Neutral>" + longName +
           "</Neutral></" + language + ">";
}

std::string ModeElement(const std::string& id, const std::string& flags, const std::string& names) {
    return "<Mode><Id>" + id + "</Id><Sensor>any</Sensor><Remark/>" + flags + names + "</Mode>\n";
}

std::string ModeFile(const std::vector<std::string>& modes) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ResolutionDefs>\n";
    // The order of the vector becomes the position of each mode in the file.
    for (const std::string& m : modes) xml += m;
    return xml + "</ResolutionDefs>\n";
}

} // namespace deftest
