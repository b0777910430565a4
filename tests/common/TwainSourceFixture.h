#pragma once
// A device source built on the TWAIN engine for the engine's own tests: its
// operations succeed unless a test says otherwise, it counts what the
// engine calls, and it hands out capabilities a test made (FakeCap), so the
// engine's capability paths run on a capability whose answers a test chooses. A test
// puts the source into any state directly.
#include "common/TwainSourceDD.h"

#include "twain/Constants.h"

#include "twain/DeviceOperationsOf.h"
#include "twain/LoadedSourceManager.h"
#include "twain/ModelManager.h"

#include "base/GlobalMemory.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace enginetest {

// One capability with a current value, a list of values and a frame.
class FakeCap : public CTWAINCap {
public:
    FakeCap(uint32_t id, uint32_t access)
        : CTWAINCap(id, ConformingContainer(id), ConformingType(id), 0, access, nullptr, false),
          id_(id),
          access_(access) {}

    uint32_t GetId() const override { return id_; }
    uint32_t GetAccess() const override { return access_; }

    TW_UINT16 TWAINGet(TW_CAPABILITY*, TW_UINT16* cc) override { return Answer("get", cc); }
    TW_UINT16 TWAINGetCurrent(TW_CAPABILITY*, TW_UINT16* cc) override { return Answer("getcurrent", cc); }
    TW_UINT16 TWAINGetDefault(TW_CAPABILITY*, TW_UINT16* cc) override { return Answer("getdefault", cc); }
    TW_UINT16 TWAINReset(TW_CAPABILITY*, TW_UINT16* cc) override { return Answer("reset", cc); }
    TW_UINT16 TWAINSet(TW_CAPABILITY*, TW_UINT16* cc) override { return Answer("set", cc); }

    TW_UINT16 SetValue(double value, uint32_t flags, bool, CCapItem**, bool) override {
        if (refuseWrites) return TWRC_FAILURE;
        if (flags & CAPITEM_CURRENT) current = value;
        return TWRC_SUCCESS;
    }
    TW_UINT16 SetString(const std::string& value, uint32_t flags, bool, CCapItem**, bool) override {
        if (refuseWrites) return TWRC_FAILURE;
        if (flags & CAPITEM_CURRENT) text = value;
        return TWRC_SUCCESS;
    }
    TW_UINT16 SetFrame(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t flags, CCapItem**, bool) override {
        if (refuseWrites) return TWRC_FAILURE;
        if (flags & CAPITEM_CURRENT) frame = {l, t, r, b};
        return TWRC_SUCCESS;
    }
    bool GetValue(double* value, uint32_t flags, int* position) override {
        if ((flags & CAPITEM_CURRENT) && !currentList.empty()) {
            const int next = position ? *position + 1 : 0;
            if (next < 0 || next >= static_cast<int>(currentList.size())) return false;
            *value = currentList[static_cast<size_t>(next)];
            if (position) *position = next;
            return true;
        }
        if (flags & CAPITEM_VALUE) {
            const int next = position ? *position + 1 : 0;
            if (next < 0 || next >= static_cast<int>(values.size())) return false;
            *value = values[static_cast<size_t>(next)];
            if (position) *position = next;
            return true;
        }
        if (!(flags & CAPITEM_CURRENT) || !current) return false;
        *value = *current;
        return true;
    }
    bool GetString(std::string* value, uint32_t flags, int*) override {
        if (!(flags & CAPITEM_CURRENT) || !text) return false;
        *value = *text;
        return true;
    }
    bool GetFrame(int32_t rect[4], uint32_t flags) override {
        if (!(flags & CAPITEM_CURRENT) || !frame) return false;
        for (int i = 0; i < 4; ++i) rect[i] = (*frame)[static_cast<size_t>(i)];
        return true;
    }

    std::optional<double> current;
    std::optional<std::string> text;
    std::optional<std::array<int32_t, 4>> frame;
    std::vector<double> values;   // the list values (CAPITEM_VALUE)
    std::vector<double> currentList;   // the current values of a list, first to last
    bool refuseWrites = false;
    TW_UINT16 answer = TWRC_SUCCESS;      // of the five requests
    TW_UINT16 answerCondition = 0;        // set with a failing answer
    std::vector<std::string> requests;    // the requests in order

private:
    // The double is made as the conformance table allows, so making it
    // logs no violation.
    static uint32_t ConformingType(uint32_t id) {
        uint32_t type = TWTY_INT32;
        CTWAINCap::Conformance(id, &type, nullptr);
        return type;
    }
    static uint32_t ConformingContainer(uint32_t id) {
        uint32_t mask = 1u << TWON_ONEVALUE;
        CTWAINCap::Conformance(id, nullptr, &mask);
        for (uint32_t c : {TWON_ONEVALUE, TWON_ENUMERATION, TWON_ARRAY, TWON_RANGE})
            if (mask & (1u << c)) return c;
        return TWON_ONEVALUE;
    }

    TW_UINT16 Answer(const char* request, TW_UINT16* cc) {
        requests.push_back(request);
        if (answer == TWRC_FAILURE && answerCondition) *cc = answerCondition;
        return answer;
    }

    uint32_t id_;
    uint32_t access_;
};

class TestSource : public CTWAINSource {
public:
    // With the source manager loaded, it gave its entry points.
    TestSource() : CTWAINSource(twainsupport::DeviceOperationsOf(this)) {
        if (twainsupport::ManagerLoaded()) m_Memory.Use(twainsupport::ModelManagerEntry());
    }
    // Every operation the engine leaves to a device source succeeds; the
    // engine's own defaults stay, unless `defaultsAnswer` says otherwise.
    void SetState(int32_t state) { m_State = state; }
    void SetTransferKind(TW_UINT32 kind) { m_XferKind = kind; }
    void SetUserInterface(pfbase::WindowHandle window, TW_UINT32 showUI) {
        m_UIWindow = window;
        m_ShowUI = showUI;
    }
    void DropSourceManager() { m_Memory.Forget(); }
    bool HasSourceManager() const { return m_Memory.HasManager(); }

    FakeCap* AddCap(uint32_t id, uint32_t access = CAPACCESS_CURRENT) {
        caps_[id] = std::make_unique<FakeCap>(id, access);
        return caps_[id].get();
    }
    std::string Text(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return FormatTriplet(dg, dat, msg, data);
    }

    // The device's operations (DeviceOperationsOf).
    virtual CTWAINCap* LookUpCap(uint32_t id) {
        auto it = caps_.find(id);
        return it == caps_.end() ? nullptr : it->second.get();
    }
    virtual void ReactToCapChange(CTWAINCap* cap) { changed.push_back(cap->GetId()); }

    std::vector<uint32_t> changed;         // OnCapChanged, in order
    std::vector<std::string> calls;        // the device source's operations, in order
    TW_UINT16 enableAnswer = TWRC_SUCCESS;
    std::optional<TW_BOOL> enableSetsShowUI;
    std::function<void()> inOpenDS;        // runs inside OpenDS (a test throws from it)
    std::optional<TW_UINT16> defaultsAnswer;
    std::function<TW_UINT16(TW_UINT32, TW_UINT16, TW_UINT16)> preDispatch;

    TW_UINT16 GetIdentity(TW_IDENTITY*) { return Called("GetIdentity"); }
    TW_UINT16 OpenDS(TW_IDENTITY*) {
        if (inOpenDS) inOpenDS();
        return Called("OpenDS");
    }
    TW_UINT16 CloseDS() { return Called("CloseDS"); }
    TW_UINT16 EnableDS(TW_USERINTERFACE* ui) {
        calls.push_back("EnableDS");
        if (enableSetsShowUI) ui->ShowUI = *enableSetsShowUI;
        if (enableAnswer == TWRC_FAILURE) m_ConditionCode = TWCC_OPERATIONERROR;
        return enableAnswer;
    }
    TW_UINT16 DisableDS(TW_USERINTERFACE*) { return Called("DisableDS"); }

protected:

    TW_UINT16 PreDispatch(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) override {
        if (!preDispatch) return CTWAINSource::PreDispatch(dg, dat, msg, data);
        TW_UINT16 rc = preDispatch(dg, dat, msg);
        return rc;
    }
    // The reset of the pending transfers: a source whose transfers succeed
    // is back in state 5.
    TW_UINT16 PendingXfersReset(TW_PENDINGXFERS* p) override {
        if (!defaultsAnswer) return CTWAINSource::PendingXfersReset(p);
        calls.push_back("PendingXfersReset");
        if (*defaultsAnswer == TWRC_SUCCESS) m_State = 5;
        return *defaultsAnswer;
    }
    TW_UINT16 EnableDSUIOnly(TW_USERINTERFACE* ui) override {
        return defaultsAnswer ? Called("EnableDSUIOnly", *defaultsAnswer) : CTWAINSource::EnableDSUIOnly(ui);
    }
    TW_UINT16 ImageFileXfer() override {
        return defaultsAnswer ? Called("ImageFileXfer", *defaultsAnswer) : CTWAINSource::ImageFileXfer();
    }
    TW_UINT16 ImageNativeXfer(TW_HANDLE* h) override {
        return defaultsAnswer ? Called("ImageNativeXfer", *defaultsAnswer) : CTWAINSource::ImageNativeXfer(h);
    }
    TW_UINT16 ImageMemXfer(TW_IMAGEMEMXFER* x) override {
        return defaultsAnswer ? Called("ImageMemXfer", *defaultsAnswer) : CTWAINSource::ImageMemXfer(x);
    }
    TW_UINT16 AudioFileXfer() override {
        return defaultsAnswer ? Called("AudioFileXfer", *defaultsAnswer) : CTWAINSource::AudioFileXfer();
    }
    TW_UINT16 AudioNativeXfer(TW_MEMREF d) override {
        return defaultsAnswer ? Called("AudioNativeXfer", *defaultsAnswer) : CTWAINSource::AudioNativeXfer(d);
    }

private:
    TW_UINT16 Called(const char* name, TW_UINT16 rc = TWRC_SUCCESS) {
        calls.push_back(name);
        return rc;
    }

    std::map<uint32_t, std::unique_ptr<FakeCap>> caps_;
};

// An engine made while this is loaded finds the source manager by its plain
// name, as a data source finds the application's copy.
using LoadedManager = twainsupport::LoadedSourceManager;

// Room for the data of any triplet, zero-filled: a capability of id 0, a
// user interface without ShowUI, an empty identity.
struct TripletData {
    alignas(8) unsigned char bytes[2048] = {};
    TW_MEMREF get() { return bytes; }
};

// Sends one triplet and frees a container the source handed out.
inline TW_UINT16 Send(CTWAINSource& source, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    const TW_UINT16 rc = source.DispatchTriplet2(dg, dat, msg, data);
    if (dat == DAT_CAPABILITY && data) {
        auto* cap = static_cast<TW_CAPABILITY*>(data);
        twainmem::Free(cap->hContainer);
        cap->hContainer = nullptr;
    }
    return rc;
}

} // namespace enginetest
