#include "classlib/App.h"

#include "ClasslibStrings.h"

#include "resources/Resources.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace {

// The application objects of each module, by module identity; the newest
// one alive serves.
struct AppTable {
    std::mutex m;   // guards apps
    std::map<const void*, std::vector<const CWinApp*>> apps;
};

AppTable& Apps() {
    static AppTable* table = new AppTable();   // outlives every module's static objects
    return *table;
}

std::string FileStem(pfbase::ModuleHandle module) {
    std::string path;
    if (!pfbase::ModuleFilePath(module, &path)) return {};
    return std::filesystem::path(path).stem().string();
}

} // namespace

CWinApp::CWinApp(const char* appName) {
    pfbase::ModuleHandle module = pfbase::ModuleHandleOf(this);
    module_ = pfbase::ModuleIdentity(module);
    appName_ = appName ? appName : FileStem(module);
    AppTable& t = Apps();
    std::lock_guard<std::mutex> lock(t.m);
    // Made at load: without memory for the entry the module's boxes take the
    // program's title instead of ending the process.
    try {
        t.apps[module_].push_back(this);
    } catch (const std::bad_alloc&) {
    }
}

CWinApp::~CWinApp() {
    AppTable& t = Apps();
    std::lock_guard<std::mutex> lock(t.m);
    auto it = t.apps.find(module_);
    if (it == t.apps.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (list.empty()) t.apps.erase(it);
}

namespace classlib {

// The slot lives with the resources, where the window layer finds it too.
pfbase::ModuleHandle CurrentModule() { return pfres::ThreadModule(); }

ModuleStateScope::ModuleStateScope(const void* anchor) : previous_(pfres::ThreadModule()) {
    pfres::SetThreadModule(pfbase::ModuleHandleOf(anchor));
}

ModuleStateScope::~ModuleStateScope() { pfres::SetThreadModule(previous_); }

} // namespace classlib

bool AfxLoadString(uint32_t id, std::string* text) {
    return pfres::LoadOwnerString(classlib::CurrentModule(), id, text) ||
           pfres::LoadString(classlib::ClasslibModule(), id, text);
}

std::string AfxGetAppName() {
    {
        AppTable& t = Apps();
        std::lock_guard<std::mutex> lock(t.m);
        for (pfbase::ModuleHandle m : {classlib::CurrentModule(), pfbase::ModuleHandle{}}) {
            auto it = t.apps.find(pfbase::ModuleIdentity(m));
            if (it != t.apps.end()) return it->second.back()->AppName();
        }
    }
    return FileStem(nullptr);
}

int AfxMessageBox(const std::string& text, uint32_t type, uint32_t helpId) {
    return pfbase::MessageBox(nullptr, text, AfxGetAppName(), type, helpId);
}

int AfxMessageBox(uint32_t promptId, uint32_t type, uint32_t helpId) {
    std::string text;
    if (!AfxLoadString(promptId, &text)) text.clear();
    return AfxMessageBox(text, type, helpId == kHelpIdOfPrompt ? promptId : helpId);
}
