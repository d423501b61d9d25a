/*
 * Turns meter levels into colours through a short list of stored steps and lets linked objects
 * read and change those steps. The steps live as raw bytes in non-volatile storage, reached
 * through GetStep() and SetStep(). The intensity table is derived from them, so whatever changes a
 * step must rebuild the table before the next colour is worked out. A meter value message runs
 * through ColourOfLevel() and leaves as a colour message, while step changes are passed on to the
 * linked objects.
 */
#include "UnitFirmware/Core/Audio/Metering/ChromaticMeter.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kStepCellBytes = 12; // level at 0, red, green, blue at 2, 3, 4, mode (32 bits) at 8
// 68 dB in units of 1/256 dB, the depth of the lowest default step.
constexpr float kVariable2Span = 17408.0f;
} // namespace

// Levels must fall from step to step, because the search takes the first one that fits. These are
// -6, -15, -38, -58 and -68 dB; the last two share a colour and so form one group for the fade
// range.
const cChromaticMeter::sStep cChromaticMeter::kDefaultSteps[kSteps] = {
    {-1536, 255, 102, 0, eVariable2}, {-3840, 210, 159, 0, eVariable2}, {-9728, 0, 210, 0, eVariable2},
    {-14848, 0, 153, 99, eVariable2}, {-17408, 0, 153, 99, eVariable2},
};

cChromaticMeter::cChromaticMeter(const char* name, cNonVolatileStorageManager& storage)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mRecord(storage, SENTINEL_BEGINNING, SENTINEL_END)
    , mStepCells(mRecord.AllocateBytes(kSteps * kStepCellBytes))
{
    // When Close() does not accept the record, the defaults are written first and the sentinels
    // last, so the sentinels never vouch for half-filled steps.
    if (!mRecord.Close()) {
        for (int k = 0; k < kSteps; ++k)
            SetStep(k, kDefaultSteps[k]);
        mRecord.WriteSentinels();
    }
    // Needed for stored and default steps alike, since only the steps have cells in the record.
    BuildIntensityTable();
}

cChromaticMeter::~cChromaticMeter()
{
    // Done in this destructor, while the overrides of this class are still in place.
    Unregister();
}

cChromaticMeter::sStep cChromaticMeter::GetStep(int step) const
{
    sStep value{};
    const UBYTE* cell = mStepCells + step * kStepCellBytes;
    // The cell is a plain byte pointer, so the wider fields are copied rather than read through a
    // cast that would rely on alignment.
    std::memcpy(&value.mLevel, cell, sizeof value.mLevel);
    value.mRed = cell[2];
    value.mGreen = cell[3];
    value.mBlue = cell[4];
    std::memcpy(&value.mMode, cell + 8, sizeof value.mMode);
    return value;
}

void cChromaticMeter::SetStep(int step, const sStep& value)
{
    UBYTE* cell = mStepCells + step * kStepCellBytes;
    std::memcpy(cell, &value.mLevel, sizeof value.mLevel);
    cell[2] = value.mRed;
    cell[3] = value.mGreen;
    cell[4] = value.mBlue;
    std::memcpy(cell + 8, &value.mMode, sizeof value.mMode);
}

// Tells nobody about the new values; the message handler informs the linked objects afterwards.
void cChromaticMeter::LoadDefaults()
{
    for (int k = 0; k < kSteps; ++k)
        SetStep(k, kDefaultSteps[k]);
    BuildIntensityTable();
}

int cChromaticMeter::MeterValueToStep(SWORD level) const
{
    // The last step is not tested and also catches everything below its own level, which
    // ColourOfLevel() sorts out. With the defaults, -3000 is below -1536 but not below -3840,
    // giving step 1.
    for (int k = 0; k < kSteps - 1; ++k)
        if (level >= GetStep(k).mLevel)
            return k;
    return kSteps - 1;
}

SWORD cChromaticMeter::GetMaximumLevel(int step) const
{
    // A step ends one unit below the level of the step above it: default step 1 tops out at -1537.
    // Step 0 has no step above and ends at 0.
    return step == 0 ? SWORD(0) : SWORD(GetStep(step - 1).mLevel - 1);
}

SWORD cChromaticMeter::GetMinimumLevel(int step) const
{
    return step == kSteps - 1 ? GetStep(step).mLevel : SWORD(GetStep(step + 1).mLevel + 1);
}

void cChromaticMeter::GetMaxMinLevelRange(int step, SWORD& maximum, SWORD& minimum) const
{
    const sStep own = GetStep(step);
    auto sameColour = [&](int k) {
        const sStep other = GetStep(k);
        return other.mRed == own.mRed && other.mGreen == own.mGreen && other.mBlue == own.mBlue;
    };
    // Widens the range over neighbours of equal colour, so that they fade as one group; their
    // modes are not compared. Default steps 3 and 4 both yield -9729 to -17408.
    int top = step;
    while (top > 0 && sameColour(top - 1))
        --top;
    int bottom = step;
    while (bottom < kSteps - 1 && sameColour(bottom + 1))
        ++bottom;
    maximum = GetMaximumLevel(top);
    minimum = GetMinimumLevel(bottom);
}

float cChromaticMeter::GetColourIntensityFactor(int step, SWORD level) const
{
    switch (GetStep(step).mMode) {
    case eFixed: return 1.0f;
    // Fades linearly over the full span, whatever the step: 1.0 at 0 dB, about 0.91 at -1536 and 0
    // at -17408.
    case eVariable2: return (float(level) + kVariable2Span) / kVariable2Span;
    case eVariable1: {
        SWORD maximum = 0;
        SWORD minimum = 0;
        GetMaxMinLevelRange(step, maximum, minimum);
        // Steps set one level apart leave a group no range: it shows at its brightest instead of
        // dividing by zero.
        if (maximum <= minimum)
            return 0.9f;
        // Runs from 0.01 at the bottom of the group to 0.9 at its top; halfway gives 0.455. The
        // offset keeps the factor above zero at the minimum.
        return float(level - minimum) / float(maximum - minimum) * 0.89f + 0.01f;
    }
    // The mode arrives as an unchecked byte in a message; an unknown one gives a factor of 0.
    default: return 0.0f;
    }
}

void cChromaticMeter::BuildIntensityTable()
{
    for (int i = 0; i < kIntensityEntries; ++i) {
        // Entry i stands for -i dB, so a meter value needs only a lookup instead of working out
        // the colour group again.
        const SWORD level = SWORD(-256 * i);
        mIntensity[i] = GetColourIntensityFactor(MeterValueToStep(level), level);
    }
}

cChromaticMeter::sColour cChromaticMeter::ColourOfLevel(SWORD level) const
{
    // Tested before the steps, so full red shows whatever colours are stored.
    if (level > kRedAbove)
        return {255, 0, 0};
    const int step = MeterValueToStep(level);
    const sStep value = GetStep(step);
    if (level < value.mLevel)
        return {0, 0, 0}; // below the lowest step
    // Division truncates towards zero: -3000 uses entry 11, the factor for -11 dB, about 0.838.
    // Default step 1 (210, 159, 0) then shows as (176, 133, 0). Levels beyond the table's end get
    // factor 0.
    const int entry = int(level) / -256;
    const float factor = entry < kIntensityEntries ? mIntensity[entry] : 0.0f;
    // The table's entry is taken at whole dB and may belong to a neighbouring step: the product
    // is kept to a byte rather than wrapped.
    auto scale = [factor](UBYTE component) { return UBYTE(std::clamp(int(float(component) * factor), 0, 255)); };
    return {scale(value.mRed), scale(value.mGreen), scale(value.mBlue)};
}

// Any method outside the level and colour groups is treated as a mode, so callers must pass step
// parameters only. A level is converted with GainToUWORD() here, while the status messages carry
// it as a plain signed word.
void cChromaticMeter::WriteParameter(cVNNetMessage& message, UWORD method) const
{
    if (method >= M_STEP_LEVEL && method < M_STEP_LEVEL + kSteps) {
        message.SetLength(2);
        message.SetDataBufferUWORD(GainToUWORD(GetStep(method - M_STEP_LEVEL).mLevel), 0);
    } else if (method >= M_STEP_COLOUR && method < M_STEP_COLOUR + kSteps) {
        const sStep step = GetStep(method - M_STEP_COLOUR);
        message.SetLength(3);
        message.SetDataBufferUBYTE(step.mRed, 0);
        message.SetDataBufferUBYTE(step.mGreen, 1);
        message.SetDataBufferUBYTE(step.mBlue, 2);
    } else {
        message.SetLength(1);
        message.SetDataBufferUBYTE(UBYTE(GetStep(method - M_STEP_MODE).mMode), 0);
    }
}

void cChromaticMeter::InformStepParameter(UWORD method)
{
    mOutgoingMessage.SetMethod(method);
    WriteParameter(mOutgoingMessage, method);
    InformOtherObjects(mOutgoingMessage);
}

void cChromaticMeter::InformOtherObjectsOfNewSettings()
{
    for (int k = 0; k < kSteps; ++k) {
        InformStepParameter(UWORD(M_STEP_LEVEL + k));
        InformStepParameter(UWORD(M_STEP_COLOUR + k));
        InformStepParameter(UWORD(M_STEP_MODE + k));
    }
}

void cChromaticMeter::SetStatus(const cVNNetMessage& message)
{
    // Version and length are both checked before the first SetStep(), so a rejected status leaves
    // all steps as they were.
    if (message.GetLength() < 1 || message.GetDataBufferUBYTE(0) != VERSION_1) {
        DEBUG_ERR_TRACE("Mismatch version numbers");
        return;
    }
    if (message.GetLength() < kStatusLength) {
        DEBUG_ERR_TRACE("%s: status of %u bytes is too short", NameText(), unsigned(message.GetLength()));
        return;
    }
    for (int k = 0; k < kSteps; ++k) {
        // After the version byte each step takes six bytes: two of level, three of colour and one
        // of mode. Step 2 thus starts at byte 13. SendStatus() must keep the same layout.
        const int at = 1 + 6 * k;
        SetStep(k, sStep{message.GetDataBufferSWORD(at), message.GetDataBufferUBYTE(at + 2),
                         message.GetDataBufferUBYTE(at + 3), message.GetDataBufferUBYTE(at + 4),
                         message.GetDataBufferUBYTE(at + 5)});
    }
    BuildIntensityTable();
    InformOtherObjectsOfNewSettings();
}

void cChromaticMeter::SendStatus(const cVNNetMessage& request)
{
    AddressReplyTo(request, M_REPLY_OK);
    mReplyMessage.SetLength(kStatusLength);
    mReplyMessage.SetDataBufferUBYTE(VERSION_1, 0);
    for (int k = 0; k < kSteps; ++k) {
        const sStep step = GetStep(k);
        const int at = 1 + 6 * k;
        mReplyMessage.SetDataBufferSWORD(step.mLevel, at);
        mReplyMessage.SetDataBufferUBYTE(step.mRed, at + 2);
        mReplyMessage.SetDataBufferUBYTE(step.mGreen, at + 3);
        mReplyMessage.SetDataBufferUBYTE(step.mBlue, at + 4);
        mReplyMessage.SetDataBufferUBYTE(UBYTE(step.mMode), at + 5);
    }
    SyscallSendMessage(mReplyMessage);
}

void cChromaticMeter::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_GET_CURRENT_STORE: SendStatus(message); return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaults();
        InformOtherObjectsOfNewSettings();
        return;
    // A meter value changes nothing stored; it only produces a colour for the linked objects.
    case M_METER_VALUE: {
        if (message.GetLength() < 2) {
            DEBUG_ERR_TRACE("%s: meter value without its level", NameText());
            return;
        }
        const sColour colour = ColourOfLevel(message.GetDataBufferSWORD(0));
        mOutgoingMessage.SetConnectionId(0xFFFF);
        mOutgoingMessage.SetDestination(0xFFFF);
        mOutgoingMessage.SetMethod(M_COLOUR);
        mOutgoingMessage.SetLength(3);
        mOutgoingMessage.SetDataBufferUBYTE(colour.mRed, 0);
        mOutgoingMessage.SetDataBufferUBYTE(colour.mGreen, 1);
        mOutgoingMessage.SetDataBufferUBYTE(colour.mBlue, 2);
        InformOtherObjects(mOutgoingMessage);
        return;
    }
    default: break;
    }
    // The step parameters lie in one run of methods ending just before M_COLOUR; anything else
    // goes to the base class.
    if (method < M_STEP_LEVEL || method >= M_COLOUR) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    static constexpr UWORD kLengths[3] = {2, 3, 1};
    // The run holds levels, then colours, then modes, one method per step in each. With five
    // steps, offset 7 gives group 1 and k 2, the colour of step 2.
    const int group = (method - M_STEP_LEVEL) / kSteps;
    const int k = (method - M_STEP_LEVEL) % kSteps;
    if (message.GetLength() < kLengths[group]) {
        DEBUG_ERR_TRACE("%s: parameter %u without its value", NameText(), unsigned(method));
        return;
    }
    // The whole step is read and written back, so the fields not named by the message keep their
    // values.
    sStep step = GetStep(k);
    if (group == 0) {
        step.mLevel = UWORDToGain(message.GetDataBufferUWORD(0));
    } else if (group == 1) {
        step.mRed = message.GetDataBufferUBYTE(0);
        step.mGreen = message.GetDataBufferUBYTE(1);
        step.mBlue = message.GetDataBufferUBYTE(2);
    } else {
        step.mMode = message.GetDataBufferUBYTE(0);
    }
    SetStep(k, step);
    BuildIntensityTable();
    // The received message is itself passed on, as it already holds the method and the new value.
    InformOtherObjects(message);
}

void cChromaticMeter::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod < M_STEP_LEVEL || sourceMethod >= M_COLOUR) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    // The source method picks the value to send, while the message bears the method number the new
    // object expects.
    WriteParameter(mReplyMessage, sourceMethod);
    SyscallSendMessage(mReplyMessage);
}
