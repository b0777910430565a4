#pragma once
// An owner for real capabilities: the engine's test source holding them in
// a capability array, counting what they ask of it, refusing values when a
// test says so and running a test's code inside its change notification.
#include "TwainSourceFixture.h"

#include "common/TWAINCap.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace captest {

class CapOwner : public enginetest::TestSource {
public:
    // Takes the capability into the array, which deletes it.
    CTWAINCap* Add(CTWAINCap* cap) {
        caps.Add(cap);
        return cap;
    }

    CTWAINCap* LookUpCap(uint32_t id) override { return caps.Find(id); }
    void ReactToCapChange(CTWAINCap* cap) override {
        changed.push_back(cap->GetId());
        if (inChanged) inChanged(cap);
    }
    bool OnCapChanging(CTWAINCap* cap, int kind, const void* value) override {
        asked.push_back(cap->GetId());
        askedKind = kind;
        if (kind == CAPVALUE_NUMBER) askedNumber = *static_cast<const double*>(value);
        if (kind == CAPVALUE_STRING) askedText = *static_cast<const std::string*>(value);
        return allow;
    }
    void OnCapRefresh(CTWAINCap*) override { ++refreshes; }
    void GetValueText(CTWAINCap*, CCapItem*, std::string* text, int format) override {
        if (rewriteTexts) *text += format ? " (shown)" : " (listed)";
    }

    CTWAINCapArray caps;
    std::vector<uint32_t> asked;   // OnCapChanging, in order
    int askedKind = -1;
    double askedNumber = 0;
    std::string askedText;
    bool allow = true;
    int refreshes = 0;
    bool rewriteTexts = false;
    std::function<void(CTWAINCap*)> inChanged;
};

// The items of a capability as one line: list containers as
// "value[flags]" per item (V list value, S allowed, C current, D default,
// H hidden), a range as "full min/allowed min/step/allowed max/full max
// cur def".
inline std::string Describe(CTWAINCap& cap) {
    std::string out;
    char text[64];
    if (cap.GetContainer() == TWON_RANGE) {
        for (int i = 0; i < cap.GetItemCount(); ++i) {
            std::snprintf(text, sizeof text, "%g", cap.GetItem(i)->GetValue());
            out += (i == 0 ? "" : i < 5 ? "/" : " ") + std::string(text);
        }
        return out;
    }
    for (int i = 0; i < cap.GetItemCount(); ++i) {
        const CCapItem* item = cap.GetItem(i);
        std::string flags;
        const uint32_t f = item->GetFlags();
        if (f & CAPITEM_VALUE) flags += 'V';
        if (f & CAPITEM_ALLOWED) flags += 'S';
        if (f & CAPITEM_CURRENT) flags += 'C';
        if (f & CAPITEM_DEFAULT) flags += 'D';
        if (f & CAPITEM_HIDDEN) flags += 'H';
        std::string value;
        item->GetText(&value, 0);
        out += (i ? " " : "") + value + "[" + flags + "]";
    }
    return out;
}

// An enumeration of the values, every one allowed, the first current and
// default unless told otherwise.
inline CTWAINCap* Enumeration(uint32_t id, uint32_t type, const std::vector<double>& values,
                              CTWAINSource* owner = nullptr, uint32_t access = CAPACCESS_RESTRICT) {
    CTWAINCap* cap = CTWAINCap::CreateEnumeration(id, type, 0, owner, false, access);
    cap->SetNotify(false);
    for (double v : values) cap->SetValue(v, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
    if (!values.empty()) cap->SetValue(values[0], CAPITEM_CURRENT | CAPITEM_DEFAULT, true, nullptr, true);
    cap->SetNotify(true);
    return cap;
}

inline CTWAINCap* Range(uint32_t id, uint32_t type, double min, double max, double step, double current,
                        CTWAINSource* owner = nullptr, uint32_t access = CAPACCESS_RESTRICT) {
    CTWAINCap* cap = CTWAINCap::CreateRange(id, type, 0, owner, false, access);
    cap->SetNotify(false);
    cap->SetRange(min, max, step);
    cap->SetValue(current, CAPITEM_CURRENT | CAPITEM_DEFAULT, true, nullptr, true);
    cap->SetNotify(true);
    return cap;
}

} // namespace captest
