#pragma once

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

/// The expander products and their counting rules, shared by the unit and the editor. The
/// static part reads a constant table only: any thread, no object needed.
class cTobrinStatusManager
{
public:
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
};
