#pragma once
// The colour matrices of a 1394 camera: the three presets of its type and
// the client's matrix, the one in force (the base) with the saturation
// matrix multiplied in, and the inverses the white balance of an image
// measures through. A client's chart is calibrated by the control core.
// The 3 x 3 arithmetic is kept in free functions beside it.
//
// Threads: the client's; the record builder hands the current matrix to
// the control core on it.
#include "CoreLink.h"
#include "FeatureInterfaces.h"

#include <cstdint>

namespace ucx {

// I + s (I - L), every row of L the luminance weights.
void SaturationMatrix(double s, double out[9]);
// Inverse of a 3 x 3 matrix (the library's inversion); false when it is
// singular.
bool Invert3(const double in[9], double out[9]);
void Multiply3(const double a[9], const double b[9], double out[9]);

class CamColorMatrix : public ColorMatrixIF {
public:
    explicit CamColorMatrix(const CoreLink& link);
    int32_t Init();
    int32_t CalibrateColors(int32_t model, const void* measured, UcxColorMatrix* out, int32_t option) override;
    int32_t SetColorMatrix(const UcxColorMatrix* matrix) override;
    int32_t ResetColorMatrix() override;
    int32_t GetColorMatrix(UcxColorMatrix* matrix) override;
    // Index 0 to 3 (3: the client matrix); larger does nothing.
    void Select(int32_t index);
    int32_t Index() const { return index_; }
    // The matrix processing uses, its inverse and whether that is valid.
    double* Current() { return bank_[1]; }
    const double* CurrentInverse() const { return bank_[2]; }
    bool CurrentInverseValid() const { return currentInverseValid_; }
    const double* Base() const { return base_; }
    // Saturation: the matrix and the product with the base.
    void ApplySaturation(bool active, double s);
    const double* SaturationInverse() const { return bank_[0]; }
    bool SaturationInverseValid() const { return saturationInverseValid_; }
    const double* SaturationMatrixValues() const { return saturation_; }
    void SetPreset(int slot, const double m[9]);

private:
    // Makes matrix j (3: the client's) the base and the current matrix.
    void Load(int32_t j);
    const CoreLink& link_;
    double working_[9];
    double base_[9];
    double baseInverse_[9];
    double saturation_[9];
    double bank_[7][9];
    int32_t index_ = -1;
    bool baseInverseValid_ = false;
    bool currentInverseValid_ = false;
    bool saturationInverseValid_ = true;
};

} // namespace ucx
