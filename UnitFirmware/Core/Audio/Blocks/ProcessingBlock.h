#pragma once

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/NetObject.h"

#include <string>

/// How a parameter's value travels in a message payload (words big-endian).
enum class eParamPayload : UBYTE
{
    eUByte,  // a raw byte
    eBool,   // one byte through BoolToUBYTE / UBYTEToBool
    eUWord,  // a raw word, a gain code or a time code
    eSWord,  // a raw signed word
    eGain,   // a gain code, read as the code of the gain it carries (either code of off as 0)
    eRecord, // a block-specific record: the block gives its length and answers its sync-ups
};

/// Payload bytes of a value of that kind (0 for a record).
UWORD ParamPayloadLength(eParamPayload payload);
/// Sets message's payload to value in that kind (nothing for a record).
void WriteParamPayload(cVNNetMessage& message, eParamPayload payload, UWORD value);
/// Informs every subscriber of sender's parameter method of value in that kind, through message
/// (the sender's own outgoing message). Syscall thread.
void InformSubscribers(cNetObject& sender, cVNNetMessage& message, UWORD method, eParamPayload payload, UWORD value);
/// The same for a setting that sender took out of record, a message it received: every subscriber
/// but the one record came from hears it, as if the record's sender had sent the setting itself.
/// An intermediate splits its block's records so; handing a piece back would make the block take a
/// stale value again and answer it with a record of its own, without end.
void InformPieceOfRecord(const cVNNetMessage& record, cNetObject& sender, cVNNetMessage& message, UWORD method,
                         eParamPayload payload, UWORD value);
/// Whether message came from the local object registered under name: an intermediate asks it of
/// what only its block reports. Syscall thread.
bool CameFromLocalObject(const cVNNetMessage& message, const char* name);
/// The value at offset in message's payload read in that kind (booleans as 0 or 1, a bad
/// boolean byte reported); the caller has checked the length.
UWORD ReadParamPayload(const cVNNetMessage& message, eParamPayload payload, UWORD offset = 0);
/// Whether message has at least length payload bytes; a shorter one is reported with the name of
/// the block or intermediate that refuses it.
bool BlockPayloadHasLength(const cVNNetMessage& message, UWORD length, const char* objectName);

/// A block or intermediate name from its printf format ("Delay, Input Channel %02d").
std::string FormatBlockName(const char* format, ...) VN_PRINTF_FORMAT(1, 2);

/// A block's status record: the version its replies carry, the oldest version a status set may
/// carry, the record's length with the version byte, and the report of a refused version.
struct sBlockStatusLayout
{
    UBYTE mVersion;
    UBYTE mOldestVersion;
    UWORD mLength;
    const char* mVersionMismatchText;
    const char* mSourceFile; // the block's own source, named in the report
};

/// The shape every DSP processing block shares: numbered parameters with one payload kind each,
/// the status messages that scenes use (10 set, 11 get, 12 defaults, 14 set unless the recall
/// filter protects the block), and the rules for passing changes on:
/// - a parameter message is passed on to every other subscriber, also when it changed nothing,
///   and never back to its sender;
/// - after a single value that the block does not hold as sent (refused, limited, another code
///   for the same), every subscriber, the sender included, hears the value it holds;
/// - informs built by the block itself reach every subscriber;
/// - a status reply goes to the asker with method 2, its version byte first;
/// - a message shorter than its layout, and a status set of a version the block does not
///   accept, are reported and change nothing.
/// Each block gives its parameter kinds, the store messages it serves and its status layout, and
/// overrides the hooks below. Owned by its driver (or its owner when it has none); Syscall
/// thread only, no lock of its own.
class cProcessingBlock : public cNetObject
{
public:
    /// The store messages a block serves; any other reaches cNetObject, which reports it.
    enum eStoreMessages : unsigned
    {
        eNoStoreMessages = 0,
        eStatus = 1,           // 10 and 11
        eDefaults = 2,         // 12
        eStatusIfNotSafed = 4, // 14, ignored while the recall filter is set
        eAllStoreMessages = eStatus | eDefaults | eStatusIfNotSafed
    };

    /// payloads holds one kind per parameter; status may be null when the block serves no status.
    cProcessingBlock(const char* name, UWORD numberOfParameters, bool ticked, const eParamPayload* payloads,
                     unsigned storeMessages, const sBlockStatusLayout* status, bool recallFilter);
    ~cProcessingBlock() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// Answers a new subscriber with ParameterValue in the parameter's kind; a parameter the
    /// block does not answer goes to cNetObject, which reports it.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Sets the defaults and informs them (message 12, the driver's Reset, a bad record).
    virtual void LoadDefaults();
    /// The owner's reset through the block's driver: the defaults, informed, unless the block
    /// resets otherwise.
    virtual void Reset() { LoadDefaults(); }

    /// While set, message 14 is ignored. Set by the owner from the scene safes.
    void SetRecallFilter(bool filtered) { mRecallFilter = filtered; }
    bool GetRecallFilter() const { return mRecallFilter; }

protected:
    /// A parameter message that carries its payload: store and apply it. Returns whether the
    /// message is passed on to the other subscribers (the rule is true).
    virtual bool ParameterMessage(const cVNNetMessage& message) = 0;
    /// An object command (256 to 4095); false when the block has no such command.
    virtual bool CommandMessage(const cVNNetMessage& message);
    /// The current value of parameter index as it travels; false when its sync-up is not served.
    virtual bool ParameterValue(UWORD index, UWORD& value) const = 0;
    /// Payload bytes parameter index needs; a record parameter's block overrides it.
    virtual UWORD ParameterPayloadLength(UWORD index) const;
    /// Writes the fields after the version byte into reply, which already has the status length.
    virtual void WriteStatus(cVNNetMessage& reply) const;
    /// Takes a status set whose version and length were accepted.
    virtual void ApplyStatus(const cVNNetMessage& status);

    eParamPayload PayloadKind(UWORD index) const;
    /// The payload of a parameter message read in its parameter's kind.
    UWORD ParameterPayload(const cVNNetMessage& message) const;
    /// Whether message has at least length payload bytes; a shorter one is reported.
    bool PayloadHasLength(const cVNNetMessage& message, UWORD length) const;
    /// Informs every subscriber of parameter index (not a record) of value, from the own message.
    void InformParameter(UWORD index, UWORD value);
    /// Sends value of parameter index in its kind to one subscriber under destinationMethod.
    void SendParameterValue(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD index, UWORD value);

private:
    /// After a parameter message: when the block answers the parameter's value and holds another
    /// than message carried, informs what it holds (unless it has just told everyone that).
    void InformHeldValueIfNotTaken(const cVNNetMessage& message);
    void SendStatusReply(const cVNNetMessage& request);
    void SetStatus(const cVNNetMessage& status);

    /// The last single value InformParameter told while a parameter message is taken: a value
    /// the block has told everyone already is not told again.
    struct sTold
    {
        bool mValid = false;
        UWORD mIndex = 0;
        UWORD mValue = 0;
    };

    const eParamPayload* mPayloads;
    sTold mTold;
    unsigned mStoreMessages;
    const sBlockStatusLayout* mStatus;
    bool mRecallFilter;
};
