#pragma once

/// The unit's general-purpose lines; which exist, and what they drive, depends on the hardware.
enum eHWGPIOIdents
{
    HW_GPIO_0 = 0,
    HW_GPIO_1,
    HW_GPIO_2,
    HW_GPIO_3,
    HW_GPIO_4,
    HW_GPIO_5,
    HW_GPIO_6,
    HW_GPIO_7,
    HW_GPIO_8,
    HW_GPIO_9,
    HW_GPIO_10,
    HW_GPIO_11,
    HW_GPIO_12,
    HW_GPIO_13,
    HW_GPIO_14,
    HW_GPIO_15,
    HW_GPIO_16,
    HW_GPIO_17,
    HW_GPIO_18,
    HW_GPIO_19,
    HW_GPIO_20,
    HW_GPIO_21,
    HW_GPIO_22,
    HW_GPIO_23,
    HW_GPIO_24,
    HW_GPIO_25,
    HW_GPIO_26,
    HW_GPIO_27,
    HW_GPIO_28,
    NUMBER_OF_HW_GPIO_IDENTS
};

/// The unit's general-purpose inputs and outputs. Owned by the unit root; unit tick and
/// message dispatch only.
class cHWGPIODriverBase
{
public:
    virtual ~cHWGPIODriverBase();

    virtual bool GetGPIState(eHWGPIOIdents ident) = 0;
    virtual void SetGPOState(eHWGPIOIdents ident, bool on) = 0;
    /// Ident 1 off, 0 off, 2 on, 4 on, 3 on, in that order.
    virtual void SetupGPODefaultStates();
    /// Whether hardware stands behind the lines; without it an input reads what the platform
    /// happens to return, which means nothing.
    virtual bool HasDevice() const { return true; }
};
