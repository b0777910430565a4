/*
 * Turns processed pixels into progress counts, reports them to a registered callback and keeps a
 * table of time stamps. Pixels add up until a full step of pixelsPerCount is reached, and the
 * remainder is carried into the next call. A nonzero answer from the callback is thrown as
 * abortCode, so it leaves through the counting call into the operation that made it. The time
 * table is separate from this; its ids, stamps and texts are parallel arrays under one index.
 */
#include "pixcore/Ablauf.h"

#include "base/Clock.h"

#include <cstring>

AblaufUeberwachung::AblaufUeberwachung(int code)
    : abortCode(code), pixelRest(0), pixelsPerCount(1000), count(0), maxCount(1000),
      interval(100), context(0), mode(0), countMsg(nullptr), countMsgmC(nullptr) {}

AblaufUeberwachung::~AblaufUeberwachung() = default;

// The setter called last decides: it selects its own callback form, or with null sets mode 0,
// which silences the other form too.
int AblaufUeberwachung::SetCountMsg(void* cb) {
    countMsg = reinterpret_cast<CountMsgFunktion>(cb);
    mode = cb ? 1 : 0;
    return 0;
}

int AblaufUeberwachung::SetCountMsgmC(void* cb) {
    countMsgmC = reinterpret_cast<CountMsgFunktionmC>(cb);
    mode = cb ? 2 : 0;
    return 0;
}

int AblaufUeberwachung::ResetCounter() {
    pixelRest = 0;
    count = 0;
    return 1;
}

int AblaufUeberwachung::SetSendCountIntervall(int pixelsPerStep) {
    if (pixelsPerStep < 1) pixelsPerStep = 1;
    if (pixelsPerCount < 1) pixelsPerCount = 1;
    // Keeps the fraction of a step already done: a remainder of 500 at 1000 pixels per count
    // becomes 100 at 200. The product is formed in 64 bits because it can exceed an int.
    pixelRest = static_cast<int>(static_cast<int64_t>(pixelRest) * pixelsPerStep / pixelsPerCount);
    pixelsPerCount = pixelsPerStep;
    return 1;
}

void AblaufUeberwachung::Notify() {
    int answer = 0;
    if (mode == 1 && countMsg)
        answer = countMsg(count, maxCount);
    else if (mode == 2 && countMsgmC)
        answer = countMsgmC(count, maxCount, context);
    else
        return;
    // The count has already advanced at this point, so whoever catches the code finds the new
    // value.
    if (answer != 0) throw abortCode;
}

int AblaufUeberwachung::UpdatePixelCounter(int pixels) {
    if (pixelsPerCount < 1) pixelsPerCount = 1;
    int64_t rest = static_cast<int64_t>(pixelRest) + pixels;
    int64_t steps = rest / pixelsPerCount;
    // With 1000 pixels per count, 2500 pixels give 2 steps and leave 500 here for the next call.
    pixelRest = static_cast<int>(rest % pixelsPerCount);
    int64_t c = static_cast<int64_t>(count) + steps;
    if (c > maxCount) c = maxCount;
    count = static_cast<int>(c);
    if (mode == 0 || steps == 0) return 1;
    // The count reached is tested, not the multiples passed on the way: 99 to 101 with an interval
    // of 100 sends nothing.
    if (interval < 1 || count % interval != 0) return 1;
    Notify();
    return 1;
}

int AblaufUeberwachung::CompleteMonitoring() {
    int delta = 0;
    if (count < maxCount) {
        delta = maxCount - count;
        count = maxCount;
    }
    // A delta of 0 means the count already stood at its end, so the final message is not sent
    // again.
    if (mode == 0 || delta == 0 || interval < 1 || count % interval != 0) return 1;
    Notify();
    return 1;
}

double TimeTableStamp() {
    int64_t freq = 0, ticks = 0;
    if (pfbase::QueryPerformanceFrequency(&freq) && freq > 0 && pfbase::QueryPerformanceCounter(&ticks))
        return static_cast<double>(ticks) * (1000.0 / static_cast<double>(freq));
    // Milliseconds as well, but from another origin than the performance counter.
    return static_cast<double>(pfbase::EpochMillis());
}

CTimeTable::CTimeTable() : capacity(kCapacity), count(0), ids{}, ms{}, texts{} {}
CTimeTable::~CTimeTable() = default;

int CTimeTable::Reset() {
    count = 0;
    return 1;
}

int CTimeTable::AddEintrag(int id, const char* text) {
    // After AddTimeTable filled every slot, further entries overwrite the last
    // slot instead of writing past the table.
    int slot = count < kCapacity ? count : kCapacity - 1;
    if (slot < 0) slot = 0;
    ids[slot] = id;
    ms[slot] = TimeTableStamp();
    std::strncpy(texts[slot], text ? text : "", kTextLength - 1);
    // strncpy leaves no terminator when the text fills the field.
    texts[slot][kTextLength - 1] = '\0';
    count = slot + 1;
    if (count >= capacity) count = capacity - 1;
    return 1;
}

int CTimeTable::AddTimeTable(const CTimeTable* other) {
    int n = other->count;
    if (n > kCapacity) n = kCapacity;
    // Only the leading entries that still fit are taken over.
    if (count + n > capacity) n = capacity - count;
    if (n <= 0) return 1;
    std::memcpy(&ids[count], other->ids, n * sizeof(int));
    std::memcpy(&ms[count], other->ms, n * sizeof(double));
    std::memcpy(&texts[count], other->texts, n * sizeof(texts[0]));
    count += n;
    return 1;
}
