#include "Common/Tether/TobrinStatusManager.h"

#include "VNNet/Core/DebugTrace.h"

const sFloorboxDevice cTobrinStatusManager::kFloorboxDevices[kNumberOfFloorboxDevices] = {
    {0, "KX-A Proto", 4, 32, 32, FLOORBOX_KX_A},
    {1, "KX-A", 4, 32, 32, FLOORBOX_KX_A},
    {2, "KX-A sch 1.1", 4, 32, 32, FLOORBOX_KX_A},
    {4, "KX-F", 2, 16, 8, FLOORBOX_KX_F},
    {44, "KX-W", 2, 16, 8, FLOORBOX_KX_F},
    {12, "KX-G", 2, 16, 4, FLOORBOX_KX_G},
    {40, "KX-P", 1, 0, 16, FLOORBOX_KX_P},
    {84, "KX-K", 2, 16, 16, FLOORBOX_KX_K},
    {8, "KX Hub Proto", 0, 128, 128, FLOORBOX_KX_HUB},
    {9, "KX Hub", 0, 128, 128, FLOORBOX_KX_HUB},
    {0, "Sorvane-VKA", 3, 24, 12, FLOORBOX_SORVANE_VKA},
    {1, "Sorvane-VKB", 1, 8, 4, FLOORBOX_SORVANE_VKB},
    {2, "Sorvane-VKC", 2, 16, 8, FLOORBOX_SORVANE_VKC},
    {48, "VKQ", 4, 48, 16, FLOORBOX_VKQ},
    {49, "VKQ", 4, 48, 16, FLOORBOX_VKQ},
    {252, "VK-DualMaster", 4, 128, 128, FLOORBOX_VK_DUAL_MASTER},
    {254, "KX-DualMaster", 4, 32, 32, FLOORBOX_KX_DUAL_MASTER},
    {253, "Wirepath-DualMaster", 4, 64, 64, FLOORBOX_WIREPATH_DUAL_MASTER},
};

namespace {

// 13 is a valid "none" and stays silent; anything above it is a caller's fault worth a report.
bool IsKnownType(eFloorboxProductType type)
{
    if (type > FLOORBOX_NONE || type < 0)
    {
        DEBUG_ERR_TRACE("Unhandled eFloorboxProductType %d", int(type));
        return false;
    }
    return type != FLOORBOX_NONE;
}

} // namespace

const sFloorboxDevice* cTobrinStatusManager::GetFloorboxDevice(eFloorboxProductType type)
{
    if (!IsKnownType(type))
        return nullptr;
    for (const sFloorboxDevice& device : kFloorboxDevices)
        if (device.mProductType == type)
            return &device;
    return nullptr;
}

UBYTE cTobrinStatusManager::GetNumberOfCards(eFloorboxProductType type)
{
    const sFloorboxDevice* device = GetFloorboxDevice(type);
    return device != nullptr ? device->mNumberOfCards : 0;
}

UBYTE cTobrinStatusManager::GetNumberOfInputsPerCard(eFloorboxProductType type)
{
    const sFloorboxDevice* device = GetFloorboxDevice(type);
    if (device == nullptr || device->mNumberOfCards == 0)
        return 0;
    return UBYTE(device->mNumberOfInputs / device->mNumberOfCards);
}

UBYTE cTobrinStatusManager::GetNumberOfOutputsPerCard(eFloorboxProductType type)
{
    const sFloorboxDevice* device = GetFloorboxDevice(type);
    if (device == nullptr || device->mNumberOfCards == 0)
        return 0;
    return UBYTE(device->mNumberOfOutputs / device->mNumberOfCards);
}

bool cTobrinStatusManager::IsTobrinDevice(eFloorboxProductType type)
{
    switch (type)
    {
    case FLOORBOX_KX_A: case FLOORBOX_KX_F: case FLOORBOX_KX_G: case FLOORBOX_KX_HUB:
    case FLOORBOX_VKQ: case FLOORBOX_KX_P: case FLOORBOX_KX_K:
        return true;
    default:
        return false;
    }
}

bool cTobrinStatusManager::IsWirepathDevice(eFloorboxProductType type)
{
    return type == FLOORBOX_SORVANE_VKA || type == FLOORBOX_SORVANE_VKB || type == FLOORBOX_SORVANE_VKC;
}

bool cTobrinStatusManager::HasLocalIO(eFloorboxProductType type)
{
    return type >= 0 && type < FLOORBOX_NONE && type != FLOORBOX_KX_HUB;
}

bool cTobrinStatusManager::IsAnalogueInputCard(UBYTE cardType)
{
    switch (cardType)
    {
    case 1: case 7: case 9: case 10: case 11: case 13: case 16: case 17: case 18: case 20: case 254:
        return true;
    default:
        return false;
    }
}

bool cTobrinStatusManager::IsDigitalInputCard(UBYTE cardType)
{
    return cardType == 3;
}

bool cTobrinStatusManager::IsDigitalOutputCard(UBYTE cardType)
{
    return cardType == 4;
}

bool cTobrinStatusManager::CardHasDigitalAssistance(UBYTE cardType)
{
    switch (cardType)
    {
    case 1: case 9: case 11: case 13: case 16: case 18: case 20: case 254:
        return true;
    default:
        return false;
    }
}
