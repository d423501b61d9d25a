#pragma once

#include "VNNet/Core/VNTypes.h"

#include <cstddef>
#include <cstdio>

// Frame transfer over the USB interface device's file. Every message begins with its total
// length (big-endian UWORD) and a type byte.

enum class eUSBWriteResult
{
    Written,
    ShortWrite,
    FlushFailed
};

/// Message types of the device file.
enum eUSBMessageType : UBYTE
{
    USB_MSG_VERSION = 0x01,
    USB_MSG_SPI_START = 0x02,
    USB_MSG_SPI_DATA = 0x03,
    USB_MSG_GET_PIN = 0x0A,
    USB_MSG_SET_PIN = 0x0B,
    USB_MSG_FIRMWARE = 0x0C,
    USB_MSG_MAC_ADDRESS = 0x14
};

/// Writes the whole frame and flushes it; the caller reports a failure in its own words.
eUSBWriteResult USBWriteFrame(std::FILE* file, const UBYTE* frame, std::size_t length);
/// Reads up to length bytes; returns how many arrived (fewer at the end of the file).
std::size_t USBReadReply(std::FILE* file, UBYTE* buffer, std::size_t length);
/// The text of the last system error.
const char* USBErrorText();
/// Writes a driver's frame: false, with the report "Error Tx File" (or "Flush failed"), when the
/// device took less than all of it. Nothing without a file (returns false, unreported).
bool USBSendDriverFrame(std::FILE* file, const UBYTE* frame, std::size_t length);
