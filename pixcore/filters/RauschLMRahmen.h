#pragma once
// Run frame of the colour-difference noise filters (the same as that of the
// curvature-smoothing ones): one time-table entry "<text> : <rows> <rows>
// 0 0 " per step and one monitor count step per logged stage. Internal to
// the filters.
#include "filters/SchaerfeRahmen.h"

#include "pixcore/Ablauf.h"

namespace rauschlm {

template <class F>
int ZeitEintrag(F& f, const char* text) {
    schaerferahmen::Eintrag(f.timeTable, f.entryCounter, f.region, text);
    return 1;
}

template <class F>
int Ueberwachung(F& f, const char* label, int a, int b) {
    if (f.timeTable) f.UpdateZeitTabelle(schaerferahmen::Text("%s %d %d ", label, a, b).c_str());
    if (f.monitor) f.monitor->UpdatePixelCounter(100);
    return 0;
}

template <class F>
void Laufbeginn(F& f) {
    if (f.monitor) f.monitor->SetSendCountIntervall(100);
    f.entryCounter = 0;
    f.UpdateZeitTabelle("Start Filterung");
    f.ParameterInitUndCheck();
}

inline bool GleichGross(const CI2Matrix* a, const CI2Matrix* b) {
    return a && b && a->rows == b->rows && a->columns == b->columns;
}

// A work plane of the given size, or the int 2.
inline void Arbeitsebene(CI2Matrix& m, int rows, int columns) {
    if (m.Create(rows, columns) != 0) throw 2;
}

// The low pass of the family (length < 1 copies when copyShort), and the
// two weighting filters (1 out, 2 a weight plane of another size than in).
void Tiefpass(int type, int length, bool copyShort, CI2Matrix* in, CI2Matrix* out);
int GewichtA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* w, int thr);
int GewichtB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* wA, int thrA, CI2Matrix* wB, int thrB);

}  // namespace rauschlm
