// The defect-map word buffer: a 16-word header, then the records, all as
// 16-bit words in the writer's byte order. CBlemishPixel writes version 0,
// CBlemishPixel1 version 1, CBlemishPixel2 version 2; CBlemishPixel2 also
// reads version 3 and buffers written in the other byte order.
//
// Buffers come from callers and files: every count read is checked against
// the given length before anything is appended, and a buffer that fails a
// check leaves the map as it was.
#include "pixcore/BlemishPixel.h"
#include "defects/BlemishAnzahlen.h"
#include "defects/BlemishUebernahme.h"

#include <algorithm>
#include <ctime>
#include <new>

namespace {

enum : int { kHeaderWords = 16 };

using pixcore::Low16;

long long MaskWords(const ClusterDefekt& c) { return (static_cast<long long>(c.Area()) + 15) / 16; }

// 255 for lengths of 256 and more; otherwise high byte 255 - L, low byte L.
uint16_t KorrelationsCode(int L) {
    if (L >= 256) return 0x00FF;
    return static_cast<uint16_t>((0xFF00LL - 255LL * L) & 0xFFFF);
}

int WriteBuffer(const CBlemishPixel& m, const CBlemishPixel1* m1, const CBlemishPixel2* m2, int words,
                uint16_t* buffer) {
    int version = m2 ? 2 : (m1 ? 1 : 0);
    const BlemishAnzahlen n = GehalteneAnzahlen(m, m1, m2);
    const int nP = n.punkte, nS = n.spalten, nZ = n.zeilen, nK = n.cluster, nD = n.doppelSpalten;
    long long M = 0;
    for (int k = 0; k < nK; ++k) M += MaskWords(m1->clusters->data[static_cast<size_t>(k)]);
    long long need = kHeaderWords + 2LL * nP + 3LL * nS + 3LL * nZ;
    if (version >= 1) need += 4LL * nK + M;
    if (version >= 2) need += 3LL * nD;
    const int L = pixcore::ToInt(need);
    if (words < L || !buffer) return -L;

    uint16_t* w = buffer;
    uint32_t stamp = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)));
    w[0] = 1;
    w[1] = static_cast<uint16_t>(version);
    w[2] = static_cast<uint16_t>(stamp & 0xFFFFu);
    w[3] = static_cast<uint16_t>(stamp >> 16);
    w[4] = Low16(nP);
    w[5] = Low16(nS);
    if (version == 0) {
        w[6] = Low16(nZ);
        w[7] = Low16(m.rows);
        w[8] = Low16(m.columns);
    } else if (version == 1) {
        w[6] = Low16(nZ);
        w[7] = Low16(nK);
        w[8] = Low16(static_cast<int>(M));
        w[9] = Low16(m.rows);
        w[10] = Low16(m.columns);
    } else {
        w[6] = Low16(nD);
        w[7] = Low16(nZ);
        w[8] = Low16(nK);
        w[9] = Low16(static_cast<int>(M));
        w[10] = Low16(m.rows);
        w[11] = Low16(m.columns);
        w[12] = KorrelationsCode(m2->correlationLength);
    }

    uint16_t* p = buffer + kHeaderWords;
    for (int i = 0; i < nP; ++i) {
        const PunktDefekt& d = m.points->data[static_cast<size_t>(i)];
        *p++ = Low16(d.column);
        *p++ = Low16(d.row);
    }
    for (int i = 0; i < nS; ++i) {
        const SpaltenDefekt& d = m.columnDefects->data[static_cast<size_t>(i)];
        *p++ = Low16(d.column);
        *p++ = Low16(d.firstRow);
        *p++ = Low16(d.lastRow);
    }
    for (int i = 0; i < nD; ++i) {
        const DoppelSpaltenDefekt& d = m2->doubleColumns->data[static_cast<size_t>(i)];
        *p++ = Low16(d.column);
        *p++ = Low16(d.firstRow);
        *p++ = Low16(d.lastRow);
    }
    for (int i = 0; i < nZ; ++i) {
        const ZeilenDefekt& d = m.rowDefects->data[static_cast<size_t>(i)];
        *p++ = Low16(d.row);
        *p++ = Low16(d.firstColumn);
        *p++ = Low16(d.lastColumn);
    }
    for (int k = 0; k < nK; ++k) {
        const ClusterDefekt& c = m1->clusters->data[static_cast<size_t>(k)];
        *p++ = Low16(c.column);
        *p++ = Low16(c.row);
        *p++ = Low16(c.width);
        *p++ = Low16(c.height);
        int area = c.Area();
        for (int done = 0; done < area; done += 16) {
            uint16_t word = 0;
            if (c.mask) ConvertNcharTo1short(word, c.mask + done, std::min(16, area - done));
            *p++ = word;
        }
    }
    return L;
}

// Reads the records of one version into `tmp`; false when the buffer is
// shorter than its header announces or holds a cluster no map can have.
bool ParseBuffer(const uint16_t* w, int words, int version, CBlemishPixel2& tmp) {
    int P = w[4], S = w[5], D = 0, Z, K = 0;
    if (version == 0) {
        Z = w[6];
        tmp.rows = w[7];
        tmp.columns = w[8];
    } else if (version == 1) {
        Z = w[6];
        K = w[7];
        tmp.rows = w[9];
        tmp.columns = w[10];
    } else {
        D = w[6];
        Z = w[7];
        K = w[8];
        tmp.rows = w[10];
        tmp.columns = w[11];
    }
    tmp.correlationLength = 8;
    if (version == 2) {
        int low = w[12] & 0xFF, high = w[12] >> 8;
        if (low + high == 255) tmp.correlationLength = low;
    } else if (version == 3) {
        tmp.correlationLength = w[12] & 0xFF;
    }

    long long fixed = kHeaderWords + 2LL * P + 3LL * S + 3LL * D + 3LL * Z + 4LL * K;
    if (fixed > words) return false;

    const uint16_t* p = w + kHeaderWords;
    const uint16_t* end = w + words;
    for (int i = 0; i < P; ++i, p += 2) tmp.points->AddPunktDefekt(p[1], p[0]);
    for (int i = 0; i < S; ++i, p += 3) tmp.columnDefects->AddSpaltenDefekt(p[0], p[1], p[2]);
    for (int i = 0; i < D; ++i, p += 3) tmp.doubleColumns->AddSpaltenDefekt(p[0], p[1], p[2]);
    for (int i = 0; i < Z; ++i, p += 3) tmp.rowDefects->AddZeilenDefekt(p[0], p[1], p[2]);
    for (int k = 0; k < K; ++k) {
        if (end - p < 4) return false;
        int column = p[0], row = p[1], width = p[2], height = p[3];
        p += 4;
        long long area = static_cast<long long>(width) * height;
        long long n = (area + 15) / 16;
        if (area > kBlemishMaxClusterArea || end - p < n) return false;
        tmp.clusters->AddClusterDefekt(row, column, height, width, nullptr, 0);
        uint8_t* mask = tmp.clusters->data[static_cast<size_t>(tmp.clusters->count - 1)].mask;
        for (long long done = 0; done < area; done += 16)
            Convert1shortToNchar(*p++, mask + done, static_cast<int>(std::min<long long>(16, area - done)));
    }
    return true;
}

// Common reader: 0, or -1 with the map unchanged. A header word 0 of 0 is
// not a map: no writer produces one.
int ReadBuffer(CBlemishPixel* target, CBlemishPixel1* t1, CBlemishPixel2* t2, int maxVersion, bool onlyVersion0,
               int words, const uint16_t* w) {
    if (!w || words < kHeaderWords) return -1;
    if (w[0] != 1 || w[1] > maxVersion) return -1;
    if (onlyVersion0 && w[1] != 0) return -1;
    try {
        CBlemishPixel2 tmp(target->sizeHint);
        if (!ParseBuffer(w, words, w[1], tmp)) return -1;
        UebernimmKarte(tmp, target, t1, t2);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

void SwapBytes(uint16_t* w, int n) {
    for (int i = 0; i < n; ++i) w[i] = static_cast<uint16_t>((w[i] >> 8) | (w[i] << 8));
}

// Puts a buffer of the other byte order into ours for the time of a read
// and gives it back to the caller as it came, on every return.
class ByteOrderGuard {
public:
    ByteOrderGuard(uint16_t* w, int n) : w_(w), n_(n), swapped_(w && n > 0 && w[0] >= 256) {
        if (swapped_) SwapBytes(w_, n_);
    }
    ~ByteOrderGuard() {
        if (swapped_) SwapBytes(w_, n_);
    }
    ByteOrderGuard(const ByteOrderGuard&) = delete;
    ByteOrderGuard& operator=(const ByteOrderGuard&) = delete;

private:
    uint16_t* w_;
    int n_;
    bool swapped_;
};

} // namespace

int CBlemishPixel::WriteToBuffer(int words, uint16_t* buffer) {
    return WriteBuffer(*this, nullptr, nullptr, words, buffer);
}
int CBlemishPixel1::WriteToBuffer(int words, uint16_t* buffer) {
    return WriteBuffer(*this, this, nullptr, words, buffer);
}
int CBlemishPixel2::WriteToBuffer(int words, uint16_t* buffer) {
    return WriteBuffer(*this, this, this, words, buffer);
}

int CBlemishPixel::ReadFromBuffer(int words, uint16_t* buffer) {
    return ReadBuffer(this, nullptr, nullptr, 0, true, words, buffer);
}
int CBlemishPixel1::ReadFromBuffer(int words, uint16_t* buffer) {
    return ReadBuffer(this, this, nullptr, 1, false, words, buffer);
}
int CBlemishPixel2::ReadFromBuffer(int words, uint16_t* buffer) {
    ByteOrderGuard order(buffer, words);
    return ReadBuffer(this, this, this, 3, false, words, buffer);
}
