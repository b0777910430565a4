// The two external forms of a parameter list: the text file and the flat
// int buffer. Both readers parse into a list of their own first and take
// its records over only when the whole input was sound, so a bad file or
// buffer leaves the caller's list as it was.
#include "core/ProzessPrm.h"

#include "core/Numerik.h"

#include "base/Clock.h"
#include "base/Path.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kHeaderWords = 65;                 // words 0 .. 64
constexpr int kRecordFixedWords = 1 + 64 + 3;    // number, name, three lengths
// The buffer is a run of 32-bit words; a double fills two, a name 64.
static_assert(sizeof(int) == 4, "buffer words are 32 bits");
static_assert(sizeof(double) == 8, "a double fills two buffer words");
static_assert(ProzessPrm::kNameLength == 64 * 4, "a name fills 64 buffer words");
constexpr size_t kMaxLine = size_t(1) << 20;     // far beyond any record we write

// ---- text file ----

std::string FilePath(const std::string& directory, const std::string& fileName) {
    return pfbase::ResolvePath(pfbase::JoinPath(directory, fileName));
}

// The current UTC time the way asctime writes it, newline included.
std::string AscUtcNow() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = static_cast<std::time_t>(pfbase::EpochMillis() / 1000);
    std::tm t{};
    gmtime_r(&now, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[t.tm_wday % 7],
                  kMonths[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
    return text;
}

// One line without its end, "\n" or "\r\n". false at the end of the file
// or for a line no writer of ours produces (over kMaxLine).
bool ReadLine(std::FILE* f, std::string& line) {
    line.clear();
    int ch;
    bool any = false;
    while ((ch = std::fgetc(f)) != EOF) {
        any = true;
        if (ch == '\n') break;
        if (line.size() >= kMaxLine) return false;
        line.push_back(static_cast<char>(ch));
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool Contains(const std::string& line, const char* what) { return line.find(what) != std::string::npos; }

// The first token of the line must be the label; returns the text after the
// first tab behind it, or null.
const char* AfterLabel(const std::string& line, const char* label) {
    const size_t n = std::strlen(label);
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, n, label) != 0) return nullptr;
    const size_t behind = i + n;
    if (behind < line.size() && line[behind] != ' ' && line[behind] != '\t') return nullptr;
    const size_t tab = line.find('\t', behind);
    if (tab == std::string::npos) return nullptr;
    return line.c_str() + tab + 1;
}

bool ParseInt(const char* s, const char** endOut, int& value) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    if (endOut) *endOut = end;
    return true;
}

bool ParseDouble(const char* s, const char** endOut, double& value) {
    char* end = nullptr;
    value = std::strtod(s, &end);
    if (end == s) return false;
    *endOut = end;
    return true;
}

bool ReadCount(std::FILE* f, std::string& line, const char* label, int& n) {
    if (!ReadLine(f, line)) return false;
    const char* s = AfterLabel(line, label);
    return s && ParseInt(s, nullptr, n) && n >= 0;
}

// The first value at the start of the text, each further one behind the
// next tab.
template <class T, class Parse>
bool ReadValues(std::FILE* f, std::string& line, const char* label, int n, std::vector<T>& out,
                Parse parse) {
    if (!ReadLine(f, line)) return false;
    const char* s = AfterLabel(line, label);
    if (!s) return false;
    out.clear();
    for (int k = 0; k < n; ++k) {
        if (k > 0) {
            s = std::strchr(s, '\t');
            if (!s) return false;
            ++s;
        }
        T v;
        if (!parse(s, &s, v)) return false;
        out.push_back(v);
    }
    return true;
}

bool ReadRecord(std::FILE* f, ProzessPrm& prm) {
    std::string line;
    if (!ReadLine(f, line)) return false;
    const char* s = AfterLabel(line, "Name");
    if (!s) return false;
    // Names end at their first blank: that is how the file keeps them.
    while (*s == ' ' || *s == '\t') ++s;
    std::string name;
    while (*s && *s != ' ' && *s != '\t' && name.size() < ProzessPrm::kNameLength - 1) name.push_back(*s++);

    int nO, nI, nD;
    std::vector<int> o, i;
    std::vector<double> d;
    auto parseInt = [](const char* p, const char** e, int& v) { return ParseInt(p, e, v); };
    if (!ReadCount(f, line, "OPrmLen", nO) || !ReadValues(f, line, "OPrm", nO, o, parseInt)) return false;
    if (!ReadCount(f, line, "IPrmLen", nI) || !ReadValues(f, line, "IPrm", nI, i, parseInt)) return false;
    if (!ReadCount(f, line, "DPrmLen", nD) || !ReadValues(f, line, "DPrm", nD, d, ParseDouble)) return false;
    prm.Init(nO, o.data(), nI, i.data(), nD, d.data(), name.c_str());
    return true;
}

// ---- int buffer ----

class WordReader {
public:
    WordReader(const int* buffer, bool swapped) : buffer_(buffer), swapped_(swapped) {}
    int Int(int64_t pos) const {
        uint32_t v;
        std::memcpy(&v, buffer_ + pos, 4);
        if (swapped_) v = __builtin_bswap32(v);
        return static_cast<int>(v);
    }
    double Double(int64_t pos) const {
        uint64_t v;
        std::memcpy(&v, buffer_ + pos, 8);
        if (swapped_) v = __builtin_bswap64(v);
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }
    const char* Bytes(int64_t pos) const { return reinterpret_cast<const char*>(buffer_ + pos); }

private:
    const int* buffer_;
    bool swapped_;
};

int64_t RecordWords(const ProzessPrm& p) {
    return kRecordFixedWords + int64_t(p.OPrmLen) + p.IPrmLen + 2 * int64_t(p.DPrmLen);
}

} // namespace

int ProzessPrmListe2::Save(std::string dir, std::string name) {
    directory = dir;
    fileName = name;
    std::FILE* f = std::fopen(FilePath(dir, name).c_str(), "w");
    if (!f) return -1;
    std::fprintf(f, "%s \n", "Log ");
    std::fprintf(f, "Log \t Erzeugungszeit (GM) : %s", AscUtcNow().c_str());
    std::fprintf(f, "%s \n", "Log ");
    std::fprintf(f, "Anzahl \t ProzessPrm : %d \n", count);
    std::fprintf(f, "%s \n", "Log ");
    int k = 0;
    for (const ProzessPrmKnoten* p = first; p != end; p = p->next, ++k) {
        const ProzessPrm& r = p->prm;
        std::fprintf(f, "ProzessPrm \t %d  \n", k);
        std::fprintf(f, "Name \t %s  \n", r.name);
        std::fprintf(f, "OPrmLen \t %d  \n", r.OPrmLen);
        std::fputs("OPrm \t ", f);
        for (int i = 0; i < r.OPrmLen; ++i) std::fprintf(f, "%d \t ", r.OPrm[i]);
        std::fputs(" \n", f);
        std::fprintf(f, "IPrmLen \t %d  \n", r.IPrmLen);
        std::fputs("IPrm \t ", f);
        for (int i = 0; i < r.IPrmLen; ++i) std::fprintf(f, "%d \t ", r.IPrm[i]);
        std::fputs(" \n", f);
        std::fprintf(f, "DPrmLen \t %d  \n", r.DPrmLen);
        std::fputs("DPrm \t ", f);
        for (int i = 0; i < r.DPrmLen; ++i) std::fprintf(f, "%lf \t ", r.DPrm[i]);
        std::fputs(" \n", f);
    }
    std::fprintf(f, "%s \n", "Log ");
    // A full disk must not pass for a saved list.
    const bool failed = std::ferror(f) != 0;
    return (std::fclose(f) != 0 || failed) ? -1 : 0;
}

int ProzessPrmListe2::Load(std::string dir, std::string name) {
    directory = dir;
    fileName = name;
    std::FILE* f = std::fopen(FilePath(dir, name).c_str(), "r");
    if (!f) return -1;
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};

    std::string line;
    if (!ReadLine(f, line)) return -1;
    while (Contains(line, "Log"))
        if (!ReadLine(f, line)) return -1;
    // `line` is the count line; its number is not needed.
    if (!ReadLine(f, line)) return -1;
    while (Contains(line, "Log"))
        if (!ReadLine(f, line)) return -1;
    if (!Contains(line, "ProzessPrm")) return 0;

    ProzessPrmListe2 read;
    for (;;) {
        ProzessPrm prm;
        if (!ReadRecord(f, prm)) return -1;
        read.AddFirst(&prm);
        if (!ReadLine(f, line)) return -1;
        if (!Contains(line, "ProzessPrm")) break;
    }
    TakeFront(read);
    return 0;
}

int ProzessPrmListe2::GetBufferLen() {
    int64_t n = kHeaderWords;
    for (const ProzessPrmKnoten* p = first; p != end; p = p->next) n += RecordWords(p->prm);
    return pixcore::ToInt(n);
}

int ProzessPrmListe2::WriteToBuffer(int capacity, int* buffer) {
    const int len = GetBufferLen();
    if (capacity < len || !buffer) return -len;
    buffer[0] = 1;
    buffer[1] = 0;
    buffer[2] = static_cast<int>(static_cast<uint32_t>(pfbase::EpochMillis() / 1000));
    buffer[64] = count;
    int64_t pos = kHeaderWords;
    int k = 0;
    for (const ProzessPrmKnoten* p = first; p != end; p = p->next, ++k) {
        const ProzessPrm& r = p->prm;
        buffer[pos++] = k;
        std::memcpy(buffer + pos, r.name, ProzessPrm::kNameLength);
        pos += ProzessPrm::kNameLength / 4;
        buffer[pos++] = r.OPrmLen;
        if (r.OPrmLen > 0) std::memcpy(buffer + pos, r.OPrm, sizeof(int) * r.OPrmLen);
        pos += r.OPrmLen;
        buffer[pos++] = r.IPrmLen;
        if (r.IPrmLen > 0) std::memcpy(buffer + pos, r.IPrm, sizeof(int) * r.IPrmLen);
        pos += r.IPrmLen;
        buffer[pos++] = r.DPrmLen;
        if (r.DPrmLen > 0) std::memcpy(buffer + pos, r.DPrm, sizeof(double) * r.DPrmLen);
        pos += 2 * int64_t(r.DPrmLen);
    }
    return len;
}

int ProzessPrmListe2::ReadFromBuffer(int capacity, const int* buffer) {
    // The header and the record count must lie inside the buffer.
    if (!buffer || capacity < kHeaderWords) return 1;
    const WordReader w(buffer, buffer[0] > 255);
    const int w0 = w.Int(0), w1 = w.Int(1);
    if (w0 > 1 || (w0 == 1 && w1 > 0)) return 1;
    const int n = w.Int(64);
    if (n < 0) return 1;

    ProzessPrmListe2 read;
    int64_t pos = kHeaderWords;
    const int64_t cap = capacity;
    // Stops at the last whole record before capacity; a negative length is
    // no truncation but a corrupt buffer, refused as a whole.
    while (read.count != n && pos < cap) {
        if (cap - pos < 66) break;
        const int64_t nameAt = pos + 1;
        const int nO = w.Int(pos + 65);
        if (nO < 0) return 1;
        if (cap - (pos + 66) < int64_t(nO) + 1) break;
        const int nI = w.Int(pos + 66 + nO);
        if (nI < 0) return 1;
        if (cap - (pos + 67 + nO) < int64_t(nI) + 1) break;
        const int nD = w.Int(pos + 67 + nO + nI);
        if (nD < 0) return 1;
        const int64_t dAt = pos + 68 + nO + nI;
        if (cap - dAt < 2 * int64_t(nD)) break;

        char name[ProzessPrm::kNameLength] = {};
        const char* src = w.Bytes(nameAt);
        for (int k = 0; k < ProzessPrm::kNameLength - 1 && src[k]; ++k) name[k] = src[k];
        std::vector<int> o(nO), iv(nI);
        std::vector<double> d(nD);
        for (int k = 0; k < nO; ++k) o[k] = w.Int(pos + 66 + k);
        for (int k = 0; k < nI; ++k) iv[k] = w.Int(pos + 67 + nO + k);
        for (int k = 0; k < nD; ++k) d[k] = w.Double(dAt + 2 * int64_t(k));
        ProzessPrm prm;
        prm.Init(nO, o.data(), nI, iv.data(), nD, d.data(), name);
        read.AddFirst(&prm);
        pos = dAt + 2 * int64_t(nD);
    }
    DeleteAll();
    TakeFront(read);
    return static_cast<int>(pos);
}
