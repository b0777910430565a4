#include "GammaCurve.h"

#include <cmath>

namespace ucx {

void GammaCurve::Fit(double gamma) {
    if (gamma == 1.0 || !(gamma > 0.0) || !std::isfinite(gamma)) {
        A = B = C = 1.0;
        return;
    }
    // Fit the curve with exponent e < 1; for gamma > 1 its inverse follows
    // from the same fixed point.
    const double e = gamma < 1.0 ? gamma : 1.0 / gamma;
    const double q = e * e * e * e;
    const double m = 1.0 / (1.0 - e);
    double h = std::exp(4.0 * std::log(e) / (e - 1.0)) + (e - 1.0 / q) * m;
    // The fixed point satisfies (h + 1)^e - 1 = e^4 h: slope e^-3 at zero.
    for (int i = 0; i < 10; ++i) h = h + m * ((std::pow(h + 1.0, e) - 1.0) / q - h);
    const double d = std::pow(h + 1.0, e) - 1.0;
    if (gamma < 1.0) {
        A = h;
        B = d;
        C = e;
    } else {
        A = d;
        B = h;
        C = gamma;
    }
}

double GammaCurve::Eval(double v) const {
    if (v <= 0.0) return 0.0;
    return (std::exp(C * std::log(A * v + 1.0)) - 1.0) / B;
}

} // namespace ucx
