/*
 * Reads and writes named values and key trees in the registry that pfreg provides. One key at a
 * time can be open in m_OpenKey, and calls given no parent work below it; the section calls open
 * their path, use it and close it again, which also drops a key the caller had opened. A Key is
 * only a root and a path, so it stays usable after Close. Allocation failures end in the default
 * value, false or an empty result.
 */
#include "common/Registry.h"

#include <new>

namespace {

// KEY_SET_VALUE | KEY_CREATE_SUB_KEY: the rights that need a writable root.
constexpr uint32_t kWriteRights = 0x0006;

// Zero asks for full access and so counts as writing; KEY_READ alone has neither write bit and
// does not.
bool ForWrite(uint32_t access) {
    if (access == 0) access = KEY_READ | KEY_WRITE;
    return (access & kWriteRights) != 0;
}

// Joins without a leading backslash: "App" below an empty parent stays "App", below "Soft" it
// becomes "Soft\App". A null or empty subkey gives the parent itself, which DeleteKeyTree checks
// for.
std::string Below(const std::string& parent, const char* subkey) {
    if (!subkey || !*subkey) return parent;
    if (parent.empty()) return subkey;
    return parent + "\\" + subkey;
}

} // namespace

CRegistry::~CRegistry() { Close(); }

bool CRegistry::Open(const char* path, pfreg::Root root, uint32_t access) {
    try {
        Close();
        // Only a null path falls back to m_KeyName; an empty one is refused on the next line.
        std::string key = path ? std::string(path) : m_KeyName;
        if (key.empty()) return false;
        if (pfreg::CreateKey(root, key, ForWrite(access)) != pfreg::kRegOk) return false;
        m_OpenKey = Key{root, std::move(key)};
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CRegistry::Close() {
    // A key of the file-backed registry holds nothing open, so closing
    // never fails.
    m_OpenKey.reset();
    return true;
}

std::optional<CRegistry::Key> CRegistry::CreateKey(const char* subkey, const Key* parent, uint32_t access) {
    try {
        if (!parent) {
            if (!m_OpenKey) return std::nullopt;
            parent = &*m_OpenKey;
        }
        Key key{parent->root, Below(parent->path, subkey)};
        if (pfreg::CreateKey(key.root, key.path, ForWrite(access)) != pfreg::kRegOk) return std::nullopt;
        return key;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool CRegistry::DeleteKeyTree(const char* subkey, const Key* parent) {
    try {
        if (!parent) {
            if (!m_OpenKey) return false;
            parent = &*m_OpenKey;
        }
        const Key key{parent->root, Below(parent->path, subkey)};
        if (key.path == parent->path) return false;   // never the parent itself
        if (pfreg::OpenKey(key.root, key.path, true) != pfreg::kRegOk) return false;
        // The first child goes, tree by tree, until none is left or one
        // stays; a key that keeps a child cannot go itself.
        std::string child;
        while (pfreg::EnumSubkey(key.root, key.path, 0, &child) == pfreg::kRegOk) {
            if (!DeleteKeyTree(child.c_str(), &key)) break;
        }
        return pfreg::DeleteKey(key.root, key.path) == pfreg::kRegOk;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::optional<CRegistry::Key> CRegistry::OpenSection(const char* section, const char* path, pfreg::Root root,
                                                     uint32_t access) {
    if (!Open(path, root, access)) return std::nullopt;
    std::optional<Key> key = CreateKey(section, nullptr, access);
    Close();
    return key;
}

std::string CRegistry::ReadString(const char* section, const char* name, const std::string& defaultText,
                                  const char* path, pfreg::Root root) {
    try {
        std::optional<Key> key = OpenSection(section, path, root, KEY_READ);
        std::string text;
        if (key && pfreg::QueryValueAsText(key->root, key->path, name ? name : "", &text) == pfreg::kRegOk)
            return text;
        return defaultText;
    } catch (const std::bad_alloc&) {
        return defaultText;
    }
}

int32_t CRegistry::ReadInt(const char* section, const char* name, int32_t defaultValue, const char* path,
                           pfreg::Root root) {
    try {
        std::optional<Key> key = OpenSection(section, path, root, KEY_READ);
        uint32_t value = 0;
        if (key && pfreg::QueryValueAsInt(key->root, key->path, name ? name : "", &value) == pfreg::kRegOk)
            return static_cast<int32_t>(value);
        return defaultValue;
    } catch (const std::bad_alloc&) {
        return defaultValue;
    }
}

// The machine value becomes the default for the user's read, so the user's value wins: with a
// default of 5, 7 under LocalMachine and nothing under CurrentUser the result is 7.
int32_t CRegistry::GetInt(const char* section, const char* name, int32_t defaultValue) {
    const int32_t machine = ReadInt(section, name, defaultValue, nullptr, pfreg::Root::LocalMachine);
    return ReadInt(section, name, machine, nullptr, pfreg::Root::CurrentUser);
}

bool CRegistry::WriteString(const char* section, const char* name, const char* text, const char* path,
                            pfreg::Root root) {
    try {
        if (!Open(path, root, KEY_READ | KEY_WRITE)) return false;
        bool ok;
        // A null name deletes the whole section and a null text just the one value. The key from
        // Open has to stay open until then, since both DeleteKeyTree and CreateKey take it as
        // their parent here.
        if (!name) {
            ok = DeleteKeyTree(section);
        } else {
            std::optional<Key> key = CreateKey(section, nullptr, KEY_READ | KEY_WRITE);
            if (!key)
                ok = false;
            else if (!text)
                ok = pfreg::DeleteValue(key->root, key->path, name);
            else
                ok = pfreg::SetString(key->root, key->path, name, text);
        }
        Close();
        return ok;
    } catch (const std::bad_alloc&) {
        // An exception may have skipped the Close above, so the key is dropped here too.
        Close();
        return false;
    }
}

bool CRegistry::WriteInt(const char* section, const char* name, int32_t value, const char* path,
                         pfreg::Root root) {
    try {
        std::optional<Key> key = OpenSection(section, path, root, KEY_READ | KEY_WRITE);
        // Negative numbers are stored by their bit pattern, -1 as 0xFFFFFFFF, and ReadInt casts
        // them back.
        return key && pfreg::SetDword(key->root, key->path, name ? name : "", static_cast<uint32_t>(value));
    } catch (const std::bad_alloc&) {
        return false;
    }
}
