#pragma once
// The stages after demosaicing and the preview path: sharpening, the
// colour-noise filter for dark values, RGB dynamics, destitching and the
// sampling of a raw frame into small RGB planes for preview and thumbnail
// images. Each pushes its block, then block 1999 (the preview stage writes
// only block 17001), and runs one facade operation.
//
// Results as the frame (DPAP_Interface.h): the facade's result, -1 without
// facade.
#include "pixcore/DPAP_Interface.h"
#include "pixcore/Matrizen.h"

#include <cstdint>

class DPAP_SharpeningFilter : public DPAP_Interface {
public:
    explicit DPAP_SharpeningFilter(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_SharpeningFilter() override;
    DPAP_SharpeningFilter(const DPAP_SharpeningFilter& other);
    DPAP_SharpeningFilter& operator=(const DPAP_SharpeningFilter& other);

    int UpdateParameterFromInterface() override;
    int UpdateParameterToInterface() override;  // block 11001, then 1999

    int ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                            CBereich_Offset* region, uint16_t* o1, uint16_t* o2, uint16_t* o3);  // 1
    int SharpeningFilter(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, CBereich_Offset* region,
                         uint16_t* o1, uint16_t* o2, uint16_t* o3);
    // The same with the given algorithm id.
    int SharpeningFilter(int algorithm, int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                         CBereich_Offset* region, uint16_t* o1, uint16_t* o2, uint16_t* o3);

    int algorithmId;  // 11013
    CI2Matrix in1, in2, in3;
    CI2Matrix out1, out2, out3;
    CBereich_Offset region;
    // Block 11001 ints 0, 5, 6, 7, 8, 9, 1, 2, 3, 4 in this order.
    int sharpeningPrm[10];
};

class DPAP_ColorNoiseDeepValueFilter : public DPAP_Interface {
public:
    explicit DPAP_ColorNoiseDeepValueFilter(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_ColorNoiseDeepValueFilter() override;
    DPAP_ColorNoiseDeepValueFilter(const DPAP_ColorNoiseDeepValueFilter& other);
    DPAP_ColorNoiseDeepValueFilter& operator=(const DPAP_ColorNoiseDeepValueFilter& other);

    // deepRatio comes back as double 8 / double 4, or 1.0 when double 4 is
    // not above 0.
    int UpdateParameterFromInterface() override;
    // Block 12001 doubles 0 to 2, 4 and 8 (deepRatio x deepLimit), then 1999.
    int UpdateParameterToInterface() override;

    int ParameterConversion(int width, int height, uint16_t* p1, uint16_t* p2, uint16_t* p3,
                            CBereich_Offset* region);  // 1
    // In place on the three planes.
    int ColorNoiseDeepValueFilter(int width, int height, uint16_t* p1, uint16_t* p2, uint16_t* p3,
                                  CBereich_Offset* region);

    int algorithmId;  // 12009
    CI2Matrix plane1, plane2, plane3;
    CBereich_Offset region;
    double deepPrm0, deepPrm1, deepPrm2;  // doubles 0 to 2
    double deepLimit;                     // double 4
    double deepRatio;                     // double 8 is deepRatio x deepLimit
};

class DPAP_RGBDynamicAdaption : public DPAP_Interface {
public:
    explicit DPAP_RGBDynamicAdaption(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_RGBDynamicAdaption() override;
    DPAP_RGBDynamicAdaption(const DPAP_RGBDynamicAdaption& other);
    DPAP_RGBDynamicAdaption& operator=(const DPAP_RGBDynamicAdaption& other);

    int UpdateParameterFromInterface() override;
    int UpdateParameterToInterface() override;  // block 14001 doubles 0 to 4, then 1999

    int ParameterConversion(int width, int height, uint16_t* p1, uint16_t* p2, uint16_t* p3);  // 1
    int RGBDynamicAdaption(int width, int height, int level, uint16_t* p1, uint16_t* p2, uint16_t* p3);
    // Without the push: runs with whatever block 14001 holds.
    int RGBDynamicAdaptionOP(int width, int height, int level, uint16_t* p1, uint16_t* p2, uint16_t* p3);

    int algorithmId;  // 14003
    CI2Matrix plane1, plane2, plane3;
    double dynamicsPrm[5];  // the last three: luma weights of red, green, blue
};

class DPAP_Destitch : public DPAP_Interface {
public:
    explicit DPAP_Destitch(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_Destitch() override;
    DPAP_Destitch(const DPAP_Destitch& other);
    DPAP_Destitch& operator=(const DPAP_Destitch& other);

    int UpdateParameterFromInterface() override;
    int UpdateParameterToInterface() override;  // block 16001 ints 0 to 2, double 0, then 1999

    int ParameterConversion(int width, int height, uint16_t* data);  // 0
    // In place on the raw frame.
    int Destitch(int width, int height, uint16_t* data);

    int algorithmId;  // 16003; 16002 the RGGB destitching with seamMode as mode
    CI2Matrix frame;
    int bandWidth;   // int 0
    int filterPrm;   // int 1
    double factor;   // double 0
    int seamMode;    // int 2: bit 0 vertical seams, bit 1 the horizontal seam
};

// Block 17001 holds the output size: int 0 = a, int 1 = the second size, or
// a / 2 when that is negative. For the preview a = previewSize, or
// thumbnailSize / 2 when previewSize is negative; for the thumbnail a =
// thumbnailSize; either is halved again once the raw frame was sampled
// (sampledFlag).
class DPAP_Preview : public DPAP_Interface {
public:
    explicit DPAP_Preview(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_Preview() override;
    DPAP_Preview(const DPAP_Preview& other);
    DPAP_Preview& operator=(const DPAP_Preview& other);

    // Block 17001 only; 1.
    virtual int UpdateParameterPreviewToInterface();
    virtual int UpdateParameterThumbnailToInterface();

    // Binds sampled and filtered planes; clears sampledFlag; 0.
    int SetFilterRGBMatrixes(int width, int height, uint16_t* s1, uint16_t* s2, uint16_t* s3, uint16_t* f1,
                             uint16_t* f2, uint16_t* f3);
    int ParameterConversion(int width, int height, uint16_t* rawData);                        // 0
    int ParameterConversion(int width, int height, uint16_t* o1, uint16_t* o2, uint16_t* o3);  // 0
    // The raw frame into the sampled planes (17002, 17003 for samplingKind 1,
    // 17004 for 2); sets sampledFlag.
    int RGBAbtastung(int width, int height, uint16_t* rawData, int phase);
    // Sampled into filtered planes (17012 with the filter on, else 17011).
    int PreviewFilterung();
    int ThumbnailFilterung();
    // Filtered planes into the outputs (17031).
    int PreviewAbtastung(int width, int height, uint16_t* o1, uint16_t* o2, uint16_t* o3);
    int ThumbnailAbtastung(int width, int height, uint16_t* o1, uint16_t* o2, uint16_t* o3);

    CI2Matrix raw;
    CI2Matrix sampled1, sampled2, sampled3;
    CI2Matrix filtered1, filtered2, filtered3;
    CI2Matrix out1, out2, out3;
    int samplingKind;       // 0
    int previewSize;        // -1
    int thumbnailSize;      // 16
    int previewSize2;       // -1
    int thumbnailSize2;     // -1
    int previewFilterOn;    // 1
    int thumbnailFilterOn;  // 0
    int sampledFlag;        // 0

private:
    int Filterung(bool vorschau);
    int Abtastung(bool vorschau, int width, int height, uint16_t* o1, uint16_t* o2, uint16_t* o3);
};
