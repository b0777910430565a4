// The facade's parameter blocks: values are stored first, then handed to the
// algorithm objects that use them (from the store's own arrays, which have
// room for the largest block).
#include "facade/PavetInterpolationsInterface1.h"

#include "core/Numerik.h"
#include "demosaic/BMFarbinterpolation000.h"
#include "facade/PviRahmen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Run control travels in pointer-wide words inside the int array.
uintptr_t Wort(const int* ints, int i) {
    uintptr_t w;
    // Copied byte by byte because an int array need not be aligned for a pointer-wide word. i
    // counts words, not ints: with 8-byte pointers and 4-byte ints, word 1 is read from ints[2]
    // and ints[3], so a caller passing two words needs room for four ints.
    std::memcpy(&w, reinterpret_cast<const char*>(ints) + i * sizeof(uintptr_t), sizeof w);
    return w;
}

void SetzeWort(int* ints, int i, uintptr_t w) {
    // Mirror of Wort with the same word offsets, so what GetParameter writes here can be handed
    // back to SetParameter unchanged.
    std::memcpy(reinterpret_cast<char*>(ints) + i * sizeof(uintptr_t), &w, sizeof w);
}

// Intervals below 1 count as 1: the monitor reports at multiples of it.
int Intervall(int64_t v) { return pixcore::ToInt(std::max<int64_t>(v, 1)); }

}  // namespace

// Stores a block, then passes it on to the members and algorithm objects that work from it.
// Aliases share a case with their block and, through Satz, its record. An unknown id or a missing
// array leaves the switch by break and still yields 0, so the result does not tell a caller
// whether anything was stored.
int PavetInterpolationsInterface1::SetParameter(int id, int* ints, double* doubles) {
    return pvi::Geschuetzt([&] {
        // Both ids have a record in the store's table, so these pointers are never null. They are
        // fetched ahead of the switch because several cases below change only part of one of the
        // two records.
        PviBlockSatz* interpolation = parameter.Satz(ID_BMINTERPOLATION_PRM);
        PviBlockSatz* sieb = parameter.Satz(ID_SIEBMOIREFILTER_PRM);
        switch (id) {
            case ID_BLEMISH_SUCHE_PRM: case 2: case 5: case 7: case 9: case 10: {
                // Speichern refuses the call if either array is null, as this block has both ints
                // and doubles. Leaving here keeps the switches and the searches in step with the
                // old record.
                if (!parameter.Speichern(id, ints, doubles)) break;
                PviBlockSatz* b = parameter.Satz(id);
                // The two switches are held as members as well as in the record; GetParameter
                // reports the members.
                clusterSucheEin = b->ints[3] != 0;
                spaltenSucheEin = b->ints[2] != 0;
                // Each search gets the whole record and not the caller's arrays, which may be no
                // longer than the block.
                suche2.SetParameter(b->ints, b->doubles);
                suche4.SetParameter(b->ints, b->doubles);
                clusterSuche1.SetParameter(b->ints, b->doubles);
                clusterSuche3->SetParameter(b->ints, b->doubles);
                clusterSuche4->SetParameter(b->ints, b->doubles);
                clusterSuche5->SetParameter(b->ints, b->doubles);
                nlpSuche.SetParameter(b->ints, b->doubles);
                spaltenSuche1->SetParameter(b->ints, b->doubles);
                spaltenSuche2->SetParameter(b->ints, b->doubles);
                break;
            }
            case ID_BLEMISH_SUCHE_BLK_PRM: case 252: case 253: case 254: {
                if (!parameter.Speichern(id, ints, doubles)) break;
                PviBlockSatz* b = parameter.Satz(id);
                BlinkerSuchen([b](auto& s) { s.SetParameter(b->ints, b->doubles); });
                break;
            }
            case ID_BLEMISH_KORREKTUR_PRM: case 503: case 504: case 505: case 506: case 507: case 508: case 509: {
                if (!parameter.Speichern(id, ints, doubles)) break;
                PviBlockSatz* b = parameter.Satz(id);
                BlockKorrekturen([b](auto& k) { k.SetParameter(b->ints, b->doubles); });
                break;
            }
            // Changes just the first two ints of the demosaicing block, so a later read of that
            // block shows the new switches too. The rest of the record and its gesetzt mark stay
            // as they are.
            case PVI_ID_SIEBSCHALTER:
                if (!ints) break;
                interpolation->ints[0] = ints[0];
                interpolation->ints[1] = ints[1];
                siebMoireEin = ints[0] != 0;
                zweiterSiebFilter = ints[1] != 0;
                break;
            case PVI_ID_COUNTMSG: {
                if (!ints) break;
                // Word 0 is the callback, word 1 the interval.
                void* callback = reinterpret_cast<void*>(Wort(ints, 0));
                monitor.SetCountMsg(callback);
                // objekt0xx can be null. It and the counting sieve filters hold their own callback
                // and interval, so each new value has to be written to them as well as to the
                // monitor.
                if (objekt0xx) objekt0xx->SetCountMsg(callback);
                // The cast to the signed type matters: a word holding -1 stays -1 and becomes
                // interval 1, where the unsigned value would pass as a huge interval.
                const int intervall = Intervall(static_cast<intptr_t>(Wort(ints, 1)));
                monitor.interval = intervall;
                if (objekt0xx) objekt0xx->interval = intervall;
                ZaehlendeSiebFilter([&](RGBMoireFilter002& f) {
                    f.SetCountMsg(callback);
                    f.interval = intervall;
                });
                break;
            }
            case PVI_ID_COUNTINTERVALL:
                if (!ints) break;
                // Here the interval is a plain int, not a pointer-wide word. The others copy
                // monitor.interval afterwards, so they get the limited value: 0 from the caller
                // gives 1 everywhere.
                monitor.interval = Intervall(ints[0]);
                if (objekt0xx) objekt0xx->interval = monitor.interval;
                ZaehlendeSiebFilter([this](RGBMoireFilter002& f) { f.interval = monitor.interval; });
                break;
            case PVI_ID_KONTEXT:
                if (!ints) break;
                monitor.context = Wort(ints, 0);
                if (objekt0xx) objekt0xx->context = monitor.context;
                ZaehlendeSiebFilter([this](RGBMoireFilter002& f) { f.context = monitor.context; });
                break;
            case ID_PVI_ALLGEMEIN_PRM: case PVI_ID_MAXGRAUWERT: {
                if (!ints) break;
                PviBlockSatz* b = parameter.Satz(ID_PVI_ALLGEMEIN_PRM);
                b->gesetzt = true;
                // ints[1] is not read: the hot-pixel offset keeps 50.
                b->ints[0] = ints[0];
                // A value of 0 or below is stored and marked, but the algorithm objects keep the
                // maximum they had. For a positive one the second call is needed too:
                // VerteileMaxGrauwert does not reach susan, which gets the grey range through
                // RauschMaskenParameter.
                if (ints[0] > 0) {
                    VerteileMaxGrauwert(ints[0]);
                    RauschMaskenParameter();
                }
                break;
            }
            case ID_BMINTERPOLATION_PRM: {
                if (!parameter.Speichern(id, ints, doubles)) break;
                // Index 8 is the last of the block's nine ints.
                randSchalter = interpolation->ints[8];
                siebMoireEin = interpolation->ints[0] != 0;
                zweiterSiebFilter = interpolation->ints[1] != 0;
                interpolation->gesetzt = true;
                farbGlaettung001.SetParameter(interpolation->ints, interpolation->doubles);
                farbGlaettung002.SetParameter(interpolation->ints, interpolation->doubles);
                break;
            }
            case PVI_ID_HF_RANDSCHALTER:
                // This switch has no record in the store; the member is its only home, and
                // GetParameter reads it from there.
                if (ints) hfRandSchalter = ints[0];
                break;
            case PVI_ID_SIEBFILTER_A:
                if (!ints) break;
                // The sieve block is two groups of four ints. This id replaces ints 0 to 3 and
                // leaves 4 to 7 alone; the filters are still handed the whole record.
                std::copy(ints, ints + 4, sieb->ints);
                for (RGBMoireFilter002* f : {&sieb002, static_cast<RGBMoireFilter002*>(&sieb003),
                                             static_cast<RGBMoireFilter002*>(&sieb005),
                                             static_cast<RGBMoireFilter002*>(&sieb006)})
                    f->SetParameter(sieb->ints, sieb->doubles);
                break;
            case PVI_ID_SIEBFILTER_B:
                if (!ints) break;
                // The second group: the caller's ints[0] lands in sieb->ints[4], his ints[3] in
                // sieb->ints[7]. Only sieb007 is told.
                std::copy(ints, ints + 4, sieb->ints + 4);
                sieb007.SetParameter(sieb->ints, sieb->doubles);
                break;
            case ID_SIEBMOIREFILTER_PRM:
                if (!parameter.Speichern(id, ints, doubles)) break;
                SiebFilterAlle([sieb](RGBMoireFilter002& f) { f.SetParameter(sieb->ints, sieb->doubles); });
                break;
            case ID_BINNING_INTERPOLATION_PRM: case 5003: {
                if (!parameter.Speichern(id, ints, doubles)) break;
                const PviBlockSatz* b = parameter.Satz(id);
                // Until the block is first set, its record says 5 while binning runs with 3.
                // Writing back values just read therefore hands binning the factor 5.
                binning.SetFactor(b->ints[0]);
                binningEin = b->ints[1] != 0;
                // Ints 2 to 5, the last four of the block's six.
                std::copy(b->ints + 2, b->ints + 6, binningWerte);
                break;
            }
            case PVI_ID_RGB_DYNAMIK: case ID_VERZEICHNUNG_PRM:
                // Marked only after a successful copy, which also proves that the id has a record,
                // so Satz cannot return null here.
                if (parameter.Speichern(id, ints, doubles)) parameter.Satz(id)->gesetzt = true;
                break;
            case PVI_ID_SIGMAMOIRE: {
                if (!parameter.Speichern(id, ints, doubles)) break;
                PviBlockSatz* b = parameter.Satz(id);
                sigma003.SetParameter(b->ints, b->doubles);
                sigma004.SetParameter(b->ints, b->doubles);
                break;
            }
            case ID_NOISEFILTER_PRM:
                // Passes ints 0 to 3 and doubles 0 to 2 on to pavet and susan; the block's other
                // values are only stored here.
                if (parameter.Speichern(id, ints, doubles)) RauschMaskenParameter();
                break;
            case ID_BPMOIREFILTER_PRM:
            case ID_SCHAERFEFILTER_PRM: case PVI_ID_FARBRAUSCHEN: case PVI_ID_DESMEAR: case PVI_ID_AUSGANGSNAHT:
            case PVI_ID_VORSCHAU: case ID_PROCESSING_PRM: case ID_HDRI_PRM:
                // These blocks are only stored; no object is told at this point.
                parameter.Speichern(id, ints, doubles);
                break;
            default:
                // 1004 (the context callback goes through SetAblaufParameter),
                // 2133 (an algorithm id) and every unknown id change nothing.
                break;
        }
        return 0;
    });
}

// Answers from wherever the current value lives: run control from the monitor, some switches from
// members, the rest from the store. As in SetParameter, a null array or an unknown id writes
// nothing and yields 0.
int PavetInterpolationsInterface1::GetParameter(int id, int* ints, double* doubles) {
    return pvi::Geschuetzt([&] {
        const PviBlockSatz* interpolation = parameter.Satz(ID_BMINTERPOLATION_PRM);
        const PviBlockSatz* sieb = parameter.Satz(ID_SIEBMOIREFILTER_PRM);
        switch (id) {
            case ID_BLEMISH_SUCHE_PRM: case 2: case 5: case 7: case 9: case 10:
                // A successful read also proves that ints is not null, which the two lines below
                // rely on.
                if (!parameter.Lesen(id, ints, doubles)) break;
                // Overwrites the stored ints with the switches in force, as plain 0 or 1: a block
                // set with ints[3] = 7 reads back 1.
                ints[2] = spaltenSucheEin ? 1 : 0;
                ints[3] = clusterSucheEin ? 1 : 0;
                break;
            case PVI_ID_SIEBSCHALTER:
                if (!ints) break;
                ints[0] = interpolation->ints[0];
                ints[1] = interpolation->ints[1];
                break;
            case PVI_ID_COUNTMSG:
                if (!ints) break;
                SetzeWort(ints, 0, reinterpret_cast<uintptr_t>(monitor.countMsg));
                SetzeWort(ints, 1, static_cast<uintptr_t>(monitor.interval));
                break;
            case PVI_ID_COUNTINTERVALL:
                if (ints) ints[0] = monitor.interval;
                break;
            case PVI_ID_KONTEXT:
                if (ints) SetzeWort(ints, 0, monitor.context);
                break;
            case ID_PVI_ALLGEMEIN_PRM: case PVI_ID_MAXGRAUWERT:
                if (ints) ints[0] = MaxGrauwert();
                break;
            // This id and the next two each read a single value of the demosaicing block.
            // SetParameter has no case for them, so the values change through the whole block
            // only.
            case 2015:
                if (ints) ints[0] = interpolation->ints[2];
                break;
            case 2027:
                if (doubles) doubles[0] = interpolation->doubles[0];
                break;
            case 2031:
                if (ints) ints[0] = interpolation->ints[3];
                break;
            case PVI_ID_HF_RANDSCHALTER:
                if (ints) ints[0] = hfRandSchalter;
                break;
            case PVI_ID_SIEBFILTER_A:
                if (ints) std::copy(sieb->ints, sieb->ints + 4, ints);
                break;
            case PVI_ID_SIEBFILTER_B:
                if (ints) std::copy(sieb->ints + 4, sieb->ints + 8, ints);
                break;
            default:
                // Every other block with a record; unknown ids leave the
                // arrays as they were.
                parameter.Lesen(id, ints, doubles);
                break;
        }
        return 0;
    });
}

// Never fails: an id without a named block gets the sizes of the largest record, so arrays
// allocated by this answer have room for whatever GetParameter copies.
int PavetInterpolationsInterface1::GetParameterLen(int id, int& ints, int& doubles) {
    PviParameterSpeicher::Laenge(id, ints, doubles);
    return 0;
}

int PavetInterpolationsInterface1::GetParameterName(int id, char* name) {
    if (name) {
        const char* n = PviParameterSpeicher::Name(id);
        // The terminator is copied too, and the size of the caller's buffer is not known here. The
        // longest name, ID_BINNING_INTERPOLATION_PRM, needs 29 bytes.
        std::memcpy(name, n, std::strlen(n) + 1);
    }
    return 0;
}
