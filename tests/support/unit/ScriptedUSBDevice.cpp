/*
 * Runs a fake serial device on the master side of a pseudo-terminal. The constructor opens the
 * pair and starts a thread in Run, which collects bytes, cuts them into frames, stores them for
 * Frames and WaitForFrames and writes back the responder's reply. The mutex guards the frames and
 * the responder, while the stop and hang-up flags are atomic.
 */
#include "tests/support/unit/ScriptedUSBDevice.h"

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace vntest {

namespace {

// Message types of the device file.
constexpr UBYTE kVersion = 0x01;
constexpr UBYTE kSPIStart = 0x02;
constexpr UBYTE kGetPin = 0x0A;
constexpr UBYTE kFirmware = 0x0C;
constexpr UBYTE kMacAddress = 0x14;

// Repeats because write may accept only part of the data. Gives up silently on an error, so the
// reply may be cut short.
void WriteAll(int fd, const UBYTE* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0)
            return;
        data += written;
        length -= std::size_t(written);
    }
}

} // namespace

cScriptedUSBDevice::tResponder cScriptedUSBDevice::DefaultResponder(const std::string& version)
{
    return [version](const tFrame& frame) -> tFrame {
        // The first two bytes are the length word and the third is the message type, so a shorter
        // frame has no type to answer.
        if (frame.size() < 3)
            return {};
        switch (frame[2]) {
        case kVersion: {
            // Zero-filled to 12 bytes first, so a shorter version is padded and a longer one is
            // cut.
            tFrame reply(12, 0);
            std::copy_n(version.begin(), std::min<std::size_t>(version.size(), 12), reply.begin());
            return reply;
        }
        case kGetPin:
        case kFirmware: return {0};
        case kMacAddress: return {1, 2, 3, 4, 5, 6};
        case kSPIStart: {
            const bool writeOnly = frame.size() >= 10 && (frame[8] & 0x01) != 0;
            if (writeOnly)
                return {};
            // The 10 bytes before the payload are not answered: a reading frame of 14 bytes gets
            // 1, 2, 3, 4.
            tFrame reply(frame.size() - 10);
            for (std::size_t i = 0; i < reply.size(); ++i)
                reply[i] = UBYTE(i + 1);
            return reply;
        }
        default: return {};
        }
    };
}

cScriptedUSBDevice::cScriptedUSBDevice(tResponder responder)
    : mResponder(std::move(responder))
{
    termios raw{};
    ::cfmakeraw(&raw);
    // A read on the terminal waits, without a time limit, until at least one byte is there.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    char name[256] = {};
    // The slave end is kept open here too, so the line does not drop when the code under test
    // closes its own handle.
    if (::openpty(&mMaster, &mSlave, name, &raw, nullptr) != 0) {
        mMaster = mSlave = -1;
        return;
    }
    mPath = name;
    mOpened = true;
    // Started last, since Run uses the master handle straight away.
    mThread = std::thread([this] { Run(); });
}

cScriptedUSBDevice::~cScriptedUSBDevice()
{
    // The thread must be joined before the handles are closed, as it polls mMaster and may have
    // closed both itself, leaving them at -1.
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    if (mMaster >= 0)
        ::close(mMaster);
    if (mSlave >= 0)
        ::close(mSlave);
}

void cScriptedUSBDevice::Run()
{
    tFrame pending;
    UBYTE chunk[4096];
    auto lastFrame = std::chrono::steady_clock::now();
    while (!mStop) {
        pollfd poller{mMaster, POLLIN, 0};
        // The 20 ms limit lets the loop notice mStop on a silent line.
        if (::poll(&poller, 1, 20) <= 0 || (poller.revents & POLLIN) == 0) {
            if (std::chrono::steady_clock::now() - lastFrame > std::chrono::seconds(kHangUpSeconds)) {
                // Both ends must go for a reader on the other side to see the line drop.
                ::close(mMaster);
                ::close(mSlave);
                mMaster = mSlave = -1;
                mHungUp = true;
                return;
            }
            continue;
        }
        const ssize_t got = ::read(mMaster, chunk, sizeof chunk);
        if (got <= 0)
            continue;
        pending.insert(pending.end(), chunk, chunk + got);
        while (pending.size() >= 2) {
            // The length is sent high byte first and counts its own two bytes, so 00 05 means
            // three more bytes follow.
            std::size_t length = (std::size_t(pending[0]) << 8) | pending[1];
            // A length word too small to hold itself is taken as one garbled frame of two bytes.
            if (length < 2)
                length = 2;
            // An incomplete frame waits in pending for the next read; several frames from one read
            // are all handled by this loop.
            if (pending.size() < length)
                break;
            lastFrame = std::chrono::steady_clock::now();
            tFrame frame(pending.begin(), pending.begin() + std::ptrdiff_t(length));
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(length));
            // Copied so that it runs without the lock and may itself call Frames or SetResponder.
            tResponder responder;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mFrames.push_back(frame);
                responder = mResponder;
            }
            mFrameArrived.notify_all();
            if (responder) {
                const tFrame reply = responder(frame);
                WriteAll(mMaster, reply.data(), reply.size());
            }
        }
    }
}

void cScriptedUSBDevice::SetResponder(tResponder responder)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mResponder = std::move(responder);
}

std::vector<cScriptedUSBDevice::tFrame> cScriptedUSBDevice::Frames() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFrames;
}

// Counts frames since the last ClearFrames, earlier ones included, so it returns at once if enough
// are there. Gives false on timeout.
bool cScriptedUSBDevice::WaitForFrames(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mFrameArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mFrames.size() >= count; });
}

void cScriptedUSBDevice::ClearFrames()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFrames.clear();
}

} // namespace vntest
