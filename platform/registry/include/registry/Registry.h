#pragma once
// A file-backed registry with a current-user, a machine and a class root. Every key is
// a folder below the root folder, its values one text file in it. Key and
// value names match case-insensitively, as callers written for Windows expect.
//
// Nothing is read or written until a root folder is set: a program or test
// chooses it through SetRootFolder. All functions may be called from any
// thread.
#include <cstdint>
#include <string>

namespace pfreg {

// ClassesRoot holds what in-process servers register (ProgID -> class id ->
// server path) and where creation by ProgID looks them up.
enum class Root { CurrentUser, LocalMachine, ClassesRoot };

// "" removes the root: every read then finds nothing and every write fails.
void SetRootFolder(const std::string& folder);
std::string RootFolder();

// Keys use "\" or "/" between parts ("Software\Dravenik_QRN\BusLink").
// Reads are false when the key or value is missing or has another type.
bool QueryDword(Root root, const std::string& key, const std::string& name, uint32_t* value);
bool QueryString(Root root, const std::string& key, const std::string& name, std::string* value);
// Writes create the key when needed.
bool SetDword(Root root, const std::string& key, const std::string& name, uint32_t value);
bool SetString(Root root, const std::string& key, const std::string& name, const std::string& value);
bool DeleteValue(Root root, const std::string& key, const std::string& name);
bool KeyExists(Root root, const std::string& key);

// Sets the root folder for a scope and restores the previous one after.
class ScopedRootFolder {
public:
    explicit ScopedRootFolder(const std::string& folder) : previous_(RootFolder()) {
        SetRootFolder(folder);
    }
    ~ScopedRootFolder() { SetRootFolder(previous_); }
    ScopedRootFolder(const ScopedRootFolder&) = delete;
    ScopedRootFolder& operator=(const ScopedRootFolder&) = delete;

private:
    std::string previous_;
};

} // namespace pfreg
