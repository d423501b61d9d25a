/*
 * Keeps one channel's echo-cancellation settings in non-volatile cells and turns them into module
 * commands, network messages and a status block, all driven by one parameter table. A change,
 * single or by status, is stored first, then queued at the controller and informed to other
 * objects, because the later steps read the cells or follow from them. A second object listens to
 * the channel mapper's patch table and tells the controller each channel's far-end source, which
 * sets the gangs.
 */
#include "UnitFirmware/Core/Features/AECNetObject.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cstdint>
#include <cstring>

namespace {

// The order in which the settings are queued for the module: (parameter, command).
constexpr int kQueueOrder[] = {0, 1, 7, 4, 8, 9, 17, 18, 19, 20};

// The same width serves for the stored cell and the shortest message payload accepted.
int ParameterBytes(cAECNetObject::eParameterType type)
{
    return type == cAECNetObject::PARAMETER_BOOL ? 1 : 2;
}

} // namespace

// Each row gives type, default, module command (0 if the module is not told) and byte offset in
// the status. The row number is also the method offset from M_PARAMETER and the storage order, so
// rows can't be moved freely. Offsets are packed after the version byte: row 7 is a word at 14 and
// 15, and row 8 follows at 16.
const cAECNetObject::sParameter cAECNetObject::kParameters[kNumberOfParameters] = {
    {PARAMETER_BOOL, 0, AECHostCommunication::HOST_COMMAND_FAR_END_AGC, 1},
    {PARAMETER_GAIN, 0, AECHostCommunication::HOST_COMMAND_FAR_END_TRIM, 2},
    {PARAMETER_WORD, 20, AECHostCommunication::HOST_COMMAND_3, 4},
    {PARAMETER_WORD, 500, AECHostCommunication::HOST_COMMAND_4, 6},
    {PARAMETER_WORD, 6, AECHostCommunication::HOST_COMMAND_ADAPTIVE_FILTER_LEVEL, 8},
    {PARAMETER_WORD, 40, 0, 10},
    {PARAMETER_WORD, 10, 0, 12},
    {PARAMETER_GAIN, -17920, AECHostCommunication::HOST_COMMAND_COMFORT_NOISE_LEVEL, 14},
    {PARAMETER_BOOL, 1, AECHostCommunication::HOST_COMMAND_ADAPTIVE_FILTER_ON, 16},
    {PARAMETER_BOOL, 1, AECHostCommunication::HOST_COMMAND_FAR_ONLY_DUCKER_ON, 17},
    {PARAMETER_BOOL, 0, 0, 18},
    {PARAMETER_GAIN, -2304, 0, 19},
    {PARAMETER_BOOL, 0, 0, 21},
    {PARAMETER_GAIN, -15360, 0, 22},
    {PARAMETER_GAIN, -7680, 0, 24},
    {PARAMETER_GAIN, -1536, 0, 26},
    {PARAMETER_BOOL, 1, 0, 28},
    {PARAMETER_BOOL, 1, AECHostCommunication::HOST_COMMAND_ECHO_REDUCTION_ON, 29},
    {PARAMETER_WORD, 4, AECHostCommunication::HOST_COMMAND_ECHO_REDUCTION_LEVEL, 30},
    {PARAMETER_BOOL, 0, AECHostCommunication::HOST_COMMAND_NOISE_REDUCTION_ON, 32},
    {PARAMETER_WORD, 4, AECHostCommunication::HOST_COMMAND_NOISE_REDUCTION_LEVEL, 33},
    {PARAMETER_WORD, 8, 0, 35},
    {PARAMETER_WORD, 0, 0, 37},
    {PARAMETER_WORD, 0, 0, 39},
    {PARAMETER_WORD, 100, 0, 41},
    {PARAMETER_WORD, 5, 0, 43},
};

cAECNetObject::cAECNetObject(cNonVolatileStorageManager& storage, cAECChannelHost* controller, UBYTE channel,
                             const char* name)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mController(controller)
    , mChannel(channel)
    , mRecord(storage, SENTINEL_BEGINNING, SENTINEL_END)
{
    // Cells are taken in table order, so a changed type or a row put in the middle shifts all
    // stored settings after it.
    for (int n = 0; n < kNumberOfParameters; ++n)
        mCells[n] = mRecord.AllocateBytes(ULONG(ParameterBytes(kParameters[n].mType)));
    // If the record is not accepted, the defaults go in before the sentinels, so the sentinels
    // never vouch for cells that were not yet filled.
    if (!mRecord.Close()) {
        ResetAllParameters();
        mRecord.WriteSentinels();
    }
    // Stored or default, the settings are queued at once so that the module starts with them.
    AddAllParametersToControllerQueue();
}

cAECNetObject::~cAECNetObject()
{
    Unregister();
}

// Gains come back as their raw 16 bits; callers cast to SWORD for the sign. A number outside the
// table gives 0.
UWORD cAECNetObject::GetParameter(int parameter) const
{
    if (parameter < 0 || parameter >= kNumberOfParameters)
        return 0;
    if (kParameters[parameter].mType == PARAMETER_BOOL)
        return UWORD(mCells[parameter][0] ? 1 : 0);
    UWORD value = 0;
    // The cell is a byte pointer, and memcpy reads the word without relying on its alignment.
    std::memcpy(&value, mCells[parameter], sizeof value);
    return value;
}

// Only stores: queueing and informing are left to the caller. The number is not checked, so it
// must lie within the table.
void cAECNetObject::SetParameter(int parameter, UWORD value)
{
    if (kParameters[parameter].mType == PARAMETER_BOOL)
        mCells[parameter][0] = UBYTE(value ? 1 : 0);
    else
        std::memcpy(mCells[parameter], &value, sizeof value);
}

ULONG cAECNetObject::CommandValue(int parameter) const
{
    const UWORD value = GetParameter(parameter);
    // Gains are sign-extended to 32 bits: -17920 is stored as 0xBA00 and sent as 0xFFFFBA00.
    // Without this the module would be sent 47616.
    if (kParameters[parameter].mType == PARAMETER_GAIN)
        return ULONG(std::int32_t(SWORD(value)));
    return ULONG(value);
}

// A setting without a module command, such as row 5, is stored and informed but queues nothing.
void cAECNetObject::QueueParameter(int parameter, bool gang)
{
    if (mController && kParameters[parameter].mCommand != 0)
        mController->AddCommandToQueue(mChannel, AECHostCommunication::eHostCommand(kParameters[parameter].mCommand),
                                       CommandValue(parameter), gang);
}

// Queued without gang, so restoring one channel does not push its far-end settings onto others
// with the same source.
void cAECNetObject::AddAllParametersToControllerQueue()
{
    for (int parameter : kQueueOrder)
        QueueParameter(parameter, false);
}

// Resends the far-end AGC switch and trim, rows 0 and 1, to the whole gang. The other channels are
// only sent the commands; their stored cells keep their own values.
void cAECNetObject::SendGangedParameters()
{
    QueueParameter(0, true);
    QueueParameter(1, true);
}

void cAECNetObject::ResetAllParameters()
{
    // The cast keeps the bits of negative defaults, which GetParameter's callers turn back into
    // signed gains.
    for (int n = 0; n < kNumberOfParameters; ++n)
        SetParameter(n, UWORD(kParameters[n].mDefault));
}

// Fills length and payload only, so the caller sets the addressing. Gains leave in their network
// form, which EntrypointMessage converts back.
void cAECNetObject::WriteParameter(cVNNetMessage& message, int parameter) const
{
    const UWORD value = GetParameter(parameter);
    switch (kParameters[parameter].mType) {
    case PARAMETER_BOOL:
        message.SetLength(1);
        message.SetDataBufferUBYTE(BoolToUBYTE(value != 0), 0);
        break;
    case PARAMETER_GAIN:
        message.SetLength(2);
        message.SetDataBufferUWORD(GainToUWORD(SWORD(value)), 0);
        break;
    case PARAMETER_WORD:
        message.SetLength(2);
        message.SetDataBufferUWORD(value, 0);
        break;
    }
}

// Sends one message for each parameter, since listeners follow single parameters and not the
// status block.
void cAECNetObject::InformObjectsOfNewSettings()
{
    for (int n = 0; n < kNumberOfParameters; ++n) {
        mOutgoingMessage.SetConnectionId(0xFFFF);
        mOutgoingMessage.SetDestination(0xFFFF);
        mOutgoingMessage.SetMethod(UWORD(M_PARAMETER + n));
        WriteParameter(mOutgoingMessage, n);
        InformOtherObjects(mOutgoingMessage);
    }
}

// Replaces all settings or none: version and length are checked before the first cell is written.
// A longer status is applied, its extra bytes ignored, and the length traced at the end.
void cAECNetObject::SetStatus(const cVNNetMessage& message)
{
    if (message.GetLength() < 1 || message.GetDataBufferUBYTE(0) != AEC_CHANNEL_VERSION1) {
        DEBUG_ERR_TRACE("Mismatched version numbers");
        return;
    }
    // A short status would be read past its end: it is refused with the settings kept.
    if (message.GetLength() < kStatusLength) {
        DEBUG_ERR_TRACE("Problem with message length");
        return;
    }
    for (int n = 0; n < kNumberOfParameters; ++n) {
        const sParameter& parameter = kParameters[n];
        switch (parameter.mType) {
        case PARAMETER_BOOL:
            SetParameter(n, UBYTEToBool(message.GetDataBufferUBYTE(parameter.mStatusAt)) ? 1 : 0);
            break;
        case PARAMETER_GAIN:
            // UWORDToGain undoes the GainToUWORD used by GetStatus, and the cast then stores the
            // signed gain's bits.
            SetParameter(n, UWORD(UWORDToGain(message.GetDataBufferUWORD(parameter.mStatusAt))));
            break;
        case PARAMETER_WORD: SetParameter(n, message.GetDataBufferUWORD(parameter.mStatusAt)); break;
        }
    }
    // Must follow the whole loop, as the queued values are read back from the cells.
    AddAllParametersToControllerQueue();
    InformObjectsOfNewSettings();
    if (message.GetLength() != kStatusLength)
        DEBUG_ERR_TRACE("Problem with message length");
}

void cAECNetObject::GetStatus(const cVNNetMessage& request)
{
    AddressReplyTo(request, M_REPLY_OK);
    // The length is set before values are placed by offset. The last row is a word at 43, so the
    // block needs at least 45 bytes.
    mReplyMessage.SetLength(kStatusLength);
    mReplyMessage.SetDataBufferUBYTE(AEC_CHANNEL_VERSION1, 0);
    for (int n = 0; n < kNumberOfParameters; ++n) {
        const sParameter& parameter = kParameters[n];
        const UWORD value = GetParameter(n);
        switch (parameter.mType) {
        case PARAMETER_BOOL: mReplyMessage.SetDataBufferUBYTE(BoolToUBYTE(value != 0), parameter.mStatusAt); break;
        case PARAMETER_GAIN: mReplyMessage.SetDataBufferUWORD(GainToUWORD(SWORD(value)), parameter.mStatusAt); break;
        case PARAMETER_WORD: mReplyMessage.SetDataBufferUWORD(value, parameter.mStatusAt); break;
        }
    }
    if (mReplyMessage.GetLength() != kStatusLength)
        DEBUG_ERR_TRACE("Problem with message length");
    SyscallSendMessage(mReplyMessage);
}

void cAECNetObject::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // With the recall filter set, this recall is dropped whole; the plain set above still
        // applies.
        if (!mRecallFilter)
            SetStatus(message);
        return;
    default: break;
    }
    if (method < M_PARAMETER || method >= M_PARAMETER + kNumberOfParameters) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const int n = method - M_PARAMETER;
    const sParameter& parameter = kParameters[n];
    // Checked before the payload is read. A longer message is accepted and only its first bytes
    // are used.
    if (message.GetLength() < ParameterBytes(parameter.mType)) {
        DEBUG_ERR_TRACE("%s: parameter %u without its value", NameText(), unsigned(method));
        return;
    }
    switch (parameter.mType) {
    case PARAMETER_BOOL: SetParameter(n, UBYTEToBool(message.GetDataBufferUBYTE(0)) ? 1 : 0); break;
    case PARAMETER_GAIN: SetParameter(n, UWORD(UWORDToGain(message.GetDataBufferUWORD(0)))); break;
    case PARAMETER_WORD: SetParameter(n, message.GetDataBufferUWORD(0)); break;
    }
    // Comes after the store, because the command value is read from the cell. Ganging is on, so a
    // new trim also reaches the other channels with this far-end source.
    QueueParameter(n, true);
    InformOtherObjects(message);
}

void cAECNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    // Only the table's parameters can be answered; any other method is traced and gets no reply.
    if (sourceMethod < M_PARAMETER || sourceMethod >= M_PARAMETER + kNumberOfParameters) {
        DEBUG_ERR_TRACE("No matching method at this level.");
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    WriteParameter(mReplyMessage, sourceMethod - M_PARAMETER);
    SyscallSendMessage(mReplyMessage);
}

cAECGangingNetObject::cAECGangingNetObject(const char* name, const char* sourcePath, cAECChannelHost* controller)
    : cNetObject(name, 1, false, false)
    , mController(controller)
{
    // Without a system builder the object exists but is not linked to the mapper, so no patch
    // table arrives by this route.
    if (!gSystemBuilder)
        return;
    sParameterLinkingCommand command;
    command.SourceParam = kChannelMapperPatchTable;
    command.DestParam = M_PATCH_TABLE;
    command.SetSourcePath(sourcePath);
    command.SetDestinationPath(name);
    command.Sync = 1;
    gSystemBuilder->AddLinkCommandToList(command, false);
}

cAECGangingNetObject::~cAECGangingNetObject()
{
    Unregister();
}

void cAECGangingNetObject::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != M_PATCH_TABLE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!mController)
        return;
    // Only whole entries are read: a short table gives the channels it covers and no more.
    const int entries = message.GetLength() / kEntryBytes;
    for (int channel = 0; channel < cAECChannelHost::kNumberOfChannels; ++channel) {
        // The table holds kEntriesPerChannel entries a channel, and only the first of each group
        // is looked at.
        const int entry = channel * kEntriesPerChannel;
        if (entry >= entries)
            break;
        const int at = entry * kEntryBytes;
        // An entry of another type leaves the channel's earlier far-end source in place.
        if (message.GetDataBufferUBYTE(at) != kInsertBSendType)
            continue;
        // The word after the type byte holds the source, of which the low byte is kept: 0x0105
        // gives 5.
        mController->SetFarEndSourceChannel(UBYTE(channel), UBYTE(message.GetDataBufferUWORD(at + 1) & 0xFF));
    }
}
