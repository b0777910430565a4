#pragma once
// Sigma moire filters: false colour on regularly textured areas of three
// 16-bit colour planes. Every pixel of each plane gets a class value that
// grows with how unevenly the local contrast is spread; where the sum of the
// three planes' class values stays below the class threshold, the pixel's red
// and blue shares of R + G + B are replaced by their box mean and red and
// blue are rebuilt from them and the unchanged green. Green never changes.
//
// 000 classifies with a box mean, an absolute difference, a deviation
// measure, a second box mean and difference; 003 and 004 replace the last two
// steps by the relative neighbour gradient at distance 2L (004 in its form
// that stays absolute for bright pixels).
//
// Korrektur returns 0, 8 (nothing written) when a plane is missing or
// differs in size from the first input, or the int that ended the run: 2 when
// a work plane cannot be had, the monitor's abort code, or 7 from a box
// filter whose window does not fit the image. Rebuilt red and blue are
// clamped to 0 .. maximum grey value.
//
// The filter owns its time table (a copy gets a table of its own); the
// monitor is borrowed (FilterRahmen.h). One run at a time.
#include "filters/FilterRahmen.h"

class SigmaMoireFilter000 : public FilterRahmen {
public:
    SigmaMoireFilter000();
    ~SigmaMoireFilter000() override;
    // The work planes are a run's own: a copy starts without them.
    SigmaMoireFilter000(const SigmaMoireFilter000& other) = default;
    SigmaMoireFilter000& operator=(const SigmaMoireFilter000& other) = default;

    // The smoothing step: the plane takes its box mean where the class value
    // is below the threshold.
    virtual int Korrektur(CI2Matrix* plane, CI2Matrix* work, CI2Matrix* klasse);
    virtual int Korrektur(CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1, CI2Matrix* out2,
                          CI2Matrix* out3);
    // The summed class values of the three planes (in2, then in1, then in3).
    virtual int Homogenitaet(CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out);
    // The class values of each plane.
    virtual int Homogenitaet(CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1, CI2Matrix* out2,
                             CI2Matrix* out3);
    int ParameterInitUndCheck() override;  // throws 2 when a plane cannot be had
    virtual int ParameterExit();
    virtual int Klassifizierung(CI2Matrix* in, CI2Matrix* work, CI2Matrix* klasse);
    // The count steps of one run, whatever the arguments.
    int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* plane) override;
    // ints[0] box length L, ints[1] class threshold; values below 1 become 1.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    CI2Matrix* in1;
    CI2Matrix* in2;
    CI2Matrix* in3;
    CI2Matrix* out1;
    CI2Matrix* out2;
    CI2Matrix* out3;
    int rows;
    int columns;
    filterrahmen::LaufEbene work;
    filterrahmen::LaufEbene klasse1;  // summed class values
    filterrahmen::LaufEbene klasse2;  // one plane's class values
    int maxGrey;            // 0x3fff; written by the owner
    int L;                  // windows are (2L + 1) x (2L + 1)
    int swl;                // class threshold

protected:
    // Entries name the rows and columns.
    void Masse(int& a, int& b) const override;
    // Entry and set-up shared by the run and both Homogenitaet forms.
    void Start(CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* d, CI2Matrix* e, CI2Matrix* f);
    // The steps of a run; ParameterExit follows on every way out.
    template <class Body>
    int Lauf(Body body);
    // klasse1 := min(maxGrey, klasse1 + klasse2).
    void Summe(CI2Matrix* von, CI2Matrix* nach);
    // Box mean and deviation measure; a window that does not fit throws 7.
    void Kasten0(CI2Matrix* in, CI2Matrix* out);
    void Kasten2(CI2Matrix* in, CI2Matrix* out);
    // The first three classification steps, shared by every member.
    void Abweichung(CI2Matrix* in, CI2Matrix* work, CI2Matrix* klasse);
};

class SigmaMoireFilter003 : public SigmaMoireFilter000 {
public:
    int Klassifizierung(CI2Matrix* in, CI2Matrix* work, CI2Matrix* klasse) override;
    int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* plane) override;
};

class SigmaMoireFilter004 : public SigmaMoireFilter003 {
public:
    int Klassifizierung(CI2Matrix* in, CI2Matrix* work, CI2Matrix* klasse) override;
};
