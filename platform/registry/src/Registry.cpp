/*
 * Stores registry keys as folders below a chosen root folder and a key's values as lines of one
 * text file. KeyFolder turns a root and key name into a path, ReadValues loads the whole value
 * file, and a change rewrites that file through WriteValues. Nothing is cached between calls, so
 * an operation works from what is on disk. One non-recursive mutex covers it all: Store, Load and
 * the public functions that touch folders directly take it themselves, so none of them may be
 * called with it held.
 */
#include "registry/Registry.h"

#include "base/Path.h"
#include "base/Text.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace pfreg {
namespace {

// Guards the root folder, the read-only flag and serialises every file
// access, so a reader never sees a half-written value file.
std::mutex g_mutex;
// Empty means that no root is set; KeyFolder then gives "" and the operations fail on that.
std::string g_root;
bool g_machineReadOnly = false;

const char* kValueFile = "values.reg";
// Lives in the same folder as the value file, so the rename in WriteValues stays within one file
// system and replaces the old file in one step.
const char* kValueTemp = "values.reg.tmp";

// The type tells which of the last three fields counts: dword, text (UTF-8) or bytes. The setters
// fill this struct by position, so the field order matters.
struct Value {
    std::string name;
    ValueType type;
    uint32_t dword;
    std::string text;
    std::vector<uint8_t> bytes;
};

std::string RootName(Root r) {
    switch (r) {
    case Root::CurrentUser: return "HKEY_CURRENT_USER";
    case Root::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case Root::ClassesRoot: return "HKEY_CLASSES_ROOT";
    }
    return "HKEY_CURRENT_USER";
}

// A part that would leave the key's folder or stand for the value file.
bool RefusedPart(const std::string& part) {
    // Case is ignored here because key lookup ignores it too: a part "VALUES.REG" could otherwise
    // resolve to the value file itself.
    return part == "." || part == ".." || strcasecmp(part.c_str(), kValueFile) == 0 ||
           strcasecmp(part.c_str(), kValueTemp) == 0;
}

// Folder of a key, matched case-insensitively where it exists. "" without
// root or for a refused key name. Called with g_mutex held.
std::string KeyFolder(Root r, const std::string& key) {
    if (g_root.empty()) return "";
    std::string path = pfbase::JoinPath(g_root, RootName(r));
    // Parts are checked one by one before joining, so "A\..\B" is refused as a whole rather than
    // shortened to "B".
    for (const auto& p : pfbase::SplitPath(key)) {
        if (RefusedPart(p)) return "";
        path = pfbase::JoinPath(path, p);
    }
    return pfbase::ResolvePath(path);
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the path's folders from the top down. For "/a/b" the leading slash finds cur empty and is
// skipped, then "/a" and "/a/b" are made. EEXIST is accepted even when a plain file has that name,
// which is why the last line checks for a real folder. Folders made before a failure stay.
bool MakeFolders(const std::string& path) {
    std::string cur;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!cur.empty() && ::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
        if (i < path.size()) cur.push_back(path[i]);
    }
    return IsFolder(path);
}

bool WriteRefused(Root root) { return root == Root::LocalMachine && g_machineReadOnly; }

// Text values are stored escaped so that a line break in a value cannot
// start a new entry.
std::string Escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        // The backslash is escaped as well, so that Unescape can tell a stored line break from a
        // backslash followed by "n". Tabs are escaped because they separate the fields of a line.
        if (c == '\\') o += "\\\\";
        else if (c == '\n') o += "\\n";
        else if (c == '\t') o += "\\t";
        else o.push_back(c);
    }
    return o;
}

// Reverses Escape. A pair is consumed together, so two backslashes followed by "n" give one
// backslash and an "n", not a line break. An unknown escape gives its second character, and a
// single backslash at the end is kept.
std::string Unescape(const std::string& s) {
    std::string o;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            o.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : n);
        } else {
            o.push_back(s[i]);
        }
    }
    return o;
}

// Two digits make a byte: "1F" gives 1 * 16 + 15 = 31. Empty text is valid and gives no bytes. On
// a bad digit *out may hold the bytes parsed so far, so callers must drop it.
bool ParseHexBytes(const std::string& hex, std::vector<uint8_t>* out) {
    if (hex.size() % 2 != 0) return false;
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            char c = hex[k];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Lines: "dword<TAB>name<TAB>hex", "sz<TAB>name<TAB>text" or
// "binary<TAB>name<TAB>hex bytes". Malformed lines are skipped.
std::vector<Value> ReadValues(const std::string& folder) {
    std::vector<Value> values;
    // A missing file gives an empty list: a key without values is just a folder.
    std::ifstream in(pfbase::JoinPath(folder, kValueFile));
    std::string line;
    while (std::getline(in, line)) {
        size_t t1 = line.find('\t');
        if (t1 == std::string::npos) continue;
        size_t t2 = line.find('\t', t1 + 1);
        if (t2 == std::string::npos) continue;
        Value v{Unescape(line.substr(t1 + 1, t2 - t1 - 1)), ValueType::String, 0, {}, {}};
        std::string type = line.substr(0, t1);
        std::string data = line.substr(t2 + 1);
        if (type == "dword") {
            char* end = nullptr;
            unsigned long x = std::strtoul(data.c_str(), &end, 16);
            // More than 8 digits would not fit 32 bits, and a character left at *end means the
            // text was not plain hex. "00000010" is accepted as 16.
            if (data.empty() || *end || data.size() > 8) continue;
            v.type = ValueType::Dword;
            v.dword = static_cast<uint32_t>(x);
        } else if (type == "sz") {
            v.text = Unescape(data);
        } else if (type == "binary") {
            if (!ParseHexBytes(data, &v.bytes)) continue;
            v.type = ValueType::Binary;
        } else {
            continue;
        }
        values.push_back(std::move(v));
    }
    return values;
}

// Rewrites the whole file, since one entry cannot be changed in place. The text goes to the
// temporary file first, so a failure before the rename leaves the old values as they were.
bool WriteValues(const std::string& folder, const std::vector<Value>& values) {
    std::string file = pfbase::JoinPath(folder, kValueFile);
    std::string tmp = pfbase::JoinPath(folder, kValueTemp);
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) return false;
        for (const auto& v : values) {
            switch (v.type) {
            case ValueType::Dword: {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%08X", v.dword);
                out << "dword\t" << Escape(v.name) << '\t' << hex << '\n';
                break;
            }
            case ValueType::String:
                out << "sz\t" << Escape(v.name) << '\t' << Escape(v.text) << '\n';
                break;
            case ValueType::Binary: {
                out << "binary\t" << Escape(v.name) << '\t';
                char hex[3];
                for (uint8_t b : v.bytes) {
                    std::snprintf(hex, sizeof hex, "%02X", b);
                    out << hex;
                }
                out << '\n';
                break;
            }
            }
        }
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), file.c_str()) == 0;
}

// The result points into the caller's vector and is valid only until that vector changes. The
// first match wins if a file holds duplicates.
Value* FindValue(std::vector<Value>& values, const std::string& name) {
    for (auto& v : values)
        if (strcasecmp(v.name.c_str(), name.c_str()) == 0) return &v;
    return nullptr;
}

// The bytes a raw query gives for a value.
std::vector<uint8_t> RawBytes(const Value& v) {
    switch (v.type) {
    case ValueType::Dword:
        // Shifts give the low byte first on any machine: 0x01020304 becomes 04 03 02 01.
        return {uint8_t(v.dword), uint8_t(v.dword >> 8), uint8_t(v.dword >> 16), uint8_t(v.dword >> 24)};
    case ValueType::Binary: return v.bytes;
    case ValueType::String: break;
    }
    // Lengths count UTF-16 units, not UTF-8 bytes. "ab" gives 61 00 62 00 00 00, six bytes, and an
    // empty text gives the two zero bytes alone.
    std::u16string wide = pfbase::Utf8ToUtf16(v.text);
    std::vector<uint8_t> out;
    out.reserve(2 * (wide.size() + 1));
    for (char16_t u : wide) {
        out.push_back(uint8_t(u));
        out.push_back(uint8_t(u >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Adds or replaces one value. Reading, changing and writing happen under one lock, so two threads
// setting different values of a key do not lose each other's change.
bool Store(Root root, const std::string& key, Value nv) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (WriteRefused(root)) return false;
    std::string folder = KeyFolder(root, key);
    if (folder.empty() || !MakeFolders(folder)) return false;
    auto values = ReadValues(folder);
    if (Value* v = FindValue(values, nv.name)) {
        nv.name = v->name;   // the stored name keeps its case
        *v = std::move(nv);
    } else {
        values.push_back(std::move(nv));
    }
    return WriteValues(folder, values);
}

// Copies the value out, so callers can convert it after the lock is released. *out is set only on
// kRegOk; a missing key and a missing value both give kRegNotFound.
RegStatus Load(Root root, const std::string& key, const std::string& name, Value* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string folder = KeyFolder(root, key);
    if (folder.empty()) return kRegInvalidParameter;
    if (!IsFolder(folder)) return kRegNotFound;
    auto values = ReadValues(folder);
    Value* v = FindValue(values, name);
    if (!v) return kRegNotFound;
    *out = *v;
    return kRegOk;
}

// Subkey names of a folder, sorted without case. Called with g_mutex held.
std::vector<std::string> Subkeys(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == ".." || !IsFolder(pfbase::JoinPath(folder, n))) continue;
            names.push_back(n);
        }
        ::closedir(d);
    }
    // readdir promises no order, and the index of EnumSubkey needs a repeatable one.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

// The folder of a key that may be deleted: an existing key below the root,
// outside the read-only machine root. Called with g_mutex held.
RegStatus KeyToDelete(Root root, const std::string& key, std::string* folder) {
    *folder = KeyFolder(root, key);
    // A key name without parts stands for the root itself, which must not be deleted.
    if (folder->empty() || pfbase::SplitPath(key).empty()) return kRegInvalidParameter;
    if (!IsFolder(*folder)) return kRegNotFound;
    // Checked last, so a missing key is reported as not found even under the read-only machine
    // root.
    return WriteRefused(root) ? kRegAccessDenied : kRegOk;
}

} // namespace

void SetRootFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The folder need not exist yet: MakeFolders creates it with the first key.
    g_root = pfbase::NormalizePath(folder);
}

std::string RootFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_root;
}

void SetMachineRootReadOnly(bool readOnly) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_machineReadOnly = readOnly;
}

bool MachineRootReadOnly() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_machineReadOnly;
}

bool QueryDword(Root root, const std::string& key, const std::string& name, uint32_t* value) {
    Value v;
    // The type must match exactly; a String holding digits is not converted. *value is left alone
    // on failure.
    if (!value || Load(root, key, name, &v) != kRegOk || v.type != ValueType::Dword) return false;
    *value = v.dword;
    return true;
}

bool QueryString(Root root, const std::string& key, const std::string& name, std::string* value) {
    Value v;
    if (!value || Load(root, key, name, &v) != kRegOk || v.type != ValueType::String) return false;
    *value = v.text;
    return true;
}

bool SetDword(Root root, const std::string& key, const std::string& name, uint32_t value) {
    return Store(root, key, Value{name, ValueType::Dword, value, {}, {}});
}

bool SetString(Root root, const std::string& key, const std::string& name, const std::string& value) {
    return Store(root, key, Value{name, ValueType::String, 0, value, {}});
}

bool SetBinary(Root root, const std::string& key, const std::string& name, const std::vector<uint8_t>& data) {
    return Store(root, key, Value{name, ValueType::Binary, 0, {}, data});
}

// False also when the value does not exist. Removing the last value leaves the key in place with
// an empty value file.
bool DeleteValue(Root root, const std::string& key, const std::string& name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (WriteRefused(root)) return false;
    std::string folder = KeyFolder(root, key);
    if (folder.empty() || !IsFolder(folder)) return false;
    auto values = ReadValues(folder);
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (strcasecmp(it->name.c_str(), name.c_str()) == 0) {
            values.erase(it);
            // Returns at once because erase has invalidated the loop's iterator.
            return WriteValues(folder, values);
        }
    }
    return false;
}

bool KeyExists(Root root, const std::string& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string folder = KeyFolder(root, key);
    return !folder.empty() && IsFolder(folder);
}

RegStatus CreateKey(Root root, const std::string& key, bool forWrite) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string folder = KeyFolder(root, key);
    if (folder.empty()) return kRegInvalidParameter;
    // An existing key opened without write access passes this test, and MakeFolders then finds its
    // folders already there.
    if (WriteRefused(root) && (forWrite || !IsFolder(folder))) return kRegAccessDenied;
    return MakeFolders(folder) ? kRegOk : kRegWriteFailed;
}

RegStatus OpenKey(Root root, const std::string& key, bool forWrite) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string folder = KeyFolder(root, key);
    if (folder.empty()) return kRegInvalidParameter;
    if (!IsFolder(folder)) return kRegNotFound;
    return forWrite && WriteRefused(root) ? kRegAccessDenied : kRegOk;
}

RegStatus QueryValue(Root root, const std::string& key, const std::string& name, ValueType* type,
                     void* data, uint32_t* size) {
    if (data && !size) return kRegInvalidParameter;
    Value v;
    RegStatus status = Load(root, key, name, &v);
    if (status != kRegOk) return status;
    std::vector<uint8_t> bytes = RawBytes(v);
    // Set before the size check, so a caller whose buffer is too small still learns the type.
    if (type) *type = v.type;
    uint32_t needed = static_cast<uint32_t>(bytes.size());
    if (data && *size < needed) {
        *size = needed;
        return kRegMoreData;
    }
    if (data && needed) std::memcpy(data, bytes.data(), needed);
    // With data null this is the size answer, and the incoming *size was not looked at.
    if (size) *size = needed;
    return kRegOk;
}

RegStatus QueryValueAsInt(Root root, const std::string& key, const std::string& name, uint32_t* value) {
    if (!value) return kRegInvalidParameter;
    // The zeros fill up a shorter value: the binary bytes 34 12 give 0x1234. A String is read by
    // its raw bytes, so "1" (31 00 00 00) gives 49, and "ab" with its six bytes gives
    // kRegMoreData.
    uint8_t buf[4] = {0, 0, 0, 0};
    uint32_t size = sizeof buf;
    RegStatus status = QueryValue(root, key, name, nullptr, buf, &size);
    if (status != kRegOk) return status;
    *value = uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16 | uint32_t(buf[3]) << 24;
    return kRegOk;
}

RegStatus QueryValueAsText(Root root, const std::string& key, const std::string& name, std::string* text) {
    if (!text) return kRegInvalidParameter;
    Value v;
    RegStatus status = Load(root, key, name, &v);
    if (status != kRegOk) return status;
    if (v.type == ValueType::String) *text = v.text;
    else if (v.type == ValueType::Dword) *text = std::to_string(v.dword);
    else return kRegUnsupportedType;
    return kRegOk;
}

RegStatus DeleteKey(Root root, const std::string& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string folder;
    RegStatus status = KeyToDelete(root, key, &folder);
    if (status != kRegOk) return status;
    // Tested before anything is removed, so a refused key keeps its values.
    if (!Subkeys(folder).empty()) return kRegKeyHasSubkeys;
    // rmdir needs an empty folder, so the store's own two files go first. Either may be missing,
    // so these results are ignored; another file left in the folder makes rmdir fail.
    std::remove(pfbase::JoinPath(folder, kValueFile).c_str());
    std::remove(pfbase::JoinPath(folder, kValueTemp).c_str());
    return ::rmdir(folder.c_str()) == 0 ? kRegOk : kRegWriteFailed;
}

RegStatus DeleteKeyTree(Root root, const std::string& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string folder;
    RegStatus status = KeyToDelete(root, key, &folder);
    if (status != kRegOk) return status;
    // With an error code remove_all reports file system errors here instead of throwing. Part of
    // the subtree may already be gone when it fails.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return ec ? kRegWriteFailed : kRegOk;
}

RegStatus EnumSubkey(Root root, const std::string& key, uint32_t index, std::string* name) {
    if (!name) return kRegInvalidParameter;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string folder = KeyFolder(root, key);
    if (folder.empty()) return kRegInvalidParameter;
    if (!IsFolder(folder)) return kRegNotFound;
    // The list is built anew for each call, so deleting a subkey moves the later ones down by one.
    // A loop that deletes as it goes should keep asking for index 0.
    std::vector<std::string> names = Subkeys(folder);
    if (index >= names.size()) return kRegNoMoreItems;
    *name = names[index];
    return kRegOk;
}

} // namespace pfreg
