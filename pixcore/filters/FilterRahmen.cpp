/*
 * Gives filters a common frame for logging and progress, along with helpers for mean planes and
 * plane checks. A run opens with Laufbeginn, which sets the monitor's interval and restarts the
 * entry numbers; each Schritt then writes a time table entry and reports progress. Monitor and
 * time table are both optional, and the table is either the object's own or a borrowed one.
 */
#include "filters/FilterRahmen.h"

#include "filters/KastenFilter.h"

#include "core/GaussFilter.h"
#include "core/Vektorpfad.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------- FilterRahmen

FilterRahmen::FilterRahmen(Tabelle tabelle) : monitor(nullptr), entryCounter(0), timeTable(nullptr) {
    if (tabelle == kEigen) {
        eigene_.emplace();
        timeTable = Eigene();
    }
}

FilterRahmen::~FilterRahmen() = default;

FilterRahmen::FilterRahmen(const FilterRahmen& o)
    : monitor(o.monitor), entryCounter(o.entryCounter), timeTable(o.timeTable), eigene_(o.eigene_) {
    // A source that uses its own table must not hand its address on, or the copy would write into
    // the source and dangle after its end. A borrowed table stays shared by both objects.
    if (o.eigene_ && o.timeTable == &*o.eigene_) timeTable = Eigene();
}

FilterRahmen& FilterRahmen::operator=(const FilterRahmen& o) {
    if (this == &o) return *this;
    monitor = o.monitor;
    entryCounter = o.entryCounter;
    eigene_ = o.eigene_;
    // The same rule as in the copy constructor; eigene_ has to be assigned first so that Eigene()
    // refers to the new content.
    timeTable = o.eigene_ && o.timeTable == &*o.eigene_ ? Eigene() : o.timeTable;
    return *this;
}

int FilterRahmen::SetAblaufUeberwachung(AblaufUeberwachung* m) {
    monitor = m;
    return 1;
}

int FilterRahmen::SetZeitTabelle(CTimeTable* t) {
    // Null switches back to the object's own table. A table passed in stays the caller's and must
    // outlive its use here.
    timeTable = t ? t : Eigene();
    return 1;
}

int FilterRahmen::UpdateZeitTabelle(const char* text) {
    if (!timeTable) return 1;
    int a = 0, b = 0;
    Masse(a, b);
    // Masse supplies the first two numbers, so a label "X" with 600 and 800 becomes "X : 600 800 0
    // 0 ". Without a table the entry number does not advance.
    timeTable->AddEintrag(entryCounter++, filterrahmen::Text("%s : %d %d %d %d ", text, a, b, 0, 0).c_str());
    return 1;
}

void FilterRahmen::Laufbeginn(int einheiten, bool leeren) {
    Zaehlschritt(einheiten);
    Neubeginn(leeren);
}

void FilterRahmen::Zaehlschritt(int einheiten) {
    if (monitor) monitor->SetSendCountIntervall(einheiten);
}

void FilterRahmen::Neubeginn(bool leeren) {
    entryCounter = 0;
    if (leeren && timeTable) timeTable->Reset();
}

void FilterRahmen::Fortschritt(int einheiten) {
    if (monitor) monitor->UpdatePixelCounter(einheiten);
}

void FilterRahmen::Schritt(const char* text, int einheiten) {
    // The entry comes first, so a finished step is already logged if the monitor aborts the run
    // during the progress report.
    UpdateZeitTabelle(text);
    Fortschritt(einheiten);
}

// ---------------------------------------------------------------- FarbRahmen

FarbRahmen::FarbRahmen()
    : FilterRahmen(kGeliehen), region(), maxGrey(0x3fff) {}

int FarbRahmen::ParameterInitUndCheck() {
    // The last column and row are inclusive: 600 rows give a last row of 599.
    region.Init(0, 0, redIn->columns - 1, redIn->rows - 1);
    return 0;
}

int FarbRahmen::UpdateUeberwachung(const char* label, int a, int b) {
    Schritt(filterrahmen::Text("%s %d %d ", label, a, b).c_str());
    return 0;
}

void FarbRahmen::Filterbeginn() {
    // Earlier entries stay in the table, unlike in InitZeitTabelleUndUeberwachung, which empties
    // it; the numbering restarts in both.
    Laufbeginn(kSchritt, false);
    UpdateZeitTabelle("Start Filterung");
    ParameterInitUndCheck();
}

void FarbRahmen::Masse(int& a, int& b) const { a = b = region.lastRow + 1; }

int FarbRahmen::SetParameterPVIA(int* ints, double*) {
    maxGrey = ints[0];
    return 1;
}

int FarbRahmen::GetParameterPVIA(int* ints, double*) {
    ints[0] = maxGrey;
    return 1;
}

// ---------------------------------------------------------------- SchaerfeRahmen

SchaerfeRahmen::SchaerfeRahmen() : filterLength(1), filterType(1) {}

int SchaerfeRahmen::ParameterExit() { return 0; }

int SchaerfeRahmen::InitZeitTabelleUndUeberwachung(const char* label) {
    Laufbeginn(kSchritt, true);
    UpdateZeitTabelle(label);
    return 0;
}

int SchaerfeRahmen::UpdateZeitTabelleUndUeberwachung(const char* label) {
    Schritt(label);
    return 1;
}

// ---------------------------------------------------------------- helpers

namespace filterrahmen {

std::string Text(const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    // Longer results are cut to 255 characters, and the terminating zero is still written.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

void KastenMittel(int n, CI2Matrix* in, CI2Matrix* out) {
    KastenFilter000 f;
    f.KastenMittelung(n, in, out);
}

void GaussMittel(int n, CI2Matrix* in, CI2Matrix* out) {
    GaussFilter000 f;
    const int rc = f.GaussMittelung(n, in, out);
    // The Gauss mean refuses by result; nothing was written, so the run
    // cannot go on with an unfilled mean plane.
    if (rc == -1) throw 8;
    // Any result other than 1 and -1 ends the run with 7, which the moire filters use for a length
    // that does not fit.
    if (rc != 1) throw 7;
}

void Mittel(int type, int n, CI2Matrix* in, CI2Matrix* out) {
    if (type == 0)
        KastenMittel(n, in, out);
    else
        GaussMittel(n, in, out);
}

bool GleicheEbenen(CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* d, CI2Matrix* e, CI2Matrix* f) {
    // The loop reads the size of the first plane, so null has to be ruled out before it.
    if (!a) return false;
    CI2Matrix* all[] = {b, c, d, e, f};
    for (CI2Matrix* m : all)
        if (!m || m->rows != a->rows || m->columns != a->columns) return false;
    return true;
}

bool AusgabenGetrennt(std::initializer_list<const CI2Matrix*> inputs, std::initializer_list<const CI2Matrix*> outputs) {
    const auto bytes = [](const CI2Matrix* m) {
        // Null or empty planes count as zero bytes. The factors are widened before multiplying,
        // since 50000 x 50000 pixels would already exceed a 32-bit int.
        return m && m->data && m->rows > 0 && m->columns > 0
                   ? static_cast<std::size_t>(m->rows) * static_cast<std::size_t>(m->columns) * sizeof(uint16_t)
                   : std::size_t{0};
    };
    const auto teilen = [&](const CI2Matrix* a, const CI2Matrix* b) {
        return pixcore::Ueberlappen(a ? a->data : nullptr, bytes(a), b ? b->data : nullptr, bytes(b));
    };
    for (auto o = outputs.begin(); o != outputs.end(); ++o) {
        for (const CI2Matrix* i : inputs)
            if (teilen(*o, i)) return false;
        // Starting behind o compares each pair of outputs once and no output with itself. Inputs
        // are not compared with each other, so they may share memory.
        for (auto p = o + 1; p != outputs.end(); ++p)
            if (teilen(*o, *p)) return false;
    }
    return true;
}

} // namespace filterrahmen
