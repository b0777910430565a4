/*
 * Reads the version resource of a loaded module into this object's fixed-info base and keeps a
 * copy of the version block. GetStringValue works from that copy and from the language and code
 * page stored with it, so it returns an empty string until a read has found a block.
 */
#include "common/ModuleVersion.h"

#include "base/Module.h"

#include <cstring>
#include <new>
#include <vector>

CModuleVersion::CModuleVersion() : pfres::VS_FIXEDFILEINFO{} {}

CModuleVersion::~CModuleVersion() = default;

bool CModuleVersion::ReadVersionInfo(const char* moduleName) {
    m_CodePage = kDefaultCodePage;
    m_Language = kDefaultLanguage;
    pfres::VS_FIXEDFILEINFO& fixed = *this;
    fixed = pfres::VS_FIXEDFILEINFO{};
    // Old results go before the lookup starts, so a failed read cannot leave another module's
    // strings behind.
    m_Version.reset();
    try {
        pfbase::ModuleHandle module = pfbase::LoadedModuleHandle(moduleName ? moduleName : "");
        std::string path;
        if (!module || !pfbase::ModuleFilePath(module, &path)) return false;
        const pfres::VersionBlock* block = pfres::FindVersion(module);
        if (!block) return false;
        m_Version = std::make_unique<pfres::VersionBlock>(*block);

        std::vector<uint8_t> bytes;
        if (pfres::QueryVersionValue(*m_Version, "\\", &bytes) && bytes.size() >= sizeof fixed)
            std::memcpy(&fixed, bytes.data(), sizeof fixed);
        if (pfres::QueryVersionValue(*m_Version, "\\VarFileInfo\\Translation", &bytes) &&
            bytes.size() >= sizeof(pfres::VersionTranslation)) {
            pfres::VersionTranslation first;
            std::memcpy(&first, bytes.data(), sizeof first);
            m_Language = first.language;
            m_CodePage = first.codePage;
        }
    } catch (const std::bad_alloc&) {
        m_Version.reset();
        return false;
    }
    // A block without a valid fixed part gives false here, yet m_Version stays set and its strings
    // can still be read.
    return dwSignature == pfres::kVersionSignature;
}

std::string CModuleVersion::GetStringValue(const std::string& name) const {
    if (!m_Version) return {};
    try {
        std::string text;
        if (!pfres::QueryVersionString(*m_Version, pfres::VersionBlockName({m_Language, m_CodePage}), name, &text))
            return {};
        return text;
    } catch (const std::bad_alloc&) {
        return {};
    }
}
