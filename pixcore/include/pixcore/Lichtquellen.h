#pragma once
// Light sources: the black-body (Planck) radiator and the CIE daylight
// illuminant — their spectra and colour triples over a wavelength grid, and
// the colour temperature of a measured triple by bracketing searches along
// either locus — and Robertson's conversions between chromaticity and
// correlated colour temperature.
//
// A grid (start, end, step) in nanometres starts at start and adds step
// until it passes end; colour-matching set element k belongs to grid
// wavelength k. The spectrum and triple functions refuse a step of 0 or less
// and a grid whose sample count no int holds (-1, output untouched).
class CIE_XYZ;
class DVektor;
class FarbTripel;
class FarbTripelVektor;

// Planck radiator: spectrum, triple (0, or -1 for a bad grid).
int PlanckStrahlungsSpektrum(double T, double start, double end, double step, DVektor* out);
int PlanckStrahlungsTripel(double T, double start, double end, double step, FarbTripelVektor* cmf, FarbTripel* out);
// Colour temperature of target between 1024 K and 25000 K: the search on the
// angle at the bracket ends, and the one on the chromaticity x; 0.
int PlanckStrahlungsTemperatur(double& T, double start, double end, double step, FarbTripelVektor* cmf,
                               FarbTripel* target);
int PlanckStrahlungsTemperatur2(double& T, double start, double end, double step, FarbTripelVektor* cmf,
                                FarbTripel* target);
// Robertson: temperature and signed distance (-3000 x the offset from the
// locus along the isotemperature line, in CIE 1960 uv) of a colour; 0.
int PlanckStrahlungsTemperaturRobertson(double& T, double& distance, CIE_XYZ* xyz);
// The chromaticity (x, y, 1 - x - y) at T and distance; 0, or -1 (out
// untouched) for T <= 0.
int PlanckStrahlungsXYZTripelRobertson(double T, double distance, CIE_XYZ* out);

// CIE daylight of a correlated colour temperature from 4000 to 25000 K:
// spectrum and triple; -1 below, -2 above (output untouched), -1 for a bad
// grid.
int TageslichtStrahlungsSpektrum(double T, double start, double end, double step, DVektor* out);
int TageslichtStrahlungsTripel(double T, double start, double end, double step, FarbTripelVektor* cmf,
                               FarbTripel* out);
// The two searches on the daylight locus, stopping below 4096 K; 0.
int TageslichtStrahlungsTemperatur(double& T, double start, double end, double step, FarbTripelVektor* cmf,
                                   FarbTripel* target);
int TageslichtStrahlungsTemperatur2(double& T, double start, double end, double step, FarbTripelVektor* cmf,
                                    FarbTripel* target);
