#pragma once
// Step-table labels and the frame shared by the facade's filter, desmear,
// destitch, sampling and preview operations.
#include "facade/PavetInterpolationsInterface1.h"
#include "facade/PviRahmen.h"

#include <cstdio>

namespace pvi {

// One printf-style label into a step table (cut at the table's text length).
template <class... A>
void Label(CTimeTable& table, int id, const char* format, A... args) {
    char text[CTimeTable::kTextLength];
    std::snprintf(text, sizeof text, format, args...);
    table.AddEintrag(id, text);
}

// A plane an operation can read or write: present, with samples.
inline bool Ebene(const CI2Matrix* m) { return m && m->data && m->rows > 0 && m->columns > 0; }
inline bool GleichGross(const CI2Matrix* a, const CI2Matrix* b) {
    return a->rows == b->rows && a->columns == b->columns;
}

// The frame of the desmear, destitch, sampling and preview operations:
// "Start" (rows and columns of the first image) as the step table's only
// label, the operation-running flag set while `lauf` runs, then the closing
// label; an int thrown inside (or an exhausted allocation) is the result.
template <class F>
int EinfacherLauf(PavetInterpolationsInterface1& f, const CI2Matrix& erstes, const char* ende, F&& lauf) {
    f.schrittTabelle->Reset();
    Label(*f.schrittTabelle, 0, "Start : %d %d %d %d", erstes.rows, erstes.columns, 0, 0);
    f.operationLaeuft = true;
    const int result = Geschuetzt(lauf);
    Label(*f.schrittTabelle, 1, ende, erstes.rows, erstes.columns, 0, 0);
    f.operationLaeuft = false;
    return result;
}

}  // namespace pvi
