#pragma once
// Dynamic range compressed into the 16-bit output range: every pixel's
// luminance L divided by L plus an adaptation level K (a factor times the
// mean luminance), and in the local mapping by a further term from the
// mean luminance M of a square neighbourhood. Colour and Bayer samples keep
// their ratio to L raised to a saturation exponent.
//
// Modes: 0/1 one plane (8/16-bit), 2/3 Bayer mosaic (8/16-bit, L per 2 x 2
// cell), 4/5 RGB (8/16-bit). The output is always 16-bit. Results: 0; 1 for
// a mode the operation does not take, a window level outside its range, an
// image smaller than the local window on the luminance grid, a Bayer phase
// outside 0..3 or a missing buffer; 2 when a buffer cannot be allocated.
// Output values are clamped to 0..65535 before conversion (NaN as 0).
#include <cstddef>
#include <cstdint>
#include <vector>

class CToneMappingIF {
public:
    virtual void Init(int width, int height, int mode, int bayerPhase) = 0;
    virtual void SetParameter(double adaptationFactor, double saturationExponent, int windowLevel) = 0;
    virtual void GetParameter(double& adaptationFactor, double& saturationExponent, int& windowLevel) = 0;
    virtual int MapGlobalRGB(const void* red, const void* green, const void* blue, uint16_t* redOut,
                             uint16_t* greenOut, uint16_t* blueOut) = 0;
    virtual int MapGlobal(const void* in, uint16_t* out) = 0;
    virtual int MapLocalRGB(const void* red, const void* green, const void* blue, uint16_t* redOut,
                            uint16_t* greenOut, uint16_t* blueOut) = 0;
    virtual int MapLocal(const void* in, uint16_t* out) = 0;
    virtual ~CToneMappingIF();
};

class CToneMapping : public CToneMappingIF {
public:
    CToneMapping();
    ~CToneMapping() override;

    void Init(int width, int height, int mode, int bayerPhase) override;
    void SetParameter(double adaptationFactor, double saturationExponent, int windowLevel) override;
    void GetParameter(double& adaptationFactor, double& saturationExponent, int& windowLevel) override;
    int MapGlobalRGB(const void* red, const void* green, const void* blue, uint16_t* redOut, uint16_t* greenOut,
                     uint16_t* blueOut) override;
    int MapGlobal(const void* in, uint16_t* out) override;
    int MapLocalRGB(const void* red, const void* green, const void* blue, uint16_t* redOut, uint16_t* greenOut,
                    uint16_t* blueOut) override;
    int MapLocal(const void* in, uint16_t* out) override;

    std::vector<uint16_t> luminanz;
    std::vector<uint16_t> lokal;
    double mittelLuminanz = 0;
    int width = 0;
    int height = 0;
    int mode = 0;
    int bayerPhase = 0;
    int windowLevel = 0;
    double saturation = 0;
    double adaptation = 0;

private:
    bool bereit = false;  // buffers allocated for the size and mode
    int Lauf(const void* const in[3], uint16_t* const out[3], bool lokal, int ebenen);
    bool Luminanz(const void* const in[3]);
    bool LokalesMittel();
    double Probe(const void* p, size_t i) const;
};

// A new object (width and height 0, no buffers), or null when memory is short.
CToneMapping* CreateToneMapping();
