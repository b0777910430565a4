#pragma once
// Run frame shared by the sharpening and edge-smoothing filters: time-table
// entries "<label> : <rows> <rows> 0 0 ", one monitor count step per logged
// step, and the box or Gauss mean both families use (Text also formats the
// entries of the noise and colour-smoothing filters). Internal to the
// filters.
#include "pixcore/Matrizen.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

class AblaufUeberwachung;
class CTimeTable;

namespace schaerferahmen {

// printf-style label; the time table keeps 79 characters of it.
std::string Text(const char* format, ...);

// Adds one entry under the filter's counter (then counted up) when a time
// table is set. The entry names the region's row count twice.
void Eintrag(CTimeTable* table, int& counter, const CBereich& region, const char* label);

// Box mean (type 0) or Gauss mean (other types) of half width n. Throws 7
// for a length the mean cannot take, 8 for planes of different size, 2 when
// its buffers cannot be had.
void Mittel(int type, int n, CI2Matrix* in, CI2Matrix* out);
void KastenMittel(int n, CI2Matrix* in, CI2Matrix* out);
void GaussMittel(int n, CI2Matrix* in, CI2Matrix* out);

// True when all six planes exist and have the size of the first.
bool GleicheEbenen(CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* d, CI2Matrix* e, CI2Matrix* f);

// Stores the six planes of a run in the filter when they fit together;
// false (nothing stored) otherwise.
template <class F>
bool Ebenen(F& f, CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
            CI2Matrix* bOut) {
    if (!GleicheEbenen(rIn, gIn, bIn, rOut, gOut, bOut)) return false;
    f.redIn = rIn;
    f.greenIn = gIn;
    f.blueIn = bIn;
    f.redOut = rOut;
    f.greenOut = gOut;
    f.blueOut = bOut;
    return true;
}

// Runs `body` and turns what a stage throws into the run's result: 0, the
// thrown int, or 2 when memory ran out.
template <class Body>
int Fehlercode(Body body) {
    try {
        body();
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return 2;
    }
    return 0;
}

// Six-plane run of the sharpening and edge-smoothing filters: the planes are
// stored (8 when they do not fit), the time table restarts, then `steps`
// runs; the work is given back whatever happened.
template <class F, class Steps>
int SechsEbenenLauf(F& f, CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                    CI2Matrix* bOut, Steps steps) {
    // Planes of other sizes would be read and written past their ends.
    if (!Ebenen(f, rIn, gIn, bIn, rOut, gOut, bOut)) return 8;
    const int rc = Fehlercode([&] {
        f.InitZeitTabelleUndUeberwachung("Start Schaerfung");
        f.ParameterInitUndCheck();
        steps();
    });
    f.ParameterExit();
    return rc;
}

} // namespace schaerferahmen
