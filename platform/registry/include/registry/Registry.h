#pragma once
// A file-backed registry with a current-user, a machine and a class root. Every key is
// a folder below the root folder, its values one text file in it. Key and
// value names match case-insensitively, as callers written for Windows expect.
//
// Nothing is read or written until a root folder is set: a program or test
// chooses it through SetRootFolder. The machine root can be made read-only,
// as it is for a user without rights: every write and every key creation
// there then fails, reads still work. All functions may be called from any
// thread.
//
// Key names with a "." or ".." part are refused: a key never reaches outside
// its root folder.
#include <cstdint>
#include <string>
#include <vector>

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
// Writes create the key when needed; under the read-only machine root they
// fail.
bool SetDword(Root root, const std::string& key, const std::string& name, uint32_t value);
bool SetString(Root root, const std::string& key, const std::string& name, const std::string& value);
bool DeleteValue(Root root, const std::string& key, const std::string& name);
bool KeyExists(Root root, const std::string& key);

// Results of the operations below that say more than yes or no.
enum RegStatus : int32_t {
    kRegOk = 0,
    kRegNotFound = 2,             // key or value missing
    kRegAccessDenied = 5,         // write or creation under the read-only machine root
    kRegInvalidParameter = 87,    // no root folder, a refused key name, a null argument
    kRegMoreData = 234,           // the caller's buffer is too small
    kRegNoMoreItems = 259,        // no subkey at that index
    kRegKeyHasSubkeys = 1020,     // DeleteKey of a key with subkeys
    kRegUnsupportedType = 1630,   // the value's type cannot be read that way
    kRegWriteFailed = 29,         // the store could not be written
};

// Value types with their registry numbers.
enum class ValueType : uint32_t { String = 1, Binary = 3, Dword = 4 };

void SetMachineRootReadOnly(bool readOnly);
bool MachineRootReadOnly();

// Creates the key (and its missing parents) or opens an existing one,
// writing no value. `forWrite` asks for write access: refused under the
// read-only machine root even for an existing key; without it an existing
// key opens there and a missing one cannot be created.
RegStatus CreateKey(Root root, const std::string& key, bool forWrite);
// Opens an existing key only.
RegStatus OpenKey(Root root, const std::string& key, bool forWrite);

// The raw value: a String gives its UTF-16 text with the terminating zero
// (2 x (length + 1) bytes), a Dword its 4 bytes little-endian. `data` null
// asks only for the size. A buffer smaller than the value gives kRegMoreData
// with `*size` set to the size needed and `data` untouched.
RegStatus QueryValue(Root root, const std::string& key, const std::string& name, ValueType* type,
                     void* data, uint32_t* size);
// At most 4 bytes of value data whatever the type: a longer value gives
// kRegMoreData; a shorter one is read as a little-endian number.
RegStatus QueryValueAsInt(Root root, const std::string& key, const std::string& name, uint32_t* value);
// A String as it is, a Dword as its unsigned decimal text; kRegUnsupportedType
// for other types.
RegStatus QueryValueAsText(Root root, const std::string& key, const std::string& name, std::string* text);

bool SetBinary(Root root, const std::string& key, const std::string& name, const std::vector<uint8_t>& data);

// Deletes a key without subkeys (with its values); kRegKeyHasSubkeys
// otherwise. The root itself ("") cannot be deleted.
RegStatus DeleteKey(Root root, const std::string& key);
// Deletes a key with its whole subtree.
RegStatus DeleteKeyTree(Root root, const std::string& key);
// Name of the subkey at `index` (0 for the first) in name order without case;
// kRegNoMoreItems past the last.
RegStatus EnumSubkey(Root root, const std::string& key, uint32_t index, std::string* name);

// Makes the machine root read-only for a scope.
class ScopedMachineReadOnly {
public:
    ScopedMachineReadOnly() : previous_(MachineRootReadOnly()) { SetMachineRootReadOnly(true); }
    ~ScopedMachineReadOnly() { SetMachineRootReadOnly(previous_); }
    ScopedMachineReadOnly(const ScopedMachineReadOnly&) = delete;
    ScopedMachineReadOnly& operator=(const ScopedMachineReadOnly&) = delete;

private:
    bool previous_;
};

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
