// The facade object: construction, factory, versions, run control and the
// time-table helpers.
#include "facade/PavetInterpolationsInterface1.h"

#include "defects/Blemish4ShotBlinkerSuche000.h"
#include "demosaic/BMFarbinterpolation000.h"
#include "demosaic/BMFarbinterpolationD000bisD001.h"
#include "facade/PviRahmen.h"
#include "filters/ADProcessing001.h"
#include "filters/BPMoireFilter.h"
#include "filters/RauschfilterLMZeile.h"

#include <cstdio>

PavetInterpolationsInterface::PavetInterpolationsInterface() = default;
PavetInterpolationsInterface::~PavetInterpolationsInterface() = default;

PavetInterpolationsInterface1::PavetInterpolationsInterface1()
    : clusterSucheEin(true), spaltenSucheEin(false), nummer0xx(-1), nummerD(-1), nummerG(-1), randSchalter(1),
      hfRandSchalter(1), binningEin(false), binningWerte{1, 1, 1, 1}, binningDefekte(false), siebMoireEin(false), zweiterSiebFilter(false),
      streifenZeilen(0), streifenSpalten(0), farbinterpolationLaeuft(false), gruenInterpolationLaeuft(false),
      operationLaeuft(false), monitor(0) {
    monitor.abortCode = PVI_ABBRUCH;
    gesamtTabelle = pvi::Neu<CTimeTable>();
    schrittTabelle = pvi::Neu<CTimeTable>();
    ersatzTabelle = pvi::Neu<CTimeTable>();
    // The searches count through the facade's monitor, which outlives them.
    clusterSuche3 = pvi::Neu<BlemishClusterSuche3>(&monitor);
    clusterSuche4 = pvi::Neu<BlemishClusterSuche4>(&monitor);
    clusterSuche5 = pvi::Neu<BlemishClusterSuche5>(&monitor);
    spaltenSuche1 = pvi::Neu<BlemishSpaltenSuche1>(&monitor);
    spaltenSuche2 = pvi::Neu<BlemishSpaltenSuche2>(&monitor);

    // The block keeps the factor the binning object is built with; binning
    // runs with 3.
    binning.SetFactor(3);

    PviBlockSatz* b = parameter.Satz(ID_BMINTERPOLATION_PRM);
    for (FarbGlaettung001* f : {&farbGlaettung001, static_cast<FarbGlaettung001*>(&farbGlaettung002)}) {
        f->SetAblaufUeberwachung(&monitor);
        f->SetParameter(b->ints, b->doubles);
    }

    // Defaults the algorithms own, each writing its values over those
    // before it.
    b = parameter.Satz(ID_BLEMISH_SUCHE_PRM);
    suche2.GetParameter(b->ints, b->doubles);
    suche4.GetParameter(b->ints, b->doubles);
    clusterSuche1.GetParameter(b->ints, b->doubles);
    clusterSuche4->GetParameter(b->ints, b->doubles);
    clusterSuche5->GetParameter(b->ints, b->doubles);
    nlpSuche.GetParameter(b->ints, b->doubles);
    spaltenSuche1->GetParameter(b->ints, b->doubles);
    spaltenSuche2->GetParameter(b->ints, b->doubles);
    // The blinker searches' own ints; the repair's values stay the store's.
    b = parameter.Satz(ID_BLEMISH_SUCHE_BLK_PRM);
    BlinkerSuchen([b](auto& s) { s.GetParameter(b->ints, b->doubles); });
    // The four-shot search is built per call: ints 18 to 20 come from one
    // made for this.
    Blemish4ShotBlinkerSuche000().GetParameter(b->ints, b->doubles);
    b = parameter.Satz(ID_BLEMISH_KORREKTUR_PRM);
    BlockKorrekturen([b](auto& k) { k.GetParameter(b->ints, b->doubles); });
    // Ints 4 to 18 of the noise block from the colour-difference filters;
    // ints 19 and 35 to 37 (repetitions, square-root level and shifts) from
    // the classes that read them, so a caller's read-modify-write of the
    // block hands 6019 and 6020 working values.
    b = parameter.Satz(ID_NOISEFILTER_PRM);
    RauschfilterLM000().GetParameter(b->ints, b->doubles);
    RauschfilterLM003B().GetParameter(b->ints, b->doubles);
    // The mask filters' settings (ints 0 to 3, doubles 0 to 2) and the
    // diffusion's (ints 21 to 26, doubles 3 and 4); double 1 keeps its
    // preset where the filter leaves it.
    bool rampe = false;
    b->doubles[1] = 0.05;
    pavet.GetParameter(nullptr, &b->doubles[0], &b->ints[0], &rampe, &b->doubles[1]);
    b->ints[1] = rampe ? 1 : 0;
    susan.GetParameter(nullptr, &b->ints[2], &b->doubles[2], &b->ints[3]);
    ADProcessing001().GetParameter(b->ints, b->doubles);
    b = parameter.Satz(ID_SIEBMOIREFILTER_PRM);
    sieb006.GetParameter(b->ints, b->doubles);
    sieb007.GetParameter(b->ints, b->doubles);
    // The band-pass filters are built per call; their defaults come from
    // objects made for this.
    b = parameter.Satz(ID_BPMOIREFILTER_PRM);
    BPMoireFilter011().GetParameter(b->ints, b->doubles);
    BPMoireFilter013().GetParameter(b->ints, b->doubles);
    b = parameter.Satz(PVI_ID_SIGMAMOIRE);
    for (SigmaMoireFilter000* f :
         {static_cast<SigmaMoireFilter000*>(&sigma003), static_cast<SigmaMoireFilter000*>(&sigma004)}) {
        f->SetAblaufUeberwachung(&monitor);
        f->GetParameter(b->ints, b->doubles);
    }
}

// Members release their own buffers; the work planes are the facade's.
PavetInterpolationsInterface1::~PavetInterpolationsInterface1() {
    ClearArbeitsmatrizen();
    binningVorfilter.Clear();  // the prefilter's own buffer, kept between frames
}

PavetInterpolationsInterface* CreatePavetInterpolationsInterface(int maxGrey) {
    // No grey range ends at 0 or below; as block 1999 keeps such a value
    // from the algorithms, the facade is made with the library's range.
    if (maxGrey <= 0) maxGrey = 0x3fff;
    try {
        std::unique_ptr<PavetInterpolationsInterface1> f = pvi::Neu<PavetInterpolationsInterface1>();
        f->VerteileMaxGrauwert(maxGrey);
        int mode = 0, radius = 0;
        double schwelle = 0;
        f->susan.GetParameter(nullptr, &mode, &schwelle, &radius);
        f->susan.SetParameter(maxGrey, mode, schwelle, radius);
        PviBlockSatz* allgemein = f->parameter.Satz(ID_PVI_ALLGEMEIN_PRM);
        allgemein->ints[0] = maxGrey;
        allgemein->ints[1] = 50;
        allgemein->gesetzt = true;  // the maximum-grey mark the RGB dynamics reads
        return f.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (int) {
        return nullptr;
    }
}

int GetSizeOfPavetInterpolationsInterface() { return static_cast<int>(sizeof(PavetInterpolationsInterface1)); }

void PavetInterpolationsInterface1::VerteileMaxGrauwert(int maxGrey) {
    farbinterpolation14.maxGrey = maxGrey;
    korrektur003.maximum = maxGrey;
    korrektur007.maximum = maxGrey;
    clusterKorrektur3.maximum = maxGrey;
    dsKorrektur000.maximum = maxGrey;
    dsKorrektur004.maximum = maxGrey;
    rgbKorrektur000.maximum = maxGrey;
    rgbKorrektur001.maximum = maxGrey;
    rgbDSKorrektur000.maximum = maxGrey;
    rgbDSKorrektur003.maximum = maxGrey;
    SiebFilterAlle([maxGrey](RGBMoireFilter002& f) { f.maxGrey = maxGrey; });
    // The sigma filters clamp their rebuilt red and blue to it.
    sigma003.maxGrey = maxGrey;
    sigma004.maxGrey = maxGrey;
    hf.SetMaxGrauwert(maxGrey);
    pavet.maxGrey = maxGrey;
}

void PavetInterpolationsInterface1::RauschMaskenParameter() {
    const PviBlockSatz* b = parameter.Satz(ID_NOISEFILTER_PRM);
    const int maxGrey = MaxGrauwert();
    pavet.SetParameter(maxGrey, b->doubles[0], b->ints[0], b->ints[1] != 0, b->doubles[1]);
    susan.SetParameter(maxGrey, b->ints[2], b->doubles[2], b->ints[3]);
}

int PavetInterpolationsInterface1::GetVersion(int& major, int& minor, int& build, int& revision) {
    major = 2;
    minor = 70;
    build = 34;
    revision = 1;
    return 0;
}

int PavetInterpolationsInterface1::GetVersion(int& major, int& minor, int& build) {
    major = 2;
    minor = 70;
    build = 34;
    return 0;
}

int PavetInterpolationsInterface1::GetLastError() { return 0; }

int PavetInterpolationsInterface1::SetAblaufParameter(int id, uintptr_t* value) {
    if (!value) return 0;
    void* callback = reinterpret_cast<void*>(*value);
    switch (id) {
        case PVI_ID_COUNTMSG:
            monitor.SetCountMsg(callback);
            if (objekt0xx) objekt0xx->SetCountMsg(callback);
            ZaehlendeSiebFilter([callback](RGBMoireFilter002& f) { f.SetCountMsg(callback); });
            break;
        case PVI_ID_COUNTMSG_MC:
            monitor.SetCountMsgmC(callback);
            if (objekt0xx) objekt0xx->SetCountMsgmC(callback);
            ZaehlendeSiebFilter([callback](RGBMoireFilter002& f) { f.SetCountMsgmC(callback); });
            break;
        case PVI_ID_KONTEXT:
            monitor.context = *value;
            break;
        default:
            break;
    }
    return 0;
}

int PavetInterpolationsInterface1::GetAblaufParameter(int id, uintptr_t* value) {
    if (!value) return 0;
    switch (id) {
        case PVI_ID_COUNTMSG:
            *value = reinterpret_cast<uintptr_t>(monitor.countMsg);
            break;
        case PVI_ID_COUNTMSG_MC:
            *value = reinterpret_cast<uintptr_t>(monitor.countMsgmC);
            break;
        case PVI_ID_KONTEXT:
            *value = monitor.context;
            break;
        default:
            break;
    }
    return 0;
}

void PavetInterpolationsInterface1::AddZeitTabelle(CTimeTable* table) {
    // A table that cannot be had is not appended (its entries are simply
    // missing from the overall table).
    if (table && table != gesamtTabelle.get()) gesamtTabelle->AddTimeTable(table);
}

void PavetInterpolationsInterface1::Eintrag(int id, const char* format, int a, int b, int c, int d) {
    char text[CTimeTable::kTextLength];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    schrittTabelle->AddEintrag(id, text);
}
