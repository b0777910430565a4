#pragma once
// The anti-moire stages over PavetAntiMoireInterface (sigma moire on three
// 16-bit colour planes, mask moire on 16-bit or 8-bit planes guided by an
// 8-bit mask) and the column-defect transfer of a defect map as three plain
// arrays.
//
// Each Filter writes int 0 of block 1999 (maxGrey) and its own block (8001
// or 10001, ints 0 and 1) by read-modify-write, binds and runs one operation
// of the interface; it answers that operation's result, or -1 without an
// interface. Copies share the interface (frame: DPAP_Interface.h).
#include "pixcore/DPAP_Interface.h"
#include "pixcore/Matrizen.h"

#include <cstdint>

class CBlemishPixel2;

class DPAMA_SigmaMoire : public DPAMA_Interface {
public:
    explicit DPAMA_SigmaMoire(PavetAntiMoireInterface* antiMoire = nullptr);
    ~DPAMA_SigmaMoire() override;
    DPAMA_SigmaMoire(const DPAMA_SigmaMoire& other);
    DPAMA_SigmaMoire& operator=(const DPAMA_SigmaMoire& other);

    int ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, uint16_t* o1,
                            uint16_t* o2, uint16_t* o3);  // 1
    // The interface's sigma moire filter 8005.
    int Filter(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, uint16_t* o1, uint16_t* o2,
               uint16_t* o3);

    CI2Matrix in1, in2, in3;
    CI2Matrix out1, out2, out3;
    int sigmaPrm[2];  // block 8001 ints 0 and 1: 10, 50
};

class DPAMA_MaskMoire : public DPAMA_Interface {
public:
    explicit DPAMA_MaskMoire(PavetAntiMoireInterface* antiMoire = nullptr);
    ~DPAMA_MaskMoire() override;
    DPAMA_MaskMoire(const DPAMA_MaskMoire& other);
    DPAMA_MaskMoire& operator=(const DPAMA_MaskMoire& other);

    // Bind only; 1. 16-bit planes, 8-bit planes, and the three-plane form:
    // kind, mask = w1 x height over d1, byte1 = w2 x height over d2, byte4 =
    // w3 x height over d3.
    int ParameterConversion(int width, int height, uint8_t* maskData, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                            uint16_t* o1, uint16_t* o2, uint16_t* o3);
    int ParameterConversion(int width, int height, uint8_t* maskData, uint8_t* i1, uint8_t* i2, uint8_t* i3,
                            uint8_t* o1, uint8_t* o2, uint8_t* o3);
    int ParameterConversion(int kindValue, int height, int w1, uint8_t* d1, int w2, uint8_t* d2, int w3,
                            uint8_t* d3);
    // The interface's mask moire filter 10002 in the matching form.
    int Filter(int width, int height, uint8_t* maskData, uint16_t* i1, uint16_t* i2, uint16_t* i3, uint16_t* o1,
               uint16_t* o2, uint16_t* o3);
    int Filter(int width, int height, uint8_t* maskData, uint8_t* i1, uint8_t* i2, uint8_t* i3, uint8_t* o1,
               uint8_t* o2, uint8_t* o3);
    int Filter(int kindValue, int height, int w1, uint8_t* d1, int w2, uint8_t* d2, int w3, uint8_t* d3);

    CI1Matrix mask;
    CI2Matrix in1, in2, in3;
    CI2Matrix out1, out2, out3;
    CI1Matrix byte1, byte2, byte3, byte4, byte5, byte6;  // three 8-bit inputs, three outputs
    int kind;
    int maskPrm[2];  // block 10001 ints 0 and 1: 10, 128

private:
    void Schreibe();
};

// Column defects of a defect map as three arrays (column, first row, length).
// A region is first column, first row, column count, row count. Without a
// map the operations answer -1 and change nothing; when memory runs out
// while appending, the defects appended so far stay and the answer is -1.
class DPSF_Interface {
public:
    DPSF_Interface();
    virtual ~DPSF_Interface();
    DPSF_Interface(const DPSF_Interface&) = default;
    DPSF_Interface& operator=(const DPSF_Interface&) = default;

    virtual int GetVersion(int& major, int& minor, int& build);  // 1, 1, 1; 1
    virtual int GetLastError();                                  // 1

    // Column defects in the column range whose row span meets the row range.
    int GetColumnBlemishCount(int firstColumn, int firstRow, int columns, int rows, CBlemishPixel2* map);
    // Up to maxCount of them, row spans clipped to the range; the number copied.
    int GetColumnBlemish(int firstColumn, int firstRow, int columns, int rows, CBlemishPixel2* map, int maxCount,
                         uint16_t* columnsOut, uint16_t* firstRowsOut, uint16_t* lengthsOut);
    // Appends n column defects; the map's column-defect count.
    int SetColumnBlemish(int n, uint16_t* columns, uint16_t* firstRows, uint16_t* lengths, CBlemishPixel2* map);
};
