/*
 * Owns the USB device file from construction to destruction and runs the version, pin and firmware
 * exchanges over it. The constructor opens the file, turns buffering off and then checks the
 * version, so later calls find either an open file or null. Pin calls hold the shared mutex during
 * their exchange. UpdateFirmware measures and sums the image first, then sends it frame by frame,
 * moving on only when the device has accepted the last one.
 */
#include "UnitFirmware/Core/Hardware/Orvel/USBManager.h"

#include "UnitFirmware/Core/Hardware/ByteOrder.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBDeviceFile.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/StringCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kVersionLength = 12;
// With its 16-byte header the first frame is 512 bytes long, the same as a later one with 8 + 504.
constexpr std::size_t kFirstFirmwareChunk = 496;
constexpr std::size_t kFirmwareChunk = 504;

} // namespace

cUSBManager::cUSBManager(const char* path, const char* expectedVersion, TCriticalSection& mutex)
    : mMutex(mutex)
{
    if (path == nullptr)
        return;
    VNStrlcpy(mDeviceName, path, sizeof mDeviceName);
    mFile = std::fopen(path, "wb+");
    if (mFile == nullptr) {
        // Saved at once, since the first trace could change errno before the second prints it.
        const int error = errno;
        DEBUG_ERR_TRACE("Unable to open %s", path);
        DEBUG_ERR_TRACE("Error %d - %s", error, std::strerror(error));
        mError = true;
        return;
    }
    // Frames go out whole and replies are read exactly: no stdio buffering in between, which
    // would read ahead into the next reply.
    std::setvbuf(mFile, nullptr, _IONBF, 0);
    QueryVersion(expectedVersion);
}

cUSBManager::~cUSBManager()
{
    if (mFile != nullptr && std::fclose(mFile) != 0)
        DEBUG_ERR_TRACE("Error Closing File - %s - %s", mDeviceName, USBErrorText());
}

bool cUSBManager::QueryVersion(const char* expectedVersion)
{
    const UBYTE query[3] = {0x00, 0x03, USB_MSG_VERSION};
    switch (USBWriteFrame(mFile, query, sizeof query)) {
    case eUSBWriteResult::ShortWrite: DEBUG_ERR_TRACE("Error Tx File - %s - %s", mDeviceName, USBErrorText()); break;
    case eUSBWriteResult::FlushFailed: DEBUG_ERR_TRACE("Flush failed - %s", mDeviceName); break;
    case eUSBWriteResult::Written: break;
    }
    // The reply is not NUL-terminated by the device; keep one byte for the terminator.
    char reply[kVersionLength + 1] = {};
    USBReadReply(mFile, reinterpret_cast<UBYTE*>(reply), kVersionLength);
    // A missing reply leaves the buffer zeroed and fails here too. The file stays open after this
    // failure; only mError and the version text record it.
    if (std::strncmp(reply, "Version", 7) != 0) {
        DEBUG_ERR_TRACE("Failed to get Version = %s - %s", mDeviceName, reply);
        mError = true;
        VNStrlcpy(mVersion, "USB Failed", sizeof mVersion);
        return false;
    }
    // Copies as many bytes as mVersion holds, so mVersion must not be larger than the 13-byte
    // reply buffer.
    std::memcpy(mVersion, reply, sizeof mVersion);
    DEBUG_TRACE("USB device version %s", mVersion);
    // A different version is only reported: the result is still true and mError is unchanged.
    if (expectedVersion != nullptr && std::strncmp(mVersion, expectedVersion, kVersionLength) != 0)
        DEBUG_ERR_TRACE("Device version is %s, when it should be %s. System update required.", mVersion,
                        expectedVersion);
    return true;
}

bool cUSBManager::USBGetPortPin(UBYTE pin)
{
    if (mFile == nullptr)
        return false;
    // Covers both the request and its reply, so another pin call cannot take the answer meant for
    // this one.
    std::lock_guard<TCriticalSection> lock(mMutex);
    const UBYTE frame[4] = {0x00, 0x04, USB_MSG_GET_PIN, pin};
    switch (USBWriteFrame(mFile, frame, sizeof frame)) {
    case eUSBWriteResult::ShortWrite: DEBUG_ERR_TRACE("%s - Error Tx File - %s", mDeviceName, USBErrorText()); break;
    case eUSBWriteResult::FlushFailed: DEBUG_ERR_TRACE("%s - Flush failed", mDeviceName); break;
    case eUSBWriteResult::Written: break;
    }
    // Stays 0 if no reply arrives.
    UBYTE state = 0;
    USBReadReply(mFile, &state, 1);
    return UBYTEToBool(state);
}

void cUSBManager::USBSetPortPin(UBYTE pin, bool on)
{
    std::lock_guard<TCriticalSection> lock(mMutex);
    if (mFile == nullptr)
        return;
    const UBYTE frame[5] = {0x00, 0x05, USB_MSG_SET_PIN, pin, BoolToUBYTE(on)};
    switch (USBWriteFrame(mFile, frame, sizeof frame)) {
    case eUSBWriteResult::ShortWrite: DEBUG_ERR_TRACE("%s - Error Tx File - %s", mDeviceName, USBErrorText()); break;
    case eUSBWriteResult::FlushFailed: DEBUG_ERR_TRACE("Flush failed, %s, %s", mDeviceName, USBErrorText()); break;
    case eUSBWriteResult::Written: break;
    }
}

bool cUSBManager::UpdateFirmware(std::FILE* image)
{
    if (mFile == nullptr || image == nullptr)
        return false;
    if (std::fseek(image, 0, SEEK_END) != 0) {
        DEBUG_ERR_TRACE("%s - Firmware image cannot be measured", mDeviceName);
        return false;
    }
    const long measured = std::ftell(image);
    std::rewind(image);
    // An empty image counts as success and sends nothing; a negative position means ftell failed.
    if (measured <= 0)
        return measured == 0;
    const ULONG size = ULONG(measured);
    // Sum of all the image's bytes, sent in the first frame. It needs a full pass over the file,
    // hence the second rewind before sending.
    ULONG sum = 0;
    for (int c = std::fgetc(image); c != EOF; c = std::fgetc(image))
        sum += ULONG(c);
    std::rewind(image);

    std::vector<UBYTE> frame(16 + kFirmwareChunk);
    ULONG offset = 0;
    bool first = true;
    while (offset < size) {
        // Both headers start with length, type, a first-or-later byte and the checksum; the first
        // adds the image's size and sum at bytes 8 to 15.
        const std::size_t header = first ? 16 : 8;
        // An image of 1200 bytes goes out as 496, 504 and 200 bytes in three frames.
        const std::size_t n = std::min<std::size_t>(size - offset, first ? kFirstFirmwareChunk : kFirmwareChunk);
        if (std::fread(frame.data() + header, 1, n, image) != n) {
            DEBUG_ERR_TRACE("%s - Firmware image ended early at %lu of %lu bytes", mDeviceName,
                            static_cast<unsigned long>(offset), static_cast<unsigned long>(size));
            return false;
        }
        PutBE16(&frame[0], UWORD(header + n));
        frame[2] = USB_MSG_FIRMWARE;
        frame[3] = first ? 0 : 1;
        if (first) {
            PutBE32(&frame[8], size);
            PutBE32(&frame[12], sum);
        }
        // The first frame's checksum covers its size and sum words too.
        ULONG checksum = 0;
        // Starts at byte 8, leaving out the length, type and checksum itself, and must run after
        // the size and sum are in place. For a two-byte image 01 02 it is 2 + 3 + 1 + 2 = 8.
        for (std::size_t i = 8; i < header + n; ++i)
            checksum += frame[i];
        PutBE32(&frame[4], checksum);

        // A device that keeps refusing a frame would otherwise be sent it for ever.
        bool accepted = false;
        // Every attempt sends the same frame again, and the loop ends at the first reply of 0.
        for (int attempt = 0; attempt < kMaxFirmwareFrameAttempts && !accepted; ++attempt) {
            switch (USBWriteFrame(mFile, frame.data(), header + n)) {
            case eUSBWriteResult::ShortWrite:
                DEBUG_ERR_TRACE("%s - Error Tx File - %s", mDeviceName, USBErrorText());
                break;
            case eUSBWriteResult::FlushFailed: DEBUG_ERR_TRACE("%s - Flush failed", mDeviceName); break;
            case eUSBWriteResult::Written: break;
            }
            UBYTE reply = 0xFF; // no reply counts as a refusal
            USBReadReply(mFile, &reply, 1);
            accepted = reply == 0;
        }
        if (!accepted) {
            DEBUG_ERR_TRACE("%s - Firmware frame at offset %lu refused %d times; update abandoned", mDeviceName,
                            static_cast<unsigned long>(offset), kMaxFirmwareFrameAttempts);
            return false;
        }
        // Advances only after acceptance, so the offset in an error report is that of the frame
        // which failed.
        offset += ULONG(n);
        first = false;
    }
    return true;
}
