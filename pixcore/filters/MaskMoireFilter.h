#pragma once
// Mask moire filter: false colour removed where a caller's mask marks it
// (mask value above the marking threshold), or over the whole image without
// a mask. The red and blue shares of R + G + B (scaled to 32767) of the
// marked pixels are replaced by their mean over the marked pixels of a
// (2L + 1) x (2L + 1) window, and red and blue are rebuilt from those shares
// and the unchanged green; unmarked pixels keep their values. Without a mask
// the window mean is a plain box mean.
//
// Image forms: three 16-bit planes (mask 8- or 16-bit), three 8-bit planes,
// and interleaved 8-bit RGB (byte 0 red, 1 green, 2 blue; the matrix's
// columns are its row stride in bytes, input and output may differ in
// stride or share one buffer). A masked Korrektur whose mask has no data
// runs the complete form. In the 16-bit forms the output planes hold shares
// and counts until the copy step, so their outputs must not be the inputs:
// an output that shares memory with an input (or a 16-bit mask) or with
// another output is refused with 8 before anything is written.
//
// A run works with L reduced to fit the image (and to at most 126, so that
// window counts fit 16 bits) and gives the caller's L back afterwards.
// Rebuilt values are clipped to 0 .. maximum grey value, in the 8-bit forms
// to 0 .. min(maximum grey value, 255).
//
// Korrektur returns 0, 8 (nothing written) for a missing plane, planes or a
// mask of another size than the first input, or (RGB) a pixel count per row
// below 1 or beyond a stride; otherwise the int that ended the run: 2 when a
// work plane cannot be had, the monitor's abort code, 7 from a box filter
// whose window does not fit. The filter owns its time table (a copy gets its
// own); the monitor is borrowed (FilterRahmen.h). One run at a time.
#include "filters/FilterRahmen.h"

class MaskMoireFilter000 : public FilterRahmen {
public:
    MaskMoireFilter000();
    ~MaskMoireFilter000() override;
    // Settings and borrowed images are copied; the work planes belong to a
    // run.
    MaskMoireFilter000(const MaskMoireFilter000& other) = default;
    MaskMoireFilter000& operator=(const MaskMoireFilter000& other) = default;

    virtual int Korrektur(int pixelsPerRow, CI1Matrix* rgbIn, CI1Matrix* rgbOut);
    virtual int Korrektur(int pixelsPerRow, CI1Matrix* mask, CI1Matrix* rgbIn, CI1Matrix* rgbOut);
    virtual int Korrektur(CI1Matrix* in1, CI1Matrix* in2, CI1Matrix* in3, CI1Matrix* out1, CI1Matrix* out2,
                          CI1Matrix* out3);
    virtual int Korrektur(CI1Matrix* mask, CI1Matrix* in1, CI1Matrix* in2, CI1Matrix* in3, CI1Matrix* out1,
                          CI1Matrix* out2, CI1Matrix* out3);
    virtual int Korrektur(CI1Matrix* mask, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1,
                          CI2Matrix* out2, CI2Matrix* out3);
    virtual int Korrektur(CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1, CI2Matrix* out2,
                          CI2Matrix* out3);
    virtual int Korrektur(CI2Matrix* mask, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1,
                          CI2Matrix* out2, CI2Matrix* out3);
    // Set-up (size, reduced L, work planes; throws 2) and release (planes
    // freed, L restored) of the 16-bit, 8-bit and RGB forms.
    int ParameterInitUndCheck() override;
    virtual int ParameterExit();
    virtual int BParameterInitUndCheck();
    virtual int BParameterExit();
    virtual int RGBParameterInitUndCheck();
    virtual int RGBParameterExit();
    // Shares of the marked pixels and the rebuild of the marked pixels.
    virtual int Farb_TonReduziert();
    virtual int Farb_TonReduziertInvers();
    virtual int BFarb_TonReduziert();
    virtual int BFarb_TonReduziertInvers();
    // Shares and rebuild of every pixel.
    virtual int Farb_TonKomplett();
    virtual int Farb_TonKomplettInvers();
    virtual int BFarb_TonKomplett();
    virtual int BFarb_TonKomplettInvers();
    // RGB form: mask rows (own stride) into work 3; input copied to output.
    virtual int ConvertMrk();
    virtual int CopyRGBinRGBout();
    virtual int RGBFarb_TonReduziert();
    virtual int RGBFarb_TonReduziertInvers();
    virtual int RGBFarb_TonKomplett();
    virtual int RGBFarb_TonKomplettInvers();
    // 10 x the matrix's rows; 0 without a matrix.
    virtual int GetMaxSendCount(CBereich_Offset* region, CI1Matrix* m);
    int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* m) override;
    // ints[0] filter length L, ints[1] marking threshold; below 1 becomes 1.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    int maxGrey;  // 0x3fff; written by the owner
    int colMax;   // 32767, the share of the whole pixel
    int L;
    int savedL;   // the caller's L while a run works with a reduced one
    int markierSwl;

    // The borrowed images of the current run.
    CI1Matrix* mask1;  // 8-bit mask
    CI2Matrix* mask2;  // 16-bit mask
    CI2Matrix* in1;
    CI2Matrix* in2;
    CI2Matrix* in3;
    CI2Matrix* out1;
    CI2Matrix* out2;
    CI2Matrix* out3;
    CI1Matrix* bIn1;
    CI1Matrix* bIn2;
    CI1Matrix* bIn3;
    CI1Matrix* bOut1;
    CI1Matrix* bOut2;
    CI1Matrix* bOut3;
    CI1Matrix* rgbIn;
    CI1Matrix* rgbOut;
    int pixelsPerRow;
    int rows;
    int columns;
    filterrahmen::LaufEbene work1;
    filterrahmen::LaufEbene work2;
    filterrahmen::LaufEbene work3;
    filterrahmen::LaufEbene work4;

protected:
    // The run frame: refusal with 8, entry counter and table restarted with
    // `start`, set-up, steps, release on every way out.
    template <class Init, class Steps, class Release>
    int Lauf(bool passt, const char* start, Init init, Steps steps, Release release);
    // The masked and the complete run of one form; `form` is 0 (16-bit),
    // 1 (8-bit) or 2 (RGB).
    void Maskiert(int form);
    void Komplett(int form);
    void Bilder(const char* text, int images);  // entry, then that many images counted
    // Entries name the rows and columns.
    void Masse(int& a, int& b) const override;
    void Zeilen(int count);                     // rows of columns units
    // Window sums of the marks, masked means, box means; the box filters
    // count through the monitor.
    void Zaehlen(CI2Matrix* marks, CI2Matrix* counts);
    void Mittel(CI2Matrix* shares, CI2Matrix* mean, CI2Matrix* counts);
    void Kasten(CI2Matrix* shares, CI2Matrix* mean);
    void Setup(int r, int c, int planes);
    void Freigabe();
    // Top of rebuilt values of the 8-bit forms.
    int Top8() const;
};
