/*
 * Keeps parameter records, each with an integer key, int and double values and a name, in a doubly
 * linked chain that owns its nodes. Records are copied on the way in and out, so a caller never
 * holds a pointer into the chain through the Get calls. Plain look-ups go by leading key ints,
 * index or name and take the first match in chain order. The corner look-ups read the first two
 * key ints as a grid position and need the chain sorted by SortO; GetInterpolatedPrm sorts it,
 * fetches the four corners and blends them with InterpoliereProzessPrm.
 */
#include "core/ProzessPrm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <class T>
std::unique_ptr<T[]> CopyArray(int n, const T* src) {
    // Always an allocation, also for 0 entries, so a record's arrays are
    // never null after Init.
    std::unique_ptr<T[]> a(new T[n > 0 ? n : 0]());
    // With a null source the entries keep the zeros of the value-initialised array; CreateOPrm
    // relies on that.
    if (n > 0 && src) std::copy(src, src + n, a.get());
    return a;
}

// Key int i of a record, 0 where the record has none: the corner look-ups
// and the nearest search read two key ints of records that may hold fewer.
int Key(const ProzessPrm& p, int i) { return i < p.OPrmLen ? p.OPrm[i] : 0; }

// Taken in 64 bits because the gap between two ints may not fit an int: 2000000000 and -2000000000
// lie 4000000000 apart.
long long Distance(long long a, long long b) { return a > b ? a - b : b - a; }

} // namespace

// ---- ProzessPrm ----

ProzessPrm::ProzessPrm() : OPrmLen(0), IPrmLen(0), DPrmLen(0), OPrm(nullptr), IPrm(nullptr), DPrm(nullptr) {
    std::memset(name, 0, sizeof name);
}

ProzessPrm::~ProzessPrm() { Clear(); }

// Leaves null pointers and zero lengths behind, so a second call is harmless; a node's destructor
// calls it just before the record's own destructor does.
int ProzessPrm::Clear() {
    delete[] OPrm;
    delete[] IPrm;
    delete[] DPrm;
    OPrm = IPrm = nullptr;
    DPrm = nullptr;
    OPrmLen = IPrmLen = DPrmLen = 0;
    std::memset(name, 0, sizeof name);
    return 0;
}

int ProzessPrm::Init(int nO, const int* O, int nI, const int* I, int nD, const double* D, const char* n) {
    nO = std::max(nO, 0);
    nI = std::max(nI, 0);
    nD = std::max(nD, 0);
    // Everything is built before the old arrays go: the sources may be this
    // record's own arrays, and a failed allocation leaves the record as it was.
    auto o = CopyArray(nO, O);
    auto i = CopyArray(nI, I);
    auto d = CopyArray(nD, D);
    char copy[kNameLength] = {};
    // At most kNameLength - 1 characters are taken into the zeroed buffer, so a longer name is cut
    // and the result stays terminated.
    if (n) std::strncpy(copy, n, kNameLength - 1);
    Clear();
    OPrm = o.release();
    IPrm = i.release();
    DPrm = d.release();
    OPrmLen = nO;
    IPrmLen = nI;
    DPrmLen = nD;
    std::memcpy(name, copy, sizeof name);
    return 0;
}

int ProzessPrm::Init(const ProzessPrm& other) {
    return Init(other.OPrmLen, other.OPrm, other.IPrmLen, other.IPrm, other.DPrmLen, other.DPrm, other.name);
}

// Replaces the key by n zeros and leaves the values and the name alone.
int ProzessPrm::CreateOPrm(int n) {
    auto o = CopyArray<int>(n, nullptr);
    delete[] OPrm;
    OPrm = o.release();
    OPrmLen = std::max(n, 0);
    return 0;
}

int ProzessPrm::GetLen(int& nO, int& nI, int& nD) const {
    nO = OPrmLen;
    nI = IPrmLen;
    nD = DPrmLen;
    return 0;
}

// A null target skips its part. The others must hold the lengths GetLen reports, and n the whole
// name field.
int ProzessPrm::GetPrm(int* O, int* I, double* D, char* n) const {
    if (O && OPrmLen > 0) std::copy(OPrm, OPrm + OPrmLen, O);
    if (I && IPrmLen > 0) std::copy(IPrm, IPrm + IPrmLen, I);
    if (D && DPrmLen > 0) std::copy(DPrm, DPrm + DPrmLen, D);
    if (n) std::memcpy(n, name, sizeof name);
    return 0;
}

// Lexicographic over the key ints both records have. {3} and {3, 7} agree in their common part, so
// neither is greater.
bool ProzessPrm::GreaterThanO(const ProzessPrm& other) const {
    const int n = std::min(OPrmLen, other.OPrmLen);
    for (int i = 0; i < n; ++i)
        if (OPrm[i] != other.OPrm[i]) return OPrm[i] > other.OPrm[i];
    return false;
}

// ---- ProzessPrmKnoten ----

ProzessPrmKnoten::ProzessPrmKnoten(const ProzessPrm& p, ProzessPrmKnoten* n, ProzessPrmKnoten* prev)
    : next(n), previous(prev) {
    prm.Init(p);
}

ProzessPrmKnoten::~ProzessPrmKnoten() { prm.Clear(); }

// ---- ProzessPrmListe ----

ProzessPrmListe::ProzessPrmListe() : count(0), first(nullptr), end(nullptr) {}
ProzessPrmListe::~ProzessPrmListe() = default;

ProzessPrmListe* CreateProzessPrmListe() { return new ProzessPrmListe2(); }

// ---- ProzessPrmListe2: chain ----

ProzessPrmListe2::ProzessPrmListe2() = default;

ProzessPrmListe2::~ProzessPrmListe2() {
    while (DeleteFirst() == 0) {
    }
}

int ProzessPrmListe2::DeleteAll() {
    while (DeleteFirst() == 0) {
    }
    return 0;
}

int ProzessPrmListe2::DeleteFirst() {
    if (first == end) return 1;
    Unlink(first);
    return 0;
}

// The neighbours and first are redirected before the node is deleted; the node pointer is dead
// afterwards.
void ProzessPrmListe2::Unlink(ProzessPrmKnoten* node) {
    if (node == first) first = node->next;
    if (node->previous) node->previous->next = node->next;
    if (node->next) node->next->previous = node->previous;
    delete node;
    --count;
}

// The node is built with its copy of the record before any link changes, so an exception there
// leaves the chain intact.
int ProzessPrmListe2::AddFirst(const ProzessPrm* prm) {
    auto* node = new ProzessPrmKnoten(*prm, first, nullptr);
    if (first) first->previous = node;
    first = node;
    ++count;
    return 0;
}

// The new record goes behind the one at index. For A, B, C, index 0 gives A, X, B, C; index 2 or
// more appends, and a negative index puts it in front.
int ProzessPrmListe2::Insert(int index, const ProzessPrm* prm) {
    if (index < 0 || first == end) return AddFirst(prm);
    ProzessPrmKnoten* after;
    if (index < count - 1) {
        after = FindByIndex(index);
    } else {
        after = first;
        while (after->next) after = after->next;
    }
    auto* node = new ProzessPrmKnoten(*prm, after->next, after);
    if (after->next) after->next->previous = node;
    after->next = node;
    ++count;
    return 0;
}

// Compares only the first n key ints, so {3, 10} with n = 2 also finds {3, 10, 1}. Shorter records
// are passed over, and n <= 0 takes the first record.
ProzessPrmKnoten* ProzessPrmListe2::FindByO(int n, const int* key) const {
    for (ProzessPrmKnoten* p = first; p != end; p = p->next) {
        if (n <= 0) return p;
        if (p->prm.OPrmLen < n) continue;
        if (std::equal(key, key + n, p->prm.OPrm)) return p;
    }
    return nullptr;
}

ProzessPrmKnoten* ProzessPrmListe2::FindByIndex(int index) const {
    if (index < 0 || index >= count) return nullptr;
    ProzessPrmKnoten* p = first;
    while (index-- > 0 && p) p = p->next;
    return p;
}

ProzessPrmKnoten* ProzessPrmListe2::FindByName(const char* n) const {
    if (!n) return nullptr;
    for (ProzessPrmKnoten* p = first; p != end; p = p->next)
        if (std::strcmp(p->prm.name, n) == 0) return p;
    return nullptr;
}

// Returns 1 on a miss and leaves out unchanged.
int ProzessPrmListe2::GetPrmByO(int n, const int* key, ProzessPrm* out) {
    ProzessPrmKnoten* p = FindByO(n, key);
    if (!p) return 1;
    out->Init(p->prm);
    return 0;
}

int ProzessPrmListe2::GetPrmByIndex(int index, ProzessPrm* out) {
    ProzessPrmKnoten* p = FindByIndex(index);
    if (!p) return 1;
    out->Init(p->prm);
    return 0;
}

int ProzessPrmListe2::GetPrmByName(const char* n, ProzessPrm* out) {
    ProzessPrmKnoten* p = FindByName(n);
    if (!p) return 1;
    out->Init(p->prm);
    return 0;
}

// Removes the first match only; further records of the same key stay.
int ProzessPrmListe2::DeleteByO(int n, const int* key) {
    ProzessPrmKnoten* p = FindByO(n, key);
    if (!p) return 1;
    Unlink(p);
    return 0;
}

int ProzessPrmListe2::DeleteByIndex(int index) {
    ProzessPrmKnoten* p = FindByIndex(index);
    if (!p) return 1;
    Unlink(p);
    return 0;
}

int ProzessPrmListe2::DeleteByName(const char* n) {
    ProzessPrmKnoten* p = FindByName(n);
    if (!p) return 1;
    Unlink(p);
    return 0;
}

// Relinks the nodes instead of copying records, so pointers to them stay valid. The last node has
// no successor and stays put.
int ProzessPrmListe2::SwapWithNext(ProzessPrmKnoten* node) {
    ProzessPrmKnoten* succ = node->next;
    if (!succ) return 0;
    ProzessPrmKnoten* before = node->previous;
    ProzessPrmKnoten* after = succ->next;
    if (before) before->next = succ;
    else first = succ;
    succ->previous = before;
    succ->next = node;
    node->previous = succ;
    node->next = after;
    if (after) after->previous = node;
    return 0;
}

// Bubble sort that ends after a pass without an exchange. Only a strictly greater key moves, so
// equal keys keep their order. For keys 3, 1, 2 the first pass carries 3 to the end, and the
// second finds nothing to do.
int ProzessPrmListe2::SortO() {
    if (count < 2) return 1;
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        ProzessPrmKnoten* p = first;
        while (p && p->next) {
            if (p->prm.GreaterThanO(p->next->prm)) {
                // p moves one place on and is compared with its new successor.
                SwapWithNext(p);
                exchanged = true;
            } else {
                p = p->next;
            }
        }
    }
    return 0;
}

// Hands over the nodes themselves, in their order and ahead of this chain's own; from ends up
// empty and so no longer frees them.
void ProzessPrmListe2::TakeFront(ProzessPrmListe2& from) {
    if (!from.first) return;
    ProzessPrmKnoten* last = from.first;
    while (last->next) last = last->next;
    last->next = first;
    if (first) first->previous = last;
    first = from.first;
    count += from.count;
    from.first = nullptr;
    from.count = 0;
}

// ---- Look-ups over two key ints ----

int ProzessPrmListe2::GetNearestPrm(int a, int b, ProzessPrm* out) {
    // key[0] decides first, and key[1] only among records sharing the winning key[0]. For (10,
    // 50), {9, 0} beats {12, 50}. Ties go to the earlier record.
    if (first == end) return -1;
    const ProzessPrmKnoten* best = nullptr;
    for (ProzessPrmKnoten* p = first; p != end; p = p->next) {
        if (p->prm.OPrmLen < 2) continue;
        if (!best || Distance(a, p->prm.OPrm[0]) < Distance(a, best->prm.OPrm[0])) best = p;
    }
    if (!best) return -3;
    const int k0 = best->prm.OPrm[0];
    best = nullptr;
    for (ProzessPrmKnoten* p = first; p != end; p = p->next) {
        if (p->prm.OPrmLen < 2 || p->prm.OPrm[0] != k0) continue;
        if (!best || Distance(p->prm.OPrm[1], b) < Distance(best->prm.OPrm[1], b)) best = p;
    }
    // best is set here: the winner of the first search meets the second loop's test itself.
    out->Init(best->prm);
    return 0;
}

// Needs a non-empty chain in ascending key[0]; Corner checks the former and relies on the caller
// for the latter.
ProzessPrmKnoten* ProzessPrmListe2::CornerWalk(int a) const {
    ProzessPrmKnoten* p = first;
    while (Key(p->prm, 0) < a && p->next) p = p->next;
    return p;
}

// The four corner look-ups share one walk: stop at the first record whose
// key[0] >= a (or at the last), c being that key[0]; lower corners step
// back to the last record below a, then each walks along key[1] within
// c's group and steps back where its side asks for it.
int ProzessPrmListe2::Corner(int a, int b, bool upperA, bool upperB, ProzessPrm* out) {
    if (first == end) return 1;
    ProzessPrmKnoten* p = CornerWalk(a);
    const int c = Key(p->prm, 0);
    if (!upperA) {
        if (c > a && p != first) p = p->previous;
        if (Key(p->prm, 0) > a) return -1;
    } else if (c < a) {
        return -1;
    }
    while (Key(p->prm, 1) < b && Key(p->prm, 0) == c && p->next) p = p->next;
    // c is still the key[0] where the walk stopped, so a lower corner that stepped back counts as
    // another group. With {1, 1}, {1, 5}, {3, 1}, {3, 5} and (2, 3), lower left stands on {1, 5}
    // and steps back to {1, 1}, while lower right stays on {1, 5}.
    const bool otherGroup = Key(p->prm, 0) != c;
    const bool back = upperB ? (upperA && otherGroup) : (otherGroup || Key(p->prm, 1) > b);
    if (back && p != first) p = p->previous;
    const int k0 = Key(p->prm, 0), k1 = Key(p->prm, 1);
    // The record reached may still lie on the wrong side of a or b; it is then refused and out
    // stays as it was.
    if ((upperA ? k0 < a : k0 > a) || (upperB ? k1 < b : k1 > b)) return -2;
    out->Init(p->prm);
    return 0;
}

// Lower and upper choose the side in key[0], left and right the side in key[1]. The bounds are
// inclusive, so a sole record at exactly (a, b) answers all four.
int ProzessPrmListe2::GetLowerLeftPrm(int a, int b, ProzessPrm* out) { return Corner(a, b, false, false, out); }
int ProzessPrmListe2::GetLowerRightPrm(int a, int b, ProzessPrm* out) { return Corner(a, b, false, true, out); }
int ProzessPrmListe2::GetUpperLeftPrm(int a, int b, ProzessPrm* out) { return Corner(a, b, true, false, out); }
int ProzessPrmListe2::GetUpperRightPrm(int a, int b, ProzessPrm* out) { return Corner(a, b, true, true, out); }

int ProzessPrmListe2::GetInterpolatedPrm(int a, int b, ProzessPrm* out) {
    if (first == end) return -1;
    // Reorders the list itself, so indexes a caller noted earlier may now mean other records.
    SortO();
    ProzessPrm ll, lr, ul, ur;
    const bool llOk = GetLowerLeftPrm(a, b, &ll) == 0;
    const bool lrOk = GetLowerRightPrm(a, b, &lr) == 0;
    const bool ulOk = GetUpperLeftPrm(a, b, &ul) == 0;
    const bool urOk = GetUpperRightPrm(a, b, &ur) == 0;
    if (!llOk) return out->Init(ur);  // an empty record when UR failed too
    if (!urOk || !lrOk) return out->Init(ll);
    if (!ulOk) return out->Init(ur);
    ProzessPrm lower, upper;
    // First along key[1] on both sides, then along key[0]. With values 10, 20 at key[0] = 1 and
    // 30, 40 at key[0] = 3, halfway in both directions gives 15 and 35, then 25.
    InterpoliereProzessPrm(b, 1, &ll, &lr, &lower);
    InterpoliereProzessPrm(b, 1, &ul, &ur, &upper);
    InterpoliereProzessPrm(a, 0, &lower, &upper, out);
    return 0;
}

int InterpoliereProzessPrm(int position, int keyIndex, const ProzessPrm* a, const ProzessPrm* b,
                           ProzessPrm* out) {
    if (a->OPrmLen != b->OPrmLen || a->IPrmLen != b->IPrmLen || a->DPrmLen != b->DPrmLen ||
        a->OPrmLen < 1)
        return -1;
    if (keyIndex < 0 || keyIndex >= a->OPrmLen) return -2;
    const int ka = a->OPrm[keyIndex], kb = b->OPrm[keyIndex];
    const int lo = std::min(ka, kb), hi = std::max(ka, kb);
    // Built aside: out may be one of the two inputs.
    ProzessPrm r;
    // Equal keys would make the divisor of t zero, so the mean is taken; for the same record on
    // both sides that returns its own values.
    if (ka == kb) {
        r.Init(*a);
        for (int i = 0; i < r.IPrmLen; ++i) r.IPrm[i] = static_cast<int>(0.5 * a->IPrm[i] + 0.5 * b->IPrm[i]);
        for (int i = 0; i < r.DPrmLen; ++i) r.DPrm[i] = 0.5 * a->DPrm[i] + 0.5 * b->DPrm[i];
    } else if (position < lo) {
        // Outside the two keys nothing is extrapolated: the record at the nearer end supplies the
        // values.
        r.Init(ka < kb ? *a : *b);
    } else if (position > hi) {
        r.Init(ka < kb ? *b : *a);
    } else {
        // Converted before subtracting, so distant keys cannot overflow an int. t runs from 0 at a
        // to 1 at b, whichever key is larger. Int results are truncated: 10 and 13 at t = 0.5 give
        // 11.
        const double t = (static_cast<double>(position) - ka) / (static_cast<double>(kb) - ka);
        r.Init(*a);
        for (int i = 0; i < r.IPrmLen; ++i)
            r.IPrm[i] = static_cast<int>((1.0 - t) * a->IPrm[i] + t * b->IPrm[i]);
        for (int i = 0; i < r.DPrmLen; ++i) r.DPrm[i] = (1.0 - t) * a->DPrm[i] + t * b->DPrm[i];
    }
    // The key states the requested position even where an end record's values were used.
    r.OPrm[keyIndex] = position;
    out->Init(r);
    return 0;
}
