// The device source's own capabilities (KovixCaps.h).
#include "source/KovixCaps.h"

#include "hardware/Hardware.h"
#include "source/LanguageManager.h"
#include "model/LanguageTables.h"
#include "model/ModeRecord.h"

#include "common/Registry.h"

#include "classlib/App.h"
#include "twain/Constants.h"

#include "base/SystemInfo.h"
#include "base/Text.h"

#include <cstdio>
#include <set>
#include <vector>

namespace {

// What one own capability is made with.
enum class Kind { One, Enum, Array };

// One row per own capability, read by Make alone. The kind decides how the values are used: a One
// row that isn't a string must have at least one value, since Make reads values[0] unchecked,
// while string rows leave the list empty.
struct OwnCap {
    uint32_t id;
    Kind kind;
    uint32_t type;
    uint32_t label;    // string resource, 0 for the constant name
    bool saved;
    uint32_t access;
    std::vector<double> values;   // one value, or the list values in order
    int current;                  // index of the current and default list value, -1 for none
};

// The marks an enumeration entry gets so that it is both listed and selectable; array entries get
// CAPITEM_VALUE alone.
constexpr uint32_t kUserFlags = CAPITEM_VALUE | CAPITEM_ALLOWED;
constexpr uint32_t kMarks = CAPITEM_CURRENT | CAPITEM_DEFAULT;

// Row order is kept in the array and so in the source's part of CAP_SUPPORTEDCAPS. For example,
// the ICAP_BITDEPTH row lists 8 and 16 with index 0, so 8 becomes current and default and 16 is
// merely allowed.
const OwnCap kOwnCaps[] = {
    // Its values are the languages found (FillLanguages).
    {CAP_LANGUAGE, Kind::Enum, TWTY_UINT16, 2091, true, 1, {}, -1},
    {ICAP_BITORDER, Kind::One, TWTY_UINT16, 0, false, 0, {0}, 0},
    {CAP_CUSTOMDSDATA, Kind::One, TWTY_BOOL, 0, false, 0, {1}, 0},
    {ICAP_COMPRESSION, Kind::One, TWTY_UINT16, 0, false, 0, {0}, 0},
    {ICAP_PIXELFLAVOR, Kind::One, TWTY_UINT16, 0, false, 0, {0}, 0},
    {ICAP_PLANARCHUNKY, Kind::One, TWTY_UINT16, 0, false, 0, {0}, 0},
    {CAP_ENABLEDSUIONLY, Kind::One, TWTY_BOOL, 0, false, 0, {1}, 0},
    {CAP_UICONTROLLABLE, Kind::One, TWTY_BOOL, 0, false, 0, {1}, 0},
    {ICAP_UNITS, Kind::One, TWTY_UINT16, 0, false, 0, {5}, 0},
    {CAP_FOCUS_VALUE, Kind::One, TWTY_UINT32, 0, false, 0, {0}, 0},
    {CAP_INDICATORS, Kind::One, TWTY_BOOL, 0, false, 1, {1}, 0},
    {CAP_XFERCOUNT, Kind::One, TWTY_INT16, 0, false, 1, {-1}, 0},
    {CAP_CLOSE_AFTER_ACQUIRE, Kind::One, TWTY_BOOL, 2009, true, 1, {0}, 0},
    {CAP_SHOW_BWGAMMA_VALUES, Kind::One, TWTY_BOOL, 0, true, 1, {1}, 0},
    {CAP_SHOW_GAMMA_CURVE, Kind::One, TWTY_BOOL, 0, true, 1, {1}, 0},
    {CAP_PARAMETER_RESTORE, Kind::One, TWTY_BOOL, 2072, false, 1, {1}, 0},
    {ICAP_ALWAYS_LIVE, Kind::One, TWTY_BOOL, 2001, true, 1, {1}, 0},
    {CAP_LIVE_THREAD_ACTIVE, Kind::One, TWTY_BOOL, 2044, false, 1, {0}, 0},
    {CAP_ACQUIRE_ALLOWED, Kind::One, TWTY_BOOL, 2167, false, 1, {1}, 0},
    {CAP_CHANGE_CAMERA_ALLOWED, Kind::One, TWTY_BOOL, 2170, false, 1, {1}, 0},
    {CAP_RDF_PATH, Kind::One, TWTY_STR255, 2060, false, 0, {}, -1},
    {CAP_SHADING_FOLDER, Kind::One, TWTY_STR255, 2166, false, 0, {}, -1},
    {CAP_VERSION_INFO, Kind::Enum, TWTY_STR255, 2090, false, 0, {}, -1},
    {CAP_DEVICE, Kind::Enum, TWTY_STR255, 2040, true, 1, {}, -1},
    {ICAP_XFERMECH, Kind::Enum, TWTY_UINT16, 0, false, 2, {TWSX_NATIVE, TWSX_MEMORY}, 0},
    {ICAP_BITDEPTH, Kind::Enum, TWTY_UINT16, 2013, true, 2, {8, 16}, 0},
    {ICAP_PIXELTYPE, Kind::Enum, TWTY_UINT16, 2016, true, 2, {TWPT_GRAY}, 0},
    {ICAP_LIVE_MODE, Kind::Enum, TWTY_UINT16, 2023, false, 2, {1, 3}, 0},
    {CAP_ERROR_INFO, Kind::Enum, TWTY_UINT16, 2081, false, 0, {0, 6, 201, 300, 301}, 0},
    {CAP_PROGRESS_INFO, Kind::Enum, TWTY_UINT16, 2079, false, 0, {0, 2, 3, 4, 8, 13, 14, 101, 102, 103}, 0},
    {CAP_EXPANDED_CAPS, Kind::Array, TWTY_UINT16, 2036, true, 1, {65520, 65521, 65522}, -1},
};

std::string Text(uint32_t id) {
    std::string text;
    AfxLoadString(id, &text);
    return text;
}

// The format must consume exactly one double. snprintf cuts a longer result to 63 characters and
// still terminates it.
std::string Fixed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The pattern is a string resource id, not the text itself; its placeholders are filled from the
// arguments in order.
std::string Insert(uint32_t pattern, const std::vector<pfbase::FormatArg>& args) {
    return pfbase::FormatMessageText(Text(pattern), args);
}

// The resource text of a value from a table of (value, text id); 0 when
// the value has none.
uint32_t TextOf(double value, std::initializer_list<std::pair<double, uint32_t>> table) {
    // Exact comparison of doubles is enough here because the tables hold small whole numbers,
    // which a double represents exactly.
    for (const auto& [v, id] : table)
        if (v == value) return id;
    return 0;
}

} // namespace

CKovixCaps::CKovixCaps(CTWAINSource& engine, Port port) : m_Engine(engine), m_Port(std::move(port)) {}

// Takes ownership in every case: the caller must not delete the capability, nor touch it after an
// exception.
void CKovixCaps::AddOwnCap(CTWAINCap* cap) {
    // The array owns it from here on, even when adding fails.
    try {
        m_OwnCaps->Add(cap);
    } catch (...) {
        delete cap;
        throw;
    }
}

// Builds the whole set or nothing. A second call returns at once while the set exists; after a
// failure the array is gone, so a later call starts from the beginning. Until this has succeeded,
// Locate answers null and Relabel does nothing.
void CKovixCaps::Make() {
    if (m_OwnCaps) return;
    auto caps = std::make_unique<CTWAINCapArray>();
    // Set before the loop because AddOwnCap adds through the member; the catch block below takes
    // it back on failure.
    m_OwnCaps = std::move(caps);
    try {
        for (const OwnCap& c : kOwnCaps) {
            CTWAINCap* cap = nullptr;
            switch (c.kind) {
            case Kind::One: cap = CTWAINCap::CreateOneValue(c.id, c.type, c.label, &m_Engine, c.saved, c.access); break;
            case Kind::Enum: cap = CTWAINCap::CreateEnumeration(c.id, c.type, c.label, &m_Engine, c.saved, c.access); break;
            case Kind::Array: cap = CTWAINCap::CreateArray(c.id, c.type, c.label, &m_Engine, c.saved, c.access); break;
            }
            // Handed to the array before any value is set, so that an exception from the calls
            // below doesn't leak it.
            AddOwnCap(cap);
            // Made quietly: nobody listens yet, and no change is one.
            cap->SetNotify(false);
            // A single string starts out empty but current. The string enumerations,
            // CAP_VERSION_INFO and CAP_DEVICE, get no entries here.
            if (c.type == TWTY_STR255) {
                if (c.kind == Kind::One) cap->SetString("", CAPITEM_CURRENT, false, nullptr, true);
            } else if (c.kind == Kind::One) {
                cap->SetValue(c.values[0], kMarks, false, nullptr, true);
            } else {
                for (std::size_t i = 0; i < c.values.size(); ++i) {
                    // An index of -1 matches no entry, so such a list starts without a current or
                    // default value.
                    const bool marked = static_cast<int>(i) == c.current;
                    const uint32_t flags = c.kind == Kind::Array ? CAPITEM_VALUE : kUserFlags;
                    cap->SetValue(c.values[i], flags | (marked ? kMarks : 0), true, nullptr, true);
                }
            }
            // The language row has no values of its own, so its list comes entirely from here. It
            // must run before notification is switched back on, or filling the list would count as
            // a change of language.
            if (c.id == CAP_LANGUAGE) FillLanguages(cap);
            cap->SetNotify(true);
        }
        // The ids an application may change, from the capabilities made so far.
        std::vector<double> changeable;
        // Runs before the two id lists below are added, so neither can appear in what it collects.
        for (int i = 0; i < m_OwnCaps->GetSize(); ++i) {
            CTWAINCap* cap = m_OwnCaps->GetAt(i);
            if (cap->GetAccess() != CAPACCESS_READONLY) changeable.push_back(cap->GetId());
        }
        CTWAINCap* extended = CTWAINCap::CreateArray(CAP_EXTENDEDCAPS, TWTY_UINT16, 0, &m_Engine, false, 1);
        AddOwnCap(extended);
        extended->SetNotify(false);
        // These ids are listed without being marked current, unlike those of the user list below.
        for (double id : changeable) extended->SetValue(id, CAPITEM_VALUE, false, nullptr, true);
        extended->SetNotify(true);
        CTWAINCap* user = CTWAINCap::CreateArray(CAP_USER_CHANGEABLE_CAPS, TWTY_UINT16, 0, &m_Engine, false, 1);
        AddOwnCap(user);
        user->SetNotify(false);
        // Appended only after the extended list has been filled: the user list names
        // CAP_EXTENDEDCAPS, but that list doesn't name itself.
        changeable.push_back(CAP_EXTENDEDCAPS);
        // Every one of them is current: kept beside the others.
        for (double id : changeable) user->SetValue(id, CAPITEM_VALUE | kMarks, true, nullptr, true);
        user->SetNotify(true);
    } catch (...) {
        m_OwnCaps.reset();
        throw;
    }
    // The user list was filled with notification off, so React had no chance to build the map from
    // it.
    RebuildValueMap();
}

// Lists English and whatever languages the manager finds, then picks the current one. A language
// matching the system's is marked first; a stored choice can then replace it. If none matches the
// system, English is chosen.
void CKovixCaps::FillLanguages(CTWAINCap* language) {
    std::vector<uint16_t> langIds{CLanguageManager::kEnglish};
    if (m_pLanguage) m_pLanguage->EnumerateLanguages(&langIds, nullptr);
    const uint16_t system = pfbase::GetSystemDefaultLangID();
    bool systemMatch = false;
    for (uint16_t langId : langIds) {
        // Only the low byte is compared, which ignores the regional variant: with a system id of
        // 0x0807 (Swiss German), a listed 0x0407 (German) matches.
        const bool match = (langId & 0xFF) == (system & 0xFF);
        systemMatch = systemMatch || match;
        language->SetValue(LangIdToTwainLanguage(langId), kUserFlags | (match ? kMarks : 0), true, nullptr, false);
    }
    double current = TWLG_ENGLISH;
    if (systemMatch) {
        CRegistry registry;
        registry.SetKeyName(kTwainSourceSettingsKey);
        const int32_t stored = registry.GetInt("Language", "LanguageId", -1);
        // -1 stands for no stored choice; the entry marked in the loop above then stays current.
        if (stored == -1) return;
        current = LangIdToTwainLanguage(static_cast<uint16_t>(stored));
    }
    // Only a listed language can be current: a stored one whose satellite
    // is gone leaves the list as it is.
    double value = 0;
    for (int position = -1; language->GetValue(&value, CAPITEM_ALLOWED, &position);) {
        if (value != current) continue;
        language->SetValue(current, kMarks, false, nullptr, false);
        return;
    }
}

// Starts over with a zero for each current id of the user list, dropping whatever the map held. It
// walks current entries, not listed ones, which is why Make marks every id of that list as
// current.
void CKovixCaps::RebuildValueMap() {
    m_ValueMap.clear();
    CTWAINCap* user = m_Engine.GetCap(CAP_USER_CHANGEABLE_CAPS);
    if (!user) return;
    double id = 0;
    for (int position = -1; user->GetValue(&id, CAPITEM_CURRENT, &position);) m_ValueMap[static_cast<uint32_t>(id)] = 0;
}

// Finds a capability by id, with the camera's taking precedence over one of the same id made here.
// CAP_SUPPORTEDCAPS is the exception: it is put together from both sides on each request.
CTWAINCap* CKovixCaps::Locate(uint32_t id) {
    if (!m_OwnCaps) return nullptr;
    // The camera's capabilities are found first.
    CHardware* hardware = m_Port.hardware();
    if (hardware && id != CAP_SUPPORTEDCAPS)
        if (CTWAINCap* cap = hardware->GetCap(id)) return cap;
    if (id != CAP_SUPPORTEDCAPS) return m_OwnCaps->Find(id);
    // The list is rebuilt each time because the camera behind it can change. This frees the
    // previous one, so a pointer from an earlier request for this id must not be kept.
    m_SupportedCaps.reset();
    m_SupportedCaps.reset(CTWAINCap::CreateArray(CAP_SUPPORTEDCAPS, TWTY_UINT16, 0, &m_Engine, false, 0));
    m_SupportedCaps->SetNotify(false);
    // The camera's capabilities first, then the source's own that it lacks.
    std::set<uint32_t> listed;
    auto add = [&](double id) {
        // An id that both sides have is listed once, at the place where the camera's list put it.
        if (!listed.insert(static_cast<uint32_t>(id)).second) return;
        m_SupportedCaps->SetValue(id, CAPITEM_VALUE | kMarks, true, nullptr, true);
    };
    if (hardware)
        if (CTWAINCap* camera = hardware->GetCap(CAP_SUPPORTEDCAPS)) {
            double id = 0;
            for (int position = -1; camera->GetValue(&id, CAPITEM_CURRENT, &position);) add(id);
        }
    for (int i = 0; i < m_OwnCaps->GetSize(); ++i) add(m_OwnCaps->GetAt(i)->GetId());
    m_SupportedCaps->SetNotify(true);
    return m_SupportedCaps.get();
}

// Keeps the two resolutions in step by position, not by value: if the second allowed value of one
// becomes current, the second allowed value of the other does too. Nothing changes if the other
// list is too short.
void CKovixCaps::PairResolution(CTWAINCap* changed, uint32_t otherId) {
    CTWAINCap* other = m_Engine.GetCap(otherId);
    if (!other) return;
    // The index of the current value among the allowed ones.
    const double current = changed->GetCurrentValue();
    int index = 0;
    double value = 0;
    bool found = false;
    for (int position = -1; changed->GetValue(&value, CAPITEM_ALLOWED, &position); ++index) {
        if (value == current) {
            found = true;
            break;
        }
    }
    if (!found) return;
    int at = 0;
    for (int position = -1; other->GetValue(&value, CAPITEM_ALLOWED, &position); ++at) {
        if (at != index) continue;
        // With notification on, the other resolution's change would come back through React and
        // pair in the opposite direction.
        other->SetNotify(false);
        other->SetValue(value, CAPITEM_CURRENT, false, nullptr, false);
        other->SetNotify(true);
        return;
    }
}

// Carries out what a changed capability means for the others, then tells the camera and finally
// the live window. The cases leave the switch with break, not return, so that those last two steps
// follow every change.
void CKovixCaps::React(CTWAINCap* cap) {
    switch (cap->GetId()) {
    case ICAP_XRESOLUTION: PairResolution(cap, ICAP_YRESOLUTION); break;
    case ICAP_YRESOLUTION: PairResolution(cap, ICAP_XRESOLUTION); break;
    case ICAP_XFERMECH:
        if (CTWAINCap* depth = m_Engine.GetCap(ICAP_BITDEPTH)) {
            // 8 bits is made current before 16 is removed, so the current value is never one that
            // has just left the list.
            if (cap->GetCurrentValue() == TWSX_NATIVE) {
                // An application's native block holds 8 bits per sample.
                depth->SetValue(8, CAPITEM_CURRENT, false, nullptr, true);
                depth->SetValue(16, CAPITEM_REMOVE, false, nullptr, true);
            } else {
                // Read before the removal, which would lose a current 16. Removing first and
                // adding again leaves exactly one entry of 16, whether or not it was there.
                const double kept = depth->GetCurrentValue();
                depth->SetValue(16, CAPITEM_REMOVE, false, nullptr, true);
                depth->SetValue(16, kUserFlags, true, nullptr, true);
                depth->SetValue(kept, CAPITEM_CURRENT, false, nullptr, true);
            }
        }
        break;
    case CAP_LANGUAGE: {
        const uint16_t langId = TwainLanguageToLangId(static_cast<uint16_t>(cap->GetCurrentValue()));
        // A language already in force isn't set again, but the labels below are reloaded either
        // way.
        if (m_pLanguage && langId != m_pLanguage->GetLanguage()) m_pLanguage->SetLanguage(langId);
        // The satellite now bound (or the module itself) labels the rest;
        // the language list's own label follows the system.
        Relabel(0);
        cap->SetLabel(LanguageCapabilityLabel());
        break;
    }
    case CAP_USER_CHANGEABLE_CAPS: RebuildValueMap(); break;
    case CAP_CONFIGURATION: {
        std::string name;
        if (cap->GetString(&name, CAPITEM_CURRENT, nullptr)) m_Port.applyConfiguration(name);
        // Comes after the configuration has been applied, so that the camera gets the saturation
        // in force by then.
        if (CHardware* hardware = m_Port.hardware()) hardware->ApplySaturation(m_Engine.GetCap(ICAP_COLOR_SATURATION));
        break;
    }
    default: break;
    }
    // The camera follows the change. A camera change (CAP_DEVICE) replaces
    // the hardware object's capabilities; those removed while the change is
    // told are only retired, so `cap` and any capability further up this
    // notification stay readable until the triplet is through.
    if (CHardware* hardware = m_Port.hardware()) hardware->OnCapChanged(cap);
    // The live window shows the values in force, whoever set them.
    m_Port.showInLiveWindow(cap);
}

void CKovixCaps::Relabel(uint32_t languageOffset) {
    if (!m_OwnCaps) return;
    for (int i = 0; i < m_OwnCaps->GetSize(); ++i) m_OwnCaps->GetAt(i)->ReloadLabel(languageOffset);
}

// `text` arrives holding the plain text of the value and is replaced or wrapped in place.
// Capabilities and values without a case here keep it unchanged.
void CKovixCaps::DescribeValue(CTWAINCap* cap, CCapItem* item, std::string* text) {
    if (!cap || !item || !text) return;
    const double value = item->GetValue();
    uint32_t id = 0;
    switch (cap->GetId()) {
    case ICAP_BRIGHTNESS: {
        const double current = cap->GetCurrentValue();
        int count = 0, index = -1;
        double v = 0;
        for (int position = -1; cap->GetValue(&v, CAPITEM_ALLOWED, &position); ++count)
            if (v == current && index < 0) index = count;
        // A single allowed value has no position to tell.
        if (index >= 0 && count > 1) *text = Insert(1205, {Fixed("%.0f", index * 100.0 / (count - 1))});
        return;
    }
    case ICAP_PIXELTYPE: id = TextOf(value, {{TWPT_GRAY, 2160}, {TWPT_RGB, 2161}}); break;
    case CAP_LANGUAGE: *text = LanguageDisplayName(static_cast<uint16_t>(value)); return;
    case ICAP_BITDEPTH: *text = Insert(2162, {*text}); return;
    case ICAP_EXPOSURETIME:
    case ICAP_EXPOSURE_STEPS:
    case ICAP_EXPOSURE_RANGES:
    case ICAP_FINE_EXPOSURE_VALUE: {
        // Seconds; the steps are kept in microseconds. Without a camera
        // the exposure scale is 1.
        const double t = cap->GetId() == ICAP_EXPOSURE_STEPS ? value / 1000000.0 : value;
        // Picks the unit by size: 2.5 s is shown as 2.5, 0.02 s as 20.0 thousandths and 0.00025 s
        // as 250 millionths. An ICAP_EXPOSURE_STEPS value of 20000 is first divided to 0.02 and so
        // takes the middle form.
        if (t >= 1)
            *text = Insert(1200, {Fixed("%.1f", t)});
        else if (t >= 0.001)
            *text = Insert(1201, {Fixed("%.1f", t * 1000)});
        else
            *text = Insert(1202, {Fixed("%.0f", t * 1000000)});
        return;
    }
    case ICAP_GAIN: *text = Insert(1209, {Fixed("%.1f", value)}); return;
    case ICAP_COLOR_SATURATION: *text = Insert(1209, {Fixed("%.2f", value)}); return;
    case CAP_CONFIGURATION: {
        // The current entry keeps its plain name, without a number.
        if (item->GetFlags() & CAPITEM_CURRENT) return;
        // The plain texts of the allowed values (asking for the shown ones
        // would come back here).
        std::string own;
        int p = 0;
        // Numbers count allowed entries only, from 1, and stop at 9: the third allowed name gets
        // 3, while a tenth keeps its plain text.
        for (int i = 0; i < cap->GetItemCount() && p < 9; ++i) {
            const CCapItem* other = cap->GetItem(i);
            if (!(other->GetFlags() & CAPITEM_ALLOWED)) continue;
            other->GetText(&own, 0);
            if (own == *text) {
                *text = Insert(1203, {*text, static_cast<long long>(p + 1)});
                return;
            }
            ++p;
        }
        return;
    }
    case ICAP_CORRECT_COLORS: id = TextOf(value, {{0, 193}, {1, 194}}); break;
    case ICAP_LIVE_MODE: id = TextOf(value, {{1, 260}, {3, 262}}); break;
    case ICAP_SHARPEN2: id = TextOf(value, {{0, 193}, {1, 924}, {2, 925}, {3, 926}, {4, 933}, {5, 927}}); break;
    case ICAP_COLOR_INTERPOLATION: id = TextOf(value, {{0, 260}, {1, 195}}); break;
    case ICAP_CAPT_FORMAT_ID:
    case ICAP_LIVE_FORMAT_ID: {
        const auto* mode = static_cast<const CMode*>(item->GetUserData());
        // Without a camera or a mode record attached to the entry there is no size to show, and
        // the plain text stays.
        if (!m_Port.hardware() || !mode) return;
        const bool capture = cap->GetId() == ICAP_CAPT_FORMAT_ID;
        long long w = static_cast<long long>(mode->m_Width), h = static_cast<long long>(mode->m_Height);
        // A capture takes the region of interest only.
        if (capture && m_Engine.GetCapValue(ICAP_USE_ROI, 0, CAPITEM_CURRENT) != 0) {
            // The region is in ten-thousandths of the frame, preset to the whole of it. A width of
            // 4000 with a region from 2500 to 7500 gives 4000 * 5000 / 10000 = 2000.
            int32_t roi[4] = {0, 0, 10000, 10000};
            m_Engine.GetCapFrame(ICAP_ROI, roi, CAPITEM_CURRENT);
            w = static_cast<long long>(mode->m_Width * (roi[2] - roi[0]) / 10000 + 0.5);
            h = static_cast<long long>(mode->m_Height * (roi[3] - roi[1]) / 10000 + 0.5);
        }
        const bool all = m_Engine.GetCapValue(CAP_SHOW_ALL_RESOLUTIONS, 0, CAPITEM_CURRENT) != 0;
        const std::string& name = all ? mode->m_LongName : capture ? mode->m_CaptureName : mode->m_LiveName;
        *text = Insert(242, {w, h, name});
        return;
    }
    case ICAP_USE_COLOR_MATRIX:
        if (value == 3200) *text = "3200K";
        else if (value == 1) *text = "User";
        else if (value == 2800) *text = "2800K";
        else if (value == 5000) *text = "5000K";
        return;
    default: return;
    }
    // An id of 0 means the value has no text in its table, so the text passed in stands.
    if (id) *text = Text(id);
}
