/*
 * Carries the settings of a continuous controller into and out of a VNNet message as a fixed-size
 * record, names its function and compares two settings. Packing and reading use the same byte
 * positions relative to a caller-held position, which moves on by one record after each success,
 * so settings can sit in a row or inside a larger message.
 */
#include "Common/IPControllers/IPCtlrContinuousControllerSetting.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {

// Indexed directly by function code, so the order matters: code 3 gives "Zone Source Select". An
// entry missing at the end would compile and leave a null pointer.
const char* const kFunctionLabels[cIPCtlrContinuousControllerSetting::kNumberOfFunctions] = {
    "Unused",
    "I/P Level",
    "Zone Level",
    "Zone Source Select",
    "Preset Select",
    "Control Group Level",
    "I/P XPoint Level",
    "Zone XPoint Level",
    "Room Source Select",
    "Room Level",
};

} // namespace

cIPCtlrContinuousControllerSetting::cIPCtlrContinuousControllerSetting(
    eIPCtlrContinuousControllerFunction function, UBYTE channel, UBYTE secondChannel, UWORD rangeMinimum,
    UWORD rangeMaximum, bool minusInfinityAtMinimum, UBYTE selectionIndex, bool audioTaper, bool showValuesOnDisplay)
    : mFunction(function)
    , mChannel(channel)
    , mSecondChannel(secondChannel)
    , mRangeMinimum(rangeMinimum)
    , mRangeMaximum(rangeMaximum)
    , mMinusInfinityAtMinimum(minusInfinityAtMinimum)
    , mSelectionIndex(selectionIndex)
    , mAudioTaper(audioTaper)
    , mShowValuesOnDisplay(showValuesOnDisplay)
{
}

void cIPCtlrContinuousControllerSetting::SetLengthAndPackMessage(cVNNetMessage& message) const
{
    // PackMessage does not size the message itself; a caller that uses it directly has to provide
    // the room first.
    message.SetLength(kPackedSize);
    int position = 0;
    PackMessage(message, position);
}

void cIPCtlrContinuousControllerSetting::PackMessage(cVNNetMessage& message, int& position) const
{
    // The version goes first, so a reader can check it before the fields whose layout it
    // describes.
    message.SetDataBufferUBYTE(CURRENT_VERSION, position);
    message.SetDataBufferUBYTE(UBYTE(mFunction), position + 1);
    message.SetDataBufferUBYTE(mChannel, position + 2);
    message.SetDataBufferUBYTE(mSecondChannel, position + 3);
    message.SetDataBufferUWORD(mRangeMinimum, position + 4);
    message.SetDataBufferUWORD(mRangeMaximum, position + 6);
    message.SetDataBufferUBYTE(BoolToUBYTE(mMinusInfinityAtMinimum), position + 8);
    message.SetDataBufferUBYTE(mSelectionIndex, position + 9);
    message.SetDataBufferUBYTE(BoolToUBYTE(mAudioTaper), position + 10);
    message.SetDataBufferUBYTE(BoolToUBYTE(mShowValuesOnDisplay), position + 11);
    position += kPackedSize;
}

bool cIPCtlrContinuousControllerSetting::FromMessage(const cVNNetMessage& message, int& position)
{
    const int start = position;
    const int length = message.GetLength();
    // A message shorter than one record makes the right side negative, so every start is refused.
    // The check precedes any assignment, so a refused read leaves both the setting and the
    // position as they were.
    if (start < 0 || start > length - kPackedSize) {
        DEBUG_ERR_TRACE("Continuous controller setting at %d needs %d bytes, the message holds %d", start, kPackedSize,
                        length);
        return false;
    }
    const UBYTE version = message.GetDataBufferUBYTE(start);
    // A different version is reported but does not stop the read: the fields are still taken from
    // these positions and the result is true.
    if (version != CURRENT_VERSION)
        DEBUG_ERR_TRACE("Version number mismatch, Version  = %d", version);
    mFunction = eIPCtlrContinuousControllerFunction(message.GetDataBufferUBYTE(start + 1));
    mChannel = message.GetDataBufferUBYTE(start + 2);
    mSecondChannel = message.GetDataBufferUBYTE(start + 3);
    mRangeMinimum = message.GetDataBufferUWORD(start + 4);
    mRangeMaximum = message.GetDataBufferUWORD(start + 6);
    mMinusInfinityAtMinimum = UBYTEToBool(message.GetDataBufferUBYTE(start + 8));
    mSelectionIndex = message.GetDataBufferUBYTE(start + 9);
    mAudioTaper = UBYTEToBool(message.GetDataBufferUBYTE(start + 10));
    mShowValuesOnDisplay = UBYTEToBool(message.GetDataBufferUBYTE(start + 11));
    // Moved only now, so the caller's position never points into a half-read record.
    position = start + kPackedSize;
    return true;
}

const char* cIPCtlrContinuousControllerSetting::FunctionLabel(int code)
{
    // FromMessage stores the function byte without a range check, so codes beyond the table can
    // turn up and get the fallback text.
    if (code < 0 || code >= kNumberOfFunctions)
        return "Unknown function type";
    return kFunctionLabels[code];
}

// Compares the nine values that the constructor takes and the message carries. A field added to
// them belongs here too, or two settings differing only in it would count as equal.
bool cIPCtlrContinuousControllerSetting::operator==(const cIPCtlrContinuousControllerSetting& other) const
{
    return mFunction == other.mFunction && mChannel == other.mChannel && mSecondChannel == other.mSecondChannel &&
           mRangeMinimum == other.mRangeMinimum && mRangeMaximum == other.mRangeMaximum &&
           mMinusInfinityAtMinimum == other.mMinusInfinityAtMinimum && mSelectionIndex == other.mSelectionIndex &&
           mAudioTaper == other.mAudioTaper && mShowValuesOnDisplay == other.mShowValuesOnDisplay;
}
