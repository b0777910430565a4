#pragma once
// A gamma curve with a finite slope at zero, for the gamma look-up tables
// and for undoing gamma in image space:
//   f(v) = ((A v + 1)^C - 1) / B for v > 0, f(v) = 0 otherwise,
// fitted so that f(0) = 0 and f(1) = 1. The curves fitted to g and 1 / g
// are inverse to each other.
namespace ucx {

struct GammaCurve {
    double A = 1.0;   // scale
    double B = 1.0;   // norm
    double C = 1.0;   // exponent

    // 1 gives the identity. A gamma that is not a positive finite number
    // gives the identity too: the fit has no curve for it.
    void Fit(double gamma);
    double Eval(double v) const;
};

} // namespace ucx
