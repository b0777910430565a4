// BusLink.so is bound by name: it exports its 31 entry points and nothing
// else. The names come from its dynamic symbol table, read from the file.
#include "buslink/BusLink.h"

#include "modules/ExportedNames.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Both checks below read this one list, so a new entry point is added here and in the count of 31.
const char* const kEntryPoints[] = {
    "BusL_AbortAcquisition",     "BusL_Alloc_ACQPARA",        "BusL_Alloc_FRAME_FEATURES",
    "BusL_Alloc_FRAME_SEQUENCE", "BusL_CanHandle",            "BusL_CloseFrameTransfer",
    "BusL_ConfigureFrame",       "BusL_ConfigureFrameEx",     "BusL_ConfigureFrameInterim",
    "BusL_ConnectCamera",        "BusL_ConnectLoader",        "BusL_DisconnectCamera",
    "BusL_Exit",                 "BusL_FindCameras",          "BusL_Free",
    "BusL_Get1394DriverVersion", "BusL_GetCameraVersion",     "BusL_GetFPGALoadCapabilities",
    "BusL_GetFPGAStatus",        "BusL_GetFrameTransferMode", "BusL_GetVersion",
    "BusL_Init",                 "BusL_InternConfig",         "BusL_OpenFrameTransfer",
    "BusL_OperateCommand",       "BusL_QueryFrame",           "BusL_ReadDataFromCamera",
    "BusL_SendCommands",         "BusL_StartAcquisition",     "BusL_UnRegisterGenCB",
    "BusL_WriteDataToCamera",
};

// Asks the dynamic linker which loaded object holds BusL_Init, so the test reads the library this
// process runs with, not a path built by hand. An empty string means the lookup failed.
std::string BusLinkPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&BusL_Init), &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

TEST(Exports, OnlyTheEntryPointsAreExported) {
    const std::string path = BusLinkPath();
    // Stops on an empty path, or when BusL_Init resolved into another object, whose symbols would
    // say nothing about the library.
    ASSERT_NE(path.find("BusLink.so"), std::string::npos) << path;
    std::string error;
    const std::set<std::string> exported = testmodules::ExportedNames(path, &error);
    ASSERT_TRUE(error.empty()) << error;
    const std::set<std::string> expected(std::begin(kEntryPoints), std::end(kEntryPoints));
    // A set drops repeats: a name listed twice would leave 30 here.
    EXPECT_EQ(expected.size(), 31u);
    std::vector<std::string> extra, missing;
    // std::set_difference needs both ranges sorted alike, which the sets provide.
    std::set_difference(exported.begin(), exported.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    std::set_difference(expected.begin(), expected.end(), exported.begin(), exported.end(),
                        std::back_inserter(missing));
    // The message is evaluated only on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(extra.empty()) << extra.size() << " more, the first " << extra.front();
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first " << missing.front();

    // And a loader binds every one of them by name.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD gives a handle only if the library is already loaded; otherwise it returns null.
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : kEntryPoints) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // Drops just the reference that dlopen added.
    dlclose(lib);
}

} // namespace
