#pragma once
// The run frame every monitored filter family of this folder derives from:
// the noise filters (colour-difference and curvature smoothing), the
// sharpening filters, the edge and colour smoothing filters and the sigma,
// mask and band-pass moire filters. It holds what a run reports to:
//
//  - the monitor: borrowed, may be null. A run sets the count step it
//    reports in, counts its steps on it, and stops with the monitor's abort
//    code (thrown as an int) when the monitor's callback asks it to;
//  - the time table its steps are entered in: the filter's own, held here by
//    value (a copy gets a copy of its own), or one the caller lends, or none;
//  - the count steps a run announces (GetMaxSendCount), which the caller
//    makes the monitor's maximum;
//  - the parameter check that starts every run (ParameterInitUndCheck).
//
// FarbRahmen adds the six planes, region and maximum grey value of the
// families that run on three colour planes (noise, sharpening, edge
// smoothing), SchaerfeRahmen the run and time-table steps the sharpening
// and edge smoothing filters share. The Bayer-geometry colour moire filters
// (RGBMoireFilter.h) report through a count callback of their own instead
// of a monitor and are no part of it.
//
// Beside them, the helpers the runs share: printf-style entry texts, the
// check of six planes against the first, the conversion of what a stage
// throws into the run's result, and the box or Gauss means.
//
// One run per object at a time. Internal to the filters.
#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"

#include <initializer_list>
#include <new>
#include <optional>
#include <string>

class FilterRahmen {
public:
    virtual ~FilterRahmen();

    // The monitor the next runs report to; 1.
    virtual int SetAblaufUeberwachung(AblaufUeberwachung* m);
    // Lends a time table the next runs enter their steps in; null gives the
    // filter back its own table where it has one, else no table. 1.
    virtual int SetZeitTabelle(CTimeTable* t);
    // Enters "<text> : <a> <b> 0 0 " under the next id when a table is set
    // (a and b are the sizes the family names, Masse); 1.
    virtual int UpdateZeitTabelle(const char* text);
    // The count steps a run of the current settings reports.
    virtual int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* plane) = 0;
    // The set-up every run starts with: the region and work planes from the
    // stored planes; throws 2 when a work plane cannot be had.
    virtual int ParameterInitUndCheck() = 0;

    // One count step: the units a step reports, one step of the monitor.
    static constexpr int kSchritt = 100;

    // The start of a run: steps of `einheiten` units on the monitor, entry
    // ids from 0, and the table emptied when `leeren`.
    void Laufbeginn(int einheiten, bool leeren);
    // Its two halves, for a run that learns its step only in its set-up.
    void Zaehlschritt(int einheiten);
    void Neubeginn(bool leeren);
    // Reports `einheiten` units to the monitor (which may stop the run).
    void Fortschritt(int einheiten);
    // An entry, then one count step of `einheiten` units.
    void Schritt(const char* text, int einheiten = kSchritt);

    AblaufUeberwachung* monitor;  // borrowed, may be null
    int entryCounter;             // id of the next time-table entry
    CTimeTable* timeTable;        // the own table, a borrowed one or null

protected:
    // Whether the filter has a table of its own (then timeTable starts on
    // it) or enters its steps only in a borrowed one.
    enum Tabelle { kGeliehen, kEigen };

    explicit FilterRahmen(Tabelle tabelle);
    // The own table is copied and the copy points at its own; a borrowed
    // one and the monitor are shared.
    FilterRahmen(const FilterRahmen& other);
    FilterRahmen& operator=(const FilterRahmen& other);

    // The two sizes an entry names.
    virtual void Masse(int& a, int& b) const = 0;

private:
    CTimeTable* Eigene() { return eigene_ ? &*eigene_ : nullptr; }

    std::optional<CTimeTable> eigene_;
};

namespace filterrahmen {

// printf-style text; the time table keeps 79 characters of it.
std::string Text(const char* format, ...);

// A work plane that belongs to the run that made it: a copy of its filter
// starts without one, an assignment leaves the target's own.
struct LaufEbene : CI2Matrix {
    LaufEbene() = default;
    LaufEbene(const LaufEbene&) : CI2Matrix() {}
    LaufEbene& operator=(const LaufEbene&) { return *this; }
};

// Box mean (type 0) or Gauss mean (other types) of half width n. Throws 7
// for a length the mean cannot take, 8 for planes of different size, 2 when
// its buffers cannot be had.
void Mittel(int type, int n, CI2Matrix* in, CI2Matrix* out);
void KastenMittel(int n, CI2Matrix* in, CI2Matrix* out);
void GaussMittel(int n, CI2Matrix* in, CI2Matrix* out);

// True when both planes exist and have one size.
inline bool GleichGross(const CI2Matrix* a, const CI2Matrix* b) {
    return a && b && a->rows == b->rows && a->columns == b->columns;
}

// True when all six planes exist and have the size of the first.
bool GleicheEbenen(CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* d, CI2Matrix* e, CI2Matrix* f);

// True when no output plane shares memory with an input plane or with
// another output: for runs that use their outputs as work planes before
// they have read all of their inputs. Null planes share nothing.
bool AusgabenGetrennt(std::initializer_list<const CI2Matrix*> inputs, std::initializer_list<const CI2Matrix*> outputs);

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

} // namespace filterrahmen

// The six planes of a run on three colour planes, borrowed for the run.
struct FarbEbenen {
    CI2Matrix* redIn = nullptr;
    CI2Matrix* greenIn = nullptr;
    CI2Matrix* blueIn = nullptr;
    CI2Matrix* redOut = nullptr;
    CI2Matrix* greenOut = nullptr;
    CI2Matrix* blueOut = nullptr;
};

// The frame of the families that run on three colour planes inside the
// whole first input (noise, sharpening, edge smoothing): the six planes of
// the current run, the region, the maximum grey value, and entries that
// name the region's row count twice. The table is borrowed.
class FarbRahmen : public FilterRahmen, public FarbEbenen {
public:
    // The region is the whole first input.
    int ParameterInitUndCheck() override;
    // The step of the noise filters: an entry "<label> <a> <b>" and one
    // count step; 0.
    virtual int UpdateUeberwachung(const char* label, int a, int b);
    // The start of a noise run: count steps of 100 units, entry ids from 0
    // in the borrowed table (which is not emptied), the start entry and the
    // parameter check.
    void Filterbeginn();
    // Block 1999: ints[0] is the maximum grey value; 1.
    virtual int SetParameterPVIA(int* ints, double* reals);
    virtual int GetParameterPVIA(int* ints, double* reals);

    // Whole first input; a region with offset so the colour-difference
    // helpers take it as it is.
    CBereich_Offset region;
    int maxGrey;  // m

protected:
    FarbRahmen();
    void Masse(int& a, int& b) const override;
};

// The frame of the sharpening and edge smoothing filters: the run on six
// planes, the mean's length and type, and their time-table steps.
class SchaerfeRahmen : public FarbRahmen {
public:
    virtual int Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                           CI2Matrix* bOut) = 0;
    // Nothing to give back; 0.
    virtual int ParameterExit();
    // The run's start entry, the table emptied first (no count step; the
    // edge smoothing filters count one) / an entry and one count step.
    virtual int InitZeitTabelleUndUeberwachung(const char* label);
    virtual int UpdateZeitTabelleUndUeberwachung(const char* label);

    int filterLength;  // n of the mean
    int filterType;    // 0 box, other Gauss

protected:
    SchaerfeRahmen();
    // The run: the planes are stored (8 when they do not fit), the time
    // table restarts, then `steps` runs; the work is given back whatever
    // happened.
    template <class Steps>
    int SechsEbenenLauf(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                        CI2Matrix* bOut, Steps steps) {
        // Planes of other sizes would be read and written past their ends.
        if (!filterrahmen::Ebenen(*this, rIn, gIn, bIn, rOut, gOut, bOut)) return 8;
        const int rc = filterrahmen::Fehlercode([&] {
            InitZeitTabelleUndUeberwachung("Start Schaerfung");
            ParameterInitUndCheck();
            steps();
        });
        ParameterExit();
        return rc;
    }
};
