#pragma once
// The high-frame objects the processing facade owns, one of each class, and
// the choice of an object by algorithm id.
#include "highframe/HFFarbinterpolation.h"

#include <initializer_list>

class HFObjekte {
public:
    HFObjekte();

    // The facade's maximum grey value into every object.
    void SetMaxGrauwert(int maxGrey);
    // The column period into the objects of the A group, the B group or D002.
    void SetPeriodeA(int period);
    void SetPeriodeB(int period);
    void SetPeriodeD(int period);

    // The object's border width for the ids 3002 to 3015 that name one;
    // -1 for any other id.
    int GetMaxRand(int id);

    // The object an id runs for the current period (12 selects 001 and 007
    // for the ids 3002 and 3008); unknown ids take A003 and B008.
    int InterpolateA(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                     CI2Matrix* blue);
    int InterpolateB(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                     CI2Matrix* blue);

    HFFarbinterpolation001 hf001;
    HFFarbinterpolation007 hf007;
    HFFarbinterpolationA001 a001;
    HFFarbinterpolationA002 a002;
    HFFarbinterpolationA003 a003;
    HFFarbinterpolationB001 b001;
    HFFarbinterpolationB002 b002;
    HFFarbinterpolationB004 b004;
    HFFarbinterpolationB006 b006;
    HFFarbinterpolationB007 b007;
    HFFarbinterpolationB008 b008;
    HFFarbinterpolationD002 d002;
};
