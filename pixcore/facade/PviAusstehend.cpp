// Operations whose algorithms are not in this library yet answer that the
// algorithm is unknown and change nothing.
#include "facade/PavetInterpolationsInterface1.h"

namespace {
constexpr int kFehlt = PVI_UNBEKANNTER_ALGORITHMUS;
}  // namespace

using P = PavetInterpolationsInterface1;

// Reduced-image builders.
int P::HFCreate000Run(CBereich_Offset*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFCreate001Run(CBereich_Offset*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFCreate002Run(CBereich_Offset*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFCreate005Run(CBereich_Offset*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFCreate007Run(CBereich_Offset*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFCreate006Run(CBereich_Offset*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFCreate007Run2(CBereich_Offset*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFCreate007Run3(CBereich_Offset*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFCreate003Run(CBereich_Offset*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFCreate008Run(CBereich_Offset*, CI2Matrix*, CI2Matrix*) { return kFehlt; }

// High-frame interpolation.
int P::HFInterpolationA12(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFInterpolationA16(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFInterpolationA4(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFInterpolationA8(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFInterpolationA10(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFInterpolationB12(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFInterpolationB16(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFInterpolationB4(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFInterpolationB8(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFInterpolationD10(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }
int P::HFGrauInterpolationB8(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*) { return kFehlt; }

// Moire.
int P::FarbGlaettung(int, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) { return kFehlt; }

