/*
 * Drives the trace log through an environment variable that holds the mask, and reads the results
 * back from a Capture and from a log file. A log object takes the mask when it is constructed,
 * writes a start entry, then the entries whose bit is in the mask, and an end entry when
 * destroyed. The tests therefore fix an order: capture and mask first, then the log object or the
 * probe module, and the entries are read after that is gone.
 */
#include "tracex/Tracex.h"
#include "tracex/TracexModule.h"

#include "base/Module.h"
#include "base/Path.h"

#include "../TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Sets the mask variable for a test and removes it after.
class MaskScope {
public:
    explicit MaskScope(const char* value) { set(value); }
    ~MaskScope() { ::unsetenv(tracex::kMaskVariable); }
    // The last argument makes setenv replace a value that is already there.
    void set(const char* value) { ::setenv(tracex::kMaskVariable, value, 1); }
};

using ProbeWrite = int32_t (*)(int32_t, const char*);

pfbase::ModuleHandle LoadProbe() {
    return pfbase::LoadModuleBeside("libTracex.so", "TracexProbe.so", false);
}

TEST(Tracex, MaskIsReadFromTheEnvironment) {
    struct Case { const char* value; int32_t mask; };
    // Decimal and 0x-prefixed hex are accepted. Trailing letters, a negative number or one beyond
    // 32 bits give 0 as a whole, not a partial value: "9x" is not 9.
    const Case cases[] = {{"13", 13}, {"0x8", 8}, {"", 0}, {"9x", 0}, {"-1", 0}, {"99999999999", 0}};
    MaskScope scope("0");
    for (const auto& c : cases) {
        scope.set(c.value);
        EXPECT_EQ(GetLogType(), c.mask) << c.value;
    }
    ::unsetenv(tracex::kMaskVariable);
    EXPECT_EQ(GetLogType(), 0);
}

TEST(Tracex, ModuleReadsTheMaskOnceAtLoad) {
    // Has to exist before the module is loaded, because the probe's global log writes its start
    // entry during loading.
    tracex::Capture capture;
    MaskScope scope("5");
    pfbase::ModuleHandle probe = LoadProbe();
    ASSERT_NE(probe, nullptr) << pfbase::LastModuleError();
    auto write = reinterpret_cast<ProbeWrite>(pfbase::ModuleSymbol(probe, "ProbeWrite"));
    ASSERT_NE(write, nullptr);

    scope.set("0");   // not seen by the loaded module
    // ProbeWrite returns the log's mask, not a result of the write, so both calls give 5 although
    // only the first leaves an entry.
    EXPECT_EQ(write(kTracexErrors, "first"), 5);
    EXPECT_EQ(write(kTracexTriplets, "not in the mask"), 5);
    // Unloading destroys the global log, which writes the end entry counted below.
    pfbase::FreeModule(probe);

    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].kind, tracex::Entry::Kind::ModuleStart);
    // The own file name became the full path of the loaded file.
    EXPECT_EQ(entries[0].text.front(), '/');
    EXPECT_EQ(pfbase::BaseName(entries[0].text), "TracexProbe.so");
    EXPECT_EQ(entries[1].kind, tracex::Entry::Kind::Write);
    EXPECT_EQ(entries[1].level, kTracexErrors);
    EXPECT_EQ(entries[1].text, "first");
    EXPECT_EQ(pfbase::BaseName(entries[1].file), "Probe.cpp");
    EXPECT_GT(entries[1].line, 0);
    EXPECT_EQ(entries[2].kind, tracex::Entry::Kind::ModuleEnd);
    EXPECT_EQ(entries[2].text, entries[0].text);

    // Loaded again with the mask now 0: no start, no entry, no end.
    capture.clear();
    // The mask is read anew only because the module was really unloaded and its global log is
    // constructed a second time.
    probe = LoadProbe();
    ASSERT_NE(probe, nullptr);
    write = reinterpret_cast<ProbeWrite>(pfbase::ModuleSymbol(probe, "ProbeWrite"));
    EXPECT_EQ(write(kTracexErrors, "dropped"), 0);
    pfbase::FreeModule(probe);
    EXPECT_TRUE(capture.entries().empty());
}

TEST(Tracex, EntriesCarryTextFileAndLineAndGoToTheChosenFile) {
    pftest::TestFolder folder("tracex");
    std::filesystem::path file = folder / "trace.log";
    // Set before the log object exists, so that its start line reaches the file as well.
    tracex::SetLogFile(file.string());
    tracex::Capture capture;
    {
        MaskScope scope("1");
        // Declared after the mask scope and thus destroyed before it; the inner block ends its
        // life, and writes the end line, while the file is still set.
        CTracex log("NotLoaded.dll", true);
        EXPECT_EQ(log.modulePath(), "NotLoaded.dll");   // not loaded: the name stays
        log.write(kTracexErrors, "Load failed:\nno file \xE2\x82\xAC", "src/Xml.cpp", 321);
    }
    tracex::SetLogFile("");
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].text, "Load failed:\nno file \xE2\x82\xAC");
    EXPECT_EQ(entries[1].file, "src/Xml.cpp");
    EXPECT_EQ(entries[1].line, 321);

    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    // Fields are separated by tabs, and a line break in the text is written as a backslash and n,
    // so each entry stays on one line. The captured entry keeps the real line break.
    EXPECT_EQ(all.str(), "start\tNotLoaded.dll\n"
                         "1\tsrc/Xml.cpp(321)\tLoad failed:\\nno file \xE2\x82\xAC\n"
                         "end\tNotLoaded.dll\n");
}

TEST(Tracex, NothingIsWrittenWithMaskZero) {
    ::unsetenv(tracex::kMaskVariable);
    tracex::Capture capture;
    {
        CTracex log("NotLoaded.dll", true);
        EXPECT_EQ(log.mask(), 0);
        for (int32_t bit : {kTracexErrors, kTracexNotifications, kTracexTriplets})
            log.write(bit, "x", __FILE__, __LINE__);
    }
    EXPECT_TRUE(capture.entries().empty());
    // The entry points themselves take null texts.
    LogWriteW(kTracexErrors, nullptr, nullptr, 0);
    // The direct call is recorded although the mask is unset: the mask is applied by the log
    // object, not by the entry point. A null text arrives as an empty one.
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].text, "");
}

} // namespace
