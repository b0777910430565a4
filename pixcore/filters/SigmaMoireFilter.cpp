/*
 * Damps coloured moiré by classifying three planes for local texture, then smoothing the red and
 * blue shares where the summed class is low. The public entries check their planes, store them
 * with Start and hand their steps to Lauf, which allocates the work planes, runs the steps and
 * clears the planes again. klasse1 collects the class sum, while work is scratch that later calls
 * overwrite. Classification is virtual, so 003 and 004 bring their own measure and the rest of the
 * run stays the same. Failing steps throw an int, which becomes the return code.
 */
#include "filters/SigmaMoireFilter.h"

#include "filters/KastenFilter.h"
#include "filters/FilterRahmen.h"

#include "colour/FarbTon.h"
#include "core/BildFunktionen.h"
#include "core/GrauwertArithmetik.h"
#include "core/Numerik.h"
#include "pixcore/Ablauf.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Shares of R + G + B are represented on this scale.
constexpr int kFarbSkala = 32767;

}  // namespace

// ---------------------------------------------------------------- SigmaMoireFilter000

SigmaMoireFilter000::SigmaMoireFilter000()
    : FilterRahmen(kEigen), in1(nullptr), in2(nullptr), in3(nullptr), out1(nullptr), out2(nullptr), out3(nullptr),
      rows(0), columns(0), maxGrey(0x3fff), L(10), swl(20) {}

SigmaMoireFilter000::~SigmaMoireFilter000() = default;

void SigmaMoireFilter000::Masse(int& a, int& b) const {
    a = rows;
    b = columns;
}

// Must precede Lauf: ParameterInitUndCheck sizes the work planes from in1, and the steps reach
// their planes through these members.
void SigmaMoireFilter000::Start(CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* d, CI2Matrix* e,
                                CI2Matrix* f) {
    in1 = a;
    in2 = b;
    in3 = c;
    out1 = d;
    out2 = e;
    out3 = f;
    Laufbeginn(kSchritt, true);
    UpdateZeitTabelle("Start Sigma");
}

template <class Body>
int SigmaMoireFilter000::Lauf(Body body) {
    // An int thrown in set-up or in a step ends up in rc, so ParameterExit still runs, even over
    // planes whose Create was not reached.
    const int rc = filterrahmen::Fehlercode([&] {
        ParameterInitUndCheck();
        body();
    });
    ParameterExit();
    return rc;
}

int SigmaMoireFilter000::Korrektur(CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* d, CI2Matrix* e,
                                   CI2Matrix* f) {
    // A plane of another size would be skipped by some steps and written by
    // others: refuse before anything is written.
    if (!filterrahmen::GleicheEbenen(a, b, c, d, e, f)) return 8;
    Start(a, b, c, d, e, f);
    return Lauf([this] {
        // klasse1 starts with the classes of in1 and takes in the other two through klasse2, which
        // is free again after each Summe.
        Klassifizierung(in1, &work, &klasse1);
        Klassifizierung(in2, &work, &klasse2);
        Summe(&klasse2, &klasse1);
        Klassifizierung(in3, &work, &klasse2);
        Summe(&klasse2, &klasse1);
        for (auto [von, nach] : {std::pair{in1, out1}, std::pair{in2, out2}, std::pair{in3, out3}}) {
            SchnelleBildCopy(von, nach);
            Schritt("Korrektur SchnelleBildCopy");
        }
        // From here until Farb_Ton1Invers, out1 and out3 hold shares instead of grey values, so a
        // step that expects grey values must stay outside this stretch.
        Farb_Ton1(out1, out2, out3, kFarbSkala);
        Schritt(filterrahmen::Text("Farb_Ton1  GwMax = %d ", kFarbSkala).c_str());
        Korrektur(out1, &work, &klasse1);
        Korrektur(out3, &work, &klasse1);
        Farb_Ton1Invers(out1, out2, out3, kFarbSkala);
        // The rebuild is bounded by the share scale, which lies above the
        // image's range: hold red and blue within the image's grey values.
        const uint16_t top = static_cast<uint16_t>(std::clamp(maxGrey, 0, 0xffff));
        const int64_t n = pixcore::PixelCount(columns, rows);
        for (CI2Matrix* p : {out1, out3})
            for (int64_t i = 0; i < n; ++i) p->data[i] = std::min(p->data[i], top);
        Schritt(filterrahmen::Text("Farb_Ton1Invers  GwMax = %d ", kFarbSkala).c_str());
    });
}

// The box mean of the whole plane goes to w before the first pixel is replaced, so no mean
// includes already smoothed neighbours. The comparison is strict: with swl 20, class 19 takes the
// mean and class 20 keeps its value.
int SigmaMoireFilter000::Korrektur(CI2Matrix* plane, CI2Matrix* w, CI2Matrix* klasse) {
    Kasten0(plane, w);
    Schritt(filterrahmen::Text("Korrektur Kasten0 Len = %d ", L).c_str());
    const int64_t n = pixcore::PixelCount(columns, rows);
    for (int64_t i = 0; i < n; ++i)
        if (klasse->data[i] < swl) plane->data[i] = w->data[i];
    Schritt(filterrahmen::Text("Korrektur Differenz Swl = %d ", swl).c_str());
    return 1;
}

int SigmaMoireFilter000::Homogenitaet(CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* d, CI2Matrix* e,
                                      CI2Matrix* f) {
    if (!filterrahmen::GleicheEbenen(a, b, c, d, e, f)) return 8;
    Start(a, b, c, d, e, f);
    return Lauf([this] {
        Klassifizierung(in1, &work, out1);
        Klassifizierung(in2, &work, out2);
        Klassifizierung(in3, &work, out3);
    });
}

int SigmaMoireFilter000::Homogenitaet(CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* out) {
    // The first plane fills the two output slots this form lacks, so the six-plane check can be
    // used.
    if (!filterrahmen::GleicheEbenen(a, b, c, out, a, a)) return 8;
    Start(a, b, c, out, nullptr, nullptr);
    return Lauf([this, out] {
        Klassifizierung(in2, &work, out);
        Klassifizierung(in1, &work, &klasse1);
        Summe(&klasse1, out);
        Klassifizierung(in3, &work, &klasse1);
        Summe(&klasse1, out);
    });
}

void SigmaMoireFilter000::Summe(CI2Matrix* von, CI2Matrix* nach) {
    // The library's sum refuses a maximum below 2; the classes are summed
    // and held at the maximum all the same.
    if (BildSumme(maxGrey, von, nach) == -1 && maxGrey < 2) {
        const int64_t top = std::max(maxGrey, 0);
        const int64_t n = pixcore::PixelCount(columns, rows);
        for (int64_t i = 0; i < n; ++i)
            nach->data[i] = static_cast<uint16_t>(std::min<int64_t>(top, int64_t{von->data[i]} + nach->data[i]));
    }
    Schritt(filterrahmen::Text("Korrektur BildSumme GwMax = %d ", maxGrey).c_str());
}

void SigmaMoireFilter000::Kasten0(CI2Matrix* in, CI2Matrix* out) {
    KastenFilter000 kasten;
    kasten.KastenMittelung(L, in, out);
}

void SigmaMoireFilter000::Kasten2(CI2Matrix* in, CI2Matrix* out) {
    KastenFilter002 kasten;
    // Only reached after a box mean of the same size passed its checks.
    const int rc = kasten.KastenMittelung(L, in, out);
    // The test for -1 has to come first, as the next one would catch it too and report 7.
    if (rc == -1) throw 8;
    if (rc < 0) throw 7;
}

int SigmaMoireFilter000::ParameterInitUndCheck() {
    rows = in1->rows;
    columns = in1->columns;
    for (CI2Matrix* m : {&work, &klasse1, &klasse2})
        if (m->Create(rows, columns) != 0) throw 2;
    return 0;
}

int SigmaMoireFilter000::ParameterExit() {
    work.Clear();
    klasse1.Clear();
    klasse2.Clear();
    return 1;
}

// klasse holds the box mean first, then its absolute difference to in, so the two must be
// different planes. The result is left in w, and klasse is free for the caller's last steps.
void SigmaMoireFilter000::Abweichung(CI2Matrix* in, CI2Matrix* w, CI2Matrix* klasse) {
    Kasten0(in, klasse);
    Schritt(filterrahmen::Text("Klassifizierung Kasten0 Len = %d ", L).c_str());
    BildDifferenzAbsolut(in, klasse);
    Schritt("Klassifizierung BildDifferenzAbsolut");
    Kasten2(klasse, w);
    Schritt(filterrahmen::Text("Klassifizierung Kasten2 Len = %d ", L).c_str());
}

// Compares w with its own box mean: a deviation of 80 in a window averaging 50 gets class 30, an
// even deviation gets 0.
int SigmaMoireFilter000::Klassifizierung(CI2Matrix* in, CI2Matrix* w, CI2Matrix* klasse) {
    Abweichung(in, w, klasse);
    Kasten0(w, klasse);
    Schritt(filterrahmen::Text("Klassifizierung Kasten0 Len = %d ", L).c_str());
    BildDifferenzAbsolut(w, klasse);
    Schritt("Klassifizierung BildDifferenzAbsolut");
    return 1;
}

// Counts the Schritt calls of the six-plane Korrektur: 15 for classification, 2 sums, 3 copies, 1
// for the shares, 4 for smoothing, 1 for the rebuild. It must change along with them.
int SigmaMoireFilter000::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 26; }

int SigmaMoireFilter000::SetParameter(int* ints, double*) {
    if (!ints) return 1;
    L = std::max(ints[0], 1);
    swl = std::max(ints[1], 1);
    return 1;
}

int SigmaMoireFilter000::GetParameter(int* ints, double*) {
    if (!ints) return 1;
    ints[0] = L;
    ints[1] = swl;
    return 1;
}

// ---------------------------------------------------------------- SigmaMoireFilter003 / 004

int SigmaMoireFilter003::Klassifizierung(CI2Matrix* in, CI2Matrix* w, CI2Matrix* klasse) {
    Abweichung(in, w, klasse);
    // 2L lies below the columns and rows once the box windows fitted.
    ParallelerGradientenBetragRelativ(2 * L, w, klasse);
    Schritt(filterrahmen::Text("Klassifizierung ParallelerGradientenBetragRelativ Len = %d ", 2 * L).c_str());
    return 1;
}

// One Schritt call fewer per plane than in 000, hence 26 - 3. 004 makes the same number of calls
// and inherits this value.
int SigmaMoireFilter003::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 23; }

int SigmaMoireFilter004::Klassifizierung(CI2Matrix* in, CI2Matrix* w, CI2Matrix* klasse) {
    Abweichung(in, w, klasse);
    ParallelerGradientenBetragRelativ1(2 * L, w, klasse);
    Schritt(filterrahmen::Text("Klassifizierung ParallelerGradientenBetragRelativ1 Len = %d ", 2 * L).c_str());
    return 1;
}
