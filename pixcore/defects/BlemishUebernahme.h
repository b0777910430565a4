#pragma once
// Readers and merges build a map aside and take it over only when it is
// complete, so a failure leaves the target as it was.
class CBlemishPixel;
class CBlemishPixel1;
class CBlemishPixel2;

// Copies geometry, lists and counts of `from` into the target's own vectors
// (which copies of the target share); t1 and t2 are the target seen as the
// richer classes, or null. The correlation length is taken when t2 is given.
void UebernimmKarte(const CBlemishPixel2& from, CBlemishPixel* target, CBlemishPixel1* t1, CBlemishPixel2* t2);
