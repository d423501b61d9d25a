#pragma once

#include "Common/ChannelMapper/AudioSource.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

/// The expander product types; 13 means none.
enum eFloorboxProductType : SLONG
{
    FLOORBOX_KX_A = 0,
    FLOORBOX_KX_F = 1,
    FLOORBOX_KX_G = 2,
    FLOORBOX_KX_HUB = 3,
    FLOORBOX_SORVANE_VKA = 4,
    FLOORBOX_SORVANE_VKB = 5,
    FLOORBOX_SORVANE_VKC = 6,
    FLOORBOX_VKQ = 7,
    FLOORBOX_KX_P = 8,
    FLOORBOX_KX_K = 9,
    FLOORBOX_VK_DUAL_MASTER = 10,
    FLOORBOX_KX_DUAL_MASTER = 11,
    FLOORBOX_WIREPATH_DUAL_MASTER = 12,
    FLOORBOX_NONE = 13
};

/// One expander product: the board id it reports on the link, its name and what it holds.
struct sFloorboxDevice
{
    UBYTE mBoardID;
    char mName[32];
    UBYTE mNumberOfCards;
    UBYTE mNumberOfInputs;
    UBYTE mNumberOfOutputs;
    eFloorboxProductType mProductType;
};

class cTobrinStatusManagerParent;
class cVNNetMessage;

/// A local copy of the ten device records one expander link publishes, with the questions asked
/// of them (which device serves a port, which card sits behind it), and the expander products
/// and their counting rules, shared by the unit and the editor. Records arrive on the Syscall
/// thread; readers on other threads take the poll lock. The static part reads a constant table
/// only: any thread, no object needed.
class cTobrinStatusManager : public cNetObject
{
public:
    /// Which link the mirror belongs to.
    enum eTobrinLocation : int
    {
        TOBRIN_LOCATION_UNIT = 0,      // the unit's own expander port
        TOBRIN_LOCATION_IO_PORT_1 = 1, // the link option card in Port B
        TOBRIN_LOCATION_IO_PORT_2 = 2,
    };

    /// The device slots: pairs of primary and secondary per expander, then the two hubs.
    enum eTobrinDevice : int
    {
        TOBRIN_KX1_PRIMARY = 0,
        TOBRIN_KX1_SECONDARY = 1,
        TOBRIN_KX2_PRIMARY = 2,
        TOBRIN_KX2_SECONDARY = 3,
        TOBRIN_KX3_PRIMARY = 4,
        TOBRIN_KX3_SECONDARY = 5,
        TOBRIN_KX4_PRIMARY = 6,
        TOBRIN_KX4_SECONDARY = 7,
        TOBRIN_PRIMARY_HUB = 8,
        TOBRIN_SECONDARY_HUB = 9,
        TOBRIN_NO_DEVICE = 10,
    };

    /// One device slot as last published.
    struct sTobrinDeviceStatus
    {
        bool Present = false;
        UBYTE BoardId = 255;
        ULONG UpdateState = 0;
        bool Locked = false;
        bool PSU1Good = false;
        bool PSU2Good = false;
        bool LinkA = false;
        bool LinkB = false;
        UBYTE IOCards[4] = {0, 0, 0, 0};
        bool ThruMode = false;
        UBYTE InputStart = 0;
        UBYTE OutputStart = 0;
        eFloorboxProductType ProductType = FLOORBOX_NONE;
        bool MeActive = false;
        UBYTE AdditionalStatus = 0;
    };

    static constexpr int kNumberOfDevices = 10;
    static constexpr int kDeviceStatusLength = 32;
    static constexpr UWORD kFirstStatusMethod = 4096;
    static constexpr UWORD kFirstSourceParameter = 4117;

    /// Registers under name; parent may be null.
    cTobrinStatusManager(cTobrinStatusManagerParent* parent, eTobrinLocation location, const char* name,
                         UWORD parameterCount);
    ~cTobrinStatusManager() override;

    /// Queues the ten one-way synchronised links from the unit's expander status object at
    /// sourceObject (its path on the connection).
    void CreateAssignments(const char* sourceObject);

    void EntrypointMessage(cVNNetMessage& message) override;
    /// Syscall thread. A record shorter than 32 bytes is reported and changes nothing.
    void DeviceStatusMessageRecieved(UBYTE device, cVNNetMessage& message);

    // Told on the Syscall thread after the field was stored; nothing here.
    virtual void InformPresentChanged(UBYTE device);
    virtual void InformBoardIdChanged(UBYTE device);
    virtual void InformUpdateStateChanged(UBYTE device);
    virtual void InformLockedChanged(UBYTE device);
    virtual void InformPSU1GoodChanged(UBYTE device);
    virtual void InformPSU2GoodChanged(UBYTE device);
    virtual void InformLinkAChanged(UBYTE device);
    virtual void InformLinkBChanged(UBYTE device);
    virtual void InformIOCardsChanged(UBYTE device);
    virtual void InformThruModeChanged(UBYTE device);
    virtual void InformMeActiveChanged(UBYTE device);
    virtual void InformAdditionalStatusChanged(UBYTE device);
    virtual void InformStatusAboutToChange(UBYTE device);
    virtual void InformStatusChanged(UBYTE device);

    // Queries on the records: the caller holds the poll lock when off the Syscall thread.
    bool GetIsVKPresent() const;
    bool AreAnyWirepathDevicesPresent() const;
    bool AreAnyTobrinDevicesPresent() const;
    bool IsDualMasterDevicePresent() const;
    /// The record of the device serving the port, or null.
    const sTobrinDeviceStatus* GetDeviceStatusForInputPortNumber(UBYTE port) const;
    const sTobrinDeviceStatus* GetDeviceStatusForOutputPortNumber(UBYTE port) const;
    bool IsDeviceConnected(const sAudioSource& source) const;
    bool IsInputConnected(UBYTE port) const;
    bool IsOutputConnected(UBYTE port) const;
    bool IsAnalogueInputCardForChannel(UBYTE port) const;
    bool IsDigitalInputCardForChannel(UBYTE port) const;
    bool IsDigitalOutput(int port) const;
    bool IsAnalogueInputCard(const sAudioSource& source) const;
    bool IsDigitalInputCard(const sAudioSource& source) const;
    /// 13 for a slot that is not present; a slot above 9 is reported and slot 0 used.
    eFloorboxProductType GetFloorboxProductType(eTobrinDevice device) const;
    eFloorboxProductType GetFloorboxProductType(UBYTE slot) const;
    /// The record of a slot (0-9, unchecked).
    const sTobrinDeviceStatus& GetDeviceStatus(UBYTE slot) const { return mDevices[slot]; }
    eTobrinLocation GetLocation() const { return mLocation; }

    /// 0 with a report for a device above 9.
    static UBYTE GetTobrinDeviceIDFromDevice(eTobrinDevice device);
    /// TOBRIN_NO_DEVICE with a report for an id above 9.
    static eTobrinDevice GetTobrinDeviceFromDeviceID(UBYTE id);
    static bool IsAudioSourcedFromTobrinLocation(eTobrinLocation location, const sAudioSource& source);
    /// The card slot of the record's device behind the input (output) port; -1 when the product
    /// has no card description or more card slots than ports on that side.
    static int CardSlotForInput(const sTobrinDeviceStatus& status, UBYTE port);
    static int CardSlotForOutput(const sTobrinDeviceStatus& status, UBYTE port);

    static constexpr int kNumberOfFloorboxDevices = 18;
    /// The constant product table, in its fixed order (board ids 0, 1 and 2 occur twice: a row
    /// is found by board id together with the protocol family of its kind).
    static const sFloorboxDevice kFloorboxDevices[kNumberOfFloorboxDevices];

    /// The first row of the type; null for 13, null with a report above 13.
    static const sFloorboxDevice* GetFloorboxDevice(eFloorboxProductType type);
    static UBYTE GetNumberOfCards(eFloorboxProductType type);
    /// Inputs (outputs) divided by card slots; 0 for the hub and for none.
    static UBYTE GetNumberOfInputsPerCard(eFloorboxProductType type);
    static UBYTE GetNumberOfOutputsPerCard(eFloorboxProductType type);
    static bool IsTobrinDevice(eFloorboxProductType type);
    static bool IsWirepathDevice(eFloorboxProductType type);
    static bool HasLocalIO(eFloorboxProductType type);
    static bool IsAnalogueInputCard(UBYTE cardType);
    static bool IsDigitalInputCard(UBYTE cardType);
    static bool IsDigitalOutputCard(UBYTE cardType);
    static bool CardHasDigitalAssistance(UBYTE cardType);

private:
    const sTobrinDeviceStatus* FindDevice(UBYTE port, bool input) const;

    cTobrinStatusManagerParent* mParent; // borrowed; may be null
    sTobrinDeviceStatus mDevices[kNumberOfDevices];
    eTobrinLocation mLocation;
};

/// Told before and after a significant change of a mirrored record (Syscall thread).
class cTobrinStatusManagerParent
{
public:
    virtual ~cTobrinStatusManagerParent() = default;
    virtual void DeviceStatusAboutToChange(cTobrinStatusManager::eTobrinLocation location,
                                           const cTobrinStatusManager::sTobrinDeviceStatus* status) = 0;
    virtual void DeviceStatusChanged(cTobrinStatusManager::eTobrinLocation location,
                                     const cTobrinStatusManager::sTobrinDeviceStatus* status) = 0;
};
