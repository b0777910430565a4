#pragma once
// Expansions of the chromaticity models: the chromaticity x and y of a colour
// are fitted on terms of the sensor chromaticities r, g, b, its intensity on
// the plain R, G, B. Row 0 of a fitted matrix gives x, row 2 gives y (both
// from the chromaticity terms), row 1 the intensity from R, G, B.
class DMatrix;
class DVektor;
class Sensor_RGB;

class RGBrgbErweiterung000 {
public:
    RGBrgbErweiterung000();
    RGBrgbErweiterung000(const RGBrgbErweiterung000&) = default;
    RGBrgbErweiterung000& operator=(const RGBrgbErweiterung000&) = default;
    virtual ~RGBrgbErweiterung000();

    virtual int UpdateVektor_RGB(double R, double G, double B, double* out);
    virtual int UpdateVektor_RGB(int R, int G, int B, double* out);
    virtual int UpdateVektor_RGB(int R, int G, int B, DVektor* out);
    virtual int InitVektor_RGB(Sensor_RGB* rgb);
    virtual int UpdateVektor_rgb(double R, double G, double B, double* out) = 0;
    virtual int UpdateVektor_rgb(int R, int G, int B, double* out);
    virtual int UpdateVektor_rgb(int R, int G, int B, DVektor* out);
    virtual int InitVektor_rgb(Sensor_RGB* rgb);
    // The estimate of the (x, Y, y) model from a fitted 3 x nChrom matrix;
    // 1, or 0 with X, Y, Z untouched when C is too small for the terms.
    virtual int ComputeXYZ(double R, double G, double B, DMatrix* C, double& X, double& Y, double& Z);
    // The estimate of the (x, I, y) model, I = X + Y + Z; 1, or 0 as above.
    virtual int ComputeXYZ1(double R, double G, double B, DMatrix* C, double& X, double& Y, double& Z);

    int nRGB;
    double RGB[50];
    int nChrom;
    double chrom[50];

private:
    // Steps shared by both estimates: the clamped chromaticity (x, y) and the
    // intensity of row 1; false when C does not fit.
    bool Schaetze(double R, double G, double B, const DMatrix* C, double& x, double& y, double& intensitaet);
};

// r, g, b with S = R + G + B raised to 1 whenever it is below 1.
class RGBrgbErweiterung001 : public RGBrgbErweiterung000 {
public:
    RGBrgbErweiterung001();
    ~RGBrgbErweiterung001() override;
    using RGBrgbErweiterung000::UpdateVektor_rgb;
    int UpdateVektor_rgb(double R, double G, double B, double* out) override;
};

// r, g, b, r², g², b².
class RGBrgbErweiterung002 : public RGBrgbErweiterung000 {
public:
    RGBrgbErweiterung002();
    ~RGBrgbErweiterung002() override;
    using RGBrgbErweiterung000::UpdateVektor_rgb;
    int UpdateVektor_rgb(double R, double G, double B, double* out) override;
};

// r, g, b, r², g², b², r³, g³, b³.
class RGBrgbErweiterung003 : public RGBrgbErweiterung000 {
public:
    RGBrgbErweiterung003();
    ~RGBrgbErweiterung003() override;
    using RGBrgbErweiterung000::UpdateVektor_rgb;
    int UpdateVektor_rgb(double R, double G, double B, double* out) override;
};
