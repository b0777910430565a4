#pragma once
// The anti-moire interface: the sigma moire filters and the mask moire
// filter for complete colour images, without the processing facade. Made by
// CreatePavetAntiMoireInterface with the maximum grey value and released
// through the virtual destructor.
//
// Parameter blocks (SetParameter / GetParameter):
//   1002  run control: callback int(int count, int max), then the count
//         interval (below 1 taken as 1)
//   1003  count interval (ints[0], below 1 taken as 1)
//   1005  context handed to the callback with context
//   1999  maximum grey value; only a value above 0 reaches the filters
//   8001  box length and class threshold of both sigma filters
//   10001 filter length and marking threshold of the mask filter
// Blocks keep their ints as written; the filters take values below 1 as 1.
// GetParameterLen answers 0 doubles and the ints GetParameter writes: two
// pointer-wide words for 1002 (4 ints on 64 bits), one for 1005, 2 for
// every other id; doubles are never read or written.
//
// Run control is pointer-wide: SetAblaufParameter and GetAblaufParameter
// take an intptr_t word for 1002 (plain callback), 1004 (callback with
// context, int(int count, int max, uintptr_t context)) and 1005 (context);
// the arrays SetParameter and GetParameter take for 1002 (callback, then
// interval) and 1005 (context) are intptr_t words passed as int*. Every other
// id moves ints.
//
// Runs: SigmaMoire runs SigmaMoireFilter003 for 8004 and SigmaMoireFilter004
// for every other id; the three MaskMoire forms (the id is not looked at)
// run the mask filter on interleaved 8-bit RGB, three 8-bit planes or three
// 16-bit planes, each guided by an 8-bit mask (a mask without data filters
// the whole image). Each run is counted by the interface's monitor; its
// result is the filter's: 0, 5 when the count callback asked to stop, 2 when
// memory ran out, 7 for an image too small for the window, 8 for planes or a
// mask of different sizes. No exception leaves an operation; GetLastError
// always answers 0.
//
// One thread at a time per object; objects share nothing.
#include <cstdint>

class CI1Matrix;
class CI2Matrix;
class CTimeTable;

class PavetAntiMoireInterface {
public:
    PavetAntiMoireInterface();
    virtual ~PavetAntiMoireInterface();
    PavetAntiMoireInterface(const PavetAntiMoireInterface&) = delete;
    PavetAntiMoireInterface& operator=(const PavetAntiMoireInterface&) = delete;

    virtual int GetVersion(int& major, int& minor, int& build) = 0;  // 1, 1, 14
    virtual int GetLastError() = 0;
    virtual int SetAblaufParameter(int id, intptr_t* values) = 0;
    virtual int SetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetAblaufParameter(int id, intptr_t* values) = 0;
    virtual int GetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetParameterLen(int id, int& ints, int& doubles) = 0;
    virtual int SigmaMoire(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                           CI2Matrix* greenOut, CI2Matrix* blueOut) = 0;
    // Interleaved RGB: the matrices' columns are their row strides in bytes.
    virtual int MaskMoire(int id, int pixelsPerRow, CI1Matrix* mask, CI1Matrix* rgbIn, CI1Matrix* rgbOut) = 0;
    virtual int MaskMoire(int id, CI1Matrix* mask, CI1Matrix* redIn, CI1Matrix* greenIn, CI1Matrix* blueIn,
                          CI1Matrix* redOut, CI1Matrix* greenOut, CI1Matrix* blueOut) = 0;
    virtual int MaskMoire(int id, CI1Matrix* mask, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                          CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) = 0;
    // 8004, 8005: the sigma filters' step tables; 10002 the mask filter's;
    // any other id an empty table. Owned by the object.
    virtual CTimeTable* GetZeitTabelle(int id) = 0;
};

// A new interface whose filters take maxGrey as it is, or null when it cannot
// be allocated.
PavetAntiMoireInterface* CreatePavetAntiMoireInterface(int maxGrey);
