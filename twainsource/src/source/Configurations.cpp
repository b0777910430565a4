// Configurations: named snapshots of the saved capabilities in files of the
// data folders, the same record as the DAT_CUSTOMDSDATA settings blob, the
// colour-calibration files and the three capabilities that list the files.
//
// A record is read whole and checked before anything of it is applied, so
// a damaged file or blob changes no capability. Files are written to a
// temporary file beside the target and renamed over it, so a failed write
// leaves the previous file as it was.
#include "model/DataFolders.h"
#include "model/DefaultDefinitions.h"
#include "hardware/Hardware.h"
#include "source/KovixTwain.h"
#include "model/LanguageTables.h"

#include "common/KbException.h"
#include "common/Registry.h"

#include "classlib/App.h"
#include "classlib/Archive.h"
#include "twain/Constants.h"

#include "base/DataFolders.h"
#include "base/GlobalMemory.h"
#include "base/Path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <strings.h>
#include <vector>

namespace {

// Serialize writes this value first, and LoadRecord refuses data that starts with any other before
// reading further.
constexpr uint32_t kConfigMagic = 0x812CB2A9;
// A configuration of this name, compared without case, is not tied to one camera: its file name
// carries no camera tag.
constexpr char kModelName[] = "VXC410";
// The kinds follow the camera tag directly in a file name, so their leading space is the separator
// and must stay.
constexpr char kConfigKind[] = " Cfg";
constexpr char kCalibrationKind[] = " Cca";
constexpr char kShadingKind[] = " Srf";
// The host application's list of saved configurations.
constexpr char kHostListKey[] = "Software\\Bexora\\Folvara\\SourceManager\\Sources\\Vemor VXC410";
// No configuration comes near this; a larger file is not one.
constexpr std::size_t kMaxRecordBytes = 16u << 20;
// Offset 3492 of the camera type summary: the colour-camera flag.
constexpr int kColourFeature = 6;

bool EqualsNoCase(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

bool IsModelName(const std::string& name) { return EqualsNoCase(name, kModelName); }

// No hardware counts as no colour camera. The answer sets how many values a calibration file
// holds, so saving and loading must both ask here.
bool IsColourCamera(CHardware* hardware) {
    return hardware && hardware->Summary().SupportedFeatures[kColourFeature] != 0;
}

// The line is the caller's, so the log entry points at the place that failed and not at this
// helper.
void LogError(const std::string& text, int line) { KbModuleLog().write(1, text, "Configurations", line); }

// A name becomes part of a file name in the data folder: it may not leave
// the folder.
bool IsUsableName(const std::string& name) { return name.find('/') == std::string::npos; }

// Writes `bytes` to a new file beside `path` and renames it over `path`.
bool WriteWhole(const std::string& path, const uint8_t* bytes, std::size_t size) {
    // mkstemp writes the generated name into this string, which is needed again for the rename.
    // The temporary file lies in the target's folder because rename cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        // A signal may interrupt the call before anything is written; `done` is unchanged, so the
        // same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since a write that makes no progress would otherwise loop
        // for ever. A short write moves `done` on, and the next round sends the rest.
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // close stands first in the expression so that the descriptor is closed after a failed write
    // as well. An error from close also fails the whole, because some file systems report a lost
    // write there.
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    // Covers a failed write, close or rename alike, so no half-written temporary file stays in the
    // folder.
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

// The whole file, at most kMaxRecordBytes; false when it cannot be read.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->clear();
    char piece[4096];
    // The last read usually fails for want of a full piece but still delivers bytes, hence the
    // gcount test. A file of 5000 bytes comes as 4096 and then 904; the next read delivers none
    // and ends the loop.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        bytes->insert(bytes->end(), piece, piece + in.gcount());
        // Checked after each piece, so an oversized file is given up soon after the limit and not
        // read to its end. `bytes` then holds a part of the file, which the caller must not use.
        if (bytes->size() > kMaxRecordBytes) return false;
    }
    // Reaching the end of the file is the normal way out; bad() singles out a real read error.
    return !in.bad();
}

// The index of the current value among the allowed ones; false when none
// is current.
bool CurrentAllowedIndex(CTWAINCap* cap, int32_t* index) {
    int32_t n = 0;
    for (int i = 0; i < cap->GetItemCount(); ++i) {
        const uint32_t flags = cap->GetItem(i)->GetFlags();
        if (!(flags & CAPITEM_ALLOWED)) continue;
        if (flags & CAPITEM_CURRENT) {
            *index = n;
            return true;
        }
        ++n;
    }
    return false;
}

// One capability record of a configuration, checked, not yet applied.
// Kept by id: applying one record may replace capabilities of the camera
// (a camera change, rebuilt resolution lists), so each is looked up when its
// turn comes.
struct CapRecord {
    uint32_t id;
    std::vector<uint8_t> bytes;
};

// A capability record holds 16 bytes of container, item type, item size
// and count, then per value a flag word and the item's bytes; its declared
// length must be exactly that.
bool CapRecordIsWhole(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 16) return false;
    uint32_t field[4];
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = bytes.data() + 4 * i;
        // The fields are put together byte by byte, lowest first, so neither the alignment of the
        // buffer nor the byte order of the machine matters.
        field[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // Three values of 4 bytes need 16 + 3 * (4 + 4) = 40 bytes; a record of 39 or 41 is refused.
    // The container and the item type are not looked at here.
    const uint64_t needed = 16 + uint64_t(field[3]) * (uint64_t(field[2]) + 4);
    return needed == bytes.size();
}

// This order is the layout of the calibration files, which hold bare values without ids, so moving
// an entry would make existing files load into the wrong capabilities. Cameras without the colour
// flag use the first six entries, which leaves out the matrix and its switch.
const uint32_t kCalibrationIds[16] = {
    ICAP_WHITE_BAL_RED,   ICAP_WHITE_BAL_GREEN, ICAP_WHITE_BAL_BLUE,  ICAP_COLOR_CORR_HUE,
    ICAP_COLOR_CORR_SAT,  ICAP_COLOR_SATURATION, ICAP_COLOR_MATRIX00, ICAP_COLOR_MATRIX10,
    ICAP_COLOR_MATRIX20,  ICAP_COLOR_MATRIX01,  ICAP_COLOR_MATRIX11,  ICAP_COLOR_MATRIX21,
    ICAP_COLOR_MATRIX02,  ICAP_COLOR_MATRIX12,  ICAP_COLOR_MATRIX22,  ICAP_USE_COLOR_MATRIX,
};

} // namespace

std::string CKovixTwain::GetDataFolder(bool common) { return ProductDataFolder(common); }

std::string CKovixTwain::DataFileName(const std::string& folder, const std::string& name, const std::string& tag,
                                      const char* kind) {
    // The name "Night" with the tag "T1" gives "Night.T1 Cfg"; with an empty tag the model
    // configuration is "VXC410. Cfg". The folder is put in front as it is, so it has to end with
    // its separator.
    return folder + name + "." + tag + kind;
}

// The text depends on the current language, so the name is looked up anew at each use and must not
// be kept across a language change.
std::string CKovixTwain::GetLastUsedName() {
    return LastUsedText(static_cast<uint16_t>(GetCapValue(CAP_LANGUAGE, TWLG_ENGLISH, CAPITEM_CURRENT)));
}

// ---------------------------------------------------------------- record

void CKovixTwain::Serialize(CArchive& ar) {
    CHardware* hardware = m_pHardware;
    // The camera's capabilities are saved unless there is no camera or the model configuration is
    // being written; then the source's own list is used. A null list gives a record with a count
    // of zero.
    CTWAINCapArray* caps = hardware && !m_ModelConfiguration ? &hardware->Caps() : m_Caps.Owned();
    const uint32_t indexIds[3] = {ICAP_CAPT_FORMAT_ID, ICAP_LIVE_FORMAT_ID, CAP_DEVICE};
    int32_t* indexes[3] = {&m_CaptFormatIndex, &m_LiveFormatIndex, &m_DeviceIndex};
    // An index without a current allowed item, or without its capability, keeps the value it had.
    for (int i = 0; i < 3; ++i)
        if (CTWAINCap* cap = GetCap(indexIds[i])) CurrentAllowedIndex(cap, indexes[i]);
    // The capabilities are gathered first because their number stands in the stream ahead of their
    // records.
    std::vector<CTWAINCap*> saved;
    for (int i = 0; caps && i < caps->GetSize(); ++i)
        if (caps->GetAt(i)->IsSaved()) saved.push_back(caps->GetAt(i));
    std::string typeName;
    if (hardware) hardware->GetCameraTypeName(&typeName);
    // LoadRecord reads the same sequence: magic, count, three indexes, camera type name, then id,
    // length and content of each capability. A change here needs the same change there, and breaks
    // the files already saved.
    ar << kConfigMagic << static_cast<uint32_t>(saved.size()) << m_CaptFormatIndex << m_LiveFormatIndex
       << m_DeviceIndex;
    ar.WriteString(typeName);
    for (CTWAINCap* cap : saved) {
        // The length must be exactly what Serialize writes next, because the reader uses it to
        // find the following record and to check this one.
        ar << cap->GetId() << cap->GetRecordSize();
        cap->Serialize(ar);
    }
}

// Works in two passes. The first reads and checks the whole record into local variables, and a
// false answer from it leaves the source untouched. The second applies the checked records in
// their stored order and no longer fails as a whole.
bool CKovixTwain::LoadRecord(const uint8_t* data, std::size_t size) {
    if (!data || size > kMaxRecordBytes) return false;
    std::vector<CapRecord> records;
    int32_t indexes[3] = {};
    try {
        CMemFile file(data, size);
        CArchive ar(&file, CArchive::load);
        uint32_t magic = 0, count = 0;
        ar >> magic;
        if (magic != kConfigMagic) return false;
        ar >> count >> indexes[0] >> indexes[1] >> indexes[2];
        (void)ar.ReadString();   // the camera type name: not used
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t id = 0, length = 0;
            ar >> id >> length;
            // Read in pieces: a length beyond the data ends at the data.
            std::vector<uint8_t> bytes;
            // A length of 10000 is read as 4096, 4096 and 1808 bytes. A huge length in damaged
            // data is therefore not allocated at once; the read comes up short first.
            for (uint32_t left = length; left > 0;) {
                const uint32_t piece = std::min<uint32_t>(left, 4096);
                const std::size_t at = bytes.size();
                bytes.resize(at + piece);
                if (ar.Read(bytes.data() + at, piece) != piece) return false;
                left -= piece;
            }
            CTWAINCap* cap = GetCap(id);
            // Unknown and read-only capabilities are stepped over by their
            // length; the others must be whole.
            if (!cap || cap->GetAccess() == CAPACCESS_READONLY) continue;
            // One malformed record of a writable capability rejects everything, including the good
            // records before it, as none has been applied yet.
            if (!CapRecordIsWhole(bytes)) return false;
            records.push_back({id, std::move(bytes)});
        }
    } catch (CException* e) {
        e->Delete();
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // From here on the source changes, so every test that can refuse the data has to stand above
    // this line.
    m_CaptFormatIndex = indexes[0];
    m_LiveFormatIndex = indexes[1];
    m_DeviceIndex = indexes[2];
    for (CapRecord& record : records) {
        CTWAINCap* cap = GetCap(record.id);
        // Both tests are repeated because a record applied earlier may have removed this
        // capability or put a read-only one in its place.
        if (!cap || cap->GetAccess() == CAPACCESS_READONLY) continue;
        try {
            CMemFile file(record.bytes.data(), record.bytes.size());
            CArchive ar(&file, CArchive::load);
            cap->Serialize(ar);
        } catch (CException* e) {
            // The exception ends this one record; the ones after it are still applied and the load
            // still answers true.
            e->Delete();
        } catch (const std::bad_alloc&) {
        }
    }
    return true;
}

// ---------------------------------------------------------------- files

int CKovixTwain::SaveConfiguration(const std::string& givenName, bool doNotRecord, bool common) {
    // Serialize chooses its capability list by this flag, so it has to be set before the record is
    // written.
    m_ModelConfiguration = common && IsModelName(givenName);
    CHardware* hardware = m_pHardware;
    const std::string tag = hardware && !IsModelName(givenName) ? hardware->GetCameraFileTag() : std::string();
    const bool lastUsed = givenName.empty();
    const std::string name = lastUsed ? GetLastUsedName() : givenName;
    // An empty name means the last-used configuration, which is recorded in the host's list
    // whatever doNotRecord says.
    const bool record = lastUsed || !doNotRecord;
    const std::string folder = GetDataFolder(common);
    const std::string path = DataFileName(folder, name, tag, kConfigKind);
    bool written = false;
    // Without a folder the path would be a bare file name and land in the current directory, so
    // nothing is written then.
    if (!folder.empty() && IsUsableName(name)) {
        try {
            CMemFile memory(4096);
            {
                // The inner block ends the archive before the bytes are fetched, since an archive
                // can hold buffered data until it is closed.
                CArchive ar(&memory, CArchive::store);
                Serialize(ar);
            }
            written = WriteWhole(path, memory.Data(), memory.GetLength());
        } catch (CException* e) {
            e->Delete();
        } catch (const std::bad_alloc&) {
        }
    }
    if (!written) {
        SetCapValue(CAP_ERROR_INFO, 201, CAPITEM_CURRENT, false);
        const std::string text = "CKovixTwain::SaveConfiguration(): cannot write '" + path + "'\n";
        LogError(text, __LINE__);
        if (IsUIEnabled()) AfxMessageBox(text);
        return 1;
    }
    if (record) {
        const int slot = hardware ? hardware->Slot() : 0;
        char value[32];
        // The value name is the camera's slot followed by 1 for the last-used configuration or 0
        // for a named one. For slot 2 these are "File21" and "File20", so each newly saved named
        // configuration takes the place of the one recorded before it. Without a camera the slot
        // is 0.
        std::snprintf(value, sizeof value, slot > 9 ? "File%2d%d" : "File%d%d", slot, name == GetLastUsedName() ? 1 : 0);
        CRegistry registry;
        registry.WriteString("Files", value, path.c_str(), kHostListKey, pfreg::Root::CurrentUser);
    }
    return 0;
}

int CKovixTwain::LoadConfiguration(const std::string& givenName, bool common) {
    CHardware* hardware = m_pHardware;
    const std::string tag = hardware && !IsModelName(givenName) ? hardware->GetCameraFileTag() : std::string();
    std::string name = givenName;
    bool useCommon = common;
    bool silent = false;
    // For the last-used and the model configuration the registry chooses the folder, and the
    // caller's `common` is not used.
    if (name.empty() || name == GetLastUsedName() || IsModelName(name)) {
        CRegistry registry;
        useCommon = registry.ReadInt("Configurations", "UseDefault", 0, kTwainSourceSettingsKey,
                                     pfreg::Root::LocalMachine) == 1;
        // With the user's folder chosen, these configurations fail without a message; the caller
        // learns of it from the result alone.
        silent = !useCommon;
        if (name.empty()) name = GetLastUsedName();
    }
    std::string path = DataFileName(GetDataFolder(useCommon), name, tag, kConfigKind);
    // Falls back to the common folder when the user has no such file. A user file that exists but
    // is damaged is not replaced this way: the load fails.
    if (!useCommon && !pfbase::FileExists(path)) path = DataFileName(GetDataFolder(true), name, tag, kConfigKind);
    std::vector<uint8_t> bytes;
    // The name is tested before the file is opened, so a name with a slash reads nothing. A file
    // above the size limit counts as unreadable here, not as damaged.
    const bool read = IsUsableName(name) && ReadWhole(path, &bytes);
    if (read && LoadRecord(bytes.data(), bytes.size())) return 0;
    if (!silent && !IsModelName(name)) {
        const std::string text = (read ? "The configuration file '" + path + "' is damaged."
                                       : "The configuration file '" + path + "' cannot be read.");
        LogError("CKovixTwain::LoadConfiguration(): " + text + "\n", __LINE__);
        if (IsUIEnabled()) AfxMessageBox(text);
    }
    return 1;
}

// ---------------------------------------------------------------- blob

TW_UINT16 CKovixTwain::GetCustomDSData(TW_CUSTOMDSDATA* data) {
    CMemFile memory(1024);
    {
        CArchive ar(&memory, CArchive::store);
        // The same record as a configuration file, so LoadRecord serves both ways back.
        Serialize(ar);
    }
    const std::size_t length = memory.GetLength();
    // The application frees the blob with the source manager's memory
    // functions.
    TW_HANDLE block = m_Memory.Copy(memory.Data(), length);
    if (!block) {
        m_ConditionCode = TWCC_LOWMEMORY;
        return TWRC_FAILURE;
    }
    data->InfoLength = static_cast<TW_UINT32>(length);
    data->hData = block;
    return TWRC_SUCCESS;
}

TW_UINT16 CKovixTwain::SetCustomDSData(TW_CUSTOMDSDATA* data) {
    const void* bytes = m_Memory.Lock(data->hData);
    if (!bytes) {
        m_ConditionCode = TWCC_LOWMEMORY;
        return TWRC_FAILURE;
    }
    // The block carries no size: InfoLength is the application's word for
    // it, and the record's reader checks every count inside.
    const std::size_t length = data->InfoLength;
    const bool loaded = LoadRecord(static_cast<const uint8_t*>(bytes), length);
    // Unlocked before the result is looked at, so both ways out leave the application's block
    // unlocked. LoadRecord has copied what it needed by then.
    m_Memory.Unlock(data->hData);
    if (loaded) return TWRC_SUCCESS;
    std::string text = SourceText(2432, "The device parameters of the active datasheet\ncould not be recalled to the active "
                                  "'%s' image source!");
    const std::size_t at = text.find("%s");
    // The product name is put in by search and not by formatting, so other percent signs in a
    // translated text do no harm and a text without "%s" stays as it is.
    if (at != std::string::npos) text.replace(at, 2, kProductFolder);
    LogError("CKovixTwain::SetCustomDSData(): " + text + "\n", __LINE__);
    if (IsUIEnabled()) AfxMessageBox(text, pfbase::kMbOk | pfbase::kMbTopmost);
    m_ConditionCode = TWCC_BADVALUE;
    return TWRC_FAILURE;
}

// ---------------------------------------------------------------- colour calibration

int CKovixTwain::SaveColorCalibration(const std::string& name) {
    CHardware* hardware = m_pHardware;
    if (!hardware) return 1;
    const int count = IsColourCamera(hardware) ? 16 : 6;
    const std::string folder = GetDataFolder(true);
    const std::string path = DataFileName(folder, name, hardware->GetCameraFileTag(), kCalibrationKind);
    bool written = false;
    if (!folder.empty() && IsUsableName(name)) {
        try {
            CMemFile memory(4096);
            {
                CArchive ar(&memory, CArchive::store);
                // Values go out in table order without a count or a header; the reader derives the
                // same number from the camera.
                for (int i = 0; i < count; ++i) ar << GetCapValue(kCalibrationIds[i], 0.0, CAPITEM_CURRENT);
            }
            written = WriteWhole(path, memory.Data(), memory.GetLength());
        } catch (CException* e) {
            e->Delete();
        } catch (const std::bad_alloc&) {
        }
    }
    if (!written) {
        const std::string text = "CKovixTwain::SaveColorCalibration(): cannot write '" + path + "'\n";
        LogError(text, __LINE__);
        if (IsUIEnabled()) AfxMessageBox(text);
    }
    // The colour matrix also goes to a file of its own, in the camera module's folder and named by
    // camera type instead of file tag. It is attempted even when the calibration file could not be
    // written.
    if (IsUsableName(name)) {
        std::string typeName;
        hardware->GetCameraTypeName(&typeName);
        double matrix[9];
        ColorMatrixFromCaps(*this, matrix);
        WriteColorMatrixFile(ColorMatrixPath(hardware->ModuleFolder(), name, typeName), matrix);
    }
    return 1;
}

TW_UINT16 CKovixTwain::LoadColorCalibration(const std::string& name) {
    CHardware* hardware = m_pHardware;
    // "(Temporary)" is the list's entry for values that belong to no file, so there is nothing to
    // load for it. The comparison uses the same resource string that UpdateWhiteBalanceList puts
    // into the list.
    if (!hardware || name.empty() || name == SourceText(1400, "(Temporary)") || !IsUsableName(name)) return TWRC_FAILURE;
    const std::string path =
        DataFileName(GetDataFolder(true), name, hardware->GetCameraFileTag(), kCalibrationKind);
    const int count = IsColourCamera(hardware) ? 16 : 6;
    try {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        CArchive ar(&file, CArchive::load);
        // Each value is set as it is read: a short file sets those before it.
        for (int i = 0; i < count; ++i) {
            double value = 0;
            ar >> value;
            SetCapValue(kCalibrationIds[i], value, CAPITEM_CURRENT, false);
        }
    } catch (CException* e) {
        char text[512] = {};
        // The message is copied out and shown before Delete, after which the exception object must
        // not be used.
        e->GetErrorMessage(text, sizeof text);
        LogError(std::string("CKovixTwain::LoadColorCalibration(): ") + text + "\n", __LINE__);
        if (IsUIEnabled()) e->ReportError();
        e->Delete();
        return TWRC_FAILURE;
    }
    return TWRC_SUCCESS;
}

// ---------------------------------------------------------------- lists

bool CKovixTwain::LoadItems(const std::string& newSuffix, const std::string& oldSuffix, uint32_t capId) {
    CTWAINCap* cap = GetCap(capId);
    if (!cap) return false;
    std::string remembered;
    // The selection is read before the list is emptied, as it goes with the items.
    cap->GetString(&remembered, CAPITEM_CURRENT, nullptr);
    cap->RemoveAllItems();
    cap->SetNotify(false);
    const std::string folder = GetDataFolder(true);
    auto endsWith = [](const std::string& name, const std::string& suffix) {
        // A name has to be longer than the suffix. The ending is compared again here, so the list
        // does not depend on how exactly the file search matches its pattern.
        return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // The configuration list passes this suffix, so its old files keep their names; the two other
    // lists have theirs renamed. This happens before the search below, so that renamed files are
    // listed in the same run.
    if (!folder.empty() && oldSuffix != "VXC410 Cfg") {
        for (const std::string& file : pfbase::FindFiles(folder, "*." + oldSuffix)) {
            const std::string name = pfbase::BaseName(file);
            if (!endsWith(name, "." + oldSuffix)) continue;
            // The dot stays in `base`: for the tag "T1", "Red.VXC410 Cca" becomes "Red." and then
            // "Red.T1 Cca".
            const std::string base = name.substr(0, name.size() - oldSuffix.size());
            if (std::rename((folder + name).c_str(), (folder + base + newSuffix).c_str()) != 0)
                KbModuleLog().write(1, "CKovixTwain::LoadItems(): Renaming of config file '" + name + "' failed\n",
                                    "Configurations", __LINE__);
        }
    }
    bool found = false;
    if (!folder.empty()) {
        for (const std::string& file : pfbase::FindFiles(folder, "*." + newSuffix)) {
            const std::string fileName = pfbase::BaseName(file);
            if (!endsWith(fileName, "." + newSuffix)) continue;
            // One more character is cut than the suffix has, which removes the dot: "Red.T1 Cca"
            // is listed as "Red".
            const std::string name = fileName.substr(0, fileName.size() - newSuffix.size() - 1);
            cap->SetString(name, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
            if (name == remembered) {
                cap->SetString(name, CAPITEM_CURRENT, false, nullptr, false);
                found = true;
            }
        }
    }
    cap->SetNotify(true);
    return found;
}

void CKovixTwain::UpdateConfigurationList() {
    CTWAINCap* cap = GetCap(CAP_CONFIGURATION);
    CHardware* hardware = m_pHardware;
    if (!cap || !hardware) return;
    // LoadItems empties the list and turns notification on again at its end, so the extra entry is
    // added after it and notification is switched off once more.
    const bool found = LoadItems(hardware->GetCameraFileTag() + kConfigKind, "VXC410 Cfg", CAP_CONFIGURATION);
    const std::string lastUsed = GetLastUsedName();
    cap->SetNotify(false);
    cap->SetString(lastUsed, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_HIDDEN, true, nullptr, false);
    // A remembered configuration whose file has gone gives way to the last-used entry, so the list
    // does not stay without a current value.
    if (!found) cap->SetString(lastUsed, CAPITEM_CURRENT, false, nullptr, false);
    cap->SetNotify(true);
}

void CKovixTwain::UpdateWhiteBalanceList() {
    CTWAINCap* cap = GetCap(ICAP_WHITE_BALANCE);
    CHardware* hardware = m_pHardware;
    if (!cap || !hardware) return;
    const bool found =
        LoadItems(hardware->GetCameraFileTag() + kCalibrationKind, "VXC410 Cca", ICAP_WHITE_BALANCE);
    const std::string temporary = SourceText(1400, "(Temporary)");
    cap->SetNotify(false);
    cap->SetString(temporary, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_HIDDEN, true, nullptr, false);
    // The same rule as for configurations: when the remembered calibration has no file any more,
    // the temporary entry becomes current.
    if (!found) cap->SetString(temporary, CAPITEM_CURRENT, false, nullptr, false);
    cap->SetNotify(true);
}

void CKovixTwain::UpdateShadingList() {
    CTWAINCap* cap = GetCap(ICAP_SHADING_REFERENCE);
    CHardware* hardware = m_pHardware;
    if (!cap || !hardware) return;
    const bool found =
        LoadItems(hardware->GetCameraFileTag() + kShadingKind, "VXC410 Srf", ICAP_SHADING_REFERENCE);
    const std::string none = SourceText(1402, "(None)");
    cap->SetNotify(false);
    cap->SetString(SourceText(1403, "(Temporary)"), CAPITEM_REMOVE, false, nullptr, false);
    // Unlike the extra entries of the two other lists this one is not hidden, so the user can
    // choose to work without a reference.
    cap->SetString(none, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, false);
    if (!found) cap->SetString(none, CAPITEM_CURRENT, false, nullptr, false);
    cap->SetNotify(true);
}
