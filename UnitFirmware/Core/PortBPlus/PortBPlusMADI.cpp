/*
 * Drives an optical-style pair of links on a Port B card over SPI and publishes its settings and
 * link states as a network object. Setters on the driver only edit register bytes under a lock and
 * raise a send flag; the unit tick then exchanges one seven-byte frame that carries the registers
 * out and both link status words back. When a status word moves, the driver asks the object to
 * tick, and the object breaks the word into separate parameters and announces the ones that
 * changed. In the other direction, messages to the object are stored in non-volatile cells, passed
 * to the driver and forwarded to other listeners. The object borrows the driver that owns it, so
 * it must be destroyed first.
 */
#include "UnitFirmware/Core/PortBPlus/PortBPlusMADI.h"

#include "UnitFirmware/Core/Hardware/FPGALoader.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

namespace {
constexpr ULONG kMADIImageLength = 2192012;
constexpr UBYTE kMADIProgBMask = 0x01;
constexpr UBYTE kMADIInitMask = 0x80;
constexpr UBYTE kMADIDoneMask = 0x40;
// Bits 4 and 5 of a link control byte. The low four bits hold the ignore flags, so SetRxMode and
// SetIgnores can each rewrite their own part without disturbing the other.
constexpr UBYTE kRxModeBits = 0x30;
// This mask and the two below share mGeneralControl and must not overlap, since each setter clears
// and sets only its own bits.
constexpr UBYTE kWordClockOutBit = 0x20;
constexpr UBYTE kRedundantBit = 0x04;
constexpr UBYTE kSyncSourceBits = 0x03;
} // namespace

// ---- The driver ----

const std::vector<UBYTE>& cPortBPlusMADIMk2Driver::mMADI_MK2_FPGA()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid for the loader.
    static const std::vector<UBYTE> image(kMADIImageLength, 0xFF);
    return image;
}

cPortBPlusMADIMk2Driver::cPortBPlusMADIMk2Driver(cSPIMasterBase* spiMaster, eSPIChipSelect cardControl,
                                                 eSPIChipSelect cardData)
    : cOptionCardDriverBase(spiMaster, cardData)
    , mCardControlChipSelect(cardControl)
{
    SetControlReg(kIdleProgReg);
}

cPortBPlusMADIMk2Driver::~cPortBPlusMADIMk2Driver()
{
    // The object holds a plain pointer back to this driver, so it goes while the lock and
    // registers it may use still exist.
    mObject.reset();
}

// Loads the FPGA and then switches the control register to its run value. On a failed load the
// failure is recorded and the run value is never written here.
void cPortBPlusMADIMk2Driver::SetupCard()
{
    const std::vector<UBYTE>& image = mMADI_MK2_FPGA();
    const cFPGALoader loader(mSPIMaster, mCardDataChipSelect, image.data(), ULONG(image.size()), mCardControlChipSelect,
                             mCardControlChipSelect, 1, 1, kMADIProgBMask, kMADIInitMask, kMADIDoneMask, 0,
                             kFPGADataClockKHz, kProgRegClockKHz, kIdleProgReg);
    if (!loader.GetSuccess()) {
        DEBUG_ERR_TRACE("Port B Plus MADI Mk2 FPGA Programming failed");
        mHardwareFailure = kFPGAProgrammingFailed;
        return;
    }
    SetControlReg(kRunProgReg);
    // Taken only after the load, so setters are not held up by it. The flag makes the next tick
    // send the current registers to the newly loaded card instead of waiting out the exchange
    // interval.
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mSendNow = true;
}

void cPortBPlusMADIMk2Driver::CreateNetObjects(cNonVolatileStorageManager& storage)
{
    mObject = MakeNetObject<cPortBPlusMADINetObject>(cPortBPlusMADINetObject::kName, this, storage);
}

cNetObject* cPortBPlusMADIMk2Driver::GetNetObject() const
{
    return mObject.get();
}

// A safed object ignores M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED but still obeys the plain
// M_ALL_SET_CURRENT_STORE. Before CreateNetObjects has run there is no object and the call has no
// effect.
void cPortBPlusMADIMk2Driver::SetRecallFilter(bool safe)
{
    if (mObject)
        mObject->SetRecallSafe(safe);
}

// Performs one exchange with the card. The caller holds mLock, because the register bytes are read
// here without taking it.
void cPortBPlusMADIMk2Driver::SendMADIControlMessage()
{
    if (mSPIMaster == nullptr)
        return;
    // One buffer serves both directions: the transaction replaces the outgoing bytes with the
    // card's answer, so the registers must be copied in afresh for every exchange.
    UBYTE frame[7] = {0x01, 0x00, 0x00, mLinkControl[0], mLinkControl[1], mRateControl, mGeneralControl};
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kDataClockKHz;
    config.mChipSelect = mCardDataChipSelect;
    mSPIMaster->SPITransaction(config, frame, sizeof frame);
    // Status words arrive high byte first, link 0 in bytes 2 and 3 and link 1 in bytes 5 and 6.
    // For example, 0x0D then 0x30 gives 0x0D30.
    const UWORD link0 = UWORD((frame[2] << 8) | frame[3]);
    const UWORD link1 = UWORD((frame[5] << 8) | frame[6]);
    // Both links are stored every time: one status moving must not hide the other's move.
    const bool changed0 = mLinkStatus[0].exchange(link0) != link0;
    const bool changed1 = mLinkStatus[1].exchange(link1) != link1;
    const bool changed = changed0 || changed1;
    // The object ticks only when a status moved.
    if (changed && mObject)
        mObject->RequestOwnTick();
}

// Exchanges a frame every kTicksPerExchange ticks, or at the next tick after a setter raised
// mSendNow. An early exchange also restarts the count, so the next periodic one is a full interval
// later.
void cPortBPlusMADIMk2Driver::TickEvent()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (mTickCounter < kTicksPerExchange)
        ++mTickCounter;
    if (mTickCounter < kTicksPerExchange && !mSendNow)
        return;
    mTickCounter = 0;
    SendMADIControlMessage();
    // Cleared under the same lock that covered the exchange. A setter on another thread therefore
    // runs either before the frame is built or after this line, and its request cannot be lost.
    mSendNow = false;
}

void cPortBPlusMADIMk2Driver::SetRxMode(eMADIRxMode mode)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    UBYTE bits = 0;
    switch (mode) {
    case MADI_RX_96K_SMUX:
        mRateControl = 0xF0;
        bits = 0x20;
        break;
    case MADI_RX_96K_HIGH_SPEED:
        mRateControl = 0xF0;
        bits = 0x10;
        break;
    case MADI_RX_48K: mRateControl = 0; break;
    default: DEBUG_ERR_TRACE("Unknown MADIRxMode = %d", int(mode)); break;
    }
    // The receive mode applies to both links, and their ignore flags survive. With bits 0x20, a
    // control byte of 0x1F becomes 0x0F after the mask and then 0x2F.
    for (UBYTE& control : mLinkControl)
        control = UBYTE((control & ~kRxModeBits) | bits);
    mSendNow = true;
}

void cPortBPlusMADIMk2Driver::SetWordClockDirection(bool out)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mGeneralControl = UBYTE(out ? (mGeneralControl | kWordClockOutBit) : (mGeneralControl & ~kWordClockOutBit));
    mSendNow = true;
}

void cPortBPlusMADIMk2Driver::SetSyncSource(UBYTE source)
{
    // Two bits could hold 3, but only 0 to 2 are accepted; a larger value leaves the register as
    // it was and sends nothing.
    if (source > 2) {
        DEBUG_ERR_TRACE("Invalid Sync Source = %d", int(source));
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mGeneralControl = UBYTE((mGeneralControl & ~kSyncSourceBits) | source);
    mSendNow = true;
}

void cPortBPlusMADIMk2Driver::SetRedundant(bool redundant)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mGeneralControl = UBYTE(redundant ? (mGeneralControl | kRedundantBit) : (mGeneralControl & ~kRedundantBit));
    mSendNow = true;
}

void cPortBPlusMADIMk2Driver::SetIgnores(UBYTE link, bool symbolErrors, bool parity, bool valid, bool active)
{
    if (link > 1) {
        DEBUG_ERR_TRACE("Invalid Link Number = %d", int(link));
        link = 0;
    }
    std::lock_guard<std::recursive_mutex> lock(mLock);
    UBYTE& control = mLinkControl[link];
    // All four flags are replaced together while the high nibble, with the receive mode, is kept.
    // A control byte of 0x20 with symbol errors and valid ignored becomes 0x20 | 0x08 | 0x02 =
    // 0x2A.
    control = UBYTE((control & 0xF0) | (symbolErrors ? 0x08 : 0) | (parity ? 0x01 : 0) | (valid ? 0x02 : 0) |
                    (active ? 0x04 : 0));
    mSendNow = true;
}

UBYTE cPortBPlusMADIMk2Driver::GetLinkControl(UBYTE link) const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mLinkControl[link ? 1 : 0];
}

UBYTE cPortBPlusMADIMk2Driver::GetRateControl() const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mRateControl;
}

UBYTE cPortBPlusMADIMk2Driver::GetGeneralControl() const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mGeneralControl;
}

bool cPortBPlusMADIMk2Driver::IsSendNow() const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mSendNow;
}

// ---- "Port B MADI Mk2" ----

cPortBPlusMADINetObject::cPortBPlusMADINetObject(const char* name, cPortBPlusMADIMk2Driver* driver,
                                                 cNonVolatileStorageManager& storage)
    : cNetObject(name, kParameters, true, false)
    , mDriver(driver)
    , mRecord(storage, SENTINEL_BEGINNING, SENTINEL_END)
    , mRxMode(mRecord.Allocate<ULONG>())
    , mSyncSource(mRecord.Allocate<UBYTE>())
    , mWordClockOut(mRecord.Allocate<UBYTE>())
    , mRedundant(mRecord.Allocate<UBYTE>())
{
    // Takes eight cells, four flags for two links. They are allocated here because arrays are
    // filled more simply in a loop, and this must happen before the record is closed.
    for (auto* cells : {mIgnoreSymbolErrors, mIgnoreParity, mIgnoreValid, mIgnoreActive})
        for (int link = 0; link < 2; ++link)
            cells[link] = mRecord.Allocate<UBYTE>();
    // A false result means the stored contents cannot be used, so every cell gets a default. The
    // sentinels are written last, once all the values they vouch for are in place.
    if (!mRecord.Close()) {
        mRxMode.Set(MADI_RX_48K);
        mSyncSource.Set(0);
        mWordClockOut.Set(1);
        mRedundant.Set(0);
        for (auto* cells : {mIgnoreSymbolErrors, mIgnoreParity, mIgnoreValid, mIgnoreActive})
            for (int link = 0; link < 2; ++link)
                cells[link].Set(0);
        mRecord.WriteSentinels();
    }
    // Ticks only when the driver read a new status.
    SetTicksOnRequest();
    if (mDriver == nullptr)
        return;
    // Hands the stored settings to the driver, whose setters mark them for sending at the next
    // tick.
    mDriver->SetRxMode(eMADIRxMode(mRxMode.Get()));
    mDriver->SetWordClockDirection(mWordClockOut.Get() != 0);
    mDriver->SetSyncSource(mSyncSource.Get());
    mDriver->SetRedundant(mRedundant.Get() != 0);
    for (UBYTE link = 0; link < 2; ++link) {
        ApplyIgnores(link);
        // Picks up any status the driver read before this object existed. Without it, a status
        // that then stayed still would not be announced, as the driver requests a tick only on a
        // change.
        mLastStatus[link] = mDriver->GetLinkStatus(link);
        SendOutNewStatus(link);
    }
}

cPortBPlusMADINetObject::~cPortBPlusMADINetObject()
{
    // Done here rather than left to the base class, whose destructor runs after this class's
    // members are gone.
    Unregister();
}

// Expects the link 0 method of a flag group, with the link given separately. Any value other than
// the first three groups selects the active flag.
tNonVolatileCell<UBYTE>& cPortBPlusMADINetObject::IgnoreCell(UWORD firstMethod, UBYTE link)
{
    link = link ? 1 : 0;
    switch (firstMethod) {
    case kIgnoreSymbolMethod: return mIgnoreSymbolErrors[link];
    case kIgnoreParityMethod: return mIgnoreParity[link];
    case kIgnoreValidMethod: return mIgnoreValid[link];
    default: return mIgnoreActive[link];
    }
}

// The driver takes a link's four flags in one call, so changing one flag resends the other three
// from their cells.
void cPortBPlusMADINetObject::ApplyIgnores(UBYTE link)
{
    if (mDriver)
        mDriver->SetIgnores(link, mIgnoreSymbolErrors[link].Get() != 0, mIgnoreParity[link].Get() != 0,
                            mIgnoreValid[link].Get() != 0, mIgnoreActive[link].Get() != 0);
}

// Like the setters below, this stores the value and then updates the driver, but tells no
// listeners. The callers do that: EntrypointMessage forwards the original message and SetStatus
// uses Inform.
void cPortBPlusMADINetObject::RxMode(eMADIRxMode mode)
{
    mRxMode.Set(mode);
    if (mDriver)
        mDriver->SetRxMode(mode);
}

void cPortBPlusMADINetObject::SyncSourceLinkNumber(UBYTE source)
{
    mSyncSource.Set(source);
    if (mDriver)
        mDriver->SetSyncSource(source);
}

void cPortBPlusMADINetObject::WordClockDirection(bool out)
{
    mWordClockOut.Set(out ? 1 : 0);
    if (mDriver)
        mDriver->SetWordClockDirection(out);
}

void cPortBPlusMADINetObject::Redundant(bool redundant)
{
    mRedundant.Set(redundant ? 1 : 0);
    if (mDriver)
        mDriver->SetRedundant(redundant);
}

void cPortBPlusMADINetObject::IgnoreSymbolErrors(UBYTE link, bool on)
{
    mIgnoreSymbolErrors[link ? 1 : 0].Set(on ? 1 : 0);
    ApplyIgnores(link ? 1 : 0);
}

void cPortBPlusMADINetObject::IgnoreParity(UBYTE link, bool on)
{
    mIgnoreParity[link ? 1 : 0].Set(on ? 1 : 0);
    ApplyIgnores(link ? 1 : 0);
}

void cPortBPlusMADINetObject::IgnoreValid(UBYTE link, bool on)
{
    mIgnoreValid[link ? 1 : 0].Set(on ? 1 : 0);
    ApplyIgnores(link ? 1 : 0);
}

void cPortBPlusMADINetObject::IgnoreActive(UBYTE link, bool on)
{
    mIgnoreActive[link ? 1 : 0].Set(on ? 1 : 0);
    ApplyIgnores(link ? 1 : 0);
}

void cPortBPlusMADINetObject::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_GET_CURRENT_STORE: {
        std::vector<UBYTE> store;
        GetStatus(store);
        // The reply message is a reused member, so its old contents are cleared before the store
        // is appended.
        mReplyMessage.SetLength(0);
        for (UBYTE byte : store)
            mReplyMessage.AppendDataBufferUBYTE(byte);
        AddressReplyTo(message, M_REPLY_OK);
        SyscallSendMessage(mReplyMessage);
        return;
    }
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mRecallSafe)
            SetStatus(message);
        return;
    default: break;
    }
    // Only the settings can be written. The status parameters lie below kRxModeMethod, so a
    // message to one of them goes to the base class.
    if (method < kRxModeMethod || method > kIgnoreActiveMethod + 1) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (message.GetLength() < 1) {
        DEBUG_ERR_TRACE("Short message for method %u of \"%s\"; ignored", unsigned(method), NameText());
        return;
    }
    const UBYTE value = message.GetDataBufferUBYTE(0);
    const bool flag = value != 0;
    // The comparisons run upwards through the method numbers, so each "less than" test relies on
    // the earlier ones having failed. Within a flag group the offset from its first method is the
    // link, 0 or 1.
    if (method == kRxModeMethod)
        RxMode(eMADIRxMode(value));
    else if (method == kSyncSourceMethod)
        SyncSourceLinkNumber(value);
    else if (method == kWordClockMethod)
        WordClockDirection(flag);
    else if (method == kRedundantMethod)
        Redundant(flag);
    else if (method < kIgnoreParityMethod)
        IgnoreSymbolErrors(UBYTE(method - kIgnoreSymbolMethod), flag);
    else if (method < kIgnoreValidMethod)
        IgnoreParity(UBYTE(method - kIgnoreParityMethod), flag);
    else if (method < kIgnoreActiveMethod)
        IgnoreValid(UBYTE(method - kIgnoreValidMethod), flag);
    else
        IgnoreActive(UBYTE(method - kIgnoreActiveMethod), flag);
    // Forwarded only after the setting has been stored and applied; short messages returned
    // earlier and are not passed on.
    InformOtherObjects(message);
}

// Sends one parameter's present value to a newly connected listener, addressed to it alone. Status
// comes from mLastSent, so the newcomer sees the same value that was last announced to the others.
void cPortBPlusMADINetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                              UWORD sourceMethod)
{
    if (sourceMethod < 4096 || sourceMethod > kIgnoreActiveMethod + 1) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // The final branch relies on the flag groups being two methods apart, in the order symbol,
    // parity, valid, active. An offset of 3 gives (3 / 2) * 2 = 2, the parity group, and 3 % 2 =
    // 1, link 1.
    UBYTE value = 0;
    if (sourceMethod < kRxModeMethod)
        value = mLastSent[sourceMethod - 4096];
    else if (sourceMethod == kRxModeMethod)
        value = UBYTE(mRxMode.Get() & 0xFF);
    else if (sourceMethod == kSyncSourceMethod)
        value = mSyncSource.Get();
    else if (sourceMethod == kWordClockMethod)
        value = mWordClockOut.Get() ? 1 : 0;
    else if (sourceMethod == kRedundantMethod)
        value = mRedundant.Get() ? 1 : 0;
    else
        value = IgnoreCell(UWORD(kIgnoreSymbolMethod + ((sourceMethod - kIgnoreSymbolMethod) / 2) * 2),
                           UBYTE((sourceMethod - kIgnoreSymbolMethod) % 2))
                        .Get()
                    ? 1
                    : 0;
    mReplyMessage.SetLength(1);
    mReplyMessage.SetDataBufferUBYTE(value, 0);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// Announces a value that did not come from a single-parameter message, such as a status change or
// a recalled setting, so no connection or source handle is given.
void cPortBPlusMADINetObject::Inform(UWORD method, UBYTE value)
{
    cVNNetMessage& change = mOutgoingMessage;
    change.SetLength(0);
    change.AppendDataBufferUBYTE(value);
    change.SetConnectionId(cVNNetMessage::kNoConnection);
    change.SetDestination(cVNNetMessage::kNoHandle);
    change.SetSource(cVNNetMessage::kNoHandle);
    change.SetMethod(method);
    InformOtherObjects(change);
}

void cPortBPlusMADINetObject::SendOutNewStatus(UWORD parameter, UBYTE value)
{
    // Status methods start at 4096 and index mLastSent directly. The highest one used is 4118 + 1,
    // which is entry 23.
    UBYTE& last = mLastSent[parameter - 4096];
    if (last == value)
        return;
    last = value;
    Inform(parameter, value);
}

// Taking a bool matters: a masked bit such as 0x8000 becomes true here, whereas converting it
// straight to UBYTE would give 0.
void cPortBPlusMADINetObject::SendStatusBit(UWORD parameter, bool flag)
{
    SendOutNewStatus(parameter, flag ? 1 : 0);
}

// Splits a link's status word into parameters, two methods apart with the link as offset. For link
// 1, 0x0D30 gives 48 for method 4097 and 1 for 4099, 4103 and 4105, and 0 for the rest. Parameters
// that already had that value are not announced again.
void cPortBPlusMADINetObject::SendOutNewStatus(UBYTE link)
{
    link = link ? 1 : 0;
    const ULONG s = mLastStatus[link];
    SendOutNewStatus(UWORD(4096 + link), UBYTE(s & 0x7F));
    SendStatusBit(UWORD(4098 + link), s & (1u << 8));  // signal
    SendStatusBit(UWORD(4100 + link), s & (1u << 9));  // clock status: the one bit nothing else uses
    SendStatusBit(UWORD(4102 + link), s & (1u << 10)); // stream lock
    SendStatusBit(UWORD(4104 + link), s & (1u << 11)); // stream OK
    SendStatusBit(UWORD(4106 + link), s & (1u << 7));  // symbol error
    SendStatusBit(UWORD(4108 + link), s & (1u << 12)); // parity error
    SendStatusBit(UWORD(4110 + link), s & (1u << 13)); // parity inverted
    SendStatusBit(UWORD(4112 + link), s & (1u << 15)); // parity stuck high
    SendStatusBit(UWORD(4114 + link), s & (1u << 14)); // parity stuck low
    // Valid inverted and active inverted have no bit in the status word: they stay 0.
    SendStatusBit(UWORD(4116 + link), false);
    SendStatusBit(UWORD(4118 + link), false);
}

// The driver's request does not say which link moved, so both are compared. If a status changed
// several times before this tick, only the latest word is seen.
void cPortBPlusMADINetObject::ActionTick()
{
    if (mDriver == nullptr)
        return;
    for (UBYTE link = 0; link < 2; ++link) {
        const ULONG status = mDriver->GetLinkStatus(link);
        if (status == mLastStatus[link])
            continue;
        mLastStatus[link] = status;
        SendOutNewStatus(link);
    }
}

// Produces 13 bytes: version, receive mode, sync source, word clock, redundant, then symbol,
// parity, valid and active for link 0 and again for link 1. SetStatus reads the same layout, so
// the two must change together.
void cPortBPlusMADINetObject::GetStatus(std::vector<UBYTE>& store) const
{
    store = {VERSION1, UBYTE(mRxMode.Get() & 0xFF), mSyncSource.Get(), UBYTE(mWordClockOut.Get() ? 1 : 0),
             UBYTE(mRedundant.Get() ? 1 : 0)};
    for (int link = 0; link < 2; ++link) {
        store.push_back(mIgnoreSymbolErrors[link].Get() ? 1 : 0);
        store.push_back(mIgnoreParity[link].Get() ? 1 : 0);
        store.push_back(mIgnoreValid[link].Get() ? 1 : 0);
        store.push_back(mIgnoreActive[link].Get() ? 1 : 0);
    }
}

// Applies a stored state, touching and announcing only settings that differ from the present ones.
// The version and length are checked before anything is changed, so a rejected store leaves every
// setting alone.
bool cPortBPlusMADINetObject::SetStatus(const cVNNetMessage& message)
{
    if (message.GetLength() < 1 || message.GetDataBufferUBYTE(0) != VERSION1) {
        DEBUG_ERR_TRACE("Mismatched version numbers");
        return false;
    }
    if (message.GetLength() < kStoreLength) {
        DEBUG_ERR_TRACE("Short current store of %u bytes for \"%s\"; ignored", unsigned(message.GetLength()),
                        NameText());
        return false;
    }
    const UBYTE mode = message.GetDataBufferUBYTE(1);
    if (mode != mRxMode.Get()) {
        RxMode(eMADIRxMode(mode));
        Inform(kRxModeMethod, mode);
    }
    const UBYTE source = message.GetDataBufferUBYTE(2);
    if (source != mSyncSource.Get()) {
        SyncSourceLinkNumber(source);
        Inform(kSyncSourceMethod, source);
    }
    const bool wordClock = message.GetDataBufferUBYTE(3) != 0;
    if (wordClock != (mWordClockOut.Get() != 0)) {
        WordClockDirection(wordClock);
        Inform(kWordClockMethod, wordClock ? 1 : 0);
    }
    const bool redundant = message.GetDataBufferUBYTE(4) != 0;
    if (redundant != (mRedundant.Get() != 0)) {
        Redundant(redundant);
        Inform(kRedundantMethod, redundant ? 1 : 0);
    }
    // This order must match both the flag bytes in the store and the switch below, since k indexes
    // all three.
    const UWORD firstMethods[4] = {kIgnoreSymbolMethod, kIgnoreParityMethod, kIgnoreValidMethod, kIgnoreActiveMethod};
    for (UBYTE link = 0; link < 2; ++link) {
        for (int k = 0; k < 4; ++k) {
            // Five general bytes come first, then four per link. The valid flag of link 1 is at 5
            // + 1 * 4 + 2 = 11, and the last byte read is 12.
            const bool on = message.GetDataBufferUBYTE(5 + link * 4 + k) != 0;
            if (on == (IgnoreCell(firstMethods[k], link).Get() != 0))
                continue;
            switch (k) {
            case 0: IgnoreSymbolErrors(link, on); break;
            case 1: IgnoreParity(link, on); break;
            case 2: IgnoreValid(link, on); break;
            default: IgnoreActive(link, on); break;
            }
            Inform(UWORD(firstMethods[k] + link), on ? 1 : 0);
        }
    }
    return true;
}
