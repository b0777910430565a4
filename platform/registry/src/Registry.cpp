#include "registry/Registry.h"

#include "base/Path.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace pfreg {
namespace {

// Guards the root folder and serialises every file access, so a reader never
// sees a half-written value file.
std::mutex g_mutex;
std::string g_root;

const char* kValueFile = "values.reg";

struct Value {
    std::string name;
    bool isDword;
    uint32_t dword;
    std::string text;
};

std::string RootName(Root r) {
    switch (r) {
    case Root::CurrentUser: return "HKEY_CURRENT_USER";
    case Root::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case Root::ClassesRoot: return "HKEY_CLASSES_ROOT";
    }
    return "HKEY_CURRENT_USER";
}

std::vector<std::string> SplitKey(const std::string& key) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : key) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Folder of a key, matched case-insensitively where it exists. "" without root.
std::string KeyFolder(Root r, const std::string& key) {
    if (g_root.empty()) return "";
    std::string path = pfbase::JoinPath(g_root, RootName(r));
    for (const auto& p : SplitKey(key)) path = pfbase::JoinPath(path, p);
    return pfbase::ResolvePath(path);
}

bool MakeFolders(const std::string& path) {
    std::string cur;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!cur.empty() && ::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
        if (i < path.size()) cur.push_back(path[i]);
    }
    return true;
}

// Text values are stored escaped so that a line break in a value cannot
// start a new entry.
std::string Escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '\\') o += "\\\\";
        else if (c == '\n') o += "\\n";
        else if (c == '\t') o += "\\t";
        else o.push_back(c);
    }
    return o;
}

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

// Lines: "dword<TAB>name<TAB>hex" or "sz<TAB>name<TAB>text". Malformed lines
// are skipped.
std::vector<Value> ReadValues(const std::string& folder) {
    std::vector<Value> values;
    std::ifstream in(pfbase::JoinPath(folder, kValueFile));
    std::string line;
    while (std::getline(in, line)) {
        size_t t1 = line.find('\t');
        if (t1 == std::string::npos) continue;
        size_t t2 = line.find('\t', t1 + 1);
        if (t2 == std::string::npos) continue;
        Value v;
        std::string type = line.substr(0, t1);
        v.name = Unescape(line.substr(t1 + 1, t2 - t1 - 1));
        std::string data = line.substr(t2 + 1);
        if (type == "dword") {
            char* end = nullptr;
            unsigned long x = std::strtoul(data.c_str(), &end, 16);
            if (data.empty() || *end) continue;
            v.isDword = true;
            v.dword = static_cast<uint32_t>(x);
        } else if (type == "sz") {
            v.isDword = false;
            v.dword = 0;
            v.text = Unescape(data);
        } else {
            continue;
        }
        values.push_back(v);
    }
    return values;
}

bool WriteValues(const std::string& folder, const std::vector<Value>& values) {
    std::string file = pfbase::JoinPath(folder, kValueFile);
    std::string tmp = file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) return false;
        for (const auto& v : values) {
            if (v.isDword) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%08X", v.dword);
                out << "dword\t" << Escape(v.name) << '\t' << hex << '\n';
            } else {
                out << "sz\t" << Escape(v.name) << '\t' << Escape(v.text) << '\n';
            }
        }
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), file.c_str()) == 0;
}

Value* FindValue(std::vector<Value>& values, const std::string& name) {
    for (auto& v : values)
        if (strcasecmp(v.name.c_str(), name.c_str()) == 0) return &v;
    return nullptr;
}

bool Store(Root root, const std::string& key, const Value& nv) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string folder = KeyFolder(root, key);
    if (folder.empty() || !MakeFolders(folder)) return false;
    auto values = ReadValues(folder);
    if (Value* v = FindValue(values, nv.name)) {
        std::string keepName = v->name;
        *v = nv;
        v->name = keepName;
    } else {
        values.push_back(nv);
    }
    return WriteValues(folder, values);
}

bool Load(Root root, const std::string& key, const std::string& name, Value* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string folder = KeyFolder(root, key);
    if (folder.empty() || !pfbase::FileExists(folder)) return false;
    auto values = ReadValues(folder);
    Value* v = FindValue(values, name);
    if (!v) return false;
    *out = *v;
    return true;
}

} // namespace

void SetRootFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_root = pfbase::NormalizePath(folder);
}

std::string RootFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_root;
}

bool QueryDword(Root root, const std::string& key, const std::string& name, uint32_t* value) {
    Value v;
    if (!value || !Load(root, key, name, &v) || !v.isDword) return false;
    *value = v.dword;
    return true;
}

bool QueryString(Root root, const std::string& key, const std::string& name, std::string* value) {
    Value v;
    if (!value || !Load(root, key, name, &v) || v.isDword) return false;
    *value = v.text;
    return true;
}

bool SetDword(Root root, const std::string& key, const std::string& name, uint32_t value) {
    return Store(root, key, Value{name, true, value, {}});
}

bool SetString(Root root, const std::string& key, const std::string& name, const std::string& value) {
    return Store(root, key, Value{name, false, 0, value});
}

bool DeleteValue(Root root, const std::string& key, const std::string& name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string folder = KeyFolder(root, key);
    if (folder.empty() || !pfbase::FileExists(folder)) return false;
    auto values = ReadValues(folder);
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (strcasecmp(it->name.c_str(), name.c_str()) == 0) {
            values.erase(it);
            return WriteValues(folder, values);
        }
    }
    return false;
}

bool KeyExists(Root root, const std::string& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string folder = KeyFolder(root, key);
    return !folder.empty() && pfbase::FileExists(folder);
}

} // namespace pfreg
