#pragma once
// The language manager of the data source: which language its user
// interface speaks. It speaks English only, from the module's own
// resources; the satellite libraries with translations come with the
// language selection.
#include <cstdint>
#include <string>

class CLanguageManager {
public:
    // The language a fresh manager speaks: US English.
    static constexpr uint16_t kEnglish = 1033;

    // Keeps the file-name pattern of the satellite libraries.
    void Initialize(const std::string& pattern) { m_Pattern = pattern; }

    uint16_t GetLanguage() const { return m_Language; }
    const std::string& GetPattern() const { return m_Pattern; }

private:
    uint16_t m_Language = kEnglish;
    std::string m_Pattern;
};
