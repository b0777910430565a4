// The gamma processing of the 1394 cameras.
#include "CamGamma.h"

#include "CameraTypes.h"
#include "GammaCurve.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace ucx {
namespace {

// Applies a gamma curve in two ways: as DIB tables handed to the control core when the transfer
// code is 219, and as lookups in memory on preview frames of 10, 12 or 14 bits. One call fills the
// tables for both. ActivateGammaProcessing rebuilds them and marks them changed;
// UpdateCameraTables sends them when the transfer calls for them and the camera does not hold them
// already.
constexpr int32_t kTransferGammaTables = 219;

} // namespace

void FillGammaTables(double gamma, int32_t bits, uint16_t* samples, uint8_t* table8, uint8_t* dib) {
    GammaCurve curve;
    curve.Fit(gamma);
    // samples and dib must hold 2^bits entries, table8 256.
    const uint32_t count = 1u << bits;
    const double top = double(count - 1);
    for (uint32_t i = 0; i < count; ++i) {
        // Curve values outside 0 to 1 are limited below, as they would wrap in the narrower type.
        const double v = std::floor(curve.Eval(i / top) * top + 0.5);
        samples[i] = uint16_t(std::min(top, std::max(0.0, v)));
    }
    for (uint32_t i = 0; i < 256; ++i) {
        const double v = std::floor(curve.Eval(i / 255.0) * 255.0 + 0.5);
        table8[i] = uint8_t(std::min(255.0, std::max(0.0, v)));
    }
    // bits must be at least 8, or the shift would be negative. At 12 bits, sample 1000 takes
    // table8[62].
    for (uint32_t i = 0; i < count; ++i) dib[i] = table8[i >> (bits - 8)];
}

int32_t CamGamma::Bits() const {
    // The tables are indexed by the camera's samples: 8 to 16 bits.
    const int32_t bits = int32_t(port_.camera.BitDepth);
    return std::min(16, std::max(8, bits));
}

int32_t CamGamma::ActivateGammaProcessing(const UcxGamma* record) {
    if (!record) return UCX_ERR_PARAMETER;
    // Switching off comes before the range check, so it holds even when the record's gamma is
    // refused.
    if (record->bActive == 0) active_ = 0;
    // Written as a negated test so that NaN, which fails both comparisons, is refused too.
    if (!(record->gamma >= 0.2 && record->gamma <= 5.0)) return UCX_ERR_PARAMETER;
    const int32_t wasActive = active_.load();
    const double previous = gamma_;
    active_ = record->bActive;
    gamma_ = record->gamma;
    if (!active_) {
        UpdateLive();
        return UCX_OK;
    }
    bool allocated = false;
    const size_t count = size_t(1) << Bits();
    // The three tables are sized and cleared together, so the size of samples_ speaks for all of
    // them; it differs when the bit depth has changed.
    if (samples_.size() != count) {
        try {
            samples_.assign(count, 0);
            table8_.assign(256, 0);
            dib_.assign(count, 0);
        } catch (const std::bad_alloc&) {
            samples_.clear();
            table8_.clear();
            dib_.clear();
            active_ = 0;
            return UCX_ERR_NO_MEMORY;
        }
        allocated = true;
    }
    if (!allocated && previous == gamma_ && (wasActive != 0) == (active_ != 0)) return UCX_OK;
    FillGammaTables(gamma_, Bits(), samples_.data(), table8_.data(), dib_.data());
    // Has to be set before UpdateLive: tables that are loaded and not marked as changed are not
    // sent again.
    port_.tables.gammaChanged = true;
    UpdateLive();
    return UCX_OK;
}

int32_t CamGamma::SetGammaActive(int32_t flag) {
    if ((flag != 0) == (active_ != 0)) return UCX_OK;
    const UcxGamma record{flag, gamma_};
    active_ = flag;
    return ActivateGammaProcessing(&record);
}

void CamGamma::UpdateLive() {
    int32_t transferCode = 0;
    if (port_.liveTransfer && port_.liveTransfer(transferCode)) UpdateCameraTables(transferCode);
}

void CamGamma::UpdateCameraTables(int32_t transferCode) {
    const ControlCore* core = port_.link.core();
    if (!core) return;
    const int32_t length = 1 << Bits();
    if (!active_) {
        // Null tables are sent only while the gamma tables are the ones loaded, so a client's own
        // tables stay.
        if (port_.tables.gammaLoaded) {
            core->Set_DIBLuts(port_.link.lo(), port_.link.hi(), nullptr, nullptr, nullptr, nullptr, length);
            port_.tables.clientSet = false;
            port_.tables.gammaLoaded = false;
        }
        return;
    }
    if (transferCode != kTransferGammaTables || dib_.empty()) return;
    if (port_.tables.gammaLoaded && !port_.tables.gammaChanged) return;
    const uint8_t* t = dib_.data();
    // A monochrome sensor gets the table in the mono place, the others the same table for red,
    // green and blue.
    if (TraitsOf(port_.link.type()).monochromeSensor)
        core->Set_DIBLuts(port_.link.lo(), port_.link.hi(), t, nullptr, nullptr, nullptr, length);
    else
        core->Set_DIBLuts(port_.link.lo(), port_.link.hi(), nullptr, t, t, t, length);
    port_.tables.gammaLoaded = true;
    port_.tables.gammaChanged = false;
}

void CamGamma::ApplyToPreview(DvcImage& image, int32_t k) const {
    if (!active_ || image.format == DVC_FORMAT_DIB || samples_.empty()) return;
    const int32_t bits = image.bitDepth;
    if (bits != 10 && bits != 12 && bits != 14) return;
    if (k > 4 || k < 0) return;
    const size_t n = size_t(std::max(0, image.width)) * size_t(std::max(0, image.height));
    void* planes[3] = {image.data, nullptr, nullptr};
    int count = 1;
    if (image.format == DVC_FORMAT_PLANES) {
        planes[0] = image.plane[0];
        planes[1] = image.plane[1];
        planes[2] = image.plane[2];
        count = 3;
    }
    const size_t top = samples_.size() - 1;
    for (int p = 0; p < count; ++p) {
        if (!planes[p]) continue;
        // With k 2 or 4 the samples are bytes and go through the 256-entry table; otherwise they
        // are 16-bit words indexing the full-depth one.
        if (k == 2 || k == 4) {
            auto* bytes = static_cast<uint8_t*>(planes[p]);
            for (size_t i = 0; i < n; ++i) bytes[i] = table8_[bytes[i]];
        } else {
            // A sample above the camera's depth takes the table's last entry.
            auto* words = static_cast<uint16_t*>(planes[p]);
            for (size_t i = 0; i < n; ++i) words[i] = samples_[std::min<size_t>(words[i], top)];
        }
    }
}

} // namespace ucx
