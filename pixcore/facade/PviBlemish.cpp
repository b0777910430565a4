// The facade's defect searches: the camera core's calibration search
// (BlemishSuchen) with its progress total and its search by type, the
// single-pixel searches, the column search and the search over a series of
// exposures.
#include "facade/PavetInterpolationsInterface1.h"

#include "core/Numerik.h"
#include "facade/PviPruefen.h"
#include "facade/PviRahmen.h"
#include "pixcore/BlemishPixel.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// BlemishClusterSuche1 reports a missing mark buffer as its result instead
// of throwing it like the other searches.
constexpr int kKeinMarkenpuffer = 2;

// The correction that clears the defects found so far before the column
// search looks at the image.
constexpr int kVorkorrektur = 504;
// The column search BlemishSuchen runs.
constexpr int kSpaltenSuche = 273;

}  // namespace

using P = PavetInterpolationsInterface1;

namespace {

// The column search of an id inside the caller's frame: what it throws
// passes on.
int SpaltenSucheLauf(P& f, int id, CI2Matrix* image, CBlemishPixel2* map) {
    BlemishSpaltenSuche1* suche = id == 272 ? f.spaltenSuche1.get() : f.spaltenSuche2.get();
    return suche->Suchen(image, map);
}

}  // namespace

int P::BlemishSuchen(int type, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image) || !map) return PVI_FEHLER_GROESSE;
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
        CBlemishPixel2 lokal(10000);
        lokal.Reset();
        int eintrag = 1;
        if (clusterSucheEin) {
            BlemishTypSuche(type, image, map);
            Eintrag(eintrag++, "BlemishClusterSuchen : %d %d %d %d", rows, columns, 0, 0);
            AddZeitTabelle(GetZeitTabelle(type));
        }
        if (spaltenSucheEin) {
            if (clusterSucheEin) {
                // The defects found so far are corrected in the caller's
                // image first, so the column search sees only what is left.
                // The correction keeps its labels to itself: this search's
                // step table goes on.
                const std::unique_ptr<CTimeTable> schritte = pvi::Neu<CTimeTable>(*schrittTabelle);
                BlemishKorrektur(kVorkorrektur, image, map);
                *schrittTabelle = *schritte;
                SpaltenSucheLauf(*this, kSpaltenSuche, image, &lokal);
                Eintrag(eintrag++, "BlemishSpaltenSuchen : %d %d %d %d", rows, columns, monitor.pixelRest,
                        monitor.count);
                AddZeitTabelle(GetZeitTabelle(kSpaltenSuche));
                map->SetAblaufUeberwachung(&monitor);
                try {
                    map->AddCBlemishPixel2(&lokal);
                } catch (...) {
                    map->ResetAblaufUeberwachung();
                    throw;
                }
                map->ResetAblaufUeberwachung();
                Eintrag(eintrag++, "AddCBlemishPixel2 : %d %d %d %d", rows, columns, monitor.pixelRest,
                        monitor.count);
            } else {
                SpaltenSucheLauf(*this, kSpaltenSuche, image, map);
                Eintrag(eintrag++, "BlemishSpaltenSuchen : %d %d %d %d", rows, columns, monitor.pixelRest,
                        monitor.count);
                AddZeitTabelle(GetZeitTabelle(kSpaltenSuche));
            }
        }
        monitor.UpdatePixelCounter(total);
        Eintrag(eintrag, "BlemishSuchen : %d %d %d %d", rows, columns, monitor.maxCount, monitor.count);
        return static_cast<int>(PVI_OK);
    });
    // A thrown int ends the search with the map as the searches left it:
    // they keep its counts in line with its lists on every way out.
    operationLaeuft = false;
    return result;
}

int P::BlemishTypSuche(int type, CI2Matrix* image, CBlemishPixel2* map) {
    switch (type) {
        case 3:
            suche2.Suchen(image, map);
            return 0;
        case 5:
            suche4.Suchen(image, map);
            return 0;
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

int P::GetMaxSendCountBlemish(int type, CI2Matrix* image, CBlemishPixel2* map) {
    if (!image) return 0;
    const int rows = image->rows, columns = image->columns;
    int64_t total = 0;
    // Type 10 counts with the search it runs; every other type but 9 counts
    // with BlemishClusterSuche5, whichever search runs.
    if (clusterSucheEin) {
        BlemishClusterSuche3* s = type == 9 ? clusterSuche3.get() : type == 10 ? clusterSuche4.get() : clusterSuche5.get();
        total = s->GetMaxSendCount(rows, columns);
    }
    if (spaltenSucheEin) total += spaltenSuche2->GetMaxSendCount(rows, columns);
    if (clusterSucheEin && spaltenSucheEin && map) total += map->GetMaxSendCount_Add(rows, columns);
    return pixcore::ToInt(total);
}

int P::PixelBlemishSuchen(int type, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image) || !map) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        switch (type) {
            case 5:
                suche4.Suchen(image, map);
                return 0;
            case 7:
                return BlemishTypSuche(type, image, map);
            default:
                suche2.Suchen(image, map);
                return 0;
        }
    });
}

int P::PixelBlemishSuchen2(int type, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image) || !map) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        if (type == 5)
            suche4.Suchen(image, map);
        else
            suche2.Suchen(image, map);
        return 0;
    });
}

int P::BlemishSpaltenSuche(int id, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image) || !map) return PVI_FEHLER_GROESSE;
    const int rows = image->rows, columns = image->columns;
    // Inside BlemishSuchen the enclosing search's tables and count go on.
    const bool eigenerLauf = !operationLaeuft;
    return pvi::Geschuetzt([&] {
        if (eigenerLauf) {
            gesamtTabelle->Reset();
            schrittTabelle->Reset();
            Eintrag(0, "Start : %d %d %d %d", rows, columns, 0, 0);
            BlemishSpaltenSuche1* suche = id == 272 ? spaltenSuche1.get() : spaltenSuche2.get();
            monitor.ResetCounter();
            monitor.maxCount = std::max(suche->GetMaxSendCount(rows, columns), 1);
        }
        // A frame too short to smooth is refused; the map is then reset.
        const int result = SpaltenSucheLauf(*this, id, image, map);
        if (eigenerLauf) {
            Eintrag(1, "BlemishSpaltenSuche : %d %d %d %d", rows, columns, 0, 0);
            AddZeitTabelle(GetZeitTabelle(id));
        }
        return result < 0 ? static_cast<int>(PVI_FEHLER_GROESSE) : static_cast<int>(PVI_OK);
    });
}

int P::BlemishNLPSuchen(int, int count, CI2Matrix** images, int* exposures, CBlemishPixel2* map) {
    if (!map) return PVI_FEHLER_GROESSE;
    // A series the search refuses answers with the search's own code (-1),
    // so the caller can tell it from a search that found nothing.
    return pvi::Geschuetzt([&] {
        const int result = nlpSuche.Suchen(count, images, exposures, map);
        return result == 1 ? static_cast<int>(PVI_OK) : result;
    });
}
