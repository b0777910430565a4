#pragma once
// The source hooks: what the hardware object's capability reactions need of
// the device source (its lists, configurations and flags), filled in by the
// source when it connects the object. Empty members do nothing.
#include <cstdint>
#include <functional>
#include <string>

struct CSourceHooks {
    std::function<void()> refillLists;                    // white-balance, shading, configuration lists
    std::function<void()> refillShadingList;              // the shading list from this camera's files
    std::function<void(int device, int capture, int live)> rememberIndexes;
    std::function<bool(int* capture, int* live)> rememberedIndexes;
    std::function<void()> saveLastUsedConfiguration;
    std::function<void(const std::string& name)> loadColorCalibration;
    std::function<bool()> zoomFlag;                       // the flag the zoom-focus reaction tests
    std::function<void()> reapplyConfiguration;           // the current configuration loaded again
    std::function<int(int32_t value)> progressInfo;       // the application's progress-information callback
};
