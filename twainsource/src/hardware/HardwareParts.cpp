// The hardware object's entry points into its parts: the capture, the
// colour measurements, the calibrations and the focus measure. Callers see
// one object; each part keeps its own state and locks (their headers).
#include "hardware/Hardware.h"

#include "common/Dib.h"
#include "twain/Constants.h"

#include <algorithm>
#include <cstdlib>
#include <string>

// Most methods here hand their arguments to one part and return its answer, adding no check or
// lock of their own. The focus measure is the exception and is worked out here: MeasureFocus feeds
// the pixels of a bitmap row by row into m_findFocus and writes the result to a capability.
// GetFocusIndicator later reads the same accumulator, so it reflects the last bitmaps measured.
// m_focusRect and m_findFocus persist between calls and have to fit each other.
pfbase::GlobalHandle CHardware::AcquireImage(TW_IMAGEINFO* info, pfbase::GlobalHandle reuse) {
    return m_capture.Acquire(info, reuse);
}

void CHardware::AbortAcquisition(bool wakeWaiter) { m_capture.Abort(wakeWaiter); }

CHardware::AutoExposureHold CHardware::HoldAutoExposure() { return m_capture.HoldExposure(); }

void CHardware::ReleaseAutoExposure(AutoExposureHold& hold) { m_capture.ReleaseExposure(hold); }

// Any colour code other than 0 counts as a colour camera.
bool CHardware::IsColorCamera() { return Summary().ColorCode != 0; }

int CHardware::TakeBlackReference() { return m_calibration.TakeBlack(); }

bool CHardware::GetWhiteReference() { return m_calibration.TakeWhite(); }

void CHardware::SaveShadingReference(const std::string& name, bool isPath, bool overwrite) {
    m_calibration.SaveWhite(name, isPath, overwrite);
}

void CHardware::LoadShadingReference(CTWAINCap* shadingReference) {
    std::string name;
    // Without a capability the name stays empty and the load still goes ahead. The false passed
    // below marks the text as a name, not a path.
    if (shadingReference) shadingReference->GetString(&name, CAPITEM_CURRENT, nullptr);
    LoadShadingReference(name, false, shadingReference);
}

void CHardware::LoadShadingReference(const std::string& name, bool isPath, CTWAINCap* shadingReference) {
    m_calibration.LoadReferences(name, isPath, shadingReference);
}

void CHardware::LoadBlackReference() { m_calibration.LoadBlack(); }

std::string CHardware::BlackReferencePath() { return m_calibration.BlackPath(); }

std::string CHardware::OlderBlackReferencePath() { return m_calibration.OlderBlackPath(); }

std::string CHardware::WhiteReferencePath(const std::string& name) { return m_calibration.WhitePath(name); }

// The initialisation's step for the references: the list from the files of
// this camera (the lifecycle points the source at this object before it
// initialises it), then the black reference of the last session back into
// the camera.
void CHardware::InitHookShadingListAndBlackReference() {
    // The hook is optional: when none is set, the list is skipped and the black reference is still
    // loaded.
    if (m_sourceHooks.refillShadingList) m_sourceHooks.refillShadingList();
    LoadBlackReference();
}

// The region is passed on unchecked, so a null pointer reaches the colour part as it is.
int CHardware::DoWhiteBalance(const pfui::RECT* region) { return m_colour.BalanceWhite(region); }

bool CHardware::CalibrateColors(const pfui::RECT* region, std::string* message) {
    return m_colour.CalibrateChart(region, message);
}

bool CHardware::ApplyColorProcessing() { return m_colour.SendColourProcessing(); }

void CHardware::ApplyDefaultColorMatrix() { m_colour.SelectDefaultMatrix(); }

bool CHardware::CalibrateScanner(std::string* message) { return m_calibration.RunScannerSteps(message); }

void CHardware::GetScannerCalibrationStep(int index, std::string* name, bool* isCurrent, int* status) {
    m_calibration.ScannerStep(index, name, isCurrent, status);
}

// Locks the bitmap only for the measurement and never frees it, so the handle stays the caller's.
// With both focus capabilities off it returns before locking, and the focus value keeps its last
// content.
void CHardware::MeasureFocus(pfbase::GlobalHandle bitmap) {
    if (!(GetCapNumber(CAP_FIND_FOCUS) > 0 || GetCapNumber(CAP_USE_ZOOM_FOCUS) != 0)) return;
    auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(bitmap));
    if (!header) return;
    if (header->biBitCount == 24 && header->biWidth > 0) {
        const int width = header->biWidth;
        const int height = std::abs(header->biHeight);
        if (GetCapNumber(CAP_ZOOM_FOCUS) == 1) {
            const pfui::RECT whole{0, 0, width, height};
            // Resetting only on a changed rectangle lets successive bitmaps of one size share the
            // accumulator. For any other zoom setting, m_focusRect stays as it was.
            if (!(whole == m_focusRect)) {
                m_findFocus.Reset();
                m_findFocus.SetWidth(width);
                m_focusRect = whole;
            }
        }
        if (m_findFocus.HasWidth()) {
            const uint32_t stride = DIBBytesPerLine(uint32_t(width), 24);
            const uint8_t* bits = DIBBitsPointer(header);
            const pfui::RECT r = m_focusRect;
            // Rows and columns within the bitmap and the accumulator only.
            const int firstRow = std::max(0, height - r.bottom);
            // The rectangle counts from the top, the rows from the bottom of the picture. With
            // height 480, top 100 and bottom 200, rows 280 to 379 are read.
            const int endRow = std::min(height - r.top, height - 1);
            const int firstColumn = std::max(0, r.left);
            // The third limit keeps x - r.left below the accumulator's width, as firstColumn keeps
            // it from going negative.
            const int endColumn = std::min({r.right, width - 1, r.left + m_findFocus.Width()});
            for (int y = firstRow; y < endRow; ++y) {
                const uint8_t* row = bits + size_t(y) * stride;
                // Only the first byte of each three-byte pixel is read, blue in a DIB; tripled, it
                // equals the channel sum of a grey pixel.
                for (int x = firstColumn; x < endColumn; ++x) m_findFocus.SetValue(x - r.left, 3u * row[3 * x]);
                m_findFocus.AccumulateRow();
            }
            m_findFocus.Evaluate();
        }
    }
    pfbase::GlobalUnlock(bitmap);
    // This also runs for a bitmap that is not 24-bit, which then publishes the accumulator's
    // existing measure.
    if (CTWAINCap* value = FindCap(CAP_FOCUS_VALUE))
        value->SetValue(double(m_findFocus.Measure()), CAPITEM_CURRENT, false, nullptr, false);
}

bool CHardware::BuildGradationTables() { return m_live.MakeTables(); }

void CHardware::SetDefaultParameters() { m_colour.ResetParameters(); }

// Both positions use the same range, 0 to height, so the current mark can be compared directly
// with the maximum.
void CHardware::GetFocusIndicator(uint32_t height, int32_t* current, int32_t* maximum) {
    *current = int32_t(m_findFocus.GetIndicatorPos(m_findFocus.Measure(), 0, height));
    *maximum = int32_t(m_findFocus.GetIndicatorPos(m_findFocus.Max(), 0, height));
}
