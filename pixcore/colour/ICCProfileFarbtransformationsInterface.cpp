/*
 * Converts colours through a chain of ICC profiles with LittleCMS. Profiles are appended one by
 * one, each checked against the end of the chain and proved by a trial transform; Begin then
 * builds the working transform that both Transformation forms need. The chain, the colour spaces
 * at its two ends and that transform are the shared state: a successful append or RemoveProfiles
 * drops the transform, so Begin has to be called again. Callers see values in a 0..1 encoding,
 * which is converted to and from LittleCMS's own Lab and XYZ units around each transform.
 */
#include "pixcore/ICCProfileFarbtransformationsInterface.h"

#include <lcms2.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include "base/Alloc.h"
#include "pixcore/Matrizen.h"

ICCProfileFarbtransformationsInterface::~ICCProfileFarbtransformationsInterface() = default;

namespace {

// The largest XYZ value of the 16-bit PCS encoding; the 0..1 encoding of the
// chain's XYZ ends divides by it.
constexpr double kXYZGrenze = 1.0 + 32767.0 / 32768.0;

// 0 marks a space that cannot be used here; Pruefen refuses such a profile, and Begin further
// demands 3 channels at both ends.
int Kanaele(cmsColorSpaceSignature raum) {
    switch (raum) {
    case cmsSigGrayData:
        return 1;
    case cmsSigXYZData:
    case cmsSigLabData:
    case cmsSigLuvData:
    case cmsSigYCbCrData:
    case cmsSigYxyData:
    case cmsSigRgbData:
    case cmsSigHsvData:
    case cmsSigHlsData:
    case cmsSigCmyData:
    case cmsSig3colorData:
        return 3;
    case cmsSigCmykData:
    case cmsSig4colorData:
        return 4;
    case cmsSig2colorData: return 2;
    case cmsSig5colorData: return 5;
    case cmsSig6colorData: return 6;
    case cmsSig7colorData: return 7;
    case cmsSig8colorData: return 8;
    case cmsSig9colorData: return 9;
    case cmsSig10colorData: return 10;
    case cmsSig11colorData: return 11;
    case cmsSig12colorData: return 12;
    case cmsSig13colorData: return 13;
    case cmsSig14colorData: return 14;
    case cmsSig15colorData: return 15;
    default:
        return 0;
    }
}

bool IstPCS(cmsColorSpaceSignature raum) {
    return raum == cmsSigXYZData || raum == cmsSigLabData;
}

// XYZ and Lab count as the same connection space because LittleCMS converts between them when it
// links profiles.
bool Verbindbar(cmsColorSpaceSignature ein, cmsColorSpaceSignature aktuell) {
    return ein == aktuell || (IstPCS(ein) && IstPCS(aktuell));
}

// Device links and abstract profiles have one direction, from their colour space field to their
// PCS field, which in a device link names the output space.
bool IstVerbindung(cmsHPROFILE h) {
    cmsProfileClassSignature k = cmsGetDeviceClass(h);
    return k == cmsSigLinkClass || k == cmsSigAbstractClass;
}

bool KlasseBrauchbar(cmsHPROFILE h) {
    switch (cmsGetDeviceClass(h)) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigLinkClass:
    case cmsSigAbstractClass:
    case cmsSigColorSpaceClass:
        return true;
    // Named colour profiles, among others, end here.
    default:
        return false;
    }
}

// Floating-point format of a chain end: LittleCMS's own Lab and XYZ forms
// (converted from and to the 0..1 encoding around the transform), any other
// space as plain values.
cmsUInt32Number EndFormat(cmsColorSpaceSignature raum) {
    if (raum == cmsSigLabData) return TYPE_Lab_FLT;
    if (raum == cmsSigXYZData) return TYPE_XYZ_FLT;
    if (raum == cmsSigRgbData) return TYPE_RGB_FLT;
    // The channel count is fixed at 3, so this holds only after Begin has checked both ends.
    return FLOAT_SH(1) | COLORSPACE_SH(PT_ANY) | CHANNELS_SH(3) | BYTES_SH(4);
}

// From 0..1 to LittleCMS units: in Lab, 0.5 becomes L = 50, and a = 0 corresponds to 128 / 255.
void AusKodierung(cmsColorSpaceSignature raum, float* v) {
    if (raum == cmsSigLabData) {
        v[0] = static_cast<float>(v[0] * 100.0);
        v[1] = static_cast<float>(v[1] * 255.0 - 128.0);
        v[2] = static_cast<float>(v[2] * 255.0 - 128.0);
    } else if (raum == cmsSigXYZData) {
        for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(v[i] * kXYZGrenze);
    }
}

// Exact counterpart of AusKodierung; a change to one scale or offset needs the same change in the
// other, or a round trip shifts the colours.
void InKodierung(cmsColorSpaceSignature raum, float* v) {
    if (raum == cmsSigLabData) {
        v[0] = static_cast<float>(v[0] / 100.0);
        v[1] = static_cast<float>((v[1] + 128.0) / 255.0);
        v[2] = static_cast<float>((v[2] + 128.0) / 255.0);
    } else if (raum == cmsSigXYZData) {
        for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(v[i] / kXYZGrenze);
    }
}

// To the nearest level: a chain that gives the colour back (up to the
// single precision it runs in) gives the plane value back. Truncating would
// lower every value that comes back a hair below its level.
uint16_t Zurueck(float v, int max) {
    // With max = 255, a value returning as 126.9999 levels becomes 127.4999 and is cut to 127.
    // From 254.5 levels upwards the result is 255, which also limits values above 1.
    double x = static_cast<double>(v) * max + 0.5;
    if (!(x > 0.0)) return 0;  // also NaN
    if (x >= max) return static_cast<uint16_t>(max);
    return static_cast<uint16_t>(x);
}

class ICCProfileFarbtransformationsInterface1 final : public ICCProfileFarbtransformationsInterface {
public:
    ICCProfileFarbtransformationsInterface1() : ctx(cmsCreateContext(nullptr, nullptr)) {}
    ~ICCProfileFarbtransformationsInterface1() override {
        // The transform and the profiles were created in ctx and must be released before it.
        Leeren();
        if (ctx) cmsDeleteContext(ctx);
    }
    ICCProfileFarbtransformationsInterface1(const ICCProfileFarbtransformationsInterface1&) = delete;
    ICCProfileFarbtransformationsInterface1& operator=(const ICCProfileFarbtransformationsInterface1&) = delete;

    int GetVersion(int* major, int* minor, int* patch) override {
        if (major) *major = 1;
        if (minor) *minor = 0;
        if (patch) *patch = 2;
        return 0;
    }
    int GetLastError() override { return 0; }
    int RemoveProfiles() override {
        Leeren();
        return 0;
    }

    int AddProfileMem(const unsigned char* profile, int length, int intent, int, int lutType, int) override {
        // Only lutType 0 is supported; the unnamed parameters are ignored.
        if (lutType != 0) return kICCOptionNichtUnterstuetzt;
        if (!profile || length <= 0) return kICCNichtLesbar;
        try {
            return Hinzufuegen(profile, static_cast<cmsUInt32Number>(length), intent);
        } catch (const std::bad_alloc&) {
            return kICCSpeicher;
        }
    }

    int AddProfile(const char* path, int intent, int, int lutType, int) override {
        if (lutType != 0) return kICCOptionNichtUnterstuetzt;
        if (!path) return kICCNichtLesbar;
        try {
            std::ifstream f(path, std::ios::binary);
            if (!f) return kICCNichtLesbar;
            std::vector<unsigned char> daten((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            if (f.bad() || daten.empty()) return kICCNichtLesbar;
            // LittleCMS copies the block when it opens a profile from memory for reading, so daten
            // may be released on return while the profile stays in the chain.
            return Hinzufuegen(daten.data(), static_cast<cmsUInt32Number>(daten.size()), intent);
        } catch (const std::bad_alloc&) {
            return kICCSpeicher;
        } catch (const std::ios_base::failure&) {
            return kICCNichtLesbar;
        }
    }

    int Begin() override {
        // The old transform goes first, so after a failed Begin none is left and Transformation
        // refuses to run.
        LoescheTransform();
        if (kette.empty()) return kICCTransformFehler;
        // Only the two ends need three channels; a CMYK stage in the middle of the chain is
        // allowed.
        if (Kanaele(eingang) != 3 || Kanaele(aktuell) != 3) return kICCNichtDreikanalig;
        transform = Baue(EndFormat(eingang), EndFormat(aktuell), kette.size());
        return transform ? kICCOk : kICCTransformFehler;
    }

    int Transformation(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int max) override {
        if (!transform || max <= 0 || !red || !green || !blue) return kICCTransformAbgelehnt;
        const int rows = red->rows, cols = red->columns;
        for (const CI2Matrix* p : {green, blue})
            if (p->rows != rows || p->columns != cols) return kICCTransformAbgelehnt;
        if (rows < 0 || cols < 0) return kICCTransformAbgelehnt;
        // Empty planes count as success, and this comes before the data check because they may
        // have no storage.
        if (rows == 0 || cols == 0) return 0;
        if (!red->data || !green->data || !blue->data) return kICCTransformAbgelehnt;
        std::vector<float> zeile;
        try {
            // Lets a simulated allocation failure take the same path as a real one. No plane has
            // been changed at this point.
            if (pfbase::AllocationShouldFail()) throw std::bad_alloc();
            zeile.resize(3 * static_cast<size_t>(cols));
        } catch (const std::bad_alloc&) {
            return kICCSpeicher;
        }
        const float fmax = static_cast<float>(max);
        uint16_t* ebenen[3] = {red->data, green->data, blue->data};
        for (int y = 0; y < rows; ++y) {
            const size_t start = static_cast<size_t>(y) * cols;
            for (int x = 0; x < cols; ++x) {
                float* v = &zeile[3 * static_cast<size_t>(x)];
                for (int c = 0; c < 3; ++c) v[c] = static_cast<float>(ebenen[c][start + x]) / fmax;
                AusKodierung(eingang, v);
            }
            // Both end formats are three packed 32-bit floats, so a row can be transformed within
            // its own buffer.
            cmsDoTransform(transform, zeile.data(), zeile.data(), static_cast<cmsUInt32Number>(cols));
            for (int x = 0; x < cols; ++x) {
                float* v = &zeile[3 * static_cast<size_t>(x)];
                InKodierung(aktuell, v);
                for (int c = 0; c < 3; ++c) ebenen[c][start + x] = Zurueck(v[c], max);
            }
        }
        return 0;
    }

    int Transformation(double R, double G, double B, double* o1, double* o2, double* o3) override {
        if (!transform || !o1 || !o2 || !o3) return kICCTransformAbgelehnt;
        float v[3] = {static_cast<float>(R), static_cast<float>(G), static_cast<float>(B)};
        AusKodierung(eingang, v);
        cmsDoTransform(transform, v, v, 1);
        // Unlike the plane form, this one does not limit the result, so components may lie outside
        // 0..1.
        InKodierung(aktuell, v);
        *o1 = v[0];
        *o2 = v[1];
        *o3 = v[2];
        return 0;
    }

private:
    struct Glied {
        cmsHPROFILE profil;
        cmsUInt32Number intent;
    };

    // Owns the handle from opening until Pruefen accepts it; on success it passes to the chain, on
    // a refusal or an exception it is closed here.
    int Hinzufuegen(const unsigned char* daten, cmsUInt32Number laenge, int intent) {
        // Reserving before the profile is opened also means that a failure here has no handle to
        // leak.
        kette.reserve(kette.size() + 1);  // the append below cannot throw then
        cmsHPROFILE h = cmsOpenProfileFromMemTHR(ctx, daten, laenge);
        if (!h) return kICCUngueltig;
        int status;
        try {
            status = Pruefen(h, intent);
        } catch (...) {
            cmsCloseProfile(h);
            throw;
        }
        if (status != kICCOk) cmsCloseProfile(h);
        return status;
    }

    // Checks the new profile against the chain and appends it; on failure
    // the chain is as it was and the caller closes the profile.
    int Pruefen(cmsHPROFILE h, int intent) {
        if (!KlasseBrauchbar(h)) return kICCUngueltig;
        cmsColorSpaceSignature ein, aus;
        const bool erstes = kette.empty();
        // Forward means from colour space to PCS. The first profile is read that way; a later one
        // is reversed when the chain stands at a connection space. An RGB profile followed by a
        // CMYK one thus runs RGB to PCS, then PCS to CMYK, and a further CMYK profile runs forward
        // again.
        const bool vorwaerts = IstVerbindung(h) || erstes || !IstPCS(aktuell);
        if (vorwaerts) {
            ein = cmsGetColorSpace(h);
            aus = cmsGetPCS(h);
        } else {
            ein = cmsGetPCS(h);
            aus = cmsGetColorSpace(h);
        }
        if (Kanaele(ein) == 0 || Kanaele(aus) == 0) return kICCUngueltig;
        if (!erstes && !Verbindbar(ein, aktuell)) return kICCKeineVerbindung;

        cmsUInt32Number i = static_cast<cmsUInt32Number>(intent);
        // An intent outside 0..3, such as -1, selects the one in the profile's header, and a
        // header value above 3 falls back to perceptual.
        if (intent < 0 || intent > 3) {
            i = cmsGetHeaderRenderingIntent(h);
            if (i > 3) i = INTENT_PERCEPTUAL;
        }
        // Baue reads the profiles from kette, so the new one has to be in it for the trial; both
        // failure paths below take it out again.
        kette.push_back({h, i});
        // A trial transform over the whole chain so far, in plain values of
        // the ends' channel counts, shows whether the new profile's tags can
        // be used in this place.
        const cmsColorSpaceSignature erster = erstes ? ein : eingang;
        cmsHTRANSFORM probe = nullptr;
        try {
            probe = Baue(Generisch(erster), Generisch(aus), kette.size());
        } catch (...) {
            kette.pop_back();
            throw;
        }
        if (!probe) {
            kette.pop_back();
            return kICCUngueltig;
        }
        cmsDeleteTransform(probe);
        // Reached on success only: after a refused profile, a transform built earlier stays
        // usable.
        LoescheTransform();
        if (erstes) eingang = ein;
        aktuell = aus;
        return kICCOk;
    }

    // Takes any channel count, unlike EndFormat, because a chain under construction may end in
    // CMYK, for example.
    static cmsUInt32Number Generisch(cmsColorSpaceSignature raum) {
        return FLOAT_SH(1) | COLORSPACE_SH(PT_ANY) | CHANNELS_SH(Kanaele(raum)) | BYTES_SH(4);
    }

    cmsHTRANSFORM Baue(cmsUInt32Number einFormat, cmsUInt32Number ausFormat, size_t n) {
        std::vector<cmsHPROFILE> profile(n);
        // Black point compensation is off for every stage and the adaptation state is 1.0, full
        // adaptation, so the intents alone decide how the stages are linked.
        std::vector<cmsBool> bpc(n, FALSE);
        std::vector<cmsUInt32Number> intents(n);
        std::vector<cmsFloat64Number> anpassung(n, 1.0);
        for (size_t k = 0; k < n; ++k) {
            profile[k] = kette[k].profil;
            intents[k] = kette[k].intent;
        }
        // Gives null on failure, which both callers test. Without the one-pixel cache the
        // transform keeps no result from one pixel to the next.
        return cmsCreateExtendedTransform(ctx, static_cast<cmsUInt32Number>(n), profile.data(), bpc.data(),
                                          intents.data(), anpassung.data(), nullptr, 0, einFormat, ausFormat,
                                          cmsFLAGS_NOCACHE);
    }

    void LoescheTransform() {
        if (transform) cmsDeleteTransform(transform);
        transform = nullptr;
    }

    void Leeren() {
        // The transform is deleted before the profiles it was built from. With the chain empty and
        // both ends reset, the next profile counts as the first again.
        LoescheTransform();
        for (Glied& g : kette) cmsCloseProfile(g.profil);
        kette.clear();
        eingang = aktuell = cmsColorSpaceSignature(0);
    }

    cmsContext ctx;
    // Holds the open profile handles in order of use; each is closed in Leeren.
    std::vector<Glied> kette;
    // Input space of the first profile and, in aktuell, output space of the last; both are 0 while
    // the chain is empty.
    cmsColorSpaceSignature eingang = cmsColorSpaceSignature(0);
    cmsColorSpaceSignature aktuell = cmsColorSpaceSignature(0);
    // Built by Begin for the chain as it stands; any change drops it.
    cmsHTRANSFORM transform = nullptr;
};

}  // namespace

// The argument is ignored. Null when the object cannot be allocated; otherwise the caller owns it
// and deletes it through the virtual destructor.
ICCProfileFarbtransformationsInterface* CreateICCProfileFarbtransformationsInterface(int) {
    return new (std::nothrow) ICCProfileFarbtransformationsInterface1();
}
