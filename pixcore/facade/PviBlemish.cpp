// The facade's defect searches: the camera core's calibration search
// (BlemishSuchen) with its progress total and its search by type, the
// single-pixel searches, the column search and the search over a series of
// exposures.
//
// Of the searches these operations choose from, the cluster searches are in
// this library; the point searches (BlemishSuche2, BlemishSuche4), the
// column searches and the multi-exposure search are not. An operation that
// would run one of those checks its arguments, then answers
// PVI_UNBEKANNTER_ALGORITHMUS and changes nothing.
#include "facade/PavetInterpolationsInterface1.h"

#include "facade/PviPruefen.h"
#include "facade/PviRahmen.h"
#include "pixcore/BlemishPixel.h"

#include <algorithm>

namespace {

constexpr int kNichtGebaut = PVI_UNBEKANNTER_ALGORITHMUS;

// BlemishClusterSuche1 reports a missing mark buffer as its result instead
// of throwing it like the other searches.
constexpr int kKeinMarkenpuffer = 2;

// Types whose search BlemishTypSuche can run: 3 (BlemishSuche2) and 5
// (BlemishSuche4) are not in this library.
bool TypGebaut(int type) { return type != 3 && type != 5; }

}  // namespace

using P = PavetInterpolationsInterface1;

int P::BlemishSuchen(int type, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image) || !map) return PVI_FEHLER_GROESSE;
    // A search this library does not have answers before the map is
    // touched. With the column switch on, the column search would follow
    // the cluster search (and merge into the map through a local map).
    if (spaltenSucheEin || (clusterSucheEin && !TypGebaut(type))) return kNichtGebaut;
    const int rows = image->rows, columns = image->columns;
    operationLaeuft = true;
    const int result = pvi::Geschuetzt([&] {
        map->rows = rows;
        map->columns = columns;
        map->Reset();
        monitor.ResetCounter();
        const int total = std::max(GetMaxSendCountBlemish(type, image, map), 1);
        monitor.maxCount = total;
        gesamtTabelle->Reset();
        schrittTabelle->Reset();
        Eintrag(0, "Start : %d %d %d %d", rows, columns, 0, 0);
        int eintrag = 1;
        if (clusterSucheEin) {
            BlemishTypSuche(type, image, map);
            Eintrag(eintrag++, "BlemishClusterSuchen : %d %d %d %d", rows, columns, 0, 0);
            AddZeitTabelle(GetZeitTabelle(type));
        }
        monitor.UpdatePixelCounter(total);
        Eintrag(eintrag, "BlemishSuchen : %d %d %d %d", rows, columns, monitor.maxCount, monitor.count);
        return static_cast<int>(PVI_OK);
    });
    // A thrown int ends the search with the map as the search left it: the
    // searches keep its counts in line with its lists on every way out.
    operationLaeuft = false;
    return result;
}

int P::BlemishTypSuche(int type, CI2Matrix* image, CBlemishPixel2* map) {
    switch (type) {
        case 3:
        case 5:
            throw kNichtGebaut;
        case 7:
            if (clusterSuche1.Suchen(image, map) == kKeinMarkenpuffer) throw static_cast<int>(PVI_FEHLER_SPEICHER);
            return 0;
        case 9:
            clusterSuche3->SetClusterKrlLen();
            clusterSuche3->Suchen(image, map);
            return 0;
        case 11:
            clusterSuche5->SetClusterKrlLen();
            clusterSuche5->Suchen(image, map);
            return 0;
        default:
            clusterSuche4->SetClusterKrlLen();
            clusterSuche4->Suchen(image, map);
            return 0;
    }
}

int P::GetMaxSendCountBlemish(int type, CI2Matrix* image, CBlemishPixel2*) {
    if (!image) return 0;
    int total = 0;
    // Type 10 counts with the search it runs; every other type but 9 counts
    // with BlemishClusterSuche5, whichever search runs.
    if (clusterSucheEin) {
        BlemishClusterSuche3* s = type == 9 ? clusterSuche3.get() : type == 10 ? clusterSuche4.get() : clusterSuche5.get();
        total = s->GetMaxSendCount(image->rows, image->columns);
    }
    // The column search and the merge of its map would add their counts;
    // BlemishSuchen does not run with the column switch on while the column
    // searches are not in this library.
    return total;
}

int P::PixelBlemishSuchen(int type, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image) || !map) return PVI_FEHLER_GROESSE;
    // Every type but 7 runs one of the point searches.
    if (type != 7) return kNichtGebaut;
    return pvi::Geschuetzt([&] { return BlemishTypSuche(type, image, map); });
}

int P::PixelBlemishSuchen2(int, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image) || !map) return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}

int P::BlemishSpaltenSuche(int, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image) || !map) return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}

int P::BlemishNLPSuchen(int, int count, CI2Matrix** images, int* exposures, CBlemishPixel2* map) {
    // A series is two to ten exposures of one size.
    if (count < 2 || count > 10 || !images || !exposures || !map) return PVI_FEHLER_GROESSE;
    for (int i = 0; i < count; ++i)
        if (!pvi::GleicheBilder({images[0], images[i]})) return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}
