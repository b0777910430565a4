// The hardware object's shading references: the black reference (dark
// signal, one per camera) and the white references (illumination profile,
// any number under names), taken by the camera API and kept byte for byte in
// files of the common data folder.
//
// Reference files are outside input to the camera API: a file is checked
// against the block layout the camera API writes (length, first word, tags)
// before any of it reaches the camera, and a file that does not match loads
// nothing. Files are written to a temporary file renamed over the old one, so
// a failed write never leaves a cut reference behind.
#include "hardware/parts/HardwareCalibration.h"

#include "hardware/parts/ShadingFiles.h"
#include "hardware/parts/HardwareLive.h"
#include "model/SourceHooks.h"

#include "common/KbException.h"
#include "common/TwainSourceDD.h"

#include "classlib/App.h"
#include "twain/Constants.h"

#include "base/Interaction.h"
#include "base/Text.h"

#include <cstring>
#include <new>

namespace {

// The texts of the shading list's special entries.
std::string Text(uint32_t id, const char* english) {
    std::string text;
    if (!AfxLoadString(id, &text) || text.empty()) text = english;
    return text;
}

} // namespace

std::string ShadingNoneText() { return Text(1402, "(None)"); }
std::string ShadingTemporaryText() { return Text(1403, "(Temporary)"); }

// ---------------------------------------------------------------------------
// Files.

std::string CHardwareCalibration::BlackPath() {
    return CommonDataFolder() + "Black." + m_facts.FileTag() + " bSrf";
}

std::string CHardwareCalibration::OlderBlackPath() {
    std::string type;
    m_facts.TypeName(&type);
    return CommonDataFolder() + "Black." + type + " bSrf";
}

std::string CHardwareCalibration::WhitePath(const std::string& name) {
    return CommonDataFolder() + name + "." + m_facts.FileTag() + " Srf";
}

// ---------------------------------------------------------------------------
// Takes.

int CHardwareCalibration::TakeBlack() {
    m_cancel.BeginCancellable();
    m_live.Switch(false);
    uint32_t length = 0;
    int32_t result = camapi::ucxGetBlackRefLength(m_facts.GuidLow(), m_facts.GuidHigh(), &length);
    std::vector<uint8_t> buffer;
    if (result == UCX_OK) {
        try {
            // A length below the block's own frame is no reference at all.
            if (length < kReferenceMinLength) result = UCX_ERR_GENERAL;
            else buffer.resize(length);
        } catch (const std::bad_alloc&) {
            result = UCX_ERR_NO_MEMORY;
        }
    }
    // A cancel given since the take began ends it here.
    if (result == UCX_OK && m_cancel.m_bAbort) result = UCX_ERR_ABORTED;
    if (result == UCX_OK) {
        result = camapi::ucxGetBlackRef(m_facts.GuidLow(), m_facts.GuidHigh(), nullptr, 0);
        if (result == UCX_OK) result = camapi::ucxSaveBlackRef(m_facts.GuidLow(), m_facts.GuidHigh(), buffer.data());
        if (result == UCX_OK) {
            if (WriteReferenceFile(BlackPath(), buffer)) {
                m_refs.m_bBlackRefValid = true;
            } else if (m_port.twainSource()) {
                m_port.twainSource()->SetCapValue(CAP_ERROR_INFO, 201, CAPITEM_CURRENT, false);
            }
        }
    }
    (void)ApiErrorText("CHardware::TakeBlackReference", result);
    m_live.Switch(true);
    return result;
}

bool CHardwareCalibration::TakeWhite() {
    m_cancel.BeginCancellable();
    m_live.Switch(false);
    // Taken without white balance and colour processing.
    m_live.PlainColours();
    bool taken = false;
    try {
        const int32_t us = camapi::ucxGetExposureTime(m_facts.GuidLow(), m_facts.GuidHigh());
        const UcxAcquisParams& params = m_live.LiveParams();
        const int32_t ticks = camapi::ucxMicroSecondsToTicks(m_facts.GuidLow(), m_facts.GuidHigh(), us, params.mode,
                                                             params.ccdtransferCode > 0 ? 1 : 0);
        const int32_t r = camapi::ucxGetWhiteRef(m_facts.GuidLow(), m_facts.GuidHigh(), ticks, nullptr, 0);
        int progress = 8;
        if (r == UCX_OK || r == UCX_ERR_WHITEREF_TOO_BRIGHT || r == UCX_ERR_WHITEREF_TOO_DARK) progress = r;
        if (m_port.twainSource()) m_port.twainSource()->SetCapValue(CAP_PROGRESS_INFO, progress, CAPITEM_CURRENT, false);
        taken = r == UCX_OK;
    } catch (...) {
        KbModuleLog().write(1, "Exception in GetWhiteReference->GetWhiteRef", "Hardware", __LINE__);
        taken = false;
    }
    m_live.RestoreColours(m_refs.m_bShadingFlag);
    m_live.Switch(true);
    return taken;
}

// ---------------------------------------------------------------------------
// Saving.

void CHardwareCalibration::SaveWhite(const std::string& name, bool isPath, bool overwrite) {
    uint32_t length = 0;
    if (camapi::ucxGetWhiteRefLength(m_facts.GuidLow(), m_facts.GuidHigh(), &length) != UCX_OK || length < kReferenceMinLength)
        return;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(length);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (camapi::ucxGetWhiteTable(m_facts.GuidLow(), m_facts.GuidHigh(), buffer.data()) != UCX_OK) return;

    const std::string path = isPath ? name : WhitePath(name);
    // An existing file is replaced only with leave: the overwrite flag, or
    // the user's OK.
    if (isPath && !overwrite && ReferenceFileExists(path)) {
        // The path goes in as text, never as a format.
        std::string question = Text(2058, "%s file already exists!\nOverwrite?");
        const size_t at = question.find("%s");
        if (at != std::string::npos) question.replace(at, 2, path);
        if (AfxMessageBox(question, pfbase::kMbOkCancel | pfbase::kMbTopmost) != pfbase::kIdOk) return;
    }
    if (!WriteReferenceFile(path, buffer)) {
        if (m_port.twainSource()) m_port.twainSource()->SetCapValue(CAP_ERROR_INFO, 201, CAPITEM_CURRENT, false);
        return;
    }
    if (isPath) return;
    if (m_port.sourceHooks().refillShadingList) m_port.sourceHooks().refillShadingList();
    if (CTWAINCap* list = m_port.capability(ICAP_SHADING_REFERENCE))
        list->SetString(name, CAPITEM_CURRENT, false, nullptr, false);
    // The list name is the reference now, not a file of the application's.
    m_applicationReferences.erase(name);
    m_refs.m_nShadingRefs[0] = 0;
}

// ---------------------------------------------------------------------------
// Loading.

void CHardwareCalibration::LoadReferences(const std::string& name, bool isPath, CTWAINCap* shadingReference) {
    m_live.Switch(false);
    m_refs.m_bWhiteRefValid = false;
    const std::string temporary = ShadingTemporaryText();
    if (name != temporary) {
        m_refs.m_bBlackRefValid = false;
        LoadBlack();
        if (shadingReference)
            shadingReference->SetString(temporary, CAPITEM_VALUE | CAPITEM_REMOVE, false, nullptr, false);
    }
    if (name != ShadingNoneText() && name != temporary && !name.empty()) {
        // The application's file: the entry of its base name stands for it
        // from now on. A list name is its file in the data folder, unless an
        // application's file stands for it.
        std::string path;
        if (isPath) {
            path = name;
            m_applicationReferences[ReferenceBaseName(name)] = name;
        } else {
            const auto found = m_applicationReferences.find(name);
            path = found != m_applicationReferences.end() ? found->second : WhitePath(name);
        }
        uint32_t length = 0;
        std::vector<uint8_t> buffer;
        const ReferenceCheck check =
            camapi::ucxGetWhiteRefLength(m_facts.GuidLow(), m_facts.GuidHigh(), &length) == UCX_OK
                ? ReadReferenceFile(path, length, kWhiteReferenceTag, &buffer)
                : ReferenceCheck::Length;
        if (check == ReferenceCheck::Valid) {
            if (camapi::ucxSetWhiteTable(m_facts.GuidLow(), m_facts.GuidHigh(), buffer.data()) == UCX_OK)
                m_refs.m_bWhiteRefValid = true;
        } else {
            KbModuleLog().write(1, "Exception in LoadShadingReference->SetWhiteTable: '" + path + "' " +
                                       ReferenceCheckText(check),
                                "Hardware", __LINE__);
        }
    }
    m_live.Switch(true);
}

void CHardwareCalibration::LoadBlack() {
    m_refs.m_bBlackRefValid = false;
    uint32_t length = 0;
    if (camapi::ucxGetBlackRefLength(m_facts.GuidLow(), m_facts.GuidHigh(), &length) != UCX_OK) return;
    const std::string path = BlackPath();
    const std::string older = OlderBlackPath();
    // The reference of the older name moves to the camera's own name once,
    // and only when it is a reference of this camera API.
    if (older != path && !ReferenceFileExists(path) && ReferenceFileExists(older)) {
        std::vector<uint8_t> bytes;
        if (ReadReferenceFile(older, length, kBlackReferenceTag, &bytes) == ReferenceCheck::Valid)
            WriteReferenceFile(path, bytes);
    }
    std::vector<uint8_t> buffer;
    const ReferenceCheck check = ReadReferenceFile(path, length, kBlackReferenceTag, &buffer);
    if (check != ReferenceCheck::Valid) {
        // A missing file is the usual first start and stays silent.
        if (check != ReferenceCheck::Missing)
            KbModuleLog().write(1, "CHardware::LoadBlackReference(): '" + path + "' " + ReferenceCheckText(check),
                                "Hardware", __LINE__);
        return;
    }
    if (camapi::ucxRestoreBlackRef(m_facts.GuidLow(), m_facts.GuidHigh(), buffer.data()) == UCX_OK)
        m_refs.m_bBlackRefValid = true;
}

// ---------------------------------------------------------------------------
// The hardware object's entry points.

