/*
 * Repairs a whole image and also offers each kind of defect as a single step. A defect step turns
 * its list index into coordinates with a Place call and corrects only if that succeeds; otherwise
 * it returns 0. Image and map are stored on the object before AlleListen receives it.
 */
#include "defects/BlemishKorrektur000.h"

#include "pixcore/Matrizen.h"

BlemishKorrektur000::BlemishKorrektur000() = default;

BlemishKorrektur000::~BlemishKorrektur000() = default;

int BlemishKorrektur000::Korrektur(CI2Matrix* im, CBlemishPixel* m) {
    if (!Usable(im) || m == nullptr) return -1;
    image = im;
    map = m;
    AlleListen(*this);
    return 1;
}

int BlemishKorrektur000::KorrekturBildInit(CI2Matrix* im) {
    if (!Usable(im)) return -1;
    image = im;
    map = nullptr;
    TakeGeometry(3);
    TakeLists();
    return 0;
}

int BlemishKorrektur000::ParameterInitUndCheck() {
    TakeGeometry(3);
    TakeLists();
    return 1;
}

int BlemishKorrektur000::InitPointer() {
    return ResetPointer();
}

int BlemishKorrektur000::PunktdefektKorrektur(int index) {
    int r = 0, c = 0;
    if (!PlacePoint(index, r, c)) return 0;
    return PointByActivity(r, c);
}

int BlemishKorrektur000::SpaltendefektKorrektur(int index) {
    int c = 0, first = 0, last = 0;
    if (!PlaceColumn(index, c, first, last)) return 0;
    // The flag is true here, while BlemishKorrektur2 passes false to the same routine for its
    // plain mean.
    return CorrectColumn(c, first, last, true);
}

int BlemishKorrektur000::ZeilendefektKorrektur(int index) {
    int r = 0, first = 0, last = 0;
    if (!PlaceRow(index, r, first, last)) return 0;
    return CorrectRow(r, first, last, true);
}

int BlemishKorrektur000::SetParameter(int* ints, double*) { return StoreOffsets(ints); }

int BlemishKorrektur000::GetParameter(int* ints, double*) { return ReadOffsets(ints); }
