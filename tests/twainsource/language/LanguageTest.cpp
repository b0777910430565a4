// Language selection: the language tables, the built-in texts, and the
// language manager switching between the program's own English strings and
// the satellites beside it.
#include "HostStrings.h"
#include "LanguageManager.h"
#include "model/LanguageTables.h"

#include "../../platform/TestFolder.h"
#include "CommaLocale.h"

#include "common/Registry.h"
#include "common/TwainSourceDD.h"

#include "base/Module.h"
#include "base/Path.h"
#include "base/SystemInfo.h"
#include "registry/Registry.h"
#include "resources/Resources.h"
#include "tracex/TracexModule.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// The log is built on the first call, so code that runs during static initialisation of another
// source file finds it ready.
const CTracex& KbModuleLog() {
    static CTracex log("test_twainsource_language", false);
    return log;
}

namespace {

// Must stay above the registration, which takes its address: statics of one file are built in the
// order they stand.
const pfres::ModuleResources kHostStrings = MakeHostStrings();
pfres::ResourceRegistration g_registration(&kHostStrings);

// An object that lives in this program stands for the program as a module. The satellites carry
// tables of their own, so this handle stays the same whichever language is active.
pfbase::ModuleHandle Owner() { return pfbase::ModuleHandleOf(&kHostStrings); }

// Reads through the owner's handle even while a satellite is active, which is how the tests see a
// switch: id 193 gives "Off" at first and "Aus" under German. A failed load is reported with its
// id, and the test goes on.
std::string OwnerString(uint32_t id) {
    std::string text;
    EXPECT_TRUE(pfres::LoadOwnerString(Owner(), id, &text)) << id;
    return text;
}

// The result keeps its closing separator, so file names are appended directly.
std::string BinFolder() {
    std::string path;
    pfbase::ModuleFilePath(nullptr, &path);
    return GetFolderOfPath(path);
}

// Decimal point of the calling thread's number formatting.
std::string PrintedHalf() {
    char text[16];
    // 1.5 prints exactly with one digit, so only the separator can differ between locales: "1.5"
    // in the C locale, "1,5" in a German one.
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    return text;
}

// ---------------------------------------------------------------------------
// Tables

struct LanguageRow {
    uint16_t code;
    uint16_t langId;
    const char* name;
    const char* locale;
};

// The rows are checked in both directions, so neither a code nor an id may appear twice here.
const LanguageRow kLanguages[] = {
    {2, 1033, "English", "en_US.UTF-8"},   {5, 1036, "French", "fr_FR.UTF-8"},
    {6, 1031, "German", "de_DE.UTF-8"},    {8, 1040, "Italian", "it_IT.UTF-8"},
    {11, 1034, "Spanish", "es_ES.UTF-8"},  {41, 2052, "Chinese", "zh_CN.UTF-8"},
    {65, 1038, "Hungarian", "hu_HU.UTF-8"}, {68, 1041, "Japanese", "ja_JP.UTF-8"},
    {69, 1042, "Korean", "ko_KR.UTF-8"},   {78, 1049, "Russian", "ru_RU.UTF-8"},
};

TEST(LanguageTables, CodesIdsNamesAndLocalesConvertBothWays) {
    for (const LanguageRow& r : kLanguages) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TwainLanguageToLangId(r.code), r.langId);
        EXPECT_EQ(LangIdToTwainLanguage(r.langId), r.code);
        EXPECT_EQ(EnglishLanguageName(r.langId), r.name);
        EXPECT_EQ(LanguageLocaleName(r.langId), r.locale);
    }
}

TEST(LanguageTables, UnknownValuesTakeEnglish) {
    // Codes the table lacks, and ids compared whole: 3082 is Spanish with
    // the modern sort, 2057 British English, 0x0409 | 0x10000 has a high
    // part that a LANGID cannot carry.
    for (uint16_t code : {0, 1, 3, 7, 70, 0xFFFF}) EXPECT_EQ(TwainLanguageToLangId(code), 1033) << code;
    // 3082 is 0x0C0A and shares its low byte with 1034, 0x040A. A match on the low byte would give
    // Spanish, code 11, instead of 2.
    for (uint16_t id : {0, 9, 2057, 3082, 1032, 0xFFFF}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LangIdToTwainLanguage(id), 2);
        EXPECT_EQ(EnglishLanguageName(id), "English");
        EXPECT_EQ(LanguageLocaleName(id), "en_US.UTF-8");
    }
}

TEST(LanguageTables, LastUsedTextByCode) {
    const std::pair<uint16_t, const char*> rows[] = {
        {5, "(Dernier utilise)"},     {6, "(Zuletzt benutzt)"},       {8, "(Ultimo utilizzo)"},
        {11, "(Última utilización)"}, {41, "(最后次使用)"},           {65, "(Utoljára használt)"},
        {68, "( 最後の使用 )"},       {2, "(Last used)"},             {69, "(Last used)"},
        {78, "(Last used)"},          {3, "(Last used)"},
    };
    // Korean (69) and Russian (78) have table rows but no text of their own here; they get the
    // English one, just as the unknown code 3 does.
    for (const auto& [code, text] : rows) EXPECT_EQ(LastUsedText(code), text) << code;
}

// The label and the names follow the system's default language, chosen by
// its low 8 bits, whatever the selected language.
struct SystemRow {
    uint16_t system;
    const char* label;
    uint16_t code;
    const char* name;
};

// 0x0407 and 0x0807 share the low byte 7 and both give "Sprache". Names can fall back singly:
// under Japanese, code 78 gives the English "Russian", while code 3, which the language table
// lacks, gives the Japanese word for English.
const SystemRow kSystemRows[] = {
    {0x0407, "Sprache", 68, "Japanisch"},  {0x0807, "Sprache", 5, "Französisch"},
    {0x0804, "语", 6, "德语"},             {0x0C0A, "Idioma", 69, "Corea"},
    {0x040C, "Langue", 2, "Anglais"},      {0x040E, "Nyelv", 65, "Magyar"},
    {0x0410, "Lingua", 11, "Spagnolo"},    {0x0411, "言語", 78, "Russian"},
    {0x0411, "言語", 3, "英語"},           {0x0412, "Language", 68, "Japanese"},
    {0x0419, "Language", 6, "German"},     {0x0409, "Language", 41, "Chinese"},
};

TEST(LanguageTables, LabelAndNamesFollowTheSystemLanguage) {
    for (const SystemRow& r : kSystemRows) {
        SCOPED_TRACE(std::to_string(r.system) + " " + std::to_string(r.code));
        pfbase::SetSystemDefaultLangID(r.system);
        EXPECT_EQ(LanguageCapabilityLabel(), r.label);
        EXPECT_EQ(LanguageDisplayName(r.code), r.name);
    }
    // Keeps the last row's 0x0409 from staying in force for later tests. The rows use EXPECT, so a
    // mismatch still gets here.
    pfbase::SetSystemDefaultLangID(0);
}

// Backslashes come back as slashes, and a bare file name gives an empty folder, not "./".
// BinFolder relies on the closing separator.
TEST(LanguageTables, FolderOfAPathKeepsItsClosingSeparator) {
    const std::pair<const char*, const char*> rows[] = {
        {"/opt/vxc/VemorVXC410.ds", "/opt/vxc/"},
        {"C:\\Twain\\Vemor\\VemorVXC410.ds", "C:/Twain/Vemor/"},
        {"/VemorVXC410.ds", "/"},
        {"VemorVXC410.ds", ""},
    };
    for (const auto& [path, folder] : rows) EXPECT_EQ(GetFolderOfPath(path), folder) << path;
}

// ---------------------------------------------------------------------------
// The manager

class LanguageManagerTest : public ::testing::Test {
protected:
    // The default of -1 marks a missing value, so a stored -1 and no value at all look the same
    // through this helper.
    int32_t StoredLanguage(pfreg::Root root = pfreg::Root::CurrentUser) {
        CRegistry registry;
        registry.SetKeyName(kTwainSourceSettingsKey);
        return registry.ReadInt("Language", "LanguageId", -1, nullptr, root);
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void Store(int32_t value, pfreg::Root root = pfreg::Root::CurrentUser) {
        CRegistry registry;
        registry.SetKeyName(kTwainSourceSettingsKey);
        ASSERT_TRUE(registry.WriteInt("Language", "LanguageId", value, nullptr, root));
    }
    // SetLanguage changes the locale of the thread it runs on, and the tests share that thread;
    // without this a German decimal comma could reach the next test.
    void TearDown() override { SetLanguageLocale(1033); }

    // The order matters: registry_ takes its path from folder_, and as members are destroyed in
    // reverse, it ends before the folder object does.
    pftest::TestFolder folder_{"language"};
    pfreg::ScopedRootFolder registry_{(folder_ / "registry").string()};
};

TEST_F(LanguageManagerTest, AFreshManagerSpeaksEnglishFromTheOwnResources) {
    CLanguageManager manager;
    EXPECT_EQ(manager.GetLanguage(), 1033);
    // The owner being its own resource module is the sign that no satellite is attached.
    EXPECT_EQ(pfres::ResourceModule(Owner()), Owner());
    EXPECT_EQ(OwnerString(kOffText), "Off");
}

TEST_F(LanguageManagerTest, WithoutASatelliteNothingButTheLocaleChanges) {
    CLanguageManager manager;
    manager.Initialize("NoSuchSource.*.Resource.dll");
    EXPECT_FALSE(manager.SetLanguage(1031));
    EXPECT_EQ(manager.GetLanguage(), 1033);
    EXPECT_EQ(OwnerString(kOffText), "Off");
    // Still the default of -1: a language without a satellite is not stored, so the next start
    // does not find it.
    EXPECT_EQ(StoredLanguage(), -1);
    // British English is no US English: it looks for a satellite of its own.
    EXPECT_FALSE(manager.SetLanguage(2057));
    EXPECT_EQ(manager.GetLanguage(), 1033);
    EXPECT_EQ(StoredLanguage(), -1);
}

TEST_F(LanguageManagerTest, ASatelliteBecomesTheResourceModuleAndTheChoiceIsStored) {
    CLanguageManager manager;
    manager.Initialize("LangHost.*.Resource.dll");
    ASSERT_TRUE(manager.SetLanguage(1031));
    EXPECT_EQ(manager.GetLanguage(), 1031);
    EXPECT_EQ(OwnerString(kOffText), "Aus");
    EXPECT_EQ(OwnerString(kLanguageLabel), "Sprache");
    EXPECT_EQ(StoredLanguage(), 1031);

    // The same language again: false, and nothing written.
    Store(4711);
    EXPECT_FALSE(manager.SetLanguage(1031));
    EXPECT_EQ(StoredLanguage(), 4711);
    EXPECT_EQ(OwnerString(kOffText), "Aus");

    // Only the low 16 bits count.
    ASSERT_TRUE(manager.SetLanguage(0x10000 | 1036));
    // 0x10000 | 1036 is 66572; cut to 16 bits it is 1036 again, and that is also the number stored
    // below.
    EXPECT_EQ(manager.GetLanguage(), 1036);
    // The two escapes are the UTF-8 bytes of one accented letter. A hex escape runs on over hex
    // digits, and the "t" ends it because it is none.
    EXPECT_EQ(OwnerString(kOffText), "Arr\xC3\xAAt");
    EXPECT_EQ(StoredLanguage(), 1036);

    // English releases the satellite and is written every time.
    ASSERT_TRUE(manager.SetLanguage(1033));
    EXPECT_EQ(pfres::ResourceModule(Owner()), Owner());
    EXPECT_EQ(OwnerString(kOffText), "Off");
    EXPECT_EQ(StoredLanguage(), 1033);
    // 4711 is a marker no satellite uses. It is overwritten although English is already active,
    // whereas the repeated German call above left it alone.
    Store(4711);
    EXPECT_TRUE(manager.SetLanguage(1033));
    EXPECT_EQ(StoredLanguage(), 1033);
}

TEST_F(LanguageManagerTest, TheLocaleIsTheCallingThreadsOnly) {
    testlocale::CommaLocaleScope probe;
    REQUIRE_COMMA_LOCALE(probe);
    CLanguageManager manager;
    manager.Initialize("NoSuchSource.*.Resource.dll");
    // The German locale may only be the one the build compiled.
    const std::string built = testlocale::ProgramFolder() + "/../locale";
    ::setenv("LOCPATH", built.c_str(), 1);
#if defined(VXC_UNDER_ASAN)
    // The C library loses its copy of the search path here; that is none of
    // ours to report.
    __lsan_disable();
#endif
    // False because no satellite matches, yet the locale is switched all the same. The call has to
    // run while LOCPATH is set, since the search path is read when a locale is opened.
    EXPECT_FALSE(manager.SetLanguage(1031));
#if defined(VXC_UNDER_ASAN)
    __lsan_enable();
#endif
    ::unsetenv("LOCPATH");
    EXPECT_EQ(PrintedHalf(), "1,5");
    std::string elsewhere;
    // A new thread starts with the process's locale, not its creator's. The join comes before the
    // read of elsewhere, so the two threads do not race.
    std::thread([&] { elsewhere = PrintedHalf(); }).join();
    EXPECT_EQ(elsewhere, "1.5");
    // With a null name setlocale only asks; the process itself must still be on "C".
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // British English falls to the English row: the thread writes a point
    // again (with the English locale, or the process's when the system
    // lacks it).
    EXPECT_FALSE(manager.SetLanguage(2057));
    EXPECT_EQ(PrintedHalf(), "1.5");
}

TEST_F(LanguageManagerTest, TheStoredLanguageIsTakenAtStart) {
    struct Row {
        int32_t user;      // -2: nothing stored
        int32_t machine;
        uint16_t language;
        const char* off;
    };
    // A stored -1 differs from nothing stored: with 1036 for the machine, -2 for the user gives
    // French, but -1 keeps English.
    const Row rows[] = {
        {-2, -2, 1033, "Off"},
        {-1, -2, 1033, "Off"},
        {1031, -2, 1031, "Aus"},
        {-2, 1036, 1036, "Arr\xC3\xAAt"},
        {1031, 1036, 1031, "Aus"},
        {-1, 1036, 1033, "Off"},   // the user's "none" wins over the machine
        {1040, -2, 1033, "Off"},   // no satellite of that language
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.user) + " " + std::to_string(r.machine));
        // Each row gets an empty registry of its own, or the values of earlier rows would still be
        // found. Both values must be stored before the manager starts, because Initialize picks
        // the language up.
        pftest::TestFolder registry{"language_start"};
        pfreg::ScopedRootFolder root{(registry / "registry").string()};
        if (r.user != -2) Store(r.user);
        if (r.machine != -2) Store(r.machine, pfreg::Root::LocalMachine);
        CLanguageManager manager;
        manager.Initialize("LangHost.*.Resource.dll");
        // The pattern is kept as given, with its .dll ending, although the files found end in .so.
        EXPECT_EQ(manager.GetPattern(), "LangHost.*.Resource.dll");
        EXPECT_EQ(manager.GetLanguage(), r.language);
        EXPECT_EQ(OwnerString(kOffText), r.off);
    }
}

TEST_F(LanguageManagerTest, SatellitesThatDoNotLoadOrDoNotTellTheirLanguageArePassedOver) {
    CLanguageManager manager;
    manager.Initialize("LangBroken.*.Resource.dll");
    std::vector<uint16_t> ids;
    std::vector<std::string> paths;
    manager.EnumerateLanguages(&ids, &paths);
    // NoExport is left out although its strings were made for 1040: the language comes from what
    // the satellite reports, not from its resources.
    EXPECT_EQ(ids, std::vector<uint16_t>{1040});
    EXPECT_EQ(paths, std::vector<std::string>{BinFolder() + "LangBroken.Ita.Resource.so"});
    // 7 is a marker: a failed query must leave the caller's variable untouched.
    uint16_t id = 7;
    EXPECT_FALSE(GetSatelliteLanguage(BinFolder() + "LangBroken.Bad.Resource.so", &id));
    EXPECT_FALSE(GetSatelliteLanguage(BinFolder() + "LangBroken.NoExport.Resource.so", &id));
    EXPECT_EQ(id, 7);

    ASSERT_TRUE(manager.SetLanguage(1040));
    EXPECT_EQ(OwnerString(kOffText), "Spento");
    // A satellite that fails to load: the held one is gone already, the
    // module speaks English from its own resources, the language stays.
    EXPECT_FALSE(manager.LoadResourceLibrary(BinFolder() + "LangBroken.Bad.Resource.so"));
    EXPECT_EQ(pfres::ResourceModule(Owner()), Owner());
    EXPECT_EQ(OwnerString(kOffText), "Off");
    // From here the language and the texts disagree: GetLanguage tells the last language chosen,
    // not the one the strings come from.
    EXPECT_EQ(manager.GetLanguage(), 1040);
    EXPECT_EQ(StoredLanguage(), 1040);
}

TEST_F(LanguageManagerTest, OfTwoSatellitesOfOneLanguageTheFirstFoundIsTaken) {
    CLanguageManager manager;
    manager.Initialize("LangTwin.*.Resource.dll");
    std::vector<uint16_t> ids;
    std::vector<std::string> paths;
    manager.EnumerateLanguages(&ids, &paths);
    // Listing does not merge duplicates; ids and paths run in parallel, one entry per file. Only
    // FindSatellite settles on one of them, and it gives an empty path when none fits.
    EXPECT_EQ(ids, (std::vector<uint16_t>{1031, 1031}));
    EXPECT_EQ(paths, (std::vector<std::string>{BinFolder() + "LangTwin.A.Resource.so",
                                               BinFolder() + "LangTwin.B.Resource.so"}));
    EXPECT_EQ(manager.FindSatellite(1031), BinFolder() + "LangTwin.A.Resource.so");
    EXPECT_EQ(manager.FindSatellite(1036), "");
    ASSERT_TRUE(manager.SetLanguage(1031));
    // The letter in the text proves which twin was loaded; the id 1031 alone could not tell.
    EXPECT_EQ(OwnerString(kOffText), "Aus (A)");
}

TEST_F(LanguageManagerTest, TheManagerGivesItsSatelliteBackWhenItGoes) {
    {
        // The inner block ends the manager's life before the checks below. Were the satellite
        // kept, the owner's texts would stay German for the tests that follow.
        CLanguageManager manager;
        manager.Initialize("LangHost.*.Resource.dll");
        ASSERT_TRUE(manager.SetLanguage(1031));
        EXPECT_EQ(OwnerString(kOffText), "Aus");
    }
    EXPECT_EQ(pfres::ResourceModule(Owner()), Owner());
    EXPECT_EQ(OwnerString(kOffText), "Off");
}

} // namespace
