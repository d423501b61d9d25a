#pragma once

#include "UnitFirmware/Core/Features/AECChannelHost.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "VNNet/Core/NetObject.h"

class cNonVolatileStorageManager;

/// One echo-cancellation channel ("AEC Channel %d", 1 to 12): 26 settings in non-volatile cells,
/// the scene status, and each change queued for the module as a host command through the
/// controller. The recall filter (set at first) makes a recall that honours safes leave it alone
/// until the audio core hands on the scene's filter. Owned by the controller; Syscall thread.
class cAECNetObject : public cNetObject
{
public:
    static constexpr UWORD kNumberOfParameters = 26;
    static constexpr UWORD SENTINEL_BEGINNING = 5432;
    static constexpr UWORD SENTINEL_END = 9801;
    static constexpr UBYTE AEC_CHANNEL_VERSION1 = 1;
    static constexpr UWORD kStatusLength = 45;
    static constexpr UWORD M_PARAMETER = 0x1000;

    enum eParameterType : UBYTE
    {
        PARAMETER_BOOL = 0,
        PARAMETER_GAIN = 1,
        PARAMETER_WORD = 2,
    };
    struct sParameter
    {
        eParameterType mType;
        SWORD mDefault;  // a gain in 1/256 dB
        ULONG mCommand;  // 0: none
        UBYTE mStatusAt; // byte of the status
    };
    static const sParameter kParameters[kNumberOfParameters];

    cAECNetObject(cNonVolatileStorageManager& storage, cAECChannelHost* controller, UBYTE channel, const char* name);
    ~cAECNetObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// The stored value of a parameter (a Boolean as 0 or 1, a gain as its 1/256 dB bits).
    UWORD GetParameter(int parameter) const;
    /// The command value of a parameter: a Boolean 0 or 1, a gain sign-extended, a word as is.
    ULONG CommandValue(int parameter) const;
    void AddAllParametersToControllerQueue();
    void SendGangedParameters();
    void ResetAllParameters();
    void InformObjectsOfNewSettings();
    void SetRecallFilter(bool filter) { mRecallFilter = filter; }
    bool GetRecallFilter() const { return mRecallFilter; }
    UBYTE GetChannel() const { return mChannel; }

private:
    void SetParameter(int parameter, UWORD value);
    void QueueParameter(int parameter, bool gang);
    void WriteParameter(cVNNetMessage& message, int parameter) const;
    void SetStatus(const cVNNetMessage& message);
    void GetStatus(const cVNNetMessage& request);

    cAECChannelHost* mController;
    UBYTE mChannel;
    bool mRecallFilter = true;
    cNonVolatileRecord mRecord;
    UBYTE* mCells[kNumberOfParameters] = {};
};

/// "AEC Ganging": takes the channel mapper's patch table of the echo-cancellation port (linked at
/// construction) and gives each channel whose far-end entry is an input's insert B send that
/// source, so channels with one far end form a gang. Owned by the controller; Syscall thread.
class cAECGangingNetObject : public cNetObject
{
public:
    static constexpr UWORD M_PATCH_TABLE = 0x1000;
    static constexpr UWORD kChannelMapperPatchTable = 0x1008;
    static constexpr UBYTE kInsertBSendType = 13;
    static constexpr int kEntryBytes = 3;
    static constexpr int kEntriesPerChannel = 4;

    cAECGangingNetObject(const char* name, const char* sourcePath, cAECChannelHost* controller);
    ~cAECGangingNetObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;

private:
    cAECChannelHost* mController;
};
