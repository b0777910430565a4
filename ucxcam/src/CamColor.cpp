// Gamma, colour saturation and the colour matrices of the 1394 cameras.
#include "CamFeatures.h"
#include "CameraTypes.h"
#include "ControlCore.h"
#include "GammaCurve.h"
#include "Matrix.h"
#include "RecordBuilder.h"
#include "UcxImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ucx {
namespace {

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr double kLuminance[3] = {0.299, 0.587, 0.114};
constexpr int32_t kTransferGammaTables = 219;
constexpr int32_t kChartPatches = 24;

void Copy9(double* to, const double* from) { std::memcpy(to, from, 9 * sizeof(double)); }

bool Live(AcquisitionState state) { return IsLiveState(state); }

} // namespace

// ---- arithmetic --------------------------------------------------------------

void FillGammaTables(double gamma, int32_t bits, uint16_t* samples, uint8_t* table8, uint8_t* dib) {
    GammaCurve curve;
    curve.Fit(gamma);
    const uint32_t count = 1u << bits;
    const double top = double(count - 1);
    // Samples are scaled to 0..1, sent through the curve, scaled back and rounded to the nearest
    // integer. With 10 bits, count is 1024 and top 1023. The clamp comes before the cast because a
    // curve value outside 0..1 would not fit the table's type.
    for (uint32_t i = 0; i < count; ++i) {
        const double v = std::floor(curve.Eval(i / top) * top + 0.5);
        samples[i] = uint16_t(std::min(top, std::max(0.0, v)));
    }
    for (uint32_t i = 0; i < 256; ++i) {
        const double v = std::floor(curve.Eval(i / 255.0) * 255.0 + 0.5);
        table8[i] = uint8_t(std::min(255.0, std::max(0.0, v)));
    }
    // Maps a full-depth sample to 8 bits by its upper bits: at 12 bits, sample 2048 shifts by 4
    // and takes entry 128. The shift needs a depth of at least 8, which Gamma::Bits guarantees.
    for (uint32_t i = 0; i < count; ++i) dib[i] = table8[i >> (bits - 8)];
}

void SaturationMatrix(double s, double out[9]) {
    // Each row sums to 1 because the luminance weights do, so greys keep their value. For s = 1
    // the first row is 1.701, -0.587, -0.114; s = 0 gives the identity, and s = -1 makes each row
    // the weights themselves, a grey image.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * r + c] = (r == c ? 1.0 + s : 0.0) - s * kLuminance[c];
}

// Works on copies, so in and out may be the same array. Without an inverse, out keeps its old
// contents and only the return value tells.
bool Invert3(const double in[9], double out[9]) {
    double a[9], r[9];
    Copy9(a, in);
    DoubleMatrix from{a, 3, 3};
    DoubleMatrix to{r, 3, 3};
    if (InvertMatrix(&to, &from) != kMatrixOk) return false;
    Copy9(out, r);
    return true;
}

// Computes a times b. The temporaries allow out to be one of the factors, as the result is copied
// only at the end.
void Multiply3(const double a[9], const double b[9], double out[9]) {
    double x[9], y[9], r[9];
    Copy9(x, a);
    Copy9(y, b);
    DoubleMatrix A{x, 3, 3};
    DoubleMatrix B{y, 3, 3};
    DoubleMatrix C{r, 3, 3};
    if (MultiplyMatrix(&C, &A, &B) == kMatrixOk) Copy9(out, r);
}

// ---- Gamma -------------------------------------------------------------------

int32_t Cam1394Basic::Gamma::Bits() const {
    // The tables are indexed by the camera's samples: 8 to 16 bits.
    const int32_t bits = int32_t(cam_.cameraInfo_.BitDepth);
    return std::min(16, std::max(8, bits));
}

int32_t Cam1394Basic::Gamma::ActivateGammaProcessing(const UcxGamma* record) {
    if (!record) return UCX_ERR_PARAMETER;
    // A request to switch off takes effect even if the gamma value that comes with it is refused
    // below.
    if (record->bActive == 0) active_ = 0;
    // Written as a negated range so that a NaN is refused too.
    if (!(record->gamma >= 0.2 && record->gamma <= 5.0)) return UCX_ERR_PARAMETER;
    const int32_t wasActive = active_.load();
    const double previous = gamma_;
    active_ = record->bActive;
    gamma_ = record->gamma;
    if (!active_) {
        if (Live(cam_.state_)) UpdateCameraTables(cam_.stored_.params.ccdtransferCode);
        return UCX_OK;
    }
    bool allocated = false;
    const size_t count = size_t(1) << Bits();
    // The table size follows the camera's bit depth, so the tables are allocated at first use and
    // again when the depth changes.
    if (samples_.size() != count) {
        try {
            samples_.assign(count, 0);
            table8_.assign(256, 0);
            dib_.assign(count, 0);
        } catch (const std::bad_alloc&) {
            // A failure may leave some tables resized and others not. All are emptied, since the
            // other methods take an empty table as having nothing to apply.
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
    cam_.gammaChanged_ = true;
    if (Live(cam_.state_)) UpdateCameraTables(cam_.stored_.params.ccdtransferCode);
    return UCX_OK;
}

int32_t Cam1394Basic::Gamma::SetGammaActive(int32_t flag) {
    if ((flag != 0) == (active_ != 0)) return UCX_OK;
    const UcxGamma record{flag, gamma_};
    active_ = flag;
    return ActivateGammaProcessing(&record);
}

void Cam1394Basic::Gamma::UpdateCameraTables(int32_t transferCode) {
    if (!cam_.owner_) return;
    const ControlCore& core = cam_.owner_->Core();
    const int32_t length = 1 << Bits();
    if (!active_) {
        // Null tables remove the ones loaded earlier. The flag keeps this to one call and leaves
        // the core alone if gamma never loaded a table.
        if (cam_.gammaLoaded_) {
            core.Set_DIBLuts(cam_.guidLo_, cam_.guidHi_, nullptr, nullptr, nullptr, nullptr, length);
            cam_.clientLutSet_ = false;
            cam_.gammaLoaded_ = false;
        }
        return;
    }
    if (transferCode != kTransferGammaTables || dib_.empty()) return;
    if (cam_.gammaLoaded_ && !cam_.gammaChanged_) return;
    const uint8_t* t = dib_.data();
    // A monochrome sensor takes the table in the first slot; a colour sensor leaves that empty and
    // gets the same table for each of its three channels.
    if (TraitsOf(int32_t(cam_.type_)).monochromeSensor)
        core.Set_DIBLuts(cam_.guidLo_, cam_.guidHi_, t, nullptr, nullptr, nullptr, length);
    else
        core.Set_DIBLuts(cam_.guidLo_, cam_.guidHi_, nullptr, t, t, t, length);
    cam_.gammaLoaded_ = true;
    cam_.gammaChanged_ = false;
}

void Cam1394Basic::Gamma::ApplyToPreview(DvcImage& image, int32_t k) const {
    if (!active_ || image.format == DVC_FORMAT_DIB || samples_.empty()) return;
    const int32_t bits = image.bitDepth;
    if (bits != 10 && bits != 12 && bits != 14) return;
    if (k > 4 || k < 0) return;
    // A negative dimension counts as 0, and the product is formed in size_t so that it does not
    // overflow an int.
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
        // For k of 2 or 4 the samples are bytes, and the 256 entries of table8_ cover each of
        // them. For 0, 1 and 3 they are 16-bit words.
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

// ---- ColorMatrix ------------------------------------------------------------

Cam1394Basic::ColorMatrix::ColorMatrix(Cam1394Basic& cam) : cam_(cam) {
    Copy9(working_, kIdentity);
    Copy9(base_, kIdentity);
    Copy9(baseInverse_, kIdentity);
    Copy9(saturation_, kIdentity);
    // Layout of the bank: 0 the inverse of the saturation matrix, 1 the matrix in force, 2 its
    // inverse, 3 to 5 the presets, 6 the client's matrix.
    for (auto& m : bank_) Copy9(m, kIdentity);
}

// Only stores the preset; it comes into force when Load next reads that slot. Slots outside 0 to 2
// are ignored.
void Cam1394Basic::ColorMatrix::SetPreset(int slot, const double m[9]) {
    if (slot >= 0 && slot < 3) Copy9(bank_[3 + slot], m);
}

int32_t Cam1394Basic::ColorMatrix::Init() {
    ResetColorMatrix();
    // The camera maker's three presets per type are calibration data we do
    // not hold: identity presets, until a calibration supplies them.
    for (int slot = 0; slot < 3; ++slot) SetPreset(slot, kIdentity);
    // Load, unlike Select, leaves index_ alone, so a negative index uses the first preset and
    // still reads as no choice made.
    Load(index_ < 0 ? 0 : index_);
    Copy9(saturation_, kIdentity);
    Copy9(bank_[0], kIdentity);
    saturationInverseValid_ = true;
    return baseInverseValid_ ? 1 : 0;
}

// Makes preset j, or the client's matrix for 3, the base. The matrix in force becomes that base
// without saturation, until ApplySaturation multiplies it in again. If the base has no inverse,
// bank_[2] keeps old values and currentInverseValid_ is false.
void Cam1394Basic::ColorMatrix::Load(int32_t j) {
    Copy9(working_, j == 3 ? bank_[6] : bank_[3 + j]);
    Copy9(base_, working_);
    baseInverseValid_ = Invert3(base_, baseInverse_);
    Copy9(bank_[1], base_);
    currentInverseValid_ = baseInverseValid_;
    if (baseInverseValid_) Copy9(bank_[2], baseInverse_);
}

void Cam1394Basic::ColorMatrix::Select(int32_t j) {
    if (j < 0 || j > 3) return;
    Load(j);
    index_ = j;
}

int32_t Cam1394Basic::ColorMatrix::CalibrateColors(int32_t model, const void* measured, UcxColorMatrix* out,
                                                   int32_t) {
    if (!measured || !out || !cam_.owner_) return UCX_ERR_PARAMETER;
    double matrix[9] = {};
    double statistics[64] = {};
    if (cam_.owner_->Core().ComputeColorMatrix9(1, nullptr, static_cast<const double*>(measured), kChartPatches, 3,
                                                model, matrix, statistics) != 0)
        return UCX_ERR_PARAMETER;
    std::memcpy(out->m, matrix, sizeof matrix);
    return UCX_OK;
}

int32_t Cam1394Basic::ColorMatrix::SetColorMatrix(const UcxColorMatrix* matrix) {
    if (!matrix) return UCX_ERR_PARAMETER;
    // Select(3) puts the new matrix in force at once. If preset 1 or 2 was chosen, it is selected
    // again and the client's matrix is merely stored. With 0 or -1 the matrix stays loaded while
    // index_ goes back to its old value.
    const int32_t previous = index_;
    Copy9(bank_[6], matrix->m);
    Select(3);
    if (previous == 3) return UCX_OK;
    if (previous == 0 || previous == -1)
        index_ = previous;   // the client matrix stays in force
    else if (previous == 1 || previous == 2)
        Select(previous);
    return UCX_OK;
}

int32_t Cam1394Basic::ColorMatrix::ResetColorMatrix() {
    // Only the stored client matrix is reset; the matrix in force changes at the next Load.
    Copy9(bank_[6], kIdentity);
    return UCX_OK;
}

int32_t Cam1394Basic::ColorMatrix::GetColorMatrix(UcxColorMatrix* matrix) {
    if (!matrix) return UCX_ERR_PARAMETER;
    Copy9(matrix->m, bank_[6]);
    return UCX_OK;
}

void Cam1394Basic::ColorMatrix::ApplySaturation(bool active, double s) {
    if (active) {
        SaturationMatrix(s, saturation_);
        // Saturation is the left factor, so it acts on colours the base matrix has already
        // corrected. At s = -1 the product has no inverse, which is why the validity flags must be
        // read before bank_[0] or bank_[2] is used.
        Multiply3(saturation_, base_, bank_[1]);
        currentInverseValid_ = Invert3(bank_[1], bank_[2]);
        saturationInverseValid_ = Invert3(saturation_, bank_[0]);
    } else {
        Copy9(bank_[1], base_);
        if (baseInverseValid_) Copy9(bank_[2], baseInverse_);
        currentInverseValid_ = baseInverseValid_;
    }
}

// ---- Saturation --------------------------------------------------------------

int32_t Cam1394Basic::Saturation::ActivateSaturationControl(const UcxSaturation* record) {
    if (!record) return UCX_ERR_PARAMETER;
    // The range matters only when switching on; an off request may carry a value outside it.
    if (record->bActive && !(record->saturation >= -1.0 && record->saturation <= 3.0)) return UCX_ERR_PARAMETER;
    active_ = record->bActive;
    value_ = record->saturation;
    cam_.matrixF_->ApplySaturation(active_ != 0, value_.load());
    if (IsLiveState(cam_.state_) && cam_.owner_) {
        // The records are changed as copies and kept only if both the build and the core's update
        // succeed, so acq_ and process_ go on describing what the core last accepted.
        DvcAcquisParams acq = cam_.acq_;
        DvcProcessParams process = cam_.process_;
        if (cam_.BuildRecords(cam_.stored_.params, acq, process,
                              kBuildShadingInfoOnly | kBuildNoExposure | kBuildKeepCompletion) == UCX_OK &&
            cam_.owner_->Core().SetOnlineParameter(cam_.guidLo_, cam_.guidHi_, &acq, &process) == 0) {
            cam_.acq_ = acq;
            cam_.process_ = process;
        }
    }
    return UCX_OK;
}

} // namespace ucx
