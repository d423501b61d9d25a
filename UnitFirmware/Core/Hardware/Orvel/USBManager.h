#pragma once

#include "UnitFirmware/Core/Hardware/HardwareTypes.h"

#include <cstdio>

/// Opens the 64-channel unit's USB interface device file, checks its version and serves pin
/// reads and writes and the device's own firmware update. Created first by the unit root and
/// deleted last but one; unit tick and message dispatch, under the root's recursive mutex.
/// Without a device path there is no file: nothing is sent, inputs read false, no error.
class cUSBManager
{
public:
    /// Frames of the firmware update a refusing device gets before the update is abandoned.
    static constexpr int kMaxFirmwareFrameAttempts = 8;

    cUSBManager(const char* path, const char* expectedVersion, TCriticalSection& mutex);
    ~cUSBManager();
    cUSBManager(const cUSBManager&) = delete;
    cUSBManager& operator=(const cUSBManager&) = delete;

    /// False without a file; holds the mutex.
    bool USBGetPortPin(UBYTE pin);
    /// Holds the mutex.
    void USBSetPortPin(UBYTE pin, bool on);
    /// Sends image to the device in acknowledged frames; true when all of it was accepted (or it
    /// is empty). False without a file and, reported, when the device keeps refusing a frame.
    bool UpdateFirmware(std::FILE* image);

    /// Set when the device failed to open or to answer the version query; never cleared.
    bool GetError() const { return mError; }
    /// The device file handed to the unit's other drivers; null without a device.
    std::FILE* GetFile() const { return mFile; }
    /// "Unknown" until read, "USB Failed" when the query failed.
    const char* GetVersion() const { return mVersion; }
    const char* GetDeviceName() const { return mDeviceName; }
    TCriticalSection& GetMutex() { return mMutex; }

private:
    bool QueryVersion(const char* expectedVersion);

    char mDeviceName[256] = "Dummy";
    std::FILE* mFile = nullptr;
    bool mError = false;
    char mVersion[13] = "Unknown";
    TCriticalSection& mMutex;
};
