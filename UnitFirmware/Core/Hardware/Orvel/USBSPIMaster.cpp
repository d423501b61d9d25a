/*
 * Carries SPI transfers to the USB device file as frames of at most 512 payload bytes. A transfer
 * opens with a start frame holding the total length, the chip-select code and the mode word, and
 * goes on with data frames that hold little besides payload. The reply is read back into the
 * caller's buffer, either straight after the start frame or later through SPIDeferredRead. The
 * translation functions are static and keep no state, so the file pointer is all that transfers
 * share.
 */
#include "UnitFirmware/Core/Hardware/Orvel/USBSPIMaster.h"

#include "UnitFirmware/Core/Hardware/ByteOrder.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBDeviceFile.h"

#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cstring>

namespace {

// Two bytes of frame length, one of message type, four of total length, one of chip-select code
// and two of mode word.
constexpr std::size_t kStartHeader = 10;
constexpr std::size_t kDataHeader = 4;
// The mix FPGA keeps four bytes of every reply to itself.
constexpr ULONG kFPGAReplyShortfall = 4;

// Indexed by the chip select's enum value, so the order here must follow the enum.
const UBYTE kChipSelectCodes[NUMBER_OF_SPI_CHIP_SELECTS] = {58, 34, 15, 14, 9, 40, 83, 41, 18, 44, 95, 43, 10};

} // namespace

cUSBSPIMaster::cUSBSPIMaster(std::FILE* file)
    : mFile(file)
{
}

UBYTE cUSBSPIMaster::TranslateSPI_CS(eSPIChipSelect chipSelect)
{
    if (int(chipSelect) < 0 || int(chipSelect) >= NUMBER_OF_SPI_CHIP_SELECTS) {
        DEBUG_ERR_TRACE("Undefined CS translation!");
        return kChipSelectCodes[0];
    }
    return kChipSelectCodes[chipSelect];
}

UBYTE cUSBSPIMaster::TranslateClockFreq(UWORD clockKHz)
{
    // The thresholds fall, so the first match wins: 10000 kHz misses 16000 and gets code 3.
    if (clockKHz >= 48000)
        return 0;
    if (clockKHz >= 32000)
        return 1;
    if (clockKHz >= 16000)
        return 2;
    if (clockKHz >= 9600)
        return 3;
    if (clockKHz >= 4800)
        return 4;
    if (clockKHz >= 3000)
        return 5;
    if (clockKHz >= 2000)
        return 6;
    return 7;
}

UWORD cUSBSPIMaster::ModeWord(const sSPIConfig& config)
{
    // The code is at most 7 and stays within its three bits. A write-only transfer at 10000 kHz
    // gives 3 << 10 = 0x0C00, then 0x0D00 with bit 8.
    UWORD mode = UWORD(TranslateClockFreq(config.mClockFreq) << 10);
    if (config.mWriteOnly)
        mode |= 1u << 8;
    if (config.mModeFlag2)
        mode |= 1u << 14;
    if (config.mModeFlag1)
        mode |= 1u << 15;
    return mode;
}

ULONG cUSBSPIMaster::ReplyLength(eSPIChipSelect chipSelect, ULONG payloadLength)
{
    if (chipSelect != SPI_CS_10)
        return payloadLength;
    // A transfer shorter than the shortfall has nothing to read back (and must not wrap).
    return payloadLength > kFPGAReplyShortfall ? payloadLength - kFPGAReplyShortfall : 0;
}

void cUSBSPIMaster::WriteFrame(const UBYTE* frame, std::size_t length)
{
    // A failure is only traced; callers get no result and carry on with the next frame.
    switch (USBWriteFrame(mFile, frame, length)) {
    case eUSBWriteResult::ShortWrite: DEBUG_ERR_TRACE("Error Tx File"); break;
    case eUSBWriteResult::FlushFailed: DEBUG_ERR_TRACE("Flush failed, USBSPIMaster"); break;
    case eUSBWriteResult::Written: break;
    }
}

void cUSBSPIMaster::SPIMultipartStartTransaction(const sSPIConfig& config, const UBYTE* payload, UWORD payloadLength,
                                                 ULONG totalLength)
{
    if (mFile == nullptr)
        return;
    // Keeps the copy inside the frame array; payload beyond 512 bytes is not sent.
    payloadLength = UWORD(std::min<ULONG>(payloadLength, kMaxFramePayload));
    UBYTE frame[kStartHeader + kMaxFramePayload];
    // The length field counts the header too: 512 payload bytes give 522.
    PutBE16(&frame[0], UWORD(payloadLength + kStartHeader));
    frame[2] = USB_MSG_SPI_START;
    PutBE32(&frame[3], totalLength);
    frame[7] = TranslateSPI_CS(config.mChipSelect);
    PutBE16(&frame[8], ModeWord(config));
    if (payloadLength > 0)
        std::memcpy(&frame[kStartHeader], payload, payloadLength);
    WriteFrame(frame, kStartHeader + payloadLength);
}

void cUSBSPIMaster::SPIMultipartDataTransaction(const UBYTE* payload, UWORD payloadLength)
{
    if (mFile == nullptr)
        return;
    payloadLength = UWORD(std::min<ULONG>(payloadLength, kMaxFramePayload));
    UBYTE frame[kDataHeader + kMaxFramePayload];
    PutBE16(&frame[0], UWORD(payloadLength + kDataHeader));
    frame[2] = USB_MSG_SPI_DATA;
    frame[3] = 0x00;
    if (payloadLength > 0)
        std::memcpy(&frame[kDataHeader], payload, payloadLength);
    WriteFrame(frame, kDataHeader + payloadLength);
}

void cUSBSPIMaster::SPITransaction(sSPIConfig& config, UBYTE* buffer, ULONG length)
{
    if (mFile == nullptr || (buffer == nullptr && length > 0))
        return;
    const UWORD first = UWORD(std::min(length, kMaxFramePayload));
    SPIMultipartStartTransaction(config, buffer, first, length);
    // The reply overwrites the sent bytes in buffer. Its size follows the first frame's payload,
    // so 512 bytes on chip select 10 read back 508.
    if (!config.mWriteOnly && !config.mDeferredRead)
        USBReadReply(mFile, buffer, ReplyLength(config.mChipSelect, first));
    ULONG sent = first;
    // A 1100-byte transfer goes out as 512, 512 and 76 bytes.
    while (sent < length) {
        const UWORD part = UWORD(std::min(length - sent, kMaxFramePayload));
        SPIMultipartDataTransaction(buffer + sent, part);
        sent += part;
    }
}

void cUSBSPIMaster::SPIDeferredRead(sSPIConfig& config, UBYTE* buffer, ULONG length)
{
    if (mFile == nullptr || buffer == nullptr)
        return;
    USBReadReply(mFile, buffer, ReplyLength(config.mChipSelect, length));
}
