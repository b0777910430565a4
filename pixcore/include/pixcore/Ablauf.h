#pragma once
// Progress-and-abort monitor and step time table. Every long-running
// algorithm reports to a monitor; a callback that answers non-zero unwinds
// the run with the monitor's abort code thrown as an int. Owners of a
// monitor catch that int at their public operation.
#include <cstdint>

typedef int (*CountMsgFunktion)(int count, int maxCount);
// The context travels pointer-wide so callers can pass an object pointer.
typedef int (*CountMsgFunktionmC)(int count, int maxCount, uintptr_t context);

class AblaufUeberwachung {
public:
    explicit AblaufUeberwachung(int abortCode = 0);
    virtual ~AblaufUeberwachung();
    AblaufUeberwachung(const AblaufUeberwachung&) = default;
    AblaufUeberwachung& operator=(const AblaufUeberwachung&) = default;

    virtual int ResetCounter();
    virtual int UpdatePixelCounter(int pixels);
    // Values below 1 are taken as 1: a zero step size would divide by zero.
    virtual int SetSendCountIntervall(int pixelsPerStep);
    virtual int CompleteMonitoring();
    virtual int SetCountMsg(void* callback);
    virtual int SetCountMsgmC(void* callback);

    int abortCode;
    int pixelRest;
    int pixelsPerCount;
    int count;
    int maxCount;
    int interval;
    uintptr_t context;
    int mode;
    CountMsgFunktion countMsg;
    CountMsgFunktionmC countMsgmC;

private:
    void Notify();
};

class CTimeTable {
public:
    enum { kCapacity = 200, kTextLength = 80 };

    CTimeTable();
    virtual ~CTimeTable();
    CTimeTable(const CTimeTable&) = default;
    CTimeTable& operator=(const CTimeTable&) = default;

    int Reset();
    int AddEintrag(int id, const char* text);
    int AddTimeTable(const CTimeTable* other);

    int capacity;
    int count;
    int ids[kCapacity];
    double ms[kCapacity];
    char texts[kCapacity][kTextLength];
};

// Milliseconds as the time table stamps them: performance counter when
// available, else the run-time library's clock.
double TimeTableStamp();
