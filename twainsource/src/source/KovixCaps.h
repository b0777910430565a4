#pragma once
// The device source's own capabilities (transfer mechanism, bit depth, pixel
// type, language, progress and error information and the others): made at
// the first open and kept for the life of the library, found by id after
// the camera's, listed in CAP_SUPPORTEDCAPS, their changes handled in one
// place and their values shown with units and names.
//
// A part of the device source, built with what it uses: the engine (the
// capabilities' owner, whose GetCap finds the camera's and these), the
// language manager, and a record of callbacks the source wires to itself.
// It never names the source, so the source calls it and never the other way
// round; its methods bear names of their own, so no call of it reads as a
// call of one of the source's methods.
//
// Thread rules: the source's (the application's thread, or the watch thread
// holding the hardware lock exclusively).
#include "common/TWAINCap.h"
#include "common/TwainSourceDD.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CHardware;
class CLanguageManager;

class CKovixCaps {
public:
    // What the capabilities ask of the device source.
    struct Port {
        // The hardware object, null while no camera is usable; the caller
        // holds the hardware lock.
        std::function<CHardware*()> hardware;
        // Loads the named configuration (CAP_CONFIGURATION's reaction).
        std::function<void(const std::string& name)> applyConfiguration;
        // Shows a changed capability in the live window, when the calling
        // thread is the window's.
        std::function<void(CTWAINCap* cap)> showInLiveWindow;
    };

    CKovixCaps(CTWAINSource& engine, Port port);
    CKovixCaps(const CKovixCaps&) = delete;
    CKovixCaps& operator=(const CKovixCaps&) = delete;

    // The language manager CAP_LANGUAGE lists and switches; without one
    // English alone is offered. Not owned.
    void UseLanguageManager(CLanguageManager* manager) { m_pLanguage = manager; }

    // Makes them once; later calls do nothing.
    void Make();
    bool Made() const { return m_OwnCaps != nullptr; }
    // Null until made.
    CTWAINCapArray* Owned() const { return m_OwnCaps.get(); }

    // The capability by id: the camera's first, then these. CAP_SUPPORTEDCAPS
    // is made anew at every request and kept until the next one.
    CTWAINCap* Locate(uint32_t id);
    // The reactions to a changed capability, the camera's and the live
    // window's included.
    void React(CTWAINCap* cap);
    // The display text of a value: times with their unit, factors, the
    // names of pixel types and modes.
    void DescribeValue(CTWAINCap* cap, CCapItem* item, std::string* text);

    // The ids of the capabilities the user may change, each with 0.
    const std::map<uint32_t, int>& ValueMap() const { return m_ValueMap; }

private:
    // Relabels them from the string resources at `languageOffset`.
    void Relabel(uint32_t languageOffset);
    void AddOwnCap(CTWAINCap* cap);
    void RebuildValueMap();
    // Moves the other resolution to the index of this one's current value.
    void PairResolution(CTWAINCap* changed, uint32_t otherId);
    // Fills CAP_LANGUAGE: English, then the satellites' languages.
    void FillLanguages(CTWAINCap* language);

    CTWAINSource& m_Engine;
    Port m_Port;
    CLanguageManager* m_pLanguage = nullptr;   // not owned
    std::unique_ptr<CTWAINCapArray> m_OwnCaps;
    std::unique_ptr<CTWAINCap> m_SupportedCaps;
    std::map<uint32_t, int> m_ValueMap;
};
