// The facade's defect corrections: the camera core's per-frame correction
// (BlemishKorrektur), the cluster and simple corrections, the column
// corrections of binned frames and the corrections of colour planes,
// four-shot scans included.
//
// The per-frame correction runs its chain on the whole image, then once per
// border strip on a mirrored copy of the strip with its surroundings: a
// defect closer to the edge than a correction's own border (nine pixels for
// double columns, four for clusters) is left by the run on the image and
// rebuilt in the strip, where the mirrored surroundings give it neighbours
// on both sides. The map is in sensor coordinates; block 503 tells the
// corrections where the image (and, for its run, the strip) lies in the
// sensor.
#include "facade/PavetInterpolationsInterface1.h"

#include "core/Numerik.h"
#include "defects/RGBBlemishClusterKorrektur000.h"
#include "facade/PviPruefen.h"
#include "facade/PviRahmen.h"
#include "facade/RandBereiche.h"
#include "pixcore/BlemishPixel.h"

#include "base/Alloc.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>
#include <vector>

namespace {

// Strip width: wider than the border any correction leaves.
constexpr int kRandBreite = 20;

// What the cluster steps answer when a cluster's work buffers cannot be
// had; that cluster stays as it was, the others are corrected.
constexpr int kKeinPuffer = 2;

// The cluster correction and smoothing that end the chains.
int ClusterSchritte(BlemishClusterKorrektur3& korrektur, BlemishClusterGlaettung2& glaettung, CI2Matrix* image,
                    CBlemishPixel1* map) {
    const int k = korrektur.Korrektur(image, map);
    const int g = glaettung.Glaettung(image, map);
    return k == kKeinPuffer || g == kKeinPuffer ? static_cast<int>(PVI_FEHLER_SPEICHER) : static_cast<int>(PVI_OK);
}

// The border strips of an image: the area is the whole image, so the
// strips' destinations are in image coordinates.
RandBereiche000 Raender(const CI2Matrix* image) {
    CBereich_Offset ganz;
    ganz.Init(0, 0, image->columns - 1, image->rows - 1);
    ganz.flag = 0;
    ganz.redPhase = 1;
    RandBereiche000 raender(image, &ganz);
    raender.SetRand(kRandBreite);
    return raender;
}

// The lines of [first, last] that a mirrored copy reads from an extent of
// n lines: the part inside, and what one reflection about either edge
// brings in; all of them when the overhang reflects more than once.
void GeleseneLinien(long long first, long long last, long long n, long long& von, long long& bis) {
    if (-first > n - 1 || last - (n - 1) > n - 1) {
        von = 0;
        bis = n - 1;
        return;
    }
    von = std::max(first, 0LL);
    bis = std::min(last, n - 1);
    if (first < 0) bis = std::max(bis, -first);
    if (last > n - 1) von = std::min(von, 2 * (n - 1) - last);
}

struct Rechteck {
    long long r0, c0, r1, c1;
    bool Trifft(const Rechteck& o) const { return r0 <= o.r1 && o.r0 <= r1 && c0 <= o.c1 && o.c0 <= c1; }
};

// What strip `border` reads of the image and what it writes into it.
void StreifenZugriff(const CI2Matrix* image, int border, Rechteck& liest, Rechteck& schreibt) {
    CBereich_Offset quelle, ziel;
    Raender(image).GetRandBereich(border, &quelle, &ziel);
    GeleseneLinien(quelle.firstRow, quelle.lastRow, image->rows, liest.r0, liest.r1);
    GeleseneLinien(quelle.firstColumn, quelle.lastColumn, image->columns, liest.c0, liest.c1);
    // The copy back skips what lies outside the image.
    schreibt = {std::max<long long>(ziel.firstRow, 0), std::max<long long>(ziel.firstColumn, 0),
                std::min<long long>(ziel.lastRow, image->rows - 1),
                std::min<long long>(ziel.lastColumn, image->columns - 1)};
}

bool StreifenGetrennt(const CI2Matrix* image, int a, int b) {
    Rechteck liestA, schreibtA, liestB, schreibtB;
    StreifenZugriff(image, a, liestA, schreibtA);
    StreifenZugriff(image, b, liestB, schreibtB);
    return !schreibtA.Trifft(liestB) && !schreibtB.Trifft(liestA) && !schreibtA.Trifft(schreibtB);
}

// Block 503 moved by a strip's first row and column for the strip's run:
// the strip's pixel (0, 0) lies that far from the image's. The caller's
// block comes back on every way out.
class StreifenVersatz {
public:
    StreifenVersatz(PavetInterpolationsInterface1& f, int zeilen, int spalten)
        : f_(f), alt_(*f.parameter.Satz(ID_BLEMISH_KORREKTUR_PRM)) {
        PviBlockSatz neu = alt_;
        neu.ints[0] = pixcore::ToInt(static_cast<int64_t>(neu.ints[0]) + zeilen);
        neu.ints[1] = pixcore::ToInt(static_cast<int64_t>(neu.ints[1]) + spalten);
        f_.SetParameter(503, neu.ints, neu.doubles);
    }
    ~StreifenVersatz() { f_.SetParameter(503, alt_.ints, alt_.doubles); }
    StreifenVersatz(const StreifenVersatz&) = delete;
    StreifenVersatz& operator=(const StreifenVersatz&) = delete;

private:
    PavetInterpolationsInterface1& f_;
    PviBlockSatz alt_;
};

}  // namespace

using P = PavetInterpolationsInterface1;

int P::BlemishKorrektur(int id, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image) || !map) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        schrittTabelle->Reset();
        schrittTabelle->AddEintrag(0, "Start");
        if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[7];
        return BlemishKorrekturMitRand(id, image, map);
    });
}

int P::BlemishKorrekturMitRand(int id, CI2Matrix* image, CBlemishPixel2* map) {
    // Every part runs whatever another part met: the strips are independent
    // of each other and of the core.
    int result = BlemishKorrekturKern(id, image, map);
    schrittTabelle->AddEintrag(1, "Kernbereich");
    for (const pvi::StreifenLauf& s : pvi::kStreifenFolge) {
        const int streifen = BlemishKorrekturRandstreifen(s.streifen, id, image, map);
        if (result == PVI_OK) result = streifen;
        schrittTabelle->AddEintrag(s.eintrag, s.label);
    }
    return result;
}

int P::BlemishKorrekturRandstreifen(int border, int id, CI2Matrix* image, CBlemishPixel2* map) {
    RandBereiche000 raender = Raender(image);
    CBereich_Offset quelle, ziel;
    raender.GetRandBereich(border, &quelle, &ziel);
    const std::size_t pixel = static_cast<std::size_t>(quelle.Rows()) * static_cast<std::size_t>(quelle.Columns());
    if (blemishStreifen.size() < pixel) {
        if (pfbase::AllocationShouldFail()) return PVI_FEHLER_SPEICHER;
        try {
            blemishStreifen.resize(pixel);
        } catch (const std::bad_alloc&) {
            return PVI_FEHLER_SPEICHER;
        }
    }
    CI2Matrix kopie;
    kopie.Init(quelle.Rows(), quelle.Columns(), blemishStreifen.data());
    CI2Matrix* streifen = &kopie;
    // Mirrored about the image's edges as often as needed, so a frame
    // smaller than the strip's margin is read only inside. The copy writes
    // every sample of the strip: nothing of an earlier strip shows through.
    raender.CreateBrcAlgRandCopy(&quelle, image, streifen);
    int result;
    {
        StreifenVersatz versatz(*this, quelle.firstRow, quelle.firstColumn);
        result = BlemishKorrekturKern(id, streifen, map);
    }
    raender.CopyBrc(&ziel, streifen, image);
    return result;
}

int P::BlemishKorrekturTeil(int part, int id, CI2Matrix* image, CBlemishPixel2* map) {
    constexpr int kTeile = 1 + static_cast<int>(std::size(pvi::kStreifenFolge));
    if (!pvi::Bild(image) || !map || part < 0 || part >= kTeile) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[7];
        if (part == 0) return BlemishKorrekturKern(id, image, map);
        return BlemishKorrekturRandstreifen(pvi::kStreifenFolge[part - 1].streifen, id, image, map);
    });
}

int P::BlemishStreifenGetrennt(int rows, int columns) {
    if (rows <= 0 || columns <= 0) return 0;
    CI2Matrix image;
    image.Init(rows, columns, nullptr);
    return (StreifenGetrennt(&image, pvi::kLinks, pvi::kRechts) ? 1 : 0) |
           (StreifenGetrennt(&image, pvi::kOben, pvi::kUnten) ? 2 : 0);
}

int P::BlemishKorrekturKern(int id, CI2Matrix* image, CBlemishPixel2* map) {
    switch (id) {
        case 503:
            korrektur2.Korrektur(image, map);
            return PVI_OK;
        case 505:
            korrektur003.Korrektur(image, map);
            dsKorrektur000.Korrektur(image, map);
            break;
        case 509:
            korrektur007.Korrektur(image, map);
            dsKorrektur004.Korrektur(image, map);
            break;
        default:
            korrektur2.Korrektur(image, map);
            dsKorrektur000.Korrektur(image, map);
            break;
    }
    return ClusterSchritte(clusterKorrektur3, clusterGlaettung2, image, map);
}

int P::BlemishClusterKorrektur(int id, CI2Matrix* image, CBlemishPixel1* map) {
    if (!pvi::Bild(image) || !map) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        switch (id) {
            case 504: korrektur2.Korrektur(image, map); break;
            case 505: korrektur003.Korrektur(image, map); break;
            case 509: korrektur007.Korrektur(image, map); break;
            default:
                // 503 and every id not named.
                korrektur2.Korrektur(image, map);
                return static_cast<int>(PVI_OK);
        }
        return ClusterSchritte(clusterKorrektur3, clusterGlaettung2, image, map);
    });
}

int P::BlemishKorrekturEinfach(int, CI2Matrix* image, CBlemishPixel* map) {
    if (!pvi::Bild(image) || !map) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        korrektur2.Korrektur(image, map);
        return static_cast<int>(PVI_OK);
    });
}

int P::SpaltenKorrektur(int, int columnFactor, int rowFactor, CI2Matrix* image, CBlemishPixel2* map) {
    // A factor below 1 maps no sensor column onto a binned one.
    if (!pvi::Bild(image) || !map || columnFactor < 1 || rowFactor < 1) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        schrittTabelle->Reset();
        schrittTabelle->AddEintrag(0, "Start");
        korrektur2.BinningKorrektur(image, map->columnDefects, columnFactor, rowFactor);
        schrittTabelle->AddEintrag(1, "Spaltenkorrektur");
        return static_cast<int>(PVI_OK);
    });
}

int P::SpaltenKorrektur2(int id, int columnFactor, int rowFactor, CI2Matrix* image, CBlemishPixel2* map) {
    const int zeile = korrektur2.rowOffset, spalte = korrektur2.columnOffset;
    // With int 5 of the binning block at 1 a binned column stands for the
    // last sensor column of its group rather than the first.
    if (parameter.Satz(ID_BINNING_INTERPOLATION_PRM)->ints[5] == 1 && columnFactor >= 1)
        korrektur2.columnOffset = pixcore::ToInt(static_cast<int64_t>(spalte) + columnFactor - 1);
    const int result = SpaltenKorrektur(id, columnFactor, rowFactor, image, map);
    korrektur2.rowOffset = zeile;
    korrektur2.columnOffset = spalte;
    return result;
}

int P::BlemishKorrektur4Shot(int id, int bayerPhase, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                             CBlemishPixel* map) {
    if (!pvi::GleicheBilder({red, green, blue}) || !map || bayerPhase < 0 || bayerPhase > 3)
        return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        PviBlockSatz* b = parameter.Satz(ID_BLEMISH_KORREKTUR_PRM);
        {
            RGBBlemishKorrektur002 korrektur;
            korrektur.SetParameter(b->ints, b->doubles);
            korrektur.maximum = MaxGrauwert();
            korrektur.phase = bayerPhase;
            korrektur.Korrektur(red, green, blue, map);
        }
        // A map without cluster lists has no clusters to correct.
        auto* cluster = dynamic_cast<CBlemishPixel1*>(map);
        if (id != 805 || !cluster) return static_cast<int>(PVI_OK);
        RGBBlemishClusterKorrektur000 korrektur;
        korrektur.SetParameter(b->ints, b->doubles);
        korrektur.maximum = MaxGrauwert();
        korrektur.phase = bayerPhase;
        return korrektur.Korrektur(red, green, blue, cluster) == kKeinPuffer ? static_cast<int>(PVI_FEHLER_SPEICHER)
                                                                             : static_cast<int>(PVI_OK);
    });
}

int P::BlemishKorrekturRGB(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, CBlemishPixel* map) {
    if (!pvi::GleicheBilder({red, green, blue}) || !map) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        // Only a map with double-column lists has double columns.
        auto* doppel = dynamic_cast<CBlemishPixel2*>(map);
        switch (id) {
            case 803:
                rgbKorrektur000.Korrektur(red, green, blue, map);
                if (doppel) rgbDSKorrektur003.Korrektur(red, green, blue, doppel);
                break;
            case 804:
                rgbKorrektur001.Korrektur(red, green, blue, map);
                if (doppel) rgbDSKorrektur003.Korrektur(red, green, blue, doppel);
                break;
            case 805: {
                RGBBlemishKorrektur002 korrektur;
                PviBlockSatz* b = parameter.Satz(ID_BLEMISH_KORREKTUR_PRM);
                korrektur.SetParameter(b->ints, b->doubles);
                korrektur.maximum = MaxGrauwert();
                korrektur.Korrektur(red, green, blue, map);
                break;
            }
            default:
                // 802 and every id not named.
                rgbKorrektur000.Korrektur(red, green, blue, map);
                if (doppel) rgbDSKorrektur000.Korrektur(red, green, blue, doppel);
                break;
        }
        return static_cast<int>(PVI_OK);
    });
}
