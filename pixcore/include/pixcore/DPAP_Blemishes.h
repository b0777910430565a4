#pragma once
// The defect stage: carries a defect map and runs the facade's defect-pixel
// and blinking-pixel searches and corrections on raw frames, on three colour
// planes and on 4-shot scans. The camera core builds one on its facade and
// keeps it for the camera's lifetime.
//
// Its push does not write block 1999: it reads the facade's maximum grey
// value into maxGrey (the stage follows the facade), then writes its entries
// of blocks 251 (ints 9 to 14 and 18 to 20) and 501 (ints 0 and 1).
//
// BlinkerSearchAndCorrect repeats search and correction while a round finds
// more than blinkerLimit point defects, at most blinkerRounds times, then
// runs one last round with the search threshold raised by thresholdFactor.
// That raised threshold stays in the facade's block 251 until the next push.
// The loop decides by the counts alone and answers the last correction's
// result.
//
// Results as the frame (DPAP_Interface.h): facade results pass through, -1
// without facade.
#include "pixcore/BlemishPixel.h"
#include "pixcore/DPAP_Interface.h"
#include "pixcore/Matrizen.h"

#include <cstdint>

class DPAP_Blemishes : public DPAP_Interface {
public:
    explicit DPAP_Blemishes(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_Blemishes() override;
    // Copies share the defect lists (and an owned facade) with the source.
    DPAP_Blemishes(const DPAP_Blemishes& other);
    DPAP_Blemishes& operator=(const DPAP_Blemishes& other);

    int UpdateParameterFromInterface() override;
    int UpdateParameterToInterface() override;

    // The defect map's word buffer (no facade needed).
    int ReadFromBuffer(int words, uint16_t* buffer);
    int WriteToBuffer(int words, uint16_t* buffer);

    // Bind only; answer 1.
    int ParameterConversion(int width, int height, uint16_t* data);
    int ParameterConversion(int width, int height, uint16_t* data, uint16_t* data1);
    int ParameterConversion(int width, int height, uint16_t* d1, uint16_t* d2, uint16_t* d3);

    // Map-based corrections of the raw frame (id 509).
    int BlemishCorrect(int width, int height, uint16_t* data);
    int BlemishCorrectColumn(int width, int height, int columnFactor, int rowFactor, uint16_t* data);
    // With every double-column defect corrected as two columns.
    int BlemishCorrectColumn2(int width, int height, int columnFactor, int rowFactor, uint16_t* data);
    // Three colour planes (id 804) and a 4-shot scan of Bayer phase n (805).
    int BlemishCorrect(int width, int height, uint16_t* red, uint16_t* green, uint16_t* blue);
    int BlemishCorrect4Shot(int width, int height, int n, uint16_t* d1, uint16_t* d2, uint16_t* d3);

    // The blinker loop; the whole-frame form sums the regular rounds' finds
    // into blinkerTotal, the region form leaves it alone.
    int BlinkerSearchAndCorrect(int width, int height, uint16_t* data);
    int BlinkerSearchAndCorrect(int width, int height, uint16_t* data, CBereich* region);

    // Blinker searches into the blinker buffer.
    int ScanBlinkerSearch(int width, int height, uint16_t* data);
    int ScanBlinkerSearch(int width, int height, uint16_t* data, CBereich* region);
    int BlinkerSearch4Shot(int width, int height, uint16_t* d1, uint16_t* d2, uint16_t* d3);
    int SetBlinkerBuffer(int width, int height, uint16_t* data);  // 0
    // Zeroes the bound blinker buffer: 0, or 8 (PVI_FEHLER_GROESSE) when the
    // bound header has samples but no data.
    int InitBlinkerBuffer();
    // Adds the blinkers marked in the buffer to the defect map, then corrects
    // the 4-shot planes with the map.
    int BlinkerBufferCorrect4Shot(int width, int height, int n, uint16_t* d1, uint16_t* d2, uint16_t* d3);

    // Hot-pixel marks in the caller's 32-bit mask buffer.
    int SetHotSpotMBuffer(int width, int height, uint32_t* data);  // 1
    int HotSpotMark(int width, int height, uint16_t* data);
    int HotSpotMark(int width, int height, uint16_t* data, uint16_t* data2);
    int HotSpotCorrect(int width, int height, uint16_t* data);

    CBlemishPixel2 defects;
    CI2Matrix image;
    CI2Matrix plane1;
    CI2Matrix plane2;
    CI2Matrix plane3;
    CI4Matrix hotSpotMask;  // header only: never owns the caller's buffer
    CI2Matrix blinkerBuffer;
    int blinkerSearchPrm[6];   // ints 9 to 14 of block 251; [0] the search threshold
    int blinkerLimit;
    int blinkerRounds;
    int blinkerTotal;
    int thresholdFactor;
    int hotSpotAlgorithmId;
    int blinkerExtractId;
    int blinkerExtractA;
    int blinkerExtractB;
    int blinkerSearchPrm2[3];  // ints 18 to 20 of block 251
    int correctionPrm[2];      // ints 0 and 1 of block 501

private:
    template <class Suche>
    int BlinkerSchleife(Suche&& suche, bool zaehlen);
};
