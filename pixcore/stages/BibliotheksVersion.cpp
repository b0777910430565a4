// The library's version together with the summed versions of its interfaces
// and stage classes. Each interface is made for the query, asked for its
// three-value version and released again; the facade and the anti-moire
// interface are lent to the stages and so outlive them.
//
// An interface that cannot be made (null, std::bad_alloc or a thrown int
// from its factory or its query) adds nothing to the sums; the call still
// answers 0 and its leading outputs are the library's constants.
#include "pixcore/BildAlgorithmenInterface.h"
#include "pixcore/BildEntwicklungInterface.h"
#include "pixcore/DPAMA_Stages.h"
#include "pixcore/DPAP_Interface.h"
#include "pixcore/DualOutputCalibrationInterface.h"
#include "pixcore/ICCProfileFarbtransformationsInterface.h"
#include "pixcore/PavetAWBInterface.h"
#include "pixcore/PavetAntiMoireInterface.h"
#include "pixcore/PavetFarbmanagementInterface.h"
#include "pixcore/PavetFarbtransformationsInterface.h"
#include "pixcore/PavetInterpolationsInterface.h"
#include "pixcore/PavetPiezoScanKalibrierungsInterface.h"
#include "pixcore/VektorMatrixAlgorithmenInterface.h"

#include <memory>
#include <new>
#include <optional>

namespace {

constexpr int kMaxGrau = 0x3fff;

struct Summe {
    int major = 0;
    int minor = 0;
    int build = 0;
};

// The three-value query in either of the two calling styles the interfaces use.
template <class T>
auto FrageVersion(T& o, int& a, int& b, int& c) -> decltype(o.GetVersion(a, b, c)) {
    return o.GetVersion(a, b, c);
}
template <class T>
auto FrageVersion(T& o, int& a, int& b, int& c) -> decltype(o.GetVersion(&a, &b, &c)) {
    return o.GetVersion(&a, &b, &c);
}
// The dual-output calibration has only the four-value query; its first
// three numbers are the three-value version.
int FrageVersion(DualOutputCalibrationInterface& o, int& a, int& b, int& c) {
    int revision = 0;
    return o.GetVersion(a, b, c, revision);
}

template <class T>
void Addiere(Summe& s, T* o) {
    if (!o) return;
    int a = 0, b = 0, c = 0;
    try {
        FrageVersion(*o, a, b, c);
    } catch (const std::bad_alloc&) {
        return;
    } catch (int) {
        return;
    }
    s.major += a;
    s.minor += b;
    s.build += c;
}

template <class T, class Fabrik>
std::unique_ptr<T> Erzeuge(Fabrik fabrik) {
    try {
        return std::unique_ptr<T>(fabrik());
    } catch (const std::bad_alloc&) {
    } catch (int) {
    }
    return nullptr;
}

// Made, asked and released at once.
template <class T, class Fabrik>
void AddiereEinmal(Summe& s, Fabrik fabrik) {
    std::unique_ptr<T> o = Erzeuge<T>(fabrik);
    Addiere(s, o.get());
}

// A stage on the stack; its constructor catches its own failures, this
// only guards against one that escapes anyway.
template <class T, class... Args>
void Baue(std::optional<T>& stufe, Args... args) {
    try {
        stufe.emplace(args...);
    } catch (const std::bad_alloc&) {
    } catch (int) {
    }
}

enum class Form { Sieben, Acht };

Summe SummiereSchnittstellen(Form form) {
    Summe s;
    std::unique_ptr<PavetInterpolationsInterface> facade =
        Erzeuge<PavetInterpolationsInterface>([] { return CreatePavetInterpolationsInterface(kMaxGrau); });
    std::unique_ptr<PavetAntiMoireInterface> antiMoire =
        Erzeuge<PavetAntiMoireInterface>([] { return CreatePavetAntiMoireInterface(kMaxGrau); });
    {
        // Declared inside the lenders' scope: every stage is gone before
        // the facade and the anti-moire interface it borrows.
        std::optional<DPAP_Interface> dpap;
        std::optional<DPAMA_Interface> dpama;
        std::optional<DPSF_Interface> dpsf;
        std::optional<DPSC_Interface> dpsc;

        Addiere(s, facade.get());
        Addiere(s, antiMoire.get());
        AddiereEinmal<PavetFarbmanagementInterface>(s, [] { return CreatePavetFarbmanagementInterface(kMaxGrau); });
        if (form == Form::Sieben) {
            AddiereEinmal<PavetFarbtransformationsInterface>(
                s, [] { return CreatePavetFarbtransformationsInterface(kMaxGrau); });
            AddiereEinmal<ICCProfileFarbtransformationsInterface>(
                s, [] { return CreateICCProfileFarbtransformationsInterface(kMaxGrau); });
        }
        AddiereEinmal<PavetPiezoScanKalibrierungsInterface>(
            s, [] { return CreatePavetPiezoScanKalibrierungsInterface(nullptr); });
        AddiereEinmal<PavetAWBInterface>(s, [] { return CreatePavetAWBInterface(); });

        Baue(dpap, facade.get());
        Addiere(s, dpap ? &*dpap : nullptr);
        Baue(dpama, antiMoire.get());
        Addiere(s, dpama ? &*dpama : nullptr);
        Baue(dpsf);
        Addiere(s, dpsf ? &*dpsf : nullptr);
        Baue(dpsc, facade.get());
        Addiere(s, dpsc ? &*dpsc : nullptr);

        if (form == Form::Acht) {
            AddiereEinmal<BildAlgorithmenInterface>(s, [] { return CreateBildAlgorithmenInterface(kMaxGrau); });
            AddiereEinmal<VektorMatrixAlgorithmenInterface>(
                s, [] { return CreateVektorMatrixAlgorithmenInterface(kMaxGrau); });
            AddiereEinmal<DualOutputCalibrationInterface>(
                s, [] { return CreateDualOutputCalibrationInterface(nullptr, kMaxGrau, 4000); });
        }
        AddiereEinmal<BildEntwicklungInterface>(s, [] { return CreateBildEntwicklungInterface(kMaxGrau); });
    }
    antiMoire.reset();
    facade.reset();
    return s;
}

// The sums start at 0 and stay there if even the query's own frame fails.
int SchreibeSummen(Form form, int& major, int& minor, int& build) {
    major = 0;
    minor = 0;
    build = 0;
    Summe s;
    try {
        s = SummiereSchnittstellen(form);
    } catch (const std::bad_alloc&) {
    } catch (int) {
    }
    major = s.major;
    minor = s.minor;
    build = s.build;
    return 0;
}

}  // namespace

int GetPavetInterpolationLibVersion(int& a, int& b, int& c, int& d, int& major, int& minor, int& build) {
    a = 3;
    b = 10;
    c = 50;
    d = 8;
    return SchreibeSummen(Form::Sieben, major, minor, build);
}

int GetPavetInterpolationLibVersion(int& a, int& b, int& c, int& d, int& e, int& major, int& minor, int& build) {
    a = 3;
    b = 10;
    c = 50;
    d = 2;
    e = 8;
    return SchreibeSummen(Form::Acht, major, minor, build);
}
