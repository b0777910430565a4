/*
 * Finds column defects by smoothing the image along its columns into a work image, running a
 * cluster search on that, and merging the surviving runs into the caller's map. Suchen drives the
 * steps in a fixed order: set up, smooth, search into the work map, release the work image, filter
 * the runs, merge. The steps hand data on through members, so image and map must be set before the
 * set-up, and the smoothing length limited there is reused by the filter. The second search class
 * replaces just the smoothing step.
 */
#include "defects/BlemishSpaltenSuche1.h"

#include "core/GlaettungsFilter.h"
#include "core/Numerik.h"
#include "defects/BlemishClusterSuche4.h"
#include "defects/BlemishClusterSuche5.h"
#include "pixcore/Ablauf.h"

#include <algorithm>
#include <cstdio>

namespace {

// Capacity of the work map.
constexpr int kArbeitsKarte = 10000;

// Keeps the runs longer than a third of the smoothing length, widened by
// the length at both ends inside the image; a shorter run is replaced by
// the last one, which is examined next.
template <class V>
int Strecke(V& v, int length, int rows) {
    // The index advances only past a kept run, so the run moved into a deleted place is examined
    // as well.
    for (int i = 0; i < v.count;) {
        auto& d = v.data[static_cast<size_t>(i)];
        // Both rows are inclusive and the division is an integer one: with length 10 the limit is
        // 3, so 3 rows are dropped and 4 are kept. Rows 20 to 23 then become 10 to 33, if the
        // image is tall enough.
        if (d.lastRow - d.firstRow + 1 > length / 3) {
            d.firstRow = std::max(0, d.firstRow - length);
            d.lastRow = std::min(rows - 1, d.lastRow + length);
            ++i;
        } else {
            v.DelSpaltenDefekt(i);
        }
    }
    return v.count;
}

bool Brauchbar(const CI2Matrix* image) { return image && image->data && image->rows > 0 && image->columns > 0; }

// The target map counts through the search's monitor for one merge and
// falls back to its own on every way out.
class KartenMonitor {
public:
    // Without a monitor the map keeps the one it has during the merge.
    KartenMonitor(CBlemishPixel2* map, AblaufUeberwachung* monitor) : map_(map) {
        if (monitor) map_->SetAblaufUeberwachung(monitor);
    }
    // Runs during an exception too, so the map is not left pointing at a monitor it merely
    // borrowed.
    ~KartenMonitor() { map_->ResetAblaufUeberwachung(); }
    KartenMonitor(const KartenMonitor&) = delete;
    KartenMonitor& operator=(const KartenMonitor&) = delete;

private:
    CBlemishPixel2* map_;
};

}  // namespace

BlemishSpaltenSuche1::BlemishSpaltenSuche1(AblaufUeberwachung* m)
    : columns(0), rows(0), image(nullptr), map(nullptr), workMap(kArbeitsKarte), clusterType(10),
      clusterSuche4(std::make_unique<BlemishClusterSuche4>(m)), clusterSuche5(std::make_unique<BlemishClusterSuche5>(m)),
      filter(std::make_unique<SchnelleFilterBMmitAbbruch>(m)), length(10), factorMarkAbove(0.02),
      factorUpdateAbove(0.1), factorMarkBelow(0.02), factorUpdateBelow(0.1),
      timeTable(std::make_unique<CTimeTable>()), monitor(m) {}

// The owned searches and the filter carry nothing between searches that a
// search does not set again, so fresh ones with the same monitor behave
// like the originals.
BlemishSpaltenSuche1::BlemishSpaltenSuche1(const BlemishSpaltenSuche1& o)
    : columns(o.columns), rows(o.rows), image(nullptr), map(nullptr), workMap(kArbeitsKarte),
      clusterType(o.clusterType), clusterSuche4(std::make_unique<BlemishClusterSuche4>(o.monitor)),
      clusterSuche5(std::make_unique<BlemishClusterSuche5>(o.monitor)),
      filter(std::make_unique<SchnelleFilterBMmitAbbruch>(o.monitor)), length(o.length),
      factorMarkAbove(o.factorMarkAbove), factorUpdateAbove(o.factorUpdateAbove),
      factorMarkBelow(o.factorMarkBelow), factorUpdateBelow(o.factorUpdateBelow),
      timeTable(std::make_unique<CTimeTable>(*o.timeTable)), monitor(o.monitor) {}

BlemishSpaltenSuche1& BlemishSpaltenSuche1::operator=(const BlemishSpaltenSuche1& o) {
    if (this == &o) return *this;
    // Everything that can fail first, so a failure leaves this object whole.
    auto s4 = std::make_unique<BlemishClusterSuche4>(o.monitor);
    // These objects are built with the source's monitor because they take it at construction; the
    // member assigned below does not reach them.
    auto s5 = std::make_unique<BlemishClusterSuche5>(o.monitor);
    auto f = std::make_unique<SchnelleFilterBMmitAbbruch>(o.monitor);
    auto t = std::make_unique<CTimeTable>(*o.timeTable);
    ParameterExit();
    columns = o.columns;
    rows = o.rows;
    image = nullptr;
    map = nullptr;
    // The work map is emptied, not assigned: assigning a CBlemishPixel shares its lists, and two
    // searches would then write into the same ones.
    workMap.Reset();
    clusterType = o.clusterType;
    clusterSuche4 = std::move(s4);
    clusterSuche5 = std::move(s5);
    filter = std::move(f);
    length = o.length;
    factorMarkAbove = o.factorMarkAbove;
    factorUpdateAbove = o.factorUpdateAbove;
    factorMarkBelow = o.factorMarkBelow;
    factorUpdateBelow = o.factorUpdateBelow;
    timeTable = std::move(t);
    monitor = o.monitor;
    return *this;
}

// Inside a destructor the call resolves to this class's own ParameterExit, even if a derived class
// overrides it.
BlemishSpaltenSuche1::~BlemishSpaltenSuche1() { ParameterExit(); }

BlemishClusterSuche4* BlemishSpaltenSuche1::GewaehlteSuche() const {
    if (clusterType == 10) return clusterSuche4.get();
    return clusterSuche5.get();
}

// Records the image size and the monitor's two counters under the given id; they read 0 without a
// monitor. Text beyond the buffer is cut off.
void BlemishSpaltenSuche1::Eintrag(int id, const char* label) {
    char text[CTimeTable::kTextLength];
    std::snprintf(text, sizeof text, "%s : %d %d %d %d", label, rows, columns, monitor ? monitor->pixelRest : 0,
                  monitor ? monitor->count : 0);
    timeTable->AddEintrag(id, text);
}

// Needs image and map set. The target map is emptied last, after the work image has been obtained.
int BlemishSpaltenSuche1::ParameterInitUndCheck() {
    columns = image->columns;
    rows = image->rows;
    // The buffer first: when it cannot be had, the map keeps its lists.
    if (work.Create(rows, columns) != 0) {
        work.Clear();
        throw 2;
    }
    // Limits the length to a quarter of the height less 4: 40 rows lower the default 10 to 6, and
    // 1000 rows allow up to 246. The next line raises zero or negative results, and such values
    // from SetParameter, to 1.
    if (rows / 4 - 4 < length) length = rows / 4 - 4;
    if (length <= 0) length = 1;
    // Both searches get the factors on each run, so changed parameters, a changed clusterType and
    // freshly made searches after a copy all take effect.
    for (BlemishClusterSuche4* s : {clusterSuche4.get(), static_cast<BlemishClusterSuche4*>(clusterSuche5.get())}) {
        s->factorMarkAbove = factorMarkAbove;
        s->factorUpdateAbove = factorUpdateAbove;
        s->factorMarkBelow = factorMarkBelow;
        s->factorUpdateBelow = factorUpdateBelow;
    }
    map->Reset();
    workMap.Reset();
    return 0;
}

int BlemishSpaltenSuche1::ParameterExit() {
    work.Clear();
    return 0;
}

// Turns the filter's 0 into 1 and passes other codes on; Suchen stops on negative ones.
int BlemishSpaltenSuche1::SpaltenMittelung() {
    const int rc = filter->SchnelleKastenMittelungBMSpalte(length, image, &work);
    return rc == 0 ? 1 : rc;
}

// Relies on rows and the limited length from ParameterInitUndCheck, so it has to follow it. List
// counts and map counts are cleared in pairs, because the merge works on this map afterwards.
int BlemishSpaltenSuche1::SpaltenExtraktion() {
    workMap.clusters->Reset();
    workMap.clusterCount = 0;
    workMap.points->count = 0;
    workMap.pointCount = 0;
    workMap.rowDefects->count = 0;
    workMap.rowDefectCount = 0;
    workMap.columnDefectCount = Strecke(*workMap.columnDefects, length, rows);
    workMap.doubleColumnCount = Strecke(*workMap.doubleColumns, length, rows);
    return 0;
}

int BlemishSpaltenSuche1::Suchen(CI2Matrix* img, CBlemishPixel2* target) {
    if (!Brauchbar(img) || !target) return -1;
    image = img;
    map = target;
    timeTable->Reset();
    // Stands before the try block because it clears the work image itself when that cannot be
    // created.
    ParameterInitUndCheck();
    try {
        Eintrag(0, "ParameterInitUndCheck");
        const int geglaettet = SpaltenMittelung();
        Eintrag(1, "SpaltenMittelung");
        // Under 20 rows the smoothing refuses; the cluster search must not
        // run on a work image nothing was written to.
        if (geglaettet < 0) {
            ParameterExit();
            return geglaettet;
        }
        BlemishClusterSuche4* suche = GewaehlteSuche();
        suche->SetSpaltenKrlLen();
        suche->Suchen(&work, &workMap);
        // The search's own timings go in between the smoothing entry and the extraction entry.
        timeTable->AddTimeTable(suche->GetTimeTable());
    } catch (...) {
        ParameterExit();
        throw;
    }
    // The extraction needs only the run lists, so the work image can go before the merge.
    ParameterExit();
    SpaltenExtraktion();
    Eintrag(2, "SpaltenExtraktion");
    {
        KartenMonitor zaehlen(map, monitor);
        // Reset leaves a map's dimensions alone, so they are set here before the merge; the list
        // merges use rows and columns to keep lines apart.
        map->rows = workMap.rows;
        map->columns = workMap.columns;
        map->AddCBlemishPixel2mitSpaKrl(&workMap);
    }
    Eintrag(3, "AddCBlemishPixel2");
    return 0;
}

// Factors arrive in percent and are stored as fractions, 2.0 becoming 0.02. A null array is
// skipped; otherwise ints needs at least 5 entries and values at least 11. The length is taken
// unchecked and limited at the next search.
int BlemishSpaltenSuche1::SetParameter(int* ints, double* values) {
    if (ints) {
        length = ints[1];
        clusterType = ints[4];
    }
    if (values) {
        factorMarkAbove = values[7] / 100.0;
        factorUpdateAbove = values[8] / 100.0;
        factorMarkBelow = values[9] / 100.0;
        factorUpdateBelow = values[10] / 100.0;
    }
    return 1;
}

// Mirrors SetParameter with the same indices. After a search on a small image the length returned
// is the lowered one.
int BlemishSpaltenSuche1::GetParameter(int* ints, double* values) {
    if (ints) {
        ints[1] = length;
        ints[4] = clusterType;
    }
    if (values) {
        values[7] = factorMarkAbove * 100.0;
        values[8] = factorUpdateAbove * 100.0;
        values[9] = factorMarkBelow * 100.0;
        values[10] = factorUpdateBelow * 100.0;
    }
    return 1;
}

// Adds the shares of smoothing, the currently chosen cluster search and the merge. The sum is
// formed in 64 bits so it cannot wrap before the conversion to int.
int BlemishSpaltenSuche1::GetMaxSendCount(int r, int c) {
    const int64_t total = static_cast<int64_t>(filter->GetMaxSendCount_SKM(length, r, c)) +
                          GewaehlteSuche()->GetMaxSendCount(r, c) + workMap.GetMaxSendCount_Add(r, c);
    return pixcore::ToInt(total);
}

BlemishSpaltenSuche2::BlemishSpaltenSuche2(AblaufUeberwachung* m) : BlemishSpaltenSuche1(m) {}
BlemishSpaltenSuche2::~BlemishSpaltenSuche2() = default;

// Follows the same return convention as the base version, which Suchen relies on.
int BlemishSpaltenSuche2::SpaltenMittelung() {
    const int rc = filter->SchnelleKastenMittelungOhneMinMaxBMSpalte(length, image, &work);
    return rc == 0 ? 1 : rc;
}
