// Operations of the image-algorithms interface that run the filter classes
// of the noise filters: frame averaging by the recursive temporal low pass,
// curvature smoothing and the box means on raw buffers.
#include "algorithms/BildAlgorithmenInterface1.h"

#include "core/BildFunktionen.h"
#include "filters/KrmGltFilter.h"
#include "filters/RekursiverTiefpass.h"
#include "filters/TKastenFilter.h"

#include <memory>

namespace {

enum Ziel { InsBild, InReferenz, InBeide };

// The step of one variant; the filter's steps are not virtual, so each
// variant is reached through its own class.
int Step(RekursiverTiefpass003& t, int variant, Ziel ziel, int a, CI2Matrix* reference, CI2Matrix* frame) {
    switch (variant) {
    case 1: {
        RekursiverTiefpass001& v = t;
        return ziel == InsBild ? v.TiefpassStep(a, reference, frame)
               : ziel == InReferenz ? v.TiefpassStepReferenz(a, reference, frame)
                                    : v.TiefpassStepBeide(a, reference, frame);
    }
    case 2: {
        RekursiverTiefpass002& v = t;
        return ziel == InsBild ? v.TiefpassStep(a, reference, frame)
               : ziel == InReferenz ? v.TiefpassStepReferenz(a, reference, frame)
                                    : v.TiefpassStepBeide(a, reference, frame);
    }
    case 3:
        return ziel == InsBild ? t.TiefpassStep(a, reference, frame)
               : ziel == InReferenz ? t.TiefpassStepReferenz(a, reference, frame)
                                    : t.TiefpassStepBeide(a, reference, frame);
    default: {
        RekursiverTiefpass000& v = t;
        return ziel == InsBild ? v.TiefpassStep(a, reference, frame)
               : ziel == InReferenz ? v.TiefpassStepReferenz(a, reference, frame)
                                    : v.TiefpassStepBeide(a, reference, frame);
    }
    }
}

bool SameSize(const CI2Matrix* a, const CI2Matrix* b) { return a->rows == b->rows && a->columns == b->columns; }

} // namespace

void BildAlgorithmenInterface1::FreeLowPass() {
    delete lowPass;
    lowPass = nullptr;
}

// ---- recursive temporal low pass ----

int BildAlgorithmenInterface1::InitRekursivenTiefpassReferenz(CI2Matrix* frame, int) {
    return Logged("InitRekursivenTiefpassReferenz", [&] {
        lowPassReady = false;
        if (reference.Create(frame->rows, frame->columns) != 0) {
            reference.Clear();
            return 2;
        }
        ::SchnelleBildCopy(frame, &reference);
        if (!lowPass) lowPass = new RekursiverTiefpass003();
        const int* p = lowPass1100.ints;
        // Settings the filter refuses (knee index below 1, shifts it cannot
        // take) leave the low pass off until the next initialisation.
        lowPassReady = lowPass->SetParameter(p[1], p[4], p[5], p[6], p[2]) == 0;
        return 0;
    });
}

int BildAlgorithmenInterface1::GetRekursivenTiefpassReferenz(CI2Matrix* out, int) {
    return Logged("GetRekursivenTiefpassReferenz", [&] {
        if (!SameSize(out, &reference)) return 1;
        ::SchnelleBildCopy(&reference, out);
        return 0;
    });
}

int BildAlgorithmenInterface1::RekursiverTiefpassStep(CI2Matrix* frame, int variant) {
    return Logged("RekursiverTiefpassStep", [&] {
        // Before an initialisation there is no reference to blend with.
        if (!lowPass || !lowPassReady || !reference.data) return 0;
        const int mode = lowPass1100.ints[0];
        const int a = lowPass1100.ints[3];
        const bool known = variant >= 0 && variant <= 3;
        if (known && mode == 1) {
            Step(*lowPass, variant, InReferenz, a, &reference, frame);
        } else if (known && mode == 2) {
            Step(*lowPass, variant, InBeide, a, &reference, frame);
        } else if (!known && (mode == 1 || mode == 2)) {
            // An unknown variant runs variant 0 into the frame only.
            Step(*lowPass, 0, InsBild, a, &reference, frame);
        } else {
            if (Step(*lowPass, known ? variant : 0, InsBild, a, &reference, frame) == 0)
                ::SchnelleBildCopy(frame, &reference);
        }
        return 0;
    });
}

// ---- curvature smoothing ----

int BildAlgorithmenInterface1::KrmGltFilterung000(CI2Matrix* in, CI2Matrix* out, int) {
    return Guarded([&] {
        CKrmGltFilter000 filter;
        filter.Glaettung(in, out);
        return 0;
    });
}

int BildAlgorithmenInterface1::KrmGltFilterung001(CI2Matrix* in, CI2Matrix* out, int) {
    return Guarded([&] {
        CKrmGltFilter001 filter;
        filter.Glaettung(in, out);
        return 0;
    });
}

int BildAlgorithmenInterface1::KrmGltFilterungMitKonstante(int constant, CI2Matrix* in, CI2Matrix* out,
                                                           int variant) {
    return Guarded([&] {
        std::unique_ptr<CKrmGltFilter000> filter;
        if (variant == 1) filter.reset(new CKrmGltFilter008(constant));
        else filter.reset(new CKrmGltFilter006(constant));
        filter->Glaettung(in, out);
        return 0;
    });
}

int BildAlgorithmenInterface1::KrmGltFilterungVariante(CI2Matrix* in, CI2Matrix* out, int variant) {
    return Guarded([&] {
        std::unique_ptr<CKrmGltFilter000> filter;
        switch (variant) {
        case 1: filter.reset(new CKrmGltFilter003()); break;
        case 2: filter.reset(new CKrmGltFilter004()); break;
        case 3: filter.reset(new CKrmGltFilter005()); break;
        case 4: filter.reset(new CKrmGltFilter007()); break;
        default: filter.reset(new CKrmGltFilter002()); break;
        }
        filter->Glaettung(in, out);
        return 0;
    });
}

// ---- box means on raw buffers ----

namespace {

template <class Filter>
void RawBoxMean(int radius, CI2Matrix* in, CI2Matrix* out) {
    // The raw-buffer filters take the input's size for the output too.
    if (!SameSize(in, out) || !in->data || !out->data) return;
    Filter filter;
    filter.KastenMittelung(radius, in->columns, in->rows, in->data, out->data);
}

} // namespace

int BildAlgorithmenInterface1::TKastenMittelung000(int radius, CI2Matrix* in, CI2Matrix* out, int) {
    return Guarded([&] {
        RawBoxMean<TKastenFilter000<unsigned short>>(radius, in, out);
        return 0;
    });
}

int BildAlgorithmenInterface1::TKastenMittelung001(int radius, CI2Matrix* in, CI2Matrix* out, int) {
    return Guarded([&] {
        RawBoxMean<TKastenFilter001<unsigned short>>(radius, in, out);
        return 0;
    });
}
