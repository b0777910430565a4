#pragma once
// What the tests of the live window's controls share: a fixture that
// leaves no window, input or setting behind, a host window that records
// what the controls send it, a device source whose capabilities a test
// puts in and whose changes it records, and the pictures' folder.
#include "../../../platform/TestFolder.h"
#include "../../../platform/ui/UiFixture.h"
#include "twain/QuietEngineSource.h"

#include "common/TWAINCap.h"
#include "twain/Constants.h"

#include "registry/Registry.h"
#include "ui/Controls.h"
#include "ui/Dialog.h"
#include "ui/Gdi.h"
#include "ui/Loop.h"
#include "ui/Raster.h"
#include "ui/System.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace livetest {

using namespace pfui;

// A top-level window that records every message it gets; `answer` may
// take one over.
class Host : public uitest::Recorder {
public:
    HWND Make(int32_t cx, int32_t cy) {
        RECT r{40, 40, 40 + cx, 40 + cy};
        CreateEx(0, WC_DIALOG, "Host", WS_POPUP | WS_VISIBLE, r, nullptr, 0);
        return handle();
    }
};

struct CapChange {
    uint32_t id;
    double value;
};

// A device source with the capabilities a test gives it; every change of a
// current value is recorded.
class RecordingSource : public twainsupport::QuietEngineSource {
public:
    std::vector<CapChange> changes;

    ~RecordingSource() override {
        for (int i = caps.GetSize() - 1; i >= 0; --i) {
            CTWAINCap* cap = caps.GetAt(i);
            caps.Remove(cap);
            delete cap;
        }
    }
    void ReactToCapChange(CTWAINCap* cap) override {
        changes.push_back(CapChange{cap->GetId(), cap->GetCurrentValue()});
    }

    // A capability of the container and item type the conformance table
    // gives it, with one current value (an array: the values).
    CTWAINCap* Add(uint32_t id, const std::vector<double>& values) {
        uint32_t type = 0, containers = 0;
        EXPECT_TRUE(CTWAINCap::Conformance(id, &type, &containers)) << id;
        CTWAINCap* cap = nullptr;
        if (containers & (1u << TWON_ONEVALUE)) cap = CTWAINCap::CreateOneValue(id, type, 0, this, false, 1);
        else if (containers & (1u << TWON_ARRAY)) cap = CTWAINCap::CreateArray(id, type, 0, this, false, 1);
        else if (containers & (1u << TWON_ENUMERATION)) cap = CTWAINCap::CreateEnumeration(id, type, 0, this, false, 1);
        else cap = CTWAINCap::CreateRange(id, type, 0, this, false, 1);
        cap->SetNotify(false);
        for (double v : values) cap->SetValue(v, CAPITEM_CURRENT | CAPITEM_VALUE, true, nullptr, false);
        cap->SetNotify(true);
        caps.Add(cap);
        return cap;
    }
    double Current(uint32_t id) {
        CTWAINCap* cap = caps.Find(id);
        return cap ? cap->GetCurrentValue() : -1;
    }
};

using uitest::PicturePath;

// Leaves no window, input or system setting behind, and keeps the settings
// in a registry of its own.
class LiveTest : public uitest::UiTest {
protected:
    pftest::TestFolder folder_{"livectl"};
    pfreg::ScopedRootFolder registry_{(folder_ / "registry").string()};
};

} // namespace livetest
