#pragma once
// The stand-in control core of the camera API's tests, loaded from its own
// folder together with the anchor module beside which an implementation
// object named "UcxFakeHost.dll" looks for it.
#include "FakeCore.h"
#include "base/Module.h"

#include <gtest/gtest.h>

#include <string>

class FakeCoreModules {
public:
    // Loads both modules and resets the stand-in's state; on a failure the
    // test fails and State() stays null.
    void Load() {
        const std::string folder = UCXCAM_FAKE_FOLDER;
        host_ = pfbase::LoadModule(folder + "/UcxFakeHost.so");
        ASSERT_NE(host_, nullptr) << pfbase::LastModuleError();
        core_ = pfbase::LoadModule(folder + "/DevCore.so");
        ASSERT_NE(core_, nullptr) << pfbase::LastModuleError();
        auto stateOf = reinterpret_cast<FakeCoreStateFn>(pfbase::ModuleSymbol(core_, "FakeCore_State"));
        ASSERT_NE(stateOf, nullptr);
        state_ = stateOf();
        *state_ = FakeCoreState{};
    }
    void Free() {
        if (core_) pfbase::FreeModule(core_);
        if (host_) pfbase::FreeModule(host_);
        core_ = host_ = nullptr;
        state_ = nullptr;
    }
    FakeCoreState* State() const { return state_; }

private:
    pfbase::ModuleHandle host_ = nullptr;
    pfbase::ModuleHandle core_ = nullptr;
    FakeCoreState* state_ = nullptr;
};
