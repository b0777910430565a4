#pragma once
// A monitor that stops a run at its first count step, for the abort paths.
#include "pixcore/Ablauf.h"

inline int StopBeimErstenSchritt(int, int) { return 1; }

// Every count step reports; the first one ends the run with the monitor's
// abort code.
inline void BeimErstenSchrittAbbrechen(AblaufUeberwachung& mon) {
    mon.interval = 1;
    mon.SetCountMsg(reinterpret_cast<void*>(&StopBeimErstenSchritt));
}
