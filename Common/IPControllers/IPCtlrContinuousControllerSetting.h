#pragma once

#include "VNNet/Core/VNTypes.h"

class cVNNetMessage;

/// What one continuous control (rotary or fader) of a network remote controller does on one
/// layer, with the 12-byte record in which the editor sends it and the unit's controller
/// managers keep it. Shared by the unit and the editor; a plain value, one thread at a time.
class cIPCtlrContinuousControllerSetting
{
public:
    enum eIPCtlrContinuousControllerFunction : int
    {
        UNUSED = 0,
        IP_LEVEL = 1,
        ZONE_LEVEL = 2,
        ZONE_SOURCE_SELECT = 3,
        PRESET_SELECT = 4,
        CONTROL_GROUP_LEVEL = 5,
        IP_XPOINT_LEVEL = 6,
        ZONE_XPOINT_LEVEL = 7,
        ROOM_SOURCE_SELECT = 8,
        ROOM_LEVEL = 9,
    };
    static constexpr int kNumberOfFunctions = 10;

    static constexpr UBYTE IP_CTLR_CONTINUOUS_CONTROLLER_SETTING_VERSION_1 = 1;
    static constexpr UBYTE CURRENT_VERSION = IP_CTLR_CONTINUOUS_CONTROLLER_SETTING_VERSION_1;
    static constexpr int kPackedSize = 12;

    /// A blank setting: unused, range 0 to 0xFFFF, every flag clear.
    cIPCtlrContinuousControllerSetting() = default;
    cIPCtlrContinuousControllerSetting(eIPCtlrContinuousControllerFunction function, UBYTE channel, UBYTE secondChannel,
                                       UWORD rangeMinimum, UWORD rangeMaximum, bool minusInfinityAtMinimum,
                                       UBYTE selectionIndex, bool audioTaper, bool showValuesOnDisplay);

    void Reset() { *this = cIPCtlrContinuousControllerSetting(); }
    static int GetSizeofData() { return kPackedSize; }

    /// Sizes the message to the record and packs it at 0.
    void SetLengthAndPackMessage(cVNNetMessage& message) const;
    /// Packs at position and advances it by 12; the caller made the message long enough.
    void PackMessage(cVNNetMessage& message, int& position) const;
    /// Reads a record at position and advances it by 12. A version other than 1 is reported and
    /// read all the same. Returns false, reported, with the setting and the position unchanged,
    /// when the message does not hold 12 bytes from position.
    bool FromMessage(const cVNNetMessage& message, int& position);

    /// The editor's text for a function code; "Unknown function type" outside 0 to 9.
    static const char* FunctionLabel(int code);

    bool operator==(const cIPCtlrContinuousControllerSetting& other) const;
    bool operator!=(const cIPCtlrContinuousControllerSetting& other) const { return !(*this == other); }

    eIPCtlrContinuousControllerFunction mFunction = UNUSED;
    UBYTE mChannel = 0;
    UBYTE mSecondChannel = 0;
    UWORD mRangeMinimum = 0;
    UWORD mRangeMaximum = 0xFFFF;
    bool mMinusInfinityAtMinimum = false;
    UBYTE mSelectionIndex = 0;
    bool mAudioTaper = false;
    bool mShowValuesOnDisplay = false;
};
