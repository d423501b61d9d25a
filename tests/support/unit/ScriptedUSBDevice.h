#pragma once

#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vntest {

/// Plays the USB interface device behind a pseudo-terminal in raw mode: the code under test
/// opens Path() as it would the device file; a thread of this object cuts what it writes into
/// frames by their length words, records them and writes back what the responder gives.
/// After kHangUpSeconds without a frame it hangs up, so that code waiting for a reply that
/// never comes gets an error instead of blocking the test for ever.
class cScriptedUSBDevice
{
public:
    static constexpr int kHangUpSeconds = 10;

    using tFrame = std::vector<UBYTE>;
    /// The reply to one frame (may be empty).
    using tResponder = std::function<tFrame(const tFrame&)>;

    /// Answers the version query with version (12 bytes, NUL-padded), a pin read with 0, a MAC
    /// query with 01 02 03 04 05 06, a firmware frame with 0 (accepted), and a reading SPI start
    /// frame with as many bytes as its payload, counting 1, 2, 3 ...
    static tResponder DefaultResponder(const std::string& version = "Version 1.1");

    explicit cScriptedUSBDevice(tResponder responder = DefaultResponder());
    ~cScriptedUSBDevice();
    cScriptedUSBDevice(const cScriptedUSBDevice&) = delete;
    cScriptedUSBDevice& operator=(const cScriptedUSBDevice&) = delete;

    /// Whether the device hung up on an idle line.
    bool HungUp() const { return mHungUp.load(); }
    /// False when no pseudo-terminal could be had.
    bool IsOpen() const { return mOpened; }
    const char* Path() const { return mPath.c_str(); }

    void SetResponder(tResponder responder);
    std::vector<tFrame> Frames() const;
    /// Waits until at least count frames arrived.
    bool WaitForFrames(std::size_t count, int timeoutMs = 5000) const;
    void ClearFrames();

private:
    void Run();

    bool mOpened = false;
    int mMaster = -1; // device thread only, once running
    int mSlave = -1;
    std::string mPath;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mHungUp{false};
    mutable std::mutex mMutex;
    mutable std::condition_variable mFrameArrived;
    std::vector<tFrame> mFrames;
    tResponder mResponder;
    std::thread mThread;
};

} // namespace vntest
