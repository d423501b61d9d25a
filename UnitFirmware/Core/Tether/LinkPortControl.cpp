/*
 * Turns link operations into SPI transactions for the expander link controller and interprets what
 * the PHY behind it answers. Register writes, block writes and block reads each frame a small
 * buffer and hand it to one transfer routine; the header, port mode and PHY operations are built
 * on those three. A PHY read has a fixed order: write the request, poll the status block until it
 * completes, read the data, then write the done register and wait again. The caller keeps the link
 * state; this class remembers only whether an expired wait was already reported.
 */
#include "UnitFirmware/Core/Tether/LinkPortControl.h"

#include "VNNet/Core/DebugTrace.h"

#include <cstring>
#include <vector>

namespace {
constexpr UBYTE kWriteRegister = 0x01;
constexpr UBYTE kReadBlock = 0x02;
constexpr UBYTE kWriteBlock = 0x03;
constexpr UWORD kPHYRequest = 0x0400;
constexpr UWORD kPHYReadData = 0x0404;
constexpr UWORD kPHYReadDone = 0x0406;
constexpr UWORD kPHYStatus = 0x0800;
constexpr UWORD kTobrinHeader = 0x1300;
constexpr UWORD kZorbicHeader = 0x0308;
constexpr UWORD kPortMode = 0x1900;
constexpr UWORD kHubModeEnable = 0x0202;

UBYTE MACByte(std::uint64_t mac, int k)
{
    return UBYTE((mac >> (8 * k)) & 0xFF);
}

/// The twelve address bytes both headers carry, in the controller's order.
void PutAddresses(UBYTE* out, std::uint64_t d, std::uint64_t s)
{
    // This is the usual destination-then-source order with each group of four bytes reversed. For
    // destination 0x0A0B0C0D0E0F the first four bytes out are 0D 0C 0B 0A, and its last two, 0F
    // 0E, land at offsets 6 and 7 behind two source bytes.
    const UBYTE bytes[12] = {MACByte(d, 2), MACByte(d, 3), MACByte(d, 4), MACByte(d, 5), MACByte(s, 4), MACByte(s, 5),
                             MACByte(d, 0), MACByte(d, 1), MACByte(s, 0), MACByte(s, 1), MACByte(s, 2), MACByte(s, 3)};
    std::memcpy(out, bytes, sizeof bytes);
}
} // namespace

cLinkPortControl::cLinkPortControl(cSPIMasterBase* spiMaster, eSPIChipSelect chipSelect)
    : mSPIMaster(spiMaster)
    , mChipSelect(chipSelect)
{
}

void cLinkPortControl::Transfer(UBYTE* buffer, ULONG length, bool writeOnly)
{
    // Without a master the buffer stays as the caller filled it, so ReadBlock then delivers zeros.
    if (mSPIMaster == nullptr)
        return;
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kSPIClockKHz;
    config.mWriteOnly = writeOnly;
    config.mChipSelect = mChipSelect;
    mSPIMaster->SPITransaction(config, buffer, length);
}

void cLinkPortControl::WriteRegisterValue(UWORD address, UBYTE value)
{
    // The address goes low byte first: port mode 3 at 0x1900 is sent as 01 00 19 03.
    UBYTE buffer[4] = {kWriteRegister, UBYTE(address & 0xFF), UBYTE(address >> 8), value};
    Transfer(buffer, sizeof buffer, true);
}

void cLinkPortControl::WriteBlock(UWORD address, const UBYTE* data, UBYTE count)
{
    if (count == 0)
        return;
    std::vector<UBYTE> buffer(std::size_t(count) + 4);
    buffer[0] = kWriteBlock;
    // The length byte holds count minus one, so a 16-byte header sends 15. A count of zero would
    // wrap to 255, hence the early return.
    buffer[1] = UBYTE(count - 1);
    buffer[2] = UBYTE(address & 0xFF);
    buffer[3] = UBYTE(address >> 8);
    std::memcpy(buffer.data() + 4, data, count);
    Transfer(buffer.data(), ULONG(buffer.size()), true);
}

void cLinkPortControl::ReadBlock(UWORD address, UBYTE count, UBYTE* out)
{
    if (count == 0)
        return;
    std::vector<UBYTE> buffer(std::size_t(count) + 4, 0);
    buffer[0] = kReadBlock;
    buffer[1] = UBYTE(count - 1);
    buffer[2] = UBYTE(address & 0xFF);
    buffer[3] = UBYTE(address >> 8);
    Transfer(buffer.data(), ULONG(buffer.size()), false);
    // Command and reply share one buffer; the data starts behind the four command bytes.
    std::memcpy(out, buffer.data() + 4, count);
}

void cLinkPortControl::EnableHubMode()
{
    WriteRegisterValue(kHubModeEnable, 1);
}

void cLinkPortControl::PHYMDIRequestRead(UBYTE phyRegister)
{
    const UBYTE request[2] = {0x40, phyRegister};
    WriteBlock(kPHYRequest, request, 2);
}

void cLinkPortControl::SetTobrinEthernetHeaders(std::uint64_t destination, std::uint64_t source)
{
    UBYTE header[16] = {};
    PutAddresses(header, destination, source);
    header[14] = 0xDD;
    WriteBlock(kTobrinHeader, header, sizeof header);
}

void cLinkPortControl::SetZorbicEthernetHeaders(std::uint64_t destination, std::uint64_t source)
{
    UBYTE header[18] = {};
    PutAddresses(header, destination, source);
    header[14] = 0xEE;
    header[15] = 0x04;
    WriteBlock(kZorbicHeader, header, sizeof header);
}

bool cLinkPortControl::WaitForPHYRequest()
{
    for (int read = 0; read < kMaxCompletionReads; ++read) {
        UBYTE status[3] = {};
        ReadBlock(kPHYStatus, sizeof status, status);
        if ((status[0] & 0x08) != 0) {
            // A completed request re-arms the report, so a later run of expired waits is traced
            // once more.
            mTimeoutReported = false;
            return true;
        }
    }
    if (!mTimeoutReported) {
        mTimeoutReported = true;
        DEBUG_ERR_TRACE("Link controller did not complete the PHY request in %d reads; link state kept",
                        kMaxCompletionReads);
    }
    return false;
}

bool cLinkPortControl::GetLocalStatus(sLinkState& state)
{
    // Without hardware there is no PHY to ask: the link stays as it is, silently.
    if (mSPIMaster == nullptr || !mSPIMaster->HasDevice())
        return false;
    PHYMDIRequestRead(kLinkStatusPHYRegister);
    if (!WaitForPHYRequest())
        return false;
    UBYTE data[2] = {};
    ReadBlock(kPHYReadData, sizeof data, data);
    const UBYTE s = data[1];
    bool lost = false;
    if ((s & 0x08) != 0) {
        // Bit 3 is the link, bits 7 and 6 the speed: 0x48 gives case 1 and Wirepath, 0x88 gives
        // case 2 and hub mode. Speed 3 changes nothing.
        switch (s >> 6) {
        case 0:
            DEBUG_DIAGNOSTIC_TRACE("Ignoring 10Mbps Link");
            state.mLinkUp = false;
            break;
        case 1:
            // Only the step from down to up picks a protocol; polling a link that stays up must
            // not overwrite the one in use or raise a new change.
            if (!state.mLinkUp) {
                state.mLinkUp = true;
                state.mProtocol = SNAKE_PROTOCOL_WIREPATH;
                state.mChangePending = true;
            }
            break;
        case 2:
            if (!state.mLinkUp) {
                state.mLinkUp = true;
                state.mProtocol = SNAKE_PROTOCOL_HUB_MODE;
                state.mChangePending = true;
            }
            break;
        default: break;
        }
    } else if (state.mLinkUp) {
        state.mLinkUp = false;
        state.mProtocol = SNAKE_PROTOCOL_WIREPATH;
        state.mChangePending = true;
        lost = true;
    }
    WriteRegisterValue(kPHYReadDone, 1);
    // The result is ignored because state and the answer are already settled from the data read
    // above.
    WaitForPHYRequest();
    return lost;
}

bool cLinkPortControl::WritePortMode(eSnakeProtocol protocol)
{
    switch (protocol) {
    case SNAKE_PROTOCOL_HUB_MODE: WriteRegisterValue(kPortMode, 3); return true;
    case SNAKE_PROTOCOL_TOBRIN: WriteRegisterValue(kPortMode, 2); return true;
    case SNAKE_PROTOCOL_WIREPATH: WriteRegisterValue(kPortMode, 6); return true;
    default: DEBUG_ERR_TRACE("Unhandled mNewSnakeProtocol %d", int(protocol)); return false;
    }
}
