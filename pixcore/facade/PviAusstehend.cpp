// Operations whose algorithms are not in this library yet answer that the
// algorithm is unknown and change nothing.
#include "facade/PavetInterpolationsInterface1.h"

namespace {
// The same code comes back from the smoothing RGBAbtastung after it has copied its planes, but
// here nothing is copied, so the code alone does not tell a caller that the outputs are filled.
constexpr int kFehlt = PVI_UNBEKANNTER_ALGORITHMUS;
}  // namespace

using P = PavetInterpolationsInterface1;

// Parameter sets in a list.
int P::SetParameterInPrmListe(int, int, ProzessPrmListe*) { return kFehlt; }
int P::SetAlleParameterInPrmListe(ProzessPrmListe*, int) { return kFehlt; }
int P::GetParameterAusPrmListe(int, int, ProzessPrmListe*) { return kFehlt; }
int P::GetAlleParameterAusPrmListe(ProzessPrmListe*, int) { return kFehlt; }
int P::DelParameterInPrmListe(int, int, ProzessPrmListe*) { return kFehlt; }
// Neither int pointer is written through; the caller finds there what it stored before the call.
int P::GetParameterIdsAusPrmListe(int, int, int*, int*, ProzessPrmListe*) { return kFehlt; }

// Moire.
int P::SigmaMoire(int, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }

// Distortion, tone mapping, colour noise, RGB dynamics.
int P::Verzeichnungskorrektur(int, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::Verzeichnungskorrektur(int, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) {
    return kFehlt;
}
int P::ToneMapping(int, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::ToneMapping(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) {
    return kFehlt;
}
int P::ToneMapping(int, CI2Matrix*) { return kFehlt; }
// Shares its argument count with the three-plane form and differs only in the second type, so a
// bare nullptr there is ambiguous.
int P::ToneMapping(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::FarbRauschTiefenwertFilter(int, CBereich*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::RGBDynamikanpassung(int, int, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
// A literal 0 as second argument picks the int form above, nullptr picks this one.
int P::RGBDynamikanpassung(int, int*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
