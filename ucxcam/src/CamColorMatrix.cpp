// The colour matrices of the 1394 cameras and their 3 x 3 arithmetic.
#include "CamColorMatrix.h"

#include "Matrix.h"

#include <cstring>

namespace ucx {
namespace {

// Keeps the camera's colour matrices in one bank and derives from them the matrix that processing
// uses. In bank_, 0 is the inverse of the saturation matrix, 1 the current matrix, 2 its inverse,
// 3 to 5 the presets and 6 the client's matrix. Load copies a preset or the client's matrix to the
// base and makes the current matrix equal to it. ApplySaturation then multiplies the saturation
// in, so it has to follow a Load for the saturation to count.
constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr double kLuminance[3] = {0.299, 0.587, 0.114};
constexpr int32_t kChartPatches = 24;

void Copy9(double* to, const double* from) { std::memcpy(to, from, 9 * sizeof(double)); }

} // namespace

void SaturationMatrix(double s, double out[9]) {
    // Each row sums to 1, as the weights do, so a grey pixel keeps its level. With s = 0.5 the
    // first row is 1.3505, -0.2935, -0.057.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * r + c] = (r == c ? 1.0 + s : 0.0) - s * kLuminance[c];
}

bool Invert3(const double in[9], double out[9]) {
    double a[9], r[9];
    // Local arrays let `in` and `out` be the same array, and `out` keeps its old values when the
    // inversion fails.
    Copy9(a, in);
    DoubleMatrix from{a, 3, 3};
    DoubleMatrix to{r, 3, 3};
    if (InvertMatrix(&to, &from) != kMatrixOk) return false;
    Copy9(out, r);
    return true;
}

void Multiply3(const double a[9], const double b[9], double out[9]) {
    double x[9], y[9], r[9];
    Copy9(x, a);
    Copy9(y, b);
    DoubleMatrix A{x, 3, 3};
    DoubleMatrix B{y, 3, 3};
    DoubleMatrix C{r, 3, 3};
    if (MultiplyMatrix(&C, &A, &B) == kMatrixOk) Copy9(out, r);
}

CamColorMatrix::CamColorMatrix(const CoreLink& link) : link_(link) {
    Copy9(working_, kIdentity);
    Copy9(base_, kIdentity);
    Copy9(baseInverse_, kIdentity);
    Copy9(saturation_, kIdentity);
    for (auto& m : bank_) Copy9(m, kIdentity);
}

void CamColorMatrix::SetPreset(int slot, const double m[9]) {
    if (slot >= 0 && slot < 3) Copy9(bank_[3 + slot], m);
}

int32_t CamColorMatrix::Init() {
    ResetColorMatrix();
    // The camera maker's three presets per type are calibration data we do
    // not hold: identity presets, until a calibration supplies them.
    for (int slot = 0; slot < 3; ++slot) SetPreset(slot, kIdentity);
    Load(index_ < 0 ? 0 : index_);
    Copy9(saturation_, kIdentity);
    Copy9(bank_[0], kIdentity);
    saturationInverseValid_ = true;
    return baseInverseValid_ ? 1 : 0;
}

void CamColorMatrix::Load(int32_t j) {
    Copy9(working_, j == 3 ? bank_[6] : bank_[3 + j]);
    Copy9(base_, working_);
    baseInverseValid_ = Invert3(base_, baseInverse_);
    Copy9(bank_[1], base_);
    currentInverseValid_ = baseInverseValid_;
    if (baseInverseValid_) Copy9(bank_[2], baseInverse_);
}

void CamColorMatrix::Select(int32_t j) {
    if (j < 0 || j > 3) return;
    Load(j);
    index_ = j;
}

int32_t CamColorMatrix::CalibrateColors(int32_t model, const void* measured, UcxColorMatrix* out, int32_t) {
    const ControlCore* core = link_.core();
    if (!measured || !out || !core) return UCX_ERR_PARAMETER;
    double matrix[9] = {};
    double statistics[64] = {};
    // `measured` is read as doubles. `out` is written only on success, and the result is not put
    // in force here: that takes SetColorMatrix.
    if (core->ComputeColorMatrix9(1, nullptr, static_cast<const double*>(measured), kChartPatches, 3, model, matrix,
                                  statistics) != 0)
        return UCX_ERR_PARAMETER;
    std::memcpy(out->m, matrix, sizeof matrix);
    return UCX_OK;
}

int32_t CamColorMatrix::SetColorMatrix(const UcxColorMatrix* matrix) {
    if (!matrix) return UCX_ERR_PARAMETER;
    const int32_t previous = index_;
    Copy9(bank_[6], matrix->m);
    // Loads the client matrix in any case; if preset 1 or 2 was selected, it is loaded again below
    // and the client matrix just waits in bank_[6].
    Select(3);
    if (previous == 3) return UCX_OK;
    if (previous == 0 || previous == -1)
        index_ = previous;   // the client matrix stays in force
    else if (previous == 1 || previous == 2)
        Select(previous);
    return UCX_OK;
}

int32_t CamColorMatrix::ResetColorMatrix() {
    Copy9(bank_[6], kIdentity);
    return UCX_OK;
}

int32_t CamColorMatrix::GetColorMatrix(UcxColorMatrix* matrix) {
    if (!matrix) return UCX_ERR_PARAMETER;
    Copy9(matrix->m, bank_[6]);
    return UCX_OK;
}

void CamColorMatrix::ApplySaturation(bool active, double s) {
    if (active) {
        SaturationMatrix(s, saturation_);
        // The product starts from the base, not from the current matrix, so repeated calls with
        // different s do not build up.
        Multiply3(saturation_, base_, bank_[1]);
        currentInverseValid_ = Invert3(bank_[1], bank_[2]);
        saturationInverseValid_ = Invert3(saturation_, bank_[0]);
    } else {
        Copy9(bank_[1], base_);
        // With a singular base, bank_[2] keeps older numbers, so currentInverseValid_ must be
        // checked before the inverse is used.
        if (baseInverseValid_) Copy9(bank_[2], baseInverse_);
        currentInverseValid_ = baseInverseValid_;
    }
}

} // namespace ucx
