/*
 * Carries the byte exchanges the USB drivers share: a write that must be complete and flushed, and
 * a read that may come back short. USBSendDriverFrame adds the null check and error reports for
 * drivers that need only success or failure.
 */
#include "UnitFirmware/Core/Hardware/Orvel/USBDeviceFile.h"

#include "VNNet/Core/DebugTrace.h"

#include <cerrno>
#include <cstring>

eUSBWriteResult USBWriteFrame(std::FILE* file, const UBYTE* frame, std::size_t length)
{
    if (std::fwrite(frame, 1, length, file) != length)
        return eUSBWriteResult::ShortWrite;
    if (std::fflush(file) != 0)
        return eUSBWriteResult::FlushFailed;
    return eUSBWriteResult::Written;
}

std::size_t USBReadReply(std::FILE* file, UBYTE* buffer, std::size_t length)
{
    if (length == 0)
        return 0;
    // A short count is not reported here, so callers must compare it with the length they need.
    const std::size_t got = std::fread(buffer, 1, length, file);
    // A device that hung up must not stop the next exchange.
    std::clearerr(file);
    return got;
}

const char* USBErrorText()
{
    // Call this before any other library call can change errno.
    return std::strerror(errno);
}

bool USBSendDriverFrame(std::FILE* file, const UBYTE* frame, std::size_t length)
{
    if (file == nullptr)
        return false;
    switch (USBWriteFrame(file, frame, length)) {
    case eUSBWriteResult::Written: return true;
    case eUSBWriteResult::ShortWrite: DEBUG_ERR_TRACE("Error Tx File"); return false;
    case eUSBWriteResult::FlushFailed: DEBUG_ERR_TRACE("Flush failed"); return false;
    }
    return false;
}
