#pragma once
// The language manager of the data source: which language its user
// interface speaks. English comes from the module's own resources; other
// languages come from satellite libraries beside the module, found by a
// file-name pattern ("VemorVXC410.*.Resource.dll", mapped to the platform's
// module names), each telling its language through its GetLanguage export.
// The one bound satellite becomes the module's resource module, so every
// dialog, menu and string loaded afterwards comes from it. The choice is
// remembered as "LanguageId" in the section "Language" of the data source's
// settings key.
//
// Thread rules: one manager per process, in the application object.
// Initialize runs while the module loads; switches run on the thread that
// sets CAP_LANGUAGE. No lock: nothing else touches it at the same time.
#include "base/Module.h"

#include <cstdint>
#include <string>
#include <vector>

class CLanguageManager {
public:
    // The language a fresh manager speaks: US English.
    static constexpr uint16_t kEnglish = 1033;

    CLanguageManager();
    // Gives the satellite back and the module its own resources, so a later
    // load of the module never meets a binding it did not make.
    ~CLanguageManager();
    CLanguageManager(const CLanguageManager&) = delete;
    CLanguageManager& operator=(const CLanguageManager&) = delete;

    // Keeps the pattern and switches to the stored language, if one is
    // stored (a value other than -1).
    void Initialize(const std::string& pattern);

    // Switches the interface language; only the low 16 bits count. The
    // thread's locale follows the requested language in every case. English
    // always succeeds: it releases the satellite and writes the choice, also
    // when English is current already. The current language again answers
    // false. Another language needs a satellite that loads; false without
    // one, when nothing but the locale changed. A satellite that fails to
    // load leaves the module on its own resources with the current language
    // kept and nothing written.
    bool SetLanguage(uint32_t langId);

    uint16_t GetLanguage() const { return m_Language; }
    const std::string& GetPattern() const { return m_Pattern; }

    // Appends the language and the path of every satellite found, in step,
    // in the order of the folder search (equal languages included).
    void EnumerateLanguages(std::vector<uint16_t>* langIds, std::vector<std::string>* paths) const;
    // The first satellite of that language; "" when there is none.
    std::string FindSatellite(uint16_t langId) const;
    // Binds the satellite at `path` as the resource module, after releasing
    // any held one; "" returns to the module's own resources and answers
    // false, as does a path that does not load.
    bool LoadResourceLibrary(const std::string& path);
    // Appends folder + name of every file in `folder` that matches the
    // pattern.
    void FindSatellites(const std::string& folder, std::vector<std::string>* paths) const;

private:
    // The satellites beside the module, or none when the module's path is
    // not known.
    std::vector<std::string> SatellitesBesideModule() const;

    pfbase::ModuleHandle m_Owner;             // the module this manager belongs to
    pfbase::ModuleHandle m_Resources = nullptr;   // the bound satellite, or none
    uint16_t m_Language = kEnglish;
    std::string m_Pattern;
};

// true when the library at `path` loads and exports GetLanguage; the low 16
// bits of its answer are then written to `langId`.
bool GetSatelliteLanguage(const std::string& path, uint16_t* langId);
