// The white balance of the 1394 cameras: four factors, one per position of
// the sensor's 2 x 2 colour cell, set from red, green and blue values or
// from the measured colour of a white area, and handed to a running live
// acquisition, as a changed colour saturation is.
#include "Cam1394Basic.h"

#include "CamFeatures.h"
#include "CameraTypes.h"
#include "ControlCore.h"
#include "GammaCurve.h"
#include "RecordBuilder.h"
#include "RoiColorMeans.h"
#include "UcxImpl.h"

#include <algorithm>

namespace ucx {
namespace {

// Keeps the four factors q_ in the order of the sensor's colour cell, behind wbLock_, and carries
// changes into the processing record and a live run. Red, green and blue values are spread over
// the cell by ToQuadruple; a measured colour is first taken back through gamma and colour matrix
// and then turned into new factors. A rectangle is measured at once when idle, otherwise on a
// preview frame. For a live run, copies of the acquisition and processing records are rebuilt and
// sent to the control core.
QuadrupleOrder OrderOf(uint32_t type) { return TraitsOf(int32_t(type)).quadrupleOrder; }

// Green fills two of the four places: red 2, green 1 and blue 1.5 give 1, 2, 1.5, 1 for kGrbg and
// 2, 1, 1, 1.5 for the default order.
void ToQuadruple(QuadrupleOrder order, double r, double g, double b, double q[4]) {
    switch (order) {
    case QuadrupleOrder::kGrbg: q[0] = g, q[1] = r, q[2] = b, q[3] = g; break;
    case QuadrupleOrder::kGbrg: q[0] = g, q[1] = b, q[2] = r, q[3] = g; break;
    default: q[0] = r, q[1] = g, q[2] = g, q[3] = b; break;
    }
}

bool Live(AcquisitionState state) { return IsLiveState(state); }

} // namespace

void Cam1394Basic::Quadruple(double out[4]) const {
    TKCriticalSectionAutoBlock hold(&wbLock_);
    std::copy(q_, q_ + 4, out);
}

void Cam1394Basic::SetQuadruple(const double in[4]) {
    TKCriticalSectionAutoBlock hold(&wbLock_);
    std::copy(in, in + 4, q_);
}

int32_t Cam1394Basic::SetWhiteBalance(double red, double green, double blue) {
    double q[4];
    ToQuadruple(OrderOf(type_), red, green, blue, q);
    SetQuadruple(q);
    process_.furtherFactors[0] = red;
    process_.furtherFactors[1] = green;
    process_.furtherFactors[2] = blue;
    std::copy(q, q + 4, process_.rawFactors);
    // A shading record in use holds its own copy of the factors, which has to follow.
    if (process_.stepData[0]) std::copy(q, q + 4, shadingF_->Record().factors);
    return Live(state_) ? ApplyWhiteBalanceOnline(q) : UCX_OK;
}

// The two green positions may differ, so their mean is returned: 1.0 and 1.2 read as 1.1.
int32_t Cam1394Basic::GetCurrentWhiteBalance(double* red, double* green, double* blue) {
    if (!red || !green || !blue) return UCX_ERR_PARAMETER;
    double q[4];
    Quadruple(q);
    switch (OrderOf(type_)) {
    case QuadrupleOrder::kGrbg: *red = q[1], *green = (q[0] + q[3]) / 2, *blue = q[2]; break;
    case QuadrupleOrder::kGbrg: *red = q[2], *green = (q[0] + q[3]) / 2, *blue = q[1]; break;
    default: *red = q[0], *green = (q[1] + q[2]) / 2, *blue = q[3]; break;
    }
    return UCX_OK;
}

int32_t Cam1394Basic::SetImageWhiteBalance(double red, double green, double blue) {
    const ColorMatrix& matrix = *matrixF_;
    if (saturationF_->Active()) {
        // Saturation -1, the lowest accepted value, is caught here and answered as a parameter
        // error, ahead of the check on the inverse.
        if (saturationF_->Value() + 1.0 <= 1e-12) return UCX_ERR_PARAMETER;
        if (!matrix.SaturationInverseValid()) return UCX_ERR_GENERAL;
    }
    if (!matrix.CurrentInverseValid()) return UCX_ERR_GENERAL;
    double v[3] = {red, green, blue};
    if (gammaF_->IsGammaActive()) {
        // Undo the gamma processing the delivered image went through.
        GammaCurve inverse;
        // A gamma of 0.5 is undone with a curve fitted for 2.0.
        inverse.Fit(1.0 / gammaF_->Value());
        for (double& c : v) c = inverse.Eval(c);
    }
    double w[3] = {v[0], v[1], v[2]};
    // The matrix is undone after the gamma, and only if its step data is set. The inverse is
    // stored row by row.
    if (process_.stepData[3]) {
        const double* m = matrix.CurrentInverse();
        for (int i = 0; i < 3; ++i) w[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
    }
    double q[4];
    Quadruple(q);
    if (*std::min_element(q, q + 4) <= 0.0) return UCX_ERR_PARAMETER;
    // The measured value of each position's colour over its present factor.
    double measured[4];
    ToQuadruple(OrderOf(type_), w[0], w[1], w[2], measured);
    double k[4];
    // Dividing by the present factor gives the colour before white balance. With factors of 1 and
    // a measured 50, 100, 80 in the default order, k is 50, 100, 100, 80 and the new factors are
    // 2, 1, 1, 1.25: the strongest position gets 1 and the others are raised to it.
    for (int i = 0; i < 4; ++i) k[i] = measured[i] / q[i];
    // Undoing the matrix can yield zero or negative colours, which would make the division below
    // meaningless.
    if (!(*std::min_element(k, k + 4) > 0.0)) return UCX_ERR_PARAMETER;
    const double K = *std::max_element(k, k + 4);
    for (int i = 0; i < 4; ++i) q[i] = K / k[i];
    SetQuadruple(q);
    std::copy(q, q + 4, process_.rawFactors);
    return Live(state_) ? ApplyWhiteBalanceOnline(q) : UCX_OK;
}

// Outside the idle state, success means only that the rectangle was noted. When idle, the first
// buffer in use is measured and the result is returned directly.
int32_t Cam1394Basic::SetWhiteBalanceFromRect(const int32_t* rect) {
    if (!rect) return UCX_ERR_PARAMETER;
    if (state_ != AcquisitionState::kIdleOrSingle) {
        // Measured on the next preview frame.
        SetPendingWhiteBalanceRect(rect);
        return UCX_OK;
    }
    if (buffers_.inUse() < 1) return UCX_ERR_GENERAL;
    double r = 0, g = 0, b = 0;
    const int32_t m = RoiColorMeans(rect[0], rect[1], rect[2], rect[3], &buffers_.at(0).image, &r, &g, &b);
    if (m != UCX_OK) return m;
    return SetImageWhiteBalance(r, g, b);
}

// Reading does not clear the pending flag, and rect is left alone when nothing is pending.
bool Cam1394Basic::PendingWhiteBalanceRect(int32_t rect[4]) const {
    TKCriticalSectionAutoBlock hold(&wbRectLock_);
    if (!wbPending_.load()) return false;
    std::copy(wbPendingRect_, wbPendingRect_ + 4, rect);
    return true;
}

void Cam1394Basic::ApplySaturation() {
    matrixF_->ApplySaturation(saturationF_->Active(), saturationF_->Value());
    if (!IsLiveState(state_) || !owner_) return;
    // Works on copies, so the records in force are replaced only after both the build and the send
    // succeed.
    DvcAcquisParams acq = acq_;
    DvcProcessParams process = process_;
    if (BuildRecords(stored_.params, acq, process, kBuildShadingInfoOnly | kBuildNoExposure | kBuildKeepCompletion) ==
            UCX_OK &&
        owner_->Core().SetOnlineParameter(guidLo_, guidHi_, &acq, &process) == 0) {
        acq_ = acq;
        process_ = process;
    }
}

int32_t Cam1394Basic::ApplyWhiteBalanceOnline(const double quadruple[4]) {
    const AcquisitionState state = state_;
    if (state == AcquisitionState::kIdleOrSingle || state == AcquisitionState::kCallerList)
        return UCX_ERR_NOT_STARTED;
    if (!owner_) return UCX_ERR_NO_CAMERA;
    DvcAcquisParams acq = acq_;
    DvcProcessParams process = process_;
    const UcxAcquisParams pars = stored_.params;
    ShadingProcessRecord& shading = shadingF_->Record();
    if (pars.bwhitebalance && (pars.buseblackref || pars.busewhiteref)) {
        std::copy(quadruple, quadruple + 4, shading.factors);
        shading.whiteBalance = 1;
    }
    // The builder computes the shading data again with the new factors.
    BuildRecords(pars, acq, process, 0);
    if (owner_->Core().SetOnlineParameter(guidLo_, guidHi_, &acq, &process) != 0) return UCX_ERR_PARAMETER;
    if (pars.mode == 5 || pars.mode == 6) {
        process_.furtherFactors[0] = quadruple[0];
        process_.furtherFactors[1] = quadruple[1];
        process_.furtherFactors[2] = quadruple[3];
    }
    // From the rebuilt copy only the shading pointer is taken over, and only once the control core
    // has accepted the records.
    process_.stepData[0] = process.stepData[0];
    std::copy(quadruple, quadruple + 4, process_.rawFactors);
    return UCX_OK;
}

} // namespace ucx
