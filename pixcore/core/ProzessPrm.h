#pragma once
// Named parameter records and their sorted, doubly linked lists. Every
// interface of the library moves its numbered parameter groups into and out
// of a caller's list, one record per group, keyed by three ints (interface
// kind, group id, set number); the processing facade keeps its parameter
// sets the same way.
//
// A record owns its three arrays. Records handed to a list are copied in,
// records handed out are copies, so the caller always keeps its own.
// Allocation exhaustion raises std::bad_alloc; a record or list is then left
// as it was before the call.
//
// No locks: a list and its records serve one thread at a time.
#include <string>

class ProzessPrm {
public:
    enum { kNameLength = 256 };

    ProzessPrm();
    virtual ~ProzessPrm();
    // Copies go through Init only: a member-wise copy would free the arrays twice.
    ProzessPrm(const ProzessPrm&) = delete;
    ProzessPrm& operator=(const ProzessPrm&) = delete;

    int Clear();
    // Arrays are allocated even for a count of 0; a negative count counts as
    // 0, a null source array gives zeros. The name is cut to 255 characters.
    int Init(int nO, const int* O, int nI, const int* I, int nD, const double* D, const char* name);
    int Init(const ProzessPrm& other);
    int CreateOPrm(int n);
    int GetLen(int& nO, int& nI, int& nD) const;
    // The caller's buffers are sized from GetLen; the name buffer holds 256.
    int GetPrm(int* O, int* I, double* D, char* name) const;
    // Signed comparison of the key ints, position by position; equal gives
    // false. Only the positions both records have take part.
    bool GreaterThanO(const ProzessPrm& other) const;

    char name[kNameLength];
    int OPrmLen;
    int IPrmLen;
    int DPrmLen;
    int* OPrm;
    int* IPrm;
    double* DPrm;
};

class ProzessPrmKnoten {
public:
    ProzessPrmKnoten(const ProzessPrm& prm, ProzessPrmKnoten* next, ProzessPrmKnoten* previous);
    virtual ~ProzessPrmKnoten();
    ProzessPrmKnoten(const ProzessPrmKnoten&) = delete;
    ProzessPrmKnoten& operator=(const ProzessPrmKnoten&) = delete;

    ProzessPrm prm;
    ProzessPrmKnoten* next;
    ProzessPrmKnoten* previous;
};

class ProzessPrmListe {
public:
    ProzessPrmListe();
    virtual ~ProzessPrmListe();
    ProzessPrmListe(const ProzessPrmListe&) = delete;
    ProzessPrmListe& operator=(const ProzessPrmListe&) = delete;

    virtual int DeleteAll() = 0;
    virtual int DeleteFirst() = 0;
    virtual int AddFirst(const ProzessPrm* prm) = 0;
    virtual int Insert(int index, const ProzessPrm* prm) = 0;
    virtual int GetPrmByO(int n, const int* key, ProzessPrm* out) = 0;
    virtual int GetPrmByIndex(int index, ProzessPrm* out) = 0;
    virtual int GetPrmByName(const char* name, ProzessPrm* out) = 0;
    virtual int DeleteByO(int n, const int* key) = 0;
    virtual int DeleteByIndex(int index) = 0;
    virtual int DeleteByName(const char* name) = 0;
    virtual int SortO() = 0;
    virtual int GetNearestPrm(int a, int b, ProzessPrm* out) = 0;
    virtual int GetInterpolatedPrm(int a, int b, ProzessPrm* out) = 0;
    virtual int Save(std::string directory, std::string fileName) = 0;
    virtual int Load(std::string directory, std::string fileName) = 0;
    virtual int ReadFromBuffer(int capacity, const int* buffer) = 0;
    virtual int WriteToBuffer(int capacity, int* buffer) = 0;
    virtual int GetBufferLen() = 0;

    int count;
    ProzessPrmKnoten* first;
    ProzessPrmKnoten* end;  // always null: the marker every walk stops at
    std::string fileName;   // names given to the last Save or Load
    std::string directory;
};

class ProzessPrmListe2 : public ProzessPrmListe {
public:
    ProzessPrmListe2();
    ~ProzessPrmListe2() override;

    int DeleteAll() override;                                   // 0
    int DeleteFirst() override;                                 // 1 when empty, else 0
    int AddFirst(const ProzessPrm* prm) override;               // 0
    // index < 0 or empty: first; index < count - 1: after position index;
    // else appended. 0.
    int Insert(int index, const ProzessPrm* prm) override;
    // First record (list order) with at least n key ints whose first n match;
    // n <= 0 matches the first record. 0 found, 1 not (out unchanged).
    int GetPrmByO(int n, const int* key, ProzessPrm* out) override;
    int GetPrmByIndex(int index, ProzessPrm* out) override;     // 1 out of range
    int GetPrmByName(const char* name, ProzessPrm* out) override;  // exact match
    int DeleteByO(int n, const int* key) override;              // 0 deleted, 1 none
    int DeleteByIndex(int index) override;
    int DeleteByName(const char* name) override;
    // Stable ascending sort by key; 1 when fewer than two records.
    int SortO() override;
    // Nearest over the first two key ints; -1 empty, -3 no record has two.
    int GetNearestPrm(int a, int b, ProzessPrm* out) override;
    // Bilinear over the four corner records around (a, b); sorts the list
    // first. -1 empty, else 0.
    int GetInterpolatedPrm(int a, int b, ProzessPrm* out) override;

    // Text file at directory/fileName (either separator). Save: 0, or -1
    // when the file cannot be created. Load adds the records in front, in
    // the reverse of the stored order: 0, or -1 for a file that cannot be
    // opened, is empty, ends early or is malformed; the list is then left
    // as it was.
    int Save(std::string directory, std::string fileName) override;
    int Load(std::string directory, std::string fileName) override;
    // Int buffer. Read: 1 when the header is foreign or a record's lengths
    // are impossible (the list is left as it was), else the words consumed;
    // the list is replaced by the whole records that lie before capacity.
    int ReadFromBuffer(int capacity, const int* buffer) override;
    // Minus the needed length (nothing written) when capacity is smaller,
    // else the length.
    int WriteToBuffer(int capacity, int* buffer) override;
    int GetBufferLen() override;

    virtual int SwapWithNext(ProzessPrmKnoten* node);  // node must have a successor; 0
    // Corner look-ups on a list sorted by SortO: 1 empty, -1 / -2 no such
    // corner, 0 found.
    virtual int GetLowerLeftPrm(int a, int b, ProzessPrm* out);
    virtual int GetLowerRightPrm(int a, int b, ProzessPrm* out);
    virtual int GetUpperLeftPrm(int a, int b, ProzessPrm* out);
    virtual int GetUpperRightPrm(int a, int b, ProzessPrm* out);

private:
    ProzessPrmKnoten* FindByO(int n, const int* key) const;
    ProzessPrmKnoten* FindByIndex(int index) const;
    ProzessPrmKnoten* FindByName(const char* name) const;
    void Unlink(ProzessPrmKnoten* node);
    ProzessPrmKnoten* CornerWalk(int a) const;
    int Corner(int a, int b, bool upperA, bool upperB, ProzessPrm* out);
    // Moves the records of `from` in front of this list, keeping their order.
    void TakeFront(ProzessPrmListe2& from);
};

// A new empty list; the caller deletes it.
ProzessPrmListe* CreateProzessPrmListe();

// Linear interpolation of two records along key int keyIndex at position.
// -1 when the records differ in any count or have no key int, -2 when
// keyIndex lies outside the key, else 0. out may be a or b.
int InterpoliereProzessPrm(int position, int keyIndex, const ProzessPrm* a, const ProzessPrm* b,
                           ProzessPrm* out);
