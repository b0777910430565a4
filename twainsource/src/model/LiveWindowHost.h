#pragma once
// What the live window asks of the device source that opened it
// (CKovixTwain implements it): the capabilities, the hardware object with
// the lock it is swapped under, the configuration and calibration lists,
// and the source's state towards the application.
#include "model/HardwareLock.h"
#include "model/LiveHardware.h"
#include "model/SourceText.h"

#include "common/TWAINCap.h"
#include "common/TwainSourceDD.h"
#include "twain/Records.h"

#include <cstdint>
#include <shared_mutex>
#include <string>

class ILiveWindowHost {
public:
    // The source itself, for the controls that read and write its
    // capabilities, and the capability calls (CTWAINSource's).
    virtual CTWAINSource* Twain() = 0;
    virtual CTWAINCap* GetCap(uint32_t id) = 0;
    virtual bool SetCapValue(uint32_t id, double value, uint32_t itemFlags, bool keepFlagOnOthers) = 0;
    virtual bool SetCapString(uint32_t id, const std::string& text, uint32_t itemFlags, bool keepFlagOnOthers) = 0;
    virtual bool SetCapFrame(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                             uint32_t itemFlags) = 0;
    virtual double GetCapValue(uint32_t id, double defaultValue, uint32_t itemFlags) = 0;
    virtual std::string GetCapString(uint32_t id, const std::string& defaultText, uint32_t itemFlags) = 0;
    virtual void GetCapFrame(uint32_t id, int32_t frame[4], uint32_t itemFlags) = 0;

    // The hardware object, null while there is none; it is swapped only
    // under HardwareLock() held exclusively.
    virtual ILiveHardware* LiveHardware() = 0;
    virtual std::shared_timed_mutex& HardwareLock() = 0;
    // A camera arrived and the hardware object is about to be built.
    virtual bool CameraArrivalPending() = 0;

    // Lists, configurations and calibrations.
    virtual void UpdateConfigurationList() = 0;
    virtual void UpdateWhiteBalanceList() = 0;
    virtual std::string GetLastUsedName() = 0;
    virtual int SaveConfiguration(const std::string& name, bool doNotRecord, bool common) = 0;
    virtual int SaveColorCalibration(const std::string& name) = 0;

    // The source towards the application.
    virtual TW_UINT16 SendTransferReady(bool onThread) = 0;
    virtual bool IsQueueEmpty() = 0;
    virtual void SetDirectSave(bool directSave) = 0;
    virtual void MarkAcquisitionFinished() = 0;
    virtual uint32_t GetStartupDelay() const = 0;
    virtual void CloseDSReq() = 0;

protected:
    ~ILiveWindowHost() = default;
};
