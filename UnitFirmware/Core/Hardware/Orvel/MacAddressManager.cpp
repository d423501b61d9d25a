/*
 * Asks the USB device for its MAC address once, during construction, and packs the six reply bytes
 * into an integer that is also logged as text. Without a file, or after a short reply, the address
 * stays 0 and no event is logged.
 */
#include "UnitFirmware/Core/Hardware/Orvel/MacAddressManager.h"

#include "UnitFirmware/Core/Hardware/Orvel/USBDeviceFile.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/EventLogger.h"

namespace {

constexpr std::size_t kMacBytes = 6;

} // namespace

cMacAddressManager::cMacAddressManager(std::FILE* file)
{
    if (file == nullptr)
        return;
    const UBYTE query[3] = {0x00, 0x03, USB_MSG_MAC_ADDRESS};
    // A failed write is only reported; the length of the reply decides whether there is an
    // address.
    switch (USBWriteFrame(file, query, sizeof query)) {
    case eUSBWriteResult::ShortWrite: DEBUG_ERR_TRACE("Error Tx File "); break;
    case eUSBWriteResult::FlushFailed: DEBUG_ERR_TRACE("Flush failed"); break;
    case eUSBWriteResult::Written: break;
    }
    UBYTE reply[kMacBytes] = {};
    const std::size_t got = USBReadReply(file, reply, kMacBytes);
    if (got != kMacBytes) {
        // Part of an address would be logged and handed on as if it were the unit's.
        DEBUG_ERR_TRACE("MAC address reply too short: %d of %d bytes", int(got), int(kMacBytes));
        return;
    }
    // Reply bytes 01 02 03 04 05 06 give 0x060504030201, which is printed as 06:05:04:03:02:01.
    for (std::size_t i = 0; i < kMacBytes; ++i)
        mMacAddress |= ULONGLONG(reply[i]) << (8 * i);

    char text[18];
    FormatMacAddress(mMacAddress, text);
    char line[64];
    std::snprintf(line, sizeof line, "Tether MAC Address: %s", text);
    if (cEventLogger* logger = cEventLogger::Instance())
        logger->EventLoggerReportEvent(line);
}

void cMacAddressManager::FormatMacAddress(ULONGLONG address, char (&text)[18])
{
    // Six pairs of digits, five colons and the terminator fill the 18 characters exactly.
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", unsigned(UBYTE(address >> 40)),
                  unsigned(UBYTE(address >> 32)), unsigned(UBYTE(address >> 24)), unsigned(UBYTE(address >> 16)),
                  unsigned(UBYTE(address >> 8)), unsigned(UBYTE(address)));
}
