#include "model/LanguageTables.h"

#include "base/Path.h"
#include "base/SystemInfo.h"

#include "twain/Constants.h"

#include <clocale>
#include <iterator>
#include <locale.h>

namespace {

struct Language {
    uint16_t code;
    uint16_t langId;
    const char* englishName;
    // The Windows code pages of the old table (1252, 936, ...) become UTF-8:
    // texts are UTF-8 throughout.
    const char* locale;
};

const Language kLanguages[] = {
    {TWLG_ENGLISH, 1033, "English", "en_US.UTF-8"},
    {TWLG_FRENCH, 1036, "French", "fr_FR.UTF-8"},
    {TWLG_GERMAN, 1031, "German", "de_DE.UTF-8"},
    {TWLG_ITALIAN, 1040, "Italian", "it_IT.UTF-8"},
    {TWLG_SPANISH, 1034, "Spanish", "es_ES.UTF-8"},
    {TWLG_CHINESE_SIMPLIFIED, 2052, "Chinese", "zh_CN.UTF-8"},
    {TWLG_HUNGARIAN, 1038, "Hungarian", "hu_HU.UTF-8"},
    {TWLG_JAPANESE, 1041, "Japanese", "ja_JP.UTF-8"},
    {TWLG_KOREAN, 1042, "Korean", "ko_KR.UTF-8"},
    {TWLG_RUSSIAN, 1049, "Russian", "ru_RU.UTF-8"},
};
const Language& kEnglish = kLanguages[0];

const Language& ByLangId(uint16_t langId) {
    for (const Language& l : kLanguages)
        if (l.langId == langId) return l;
    return kEnglish;
}

// The locale this module made for the calling thread, freed when another
// one replaces it. Deliberately without a destructor: a thread-local object
// with one would keep the module loaded for as long as the thread lives,
// and the data source must really go when its manager unloads it. A thread
// that ends with a language's locale leaves that one object behind.
thread_local locale_t t_locale = nullptr;

// Column of the display names: the TWAIN codes with a name of their own, in
// this order; any other code takes the last column (English).
const uint16_t kNameCodes[] = {TWLG_FRENCH,  TWLG_GERMAN,    TWLG_ITALIAN,  TWLG_SPANISH, TWLG_CHINESE_SIMPLIFIED,
                               TWLG_HUNGARIAN, TWLG_JAPANESE, TWLG_KOREAN, TWLG_RUSSIAN};
constexpr int kNameColumns = 10;

struct NameRow {
    int systemLanguage;   // low 8 bits of the system's LANGID; 0 for any other
    const char* label;
    const char* names[kNameColumns];
};

const NameRow kNameRows[] = {
    {4, "语", {"法国的", "德语", "意大利的", "西班牙语", "中文", "Hungarian", "日本", "Korean", "Russian", "英语"}},
    {7, "Sprache", {"Französisch", "Deutsch", "Italienisch", "Spanisch", "Chinesisch", "Ungarisch", "Japanisch",
                    "Koreanisch", "Russisch", "Englisch"}},
    {10, "Idioma", {"Francés", "Alemán", "Italiano", "Español", "Chino", "Húngaro", "Japonés", "Corea", "Rusia",
                    "Inglés"}},
    {12, "Langue", {"Français", "Allemand", "Italien", "Espagnol", "Chinois", "Hongrois", "Japonais", "Coréen",
                    "Russe", "Anglais"}},
    {14, "Nyelv", {"Francia", "Német", "Olasz", "Spanyol", "Kínai", "Magyar", "Japán", "Koreai", "Orosz", "Angol"}},
    {16, "Lingua", {"Francese", "Tedesco", "Italiano", "Spagnolo", "Cinese", "Ungherese", "Giapponese", "Coreano",
                    "Russo", "Inglese"}},
    {17, "言語", {"フランス語", "ドイツ語", "イタリア語", "スペイン語", "中国語", "Hungarian", "日本語", "Korean",
                "Russian", "英語"}},
    {0, "Language", {"French", "German", "Italian", "Spanish", "Chinese", "Hungarian", "Japanese", "Korean",
                     "Russian", "English"}},
};

const NameRow& SystemRow() {
    const int system = pfbase::GetSystemDefaultLangID() & 0xFF;
    for (const NameRow& r : kNameRows)
        if (r.systemLanguage == system) return r;
    return kNameRows[std::size(kNameRows) - 1];
}

} // namespace

uint16_t TwainLanguageToLangId(uint16_t code) {
    for (const Language& l : kLanguages)
        if (l.code == code) return l.langId;
    return kEnglish.langId;
}

uint16_t LangIdToTwainLanguage(uint16_t langId) { return ByLangId(langId).code; }

std::string EnglishLanguageName(uint16_t langId) { return ByLangId(langId).englishName; }

std::string LanguageLocaleName(uint16_t langId) { return ByLangId(langId).locale; }

void SetLanguageLocale(uint16_t langId) {
    locale_t made = ::newlocale(LC_ALL_MASK, ByLangId(langId).locale, nullptr);
    ::uselocale(made ? made : LC_GLOBAL_LOCALE);
    if (t_locale) ::freelocale(t_locale);
    t_locale = made;
}

std::string GetFolderOfPath(const std::string& path) {
    const std::string folder = pfbase::DirName(pfbase::NormalizePath(path));
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + "/";
}

std::string LastUsedText(uint16_t code) {
    switch (code) {
    case TWLG_FRENCH: return "(Dernier utilise)";
    case TWLG_GERMAN: return "(Zuletzt benutzt)";
    case TWLG_ITALIAN: return "(Ultimo utilizzo)";
    case TWLG_SPANISH: return "(Última utilización)";
    case TWLG_CHINESE_SIMPLIFIED: return "(最后次使用)";
    case TWLG_HUNGARIAN: return "(Utoljára használt)";
    case TWLG_JAPANESE: return "( 最後の使用 )";
    default: return "(Last used)";
    }
}

std::string LanguageCapabilityLabel() { return SystemRow().label; }

std::string LanguageDisplayName(uint16_t code) {
    int column = kNameColumns - 1;
    for (int i = 0; i < kNameColumns - 1; ++i)
        if (kNameCodes[i] == code) column = i;
    return SystemRow().names[column];
}
