#pragma once
// What the live window asks of the device source that opened it: a record
// the source fills in once (CKovixTwain wires it to its own methods) and
// the window keeps a pointer to. It holds the engine, whose capability
// calls the window and its controls make directly, and callbacks for the
// rest: the hardware object with the lock it is swapped under, the
// configuration and calibration lists, and the source's state towards the
// application. The window reaches the source only through it, so the
// source stands above the window and the window never names it.
//
// Thread rules: the window's thread, like the window.
#include "model/HardwareLock.h"
#include "model/LiveHardware.h"
#include "model/SourceText.h"

#include "common/TWAINCap.h"
#include "common/TwainSourceDD.h"
#include "twain/Records.h"

#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>

struct CLiveWindowHost {
    // The engine of the source: the capabilities (GetCap, the value calls)
    // and the close request. Not owned; outlives the window.
    CTWAINSource* twain = nullptr;

    // The hardware object, null while there is none; it is swapped only
    // under hardwareLock() held exclusively.
    std::function<ILiveHardware*()> liveHardware;
    std::function<std::shared_timed_mutex&()> hardwareLock;
    // A camera arrived and the hardware object is about to be built.
    std::function<bool()> cameraArrivalPending;

    // Lists, configurations and calibrations.
    std::function<void()> updateConfigurationList;
    std::function<void()> updateWhiteBalanceList;
    std::function<std::string()> lastUsedName;
    std::function<int(const std::string& name, bool doNotRecord, bool common)> saveConfiguration;
    std::function<int(const std::string& name)> saveColorCalibration;

    // The source towards the application.
    std::function<TW_UINT16(bool onThread)> sendTransferReady;
    std::function<bool()> queueEmpty;
    std::function<void(bool directSave)> setDirectSave;
    std::function<void()> markAcquisitionFinished;
    std::function<uint32_t()> startupDelay;
};
