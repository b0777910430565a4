#pragma once
// CModuleVersion: the version block of a loaded module. The fixed version
// fields are read straight off the object; the texts ("FileVersion",
// "ProductName", ...) come from the string table of the block's first
// translation.
//
// An object is local to one call and never shared.
#include "resources/Resources.h"

#include <cstdint>
#include <memory>
#include <string>

class CModuleVersion : public pfres::VS_FIXEDFILEINFO {
public:
    CModuleVersion();
    virtual ~CModuleVersion();
    CModuleVersion(const CModuleVersion&) = delete;
    CModuleVersion& operator=(const CModuleVersion&) = delete;

    // Reads the block of the loaded module of that file name ("VemorVXC410.ds";
    // null for the program). false when the module is not loaded, has no
    // version block, or the block's fixed record lacks its signature.
    bool ReadVersionInfo(const char* moduleName);

    // The text `name` of the block's string table; empty when no block was
    // read or it has no such text.
    std::string GetStringValue(const std::string& name) const;

    uint16_t GetLanguage() const { return m_Language; }
    uint16_t GetCodePage() const { return m_CodePage; }

private:
    std::unique_ptr<pfres::VersionBlock> m_Version;   // the block read last
    // The translation whose string table is read. Without a translation
    // table the language stays US English and the code page 1252.
    uint16_t m_Language = kDefaultLanguage;
    uint16_t m_CodePage = kDefaultCodePage;

    static constexpr uint16_t kDefaultLanguage = 0x0409;
    static constexpr uint16_t kDefaultCodePage = 1252;
};
