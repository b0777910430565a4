#pragma once
// CRegistry: every registry access of the data source. It works on a base
// key path below a root (the current user's or the machine's) and on
// sections, the subkeys below it. Its integer getter gives a per-user value
// precedence over the machine's value, and that over the caller's default.
//
// Failures are never reported: reads answer their default, writes false,
// and nothing throws. Every read or write creates the keys it opens when
// they are missing and the root lets it (so a read under a missing section
// leaves the empty section behind); under a read-only machine root a read
// of a missing key simply answers the default.
//
// Key paths keep the backslashes they are written with
// ("Software\Bexora\TwainSources\VemorVXC410"); the registry takes "\" and
// "/" alike.
//
// An object is local to one call and never shared; objects on several
// threads may run at once, and the last writer of a value wins.
#include "registry/Registry.h"

#include <cstdint>
#include <optional>
#include <string>

// Access rights of Open and CreateKey; 0 asks for both.
enum : uint32_t {
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
};

class CRegistry {
public:
    // An open key: its root and its path below the root.
    struct Key {
        pfreg::Root root;
        std::string path;
    };

    CRegistry() = default;
    virtual ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    void SetKeyName(const std::string& path) { m_KeyName = path; }
    const std::string& GetKeyName() const { return m_KeyName; }

    // Closes the open key, then creates or opens root\path (the base path
    // when `path` is null) and keeps it open. false for an empty path or a
    // key the root refuses.
    bool Open(const char* path, pfreg::Root root, uint32_t access = 0);
    // true when no key was open or it was closed.
    bool Close();
    const std::optional<Key>& OpenKey() const { return m_OpenKey; }

    // Creates or opens parent\subkey (the open key when `parent` is null);
    // nothing when neither a parent nor an open key is there or the root
    // refuses.
    std::optional<Key> CreateKey(const char* subkey, const Key* parent = nullptr, uint32_t access = 0);
    // Deletes parent\subkey (below the open key when `parent` is null) with
    // every key below it. true when the key itself went.
    bool DeleteKeyTree(const char* subkey, const Key* parent = nullptr);

    // A text value of root\path\section (the base path when `path` is null):
    // a string as it is, a 32-bit integer as its unsigned decimal text;
    // anything else, or nothing, gives `defaultText`.
    std::string ReadString(const char* section, const char* name, const std::string& defaultText,
                           const char* path, pfreg::Root root);
    // A value of at most 4 bytes whatever its type; a longer one or nothing
    // gives `defaultValue`.
    int32_t ReadInt(const char* section, const char* name, int32_t defaultValue, const char* path,
                    pfreg::Root root);
    // The current user's value, else the machine's, else `defaultValue`,
    // below the base path.
    int32_t GetInt(const char* section, const char* name, int32_t defaultValue);

    // A null name deletes the whole section with its subkeys; a null text
    // deletes the value; otherwise the text is stored as a string.
    bool WriteString(const char* section, const char* name, const char* text, const char* path,
                     pfreg::Root root);
    bool WriteInt(const char* section, const char* name, int32_t value, const char* path, pfreg::Root root);

private:
    // root\path\section without a trailing separator for an empty section.
    std::optional<Key> OpenSection(const char* section, const char* path, pfreg::Root root, uint32_t access);

    std::optional<Key> m_OpenKey;
    std::string m_KeyName;   // the base path
};
