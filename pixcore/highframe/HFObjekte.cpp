/*
 * Holds the demosaicing objects, passes shared settings to them and picks one by algorithm id.
 * Settings are only stored in the objects, so they have to be made before the Interpolate call
 * they are meant for. d002 has no id in the switches and is reached only as a public member.
 */
#include "highframe/HFObjekte.h"

HFObjekte::HFObjekte() : a001(12), a002(12), a003(12), b001(12), b002(12), b004(12), b006(12), b007(12), b008(12), d002(10) {}

void HFObjekte::SetMaxGrauwert(int maxGrey) {
    // The list is kept by hand: an object added to the class but not here keeps its own maxGrey.
    for (HFRahmen* o : std::initializer_list<HFRahmen*>{&hf001, &hf007, &a001, &a002, &a003, &b001, &b002, &b004,
                                                        &b006, &b007, &b008, &d002})
        o->maxGrey = maxGrey;
}

void HFObjekte::SetPeriodeA(int period) {
    // Only period changes here; d follows in ParameterInitUndCheck. The three objects must stay
    // equal, because InterpolateA asks a001 on behalf of the group.
    a001.period = a002.period = a003.period = period;
}

void HFObjekte::SetPeriodeB(int period) {
    b001.period = b002.period = b004.period = b006.period = b007.period = b008.period = period;
}

void HFObjekte::SetPeriodeD(int period) { d002.period = period; }

int HFObjekte::GetMaxRand(int id) {
    switch (id) {
        // The period plays no part here. Id 3002 gives 8 with either of its classes, while 3008
        // gives the 10 of hf007, the wider border of its two.
        case 3002: return hf001.GetMaxRand();
        case 3003: return a001.GetMaxRand();
        case 3004: return a002.GetMaxRand();
        case 3014: return a003.GetMaxRand();
        case 3008: return hf007.GetMaxRand();
        case 3009: return b001.GetMaxRand();
        case 3010: return b002.GetMaxRand();
        case 3011: return b004.GetMaxRand();
        case 3012: return b006.GetMaxRand();
        case 3013: return b007.GetMaxRand();
        case 3015: return b008.GetMaxRand();
        default: return -1;
    }
}

int HFObjekte::InterpolateA(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue) {
    switch (id) {
        case 3002:
            // hf001 has the period 12 built in, so any other period has to go to a001, which steps
            // by its own period member.
            if (a001.period == 12) return hf001.Interpolate(region, raw, red, green, blue);
            return a001.Interpolate(region, raw, red, green, blue);
        case 3003: return a001.Interpolate(region, raw, red, green, blue);
        case 3004: return a002.Interpolate(region, raw, red, green, blue);
        default: return a003.Interpolate(region, raw, red, green, blue);
    }
}

int HFObjekte::InterpolateB(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue) {
    switch (id) {
        case 3008:
            // hf007 runs with the fixed cell measures 6 and 3, the same ones b001 derives from
            // period 12.
            if (b001.period == 12) return hf007.Interpolate(region, raw, red, green, blue);
            return b001.Interpolate(region, raw, red, green, blue);
        case 3009: return b001.Interpolate(region, raw, red, green, blue);
        case 3010: return b002.Interpolate(region, raw, red, green, blue);
        case 3011: return b004.Interpolate(region, raw, red, green, blue);
        case 3012: return b006.Interpolate(region, raw, red, green, blue);
        case 3013: return b007.Interpolate(region, raw, red, green, blue);
        // Id 3015 arrives here together with unknown ids, so a mistyped id still produces an image
        // instead of an error.
        default: return b008.Interpolate(region, raw, red, green, blue);
    }
}
