/*
 * Switches the user interface between the module's own English resources and a satellite library
 * that holds another language. A request passes from SetLanguage through FindSatellite, which
 * probes the libraries beside the module, to LoadResourceLibrary, which binds the match. The
 * choice is then written to the settings, where Initialize reads it at the next start. Initialize
 * has to come first, because without its pattern no satellite is found.
 */
#include "source/LanguageManager.h"

#include "model/LanguageTables.h"

#include "common/Registry.h"
#include "common/TwainSourceDD.h"

#include "base/Path.h"
#include "resources/Resources.h"

namespace {

constexpr const char* kSection = "Language";
constexpr const char* kValue = "LanguageId";
constexpr int32_t kNoLanguage = -1;

// Any object of the module this file is linked into: the data source, or a
// test program standing in for it.
const char kModuleAnchor = 0;

} // namespace

bool GetSatelliteLanguage(const std::string& path, uint16_t* langId) {
    pfbase::ModuleHandle library = pfbase::LoadModule(path);
    if (!library) return false;
    using GetLanguageFn = uint32_t (*)();
    auto get = reinterpret_cast<GetLanguageFn>(pfbase::ModuleSymbol(library, "GetLanguage"));
    if (get && langId) *langId = static_cast<uint16_t>(get() & 0xFFFF);
    // Released only after the call, since the function's code lives in the library; from here on
    // the pointer is merely compared with null.
    pfbase::FreeModule(library);
    return get != nullptr;
}

// The anchor's address lies inside whatever module this code was linked into, so it yields that
// module's handle without a file name.
CLanguageManager::CLanguageManager() : m_Owner(pfbase::ModuleHandleOf(&kModuleAnchor)) {}

CLanguageManager::~CLanguageManager() {
    if (!m_Resources) return;
    pfres::SetResourceModule(m_Owner, nullptr);
    pfbase::FreeModule(m_Resources);
}

void CLanguageManager::Initialize(const std::string& pattern) {
    m_Pattern = pattern;
    CRegistry registry;
    registry.SetKeyName(kTwainSourceSettingsKey);
    const int32_t stored = registry.GetInt(kSection, kValue, kNoLanguage);
    if (stored != kNoLanguage) SetLanguage(static_cast<uint32_t>(stored));
}

bool CLanguageManager::SetLanguage(uint32_t requested) {
    const uint16_t lang = static_cast<uint16_t>(requested & 0xFFFF);
    SetLanguageLocale(lang);
    if (lang == kEnglish) {
        // An empty path answers false by design, so the result is not looked at; the call is made
        // to release the satellite.
        LoadResourceLibrary(std::string());
    } else {
        if (lang == m_Language) return false;
        // The search has already released the libraries it probed, so the match is loaded a second
        // time to bind it.
        const std::string path = FindSatellite(lang);
        if (path.empty() || !LoadResourceLibrary(path)) return false;
    }
    m_Language = lang;
    CRegistry registry;
    registry.SetKeyName(kTwainSourceSettingsKey);
    registry.WriteInt(kSection, kValue, lang, nullptr, pfreg::Root::CurrentUser);
    return true;
}

bool CLanguageManager::LoadResourceLibrary(const std::string& path) {
    // Unbinding comes before the release, so that no resource lookup is directed to a library that
    // has been unloaded.
    pfres::SetResourceModule(m_Owner, nullptr);
    if (m_Resources) {
        pfbase::FreeModule(m_Resources);
        m_Resources = nullptr;
    }
    if (path.empty()) return false;
    m_Resources = pfbase::LoadModule(path);
    if (m_Resources) pfres::SetResourceModule(m_Owner, m_Resources);
    return m_Resources != nullptr;
}

void CLanguageManager::FindSatellites(const std::string& folder, std::vector<std::string>* paths) const {
    if (!paths || m_Pattern.empty()) return;
    for (const std::string& name : pfbase::FindFiles(folder, pfbase::ModuleFileName(m_Pattern)))
        paths->push_back(folder + name);
}

std::vector<std::string> CLanguageManager::SatellitesBesideModule() const {
    std::vector<std::string> paths;
    std::string modulePath;
    if (!pfbase::ModuleFilePath(m_Owner, &modulePath)) return paths;
    FindSatellites(GetFolderOfPath(modulePath), &paths);
    return paths;
}

void CLanguageManager::EnumerateLanguages(std::vector<uint16_t>* langIds, std::vector<std::string>* paths) const {
    for (const std::string& path : SatellitesBesideModule()) {
        uint16_t lang = 0;
        if (!GetSatelliteLanguage(path, &lang)) continue;
        if (langIds) langIds->push_back(lang);
        if (paths) paths->push_back(path);
    }
}

std::string CLanguageManager::FindSatellite(uint16_t langId) const {
    for (const std::string& path : SatellitesBesideModule()) {
        uint16_t lang = 0;
        // Each probe loads and frees a library; the first match ends the search, so later
        // duplicates are not probed.
        if (GetSatelliteLanguage(path, &lang) && lang == langId) return path;
    }
    return std::string();
}
