/*
 * Turns the modes a camera supports into CMode records and fills eight format and resolution
 * capabilities from them. BuildResolutions creates the capabilities, ReadModes makes one record
 * per supported mode from the definition file or from defaults, and FillFormats lists the records
 * by position. List values carry plain pointers to the records as user data, so the records must
 * outlive those values. UpdateModeNames follows these pointers later to rename records in place,
 * without rebuilding any list.
 */
#include "model/ModeDefinitions.h"

#include "model/LanguageTables.h"

#include "common/KbException.h"
#include "common/TWAINCap.h"
#include "common/TwainSourceDD.h"

#include "classlib/Exception.h"
#include "twain/Constants.h"

#include "base/Path.h"
#include "base/Text.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>

namespace {

// Bounds both the mode ids asked of the camera and the positions listed, each 0 to 15. A record
// whose position from the file lies outside that range stays in the mode list but is never
// offered.
constexpr int32_t kModeCount = 16;
// Equal sizes at different positions stay distinct list values.
constexpr double kPositionOffset = 0.0002;
constexpr uint32_t kListValue = CAPITEM_VALUE | CAPITEM_ALLOWED;
constexpr uint32_t kPreselected = CAPITEM_CURRENT | CAPITEM_DEFAULT;

// The eight capabilities, in the order they are added.
enum Slot { kCaptFormat, kX, kY, kCaptX, kCaptY, kLiveFormat, kLiveX, kLiveY, kSlots };

struct FormatCap {
    uint32_t id;
    uint32_t itemType;
    uint32_t label;
    uint32_t access;
};

// Rows must stand in the order of Slot: BuildResolutions creates made[i] from row i, and
// FillFormats then picks the capabilities by Slot name.
const FormatCap kFormatCaps[kSlots] = {
    {ICAP_CAPT_FORMAT_ID, TWTY_UINT16, 2046, CAPACCESS_RESTRICT},
    {ICAP_XRESOLUTION, TWTY_FIX32, 2037, CAPACCESS_RESTRICT},
    {ICAP_YRESOLUTION, TWTY_FIX32, 2038, CAPACCESS_RESTRICT},
    {ICAP_CAPT_XRESOLUTION, TWTY_FIX32, 2037, CAPACCESS_READONLY},
    {ICAP_CAPT_YRESOLUTION, TWTY_FIX32, 2038, CAPACCESS_READONLY},
    {ICAP_LIVE_FORMAT_ID, TWTY_UINT16, 2047, CAPACCESS_RESTRICT},
    {ICAP_LIVE_XRESOLUTION, TWTY_FIX32, 2014, CAPACCESS_RESTRICT},
    {ICAP_LIVE_YRESOLUTION, TWTY_FIX32, 2015, CAPACCESS_RESTRICT},
};

using FormatCaps = std::unique_ptr<CTWAINCap>[kSlots];

// Checked in addition to the file's flags, so a definition file can hide a mode but cannot offer
// one that is excluded here.
bool OfferedForCapture(int32_t mode) { return mode != 0 && mode != 4; }

// Of the ids 0 to 15 this leaves 1, 3, 4, 5, 6 and 12 to 15.
bool OfferedForLive(int32_t mode) { return mode != 0 && mode != 2 && (mode < 7 || mode > 11); }

// Hangs the record on the list value, when SetValue hands back an item. The item does not own the
// record.
void SetListValue(CTWAINCap& cap, double value, uint32_t flags, bool sorted, CMode* record) {
    CCapItem* item = nullptr;
    cap.SetValue(value, flags, true, &item, sorted);
    if (item) item->SetUserData(record);
}

// The record of one mode read from the file; null when the file does not
// list the mode.
std::unique_ptr<CMode> ReadModeRecord(CXmlDocument& document, CXmlNodeHolder& holder, int32_t mode,
                                      const std::string& defaultName) {
    // Shared by all six reads below: it stays -1 only if none of them finds a position, and the
    // mode is then dropped.
    int32_t position = -1;
    ModeEntryFlags flags;
    // The reads also share one flags object, so each flag is copied right after the read of its
    // own kind, before the next read can write to it.
    auto read = [&](const char* kind) {
        std::string name = holder.ReadModeEntry(document, &position, defaultName, mode, kind, &flags);
        holder.ReleaseAll();
        return name;
    };
    auto record = std::make_unique<CMode>();
    read("Default_Capture");
    record->m_DefaultCapture = flags.defaultCapture;
    record->m_CaptureName = CMode::CutName(read("Captured"));
    record->m_Capture = flags.enabled;
    read("Default_Live");
    record->m_DefaultLive = flags.defaultLive;
    record->m_LiveName = CMode::CutName(read("Live"));
    record->m_Live = flags.live;
    record->m_LongName = CMode::CutName(read("Neutral"));
    record->m_Neutral = flags.neutral;
    read("NeuLive");
    record->m_NeutralLive = flags.neutralLive;
    if (position == -1) return nullptr;
    record->m_Position = position;
    return record;
}

// The record of a supported mode when there is no file to read.
std::unique_ptr<CMode> DefaultModeRecord(int32_t mode, const std::string& defaultName) {
    auto record = std::make_unique<CMode>();
    // Without a file the position is the mode id, so modes are listed in id order.
    record->m_Position = mode;
    record->m_Capture = record->m_Live = true;
    record->m_Neutral = record->m_NeutralLive = true;
    record->m_DefaultCapture = record->m_DefaultLive = mode == 1;
    record->m_CaptureName = record->m_LiveName = record->m_LongName = CMode::CutName(defaultName);
    return record;
}

void ReadModes(ModeCamera& camera, CXmlDocument& document, CXmlNodeHolder& holder, bool fromFile,
               CModeList* built, bool* binningModes) {
    for (int32_t mode = 0; mode < kModeCount; ++mode) {
        ModeImage image;
        // Modes the camera refuses are skipped before anything else, so they neither count as
        // binning modes nor get looked up in the file.
        if (!camera.queryMode(mode, &image)) continue;
        const std::string defaultName = camera.defaultName(mode);
        const double shots = camera.shotCount(mode);
        const double factor = camera.exposureFactor(mode);
        const bool binned = mode == 5 || mode == 6;
        // Set before the record is read: a supported binning mode counts even when the file does
        // not list it.
        if (binned) *binningModes = true;

        std::unique_ptr<CMode> record = fromFile ? ReadModeRecord(document, holder, mode, defaultName)
                                                 : DefaultModeRecord(mode, defaultName);
        if (!record) continue;
        record->m_ModeId = mode;
        record->m_Width = image.width;
        record->m_Height = image.height;
        record->m_Bits = image.bits;
        record->m_Channels = image.channels;
        record->m_BytesPerSample = image.bytesPerSample;
        record->m_ShotCount = shots;
        record->m_ExposureFactor = factor;
        record->m_Binned = binned;
        built->push_back(std::move(record));
        if (fromFile) {
            // Read only for what it leaves in the holder, which GetFullFrame then reports; the
            // returned name is not used. If the file marks several modes, takeAsFullFrame is
            // called for each in id order, the highest id last.
            holder.ReadModeEntry(document, nullptr, defaultName, mode, "Default_Full_Frame", nullptr);
            holder.ReleaseAll();
            if (holder.GetFullFrame()) camera.takeAsFullFrame(mode);
        }
    }
}

// Lists the records by position, not by mode id. Where two records share a position,
// FindModeByPosition returns the first and the other is not offered.
void FillFormats(const CModeList& built, int32_t showAll, FormatCaps& caps) {
    double offset = 0.0;
    bool first = true;
    // The offset grows with the position even where no record stands, so it depends on the
    // position alone. Two modes 4000 wide at positions 1 and 3 become 4000.0002 and 4000.0006; the
    // largest offset is 0.003.
    for (int32_t p = 0; p < kModeCount; ++p, offset += kPositionOffset) {
        CMode* record = FindModeByPosition(built, p);
        if (!record) continue;
        // The first record found uses this up even if neither list offers it. With no file and
        // mode 0 supported, mode 0 takes it at position 0, is left out of both lists, and mode 1
        // is preselected through its own default flags.
        const bool firstRecord = first;
        first = false;
        // Showing all resolutions switches to the neutral flags for what is offered; the
        // preselection still follows the default flags.
        const bool capture = showAll > 0 ? record->m_Neutral : record->m_Capture;
        const bool live = showAll > 0 ? record->m_NeutralLive : record->m_Live;
        if (capture && OfferedForCapture(record->m_ModeId)) {
            const uint32_t flags = kListValue | (firstRecord || record->m_DefaultCapture ? kPreselected : 0);
            // Format and resolution values of one mode get the same flags and the same record, so
            // each of them leads back to that mode. Format ids are added unsorted, in position
            // order.
            SetListValue(*caps[kCaptFormat], record->m_ModeId, flags, false, record);
            SetListValue(*caps[kX], record->m_Width + offset, flags, true, record);
            SetListValue(*caps[kCaptX], record->m_Width + offset, flags, true, record);
            SetListValue(*caps[kY], record->m_Height + offset, flags, true, record);
            SetListValue(*caps[kCaptY], record->m_Height + offset, flags, true, record);
        }
        if (live && OfferedForLive(record->m_ModeId)) {
            const uint32_t flags = kListValue | (firstRecord || record->m_DefaultLive ? kPreselected : 0);
            SetListValue(*caps[kLiveFormat], record->m_ModeId, flags, false, record);
            SetListValue(*caps[kLiveX], record->m_Width + offset, flags, true, record);
            SetListValue(*caps[kLiveY], record->m_Height + offset, flags, true, record);
        }
    }
}

void LogFailure(const std::string& text) {
    KbModuleLog().write(1, "CHardware::Resolutions() -> " + text, "Hardware.cpp", 2814);
}

} // namespace

std::string CMode::CutName(const std::string& name) {
    const std::u16string wide = pfbase::Utf8ToUtf16(name);
    // The limit counts UTF-16 units, not bytes: "Français" is 9 bytes in UTF-8 but 8 units. A name
    // that fits is returned unchanged, without a round trip through UTF-16.
    if (wide.size() <= kNameUnits) return name;
    return pfbase::Utf16ToUtf8(std::u16string_view(wide).substr(0, pfbase::Utf16CutLength(wide, kNameUnits)));
}

std::string ModeDefinitionPath(const std::string& moduleFolder, const std::string& typeName) {
    return pfbase::JoinPath(moduleFolder, "RDF_" + typeName + ".XML");
}

std::string ModeLanguageName(double twainLanguage) {
    const double code = std::trunc(twainLanguage);
    // The range is checked first because converting an out-of-range double to uint16_t is
    // undefined. A value of 70000 or -1 becomes 0, which the language table lacks, so the name is
    // "English"; 2.9 is cut to 2, also English.
    const uint16_t twain = code >= 0 && code <= 0xFFFF ? static_cast<uint16_t>(code) : 0;
    return EnglishLanguageName(TwainLanguageToLangId(twain));
}

bool OpenModeDefinitions(CXmlDocument& document, const std::string& path, CXmlNodeHolder& holder,
                         CTWAINSource* rdfPathOwner) {
    // Released before the file is looked for, so a missing file leaves the document empty rather
    // than holding the previous one.
    document.Release();
    const std::string file = pfbase::ResolvePath(path);
    if (!pfbase::FileExists(file)) return false;
    // Stores the path as it was passed in, not the resolved one, and does so even if creating or
    // loading the document fails afterwards.
    if (rdfPathOwner) rdfPathOwner->SetCapString(CAP_RDF_PATH, path, CAPITEM_CURRENT, false);
    if (!document.Create()) return false;
    document.Initialize();
    document.Load(file);
    pfcom::IDispatch* root = document.GetRoot();
    holder.Add(root);
    return root != nullptr;
}

CMode* FindModeByPosition(const CModeList& modes, int32_t position) {
    for (const std::unique_ptr<CMode>& mode : modes)
        if (mode && mode->m_Position == position) return mode.get();
    return nullptr;
}

bool BuildResolutions(ModeCamera& camera, CXmlDocument& document, const ResolutionsSetup& setup,
                      CModeList* modes, CTWAINCapArray* caps, bool* binningModes) {
    // Kept outside the try block so that the failure path can still report the binning modes seen
    // before the exception.
    bool binning = false;
    try {
        // Owns the capabilities until they are added to caps, so an exception during the filling
        // deletes them.
        FormatCaps made;
        for (int i = 0; i < kSlots; ++i) {
            const FormatCap& c = kFormatCaps[i];
            made[i].reset(CTWAINCap::CreateEnumeration(c.id, c.itemType, c.label, setup.owner, true, c.access));
        }
        CModeList built;
        bool fromFile = false;
        {
            // The inner block destroys this holder before UpdateModeNames releases and reopens the
            // same document.
            CXmlNodeHolder holder(setup.languageName);
            fromFile = OpenModeDefinitions(document, setup.path, holder, setup.owner);
            // Notification stays off while the lists are filled and is turned on again before the
            // capabilities are handed over.
            for (auto& cap : made) cap->SetNotify(false);
            // With an unknown sensor the file is still opened and its path recorded, but all eight
            // capabilities stay empty.
            if (setup.sensorKnown) {
                ReadModes(camera, document, holder, fromFile, &built, &binning);
                FillFormats(built, setup.showAll, made);
            }
        }
        for (auto& cap : made) cap->SetNotify(true);
        if (binningModes) *binningModes = binning;
        // From here on the records and capabilities are the caller's.
        modes->reserve(modes->size() + built.size());
        // Moving the unique_ptr leaves each record at its address, so the user data set by
        // FillFormats stays valid. The space reserved above keeps these push_backs from
        // reallocating, and so from throwing midway.
        for (auto& record : built) modes->push_back(std::move(record));
        for (auto& cap : made) {
            // Added before it is released: if Add throws, made still owns this capability.
            caps->Add(cap.get());
            cap.release();
        }
        // The names come from the file only when it was read: a file that
        // did not load is not loaded again, so the XML module tells of it
        // once.
        if (fromFile)
            UpdateModeNames(document, setup.path, setup.languageName, caps->Find(ICAP_CAPT_FORMAT_ID),
                            caps->Find(ICAP_LIVE_FORMAT_ID), &camera);
        return true;
    } catch (const std::exception& e) {
        LogFailure(e.what());
    } catch (CException* e) {
        // The text is copied into a local buffer because the exception object is deleted before
        // the line is logged.
        char text[512] = {};
        if (!e->GetErrorMessage(text, sizeof text)) text[0] = '\0';
        e->Delete();
        LogFailure(text);
    }
    if (binningModes) *binningModes = binning;
    return false;
}

void UpdateModeNames(CXmlDocument& document, const std::string& path, const std::string& languageName,
                     CTWAINCap* captureFormats, CTWAINCap* liveFormats, ModeCamera* camera) {
    CXmlNodeHolder holder(languageName);
    // Passes no owner, so a renaming leaves CAP_RDF_PATH as it is.
    if (!OpenModeDefinitions(document, path, holder, nullptr)) return;
    holder.ReleaseAll();
    // A mode offered in both lists has one record on two items and is simply renamed twice with
    // the same result; going through both lists also reaches modes offered in only one.
    for (CTWAINCap* cap : {captureFormats, liveFormats}) {
        if (!cap) continue;
        for (int i = 0; i < cap->GetItemCount(); ++i) {
            CCapItem* item = cap->GetItem(i);
            if (!(item->GetFlags() & CAPITEM_VALUE)) continue;
            auto* record = static_cast<CMode*>(item->GetUserData());
            if (!record) continue;
            std::string fallback;
            if (camera) {
                fallback = camera->defaultName(record->m_ModeId);
            } else {
                char text[32];
                std::snprintf(text, sizeof text, "mode %d", record->m_ModeId);
                fallback = text;
            }
            // Each read starts without a position, so a record the file does
            // not list is never renamed to the fallback.
            auto rename = [&](const char* kind, std::string* name) {
                int32_t position = -1;
                std::string text = holder.ReadModeEntry(document, &position, fallback, record->m_ModeId, kind,
                                                        nullptr);
                holder.ReleaseAll();
                if (position != -1) *name = CMode::CutName(text);
            };
            rename("Captured", &record->m_CaptureName);
            rename("Live", &record->m_LiveName);
            rename("Neutral", &record->m_LongName);
        }
    }
}
