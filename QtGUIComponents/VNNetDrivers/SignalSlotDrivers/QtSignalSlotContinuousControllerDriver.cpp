#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"

#include "QtGUIComponents/VNNetDrivers/DriverNaming.h"
#include "QtGUIComponents/VNNetDrivers/EncoderSteps.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

/// Detents per step in a small range: 136 / range, at most 10.
int DetentsPerStep(UWORD range)
{
    return std::min(136 / int(range), 10);
}

} // namespace

cQtSignalSlotContinuousControllerDriver::cQtSignalSlotContinuousControllerDriver(const char* name, UWORD min, UWORD max,
                                                                                 bool levelType, UBYTE readDivider,
                                                                                 QObject* parent)
    : QObject(parent)
    , cContinuousControllerWithDeltaDriver(nullptr, min, max, levelType, false)
    , mValue(min)
    , mReadDivider(readDivider)
{
    if (name)
        setNetObjectName(QString::fromLocal8Bit(name));
}

cQtSignalSlotContinuousControllerDriver::cQtSignalSlotContinuousControllerDriver(QObject* parent, const char* name,
                                                                                 UWORD min, UWORD max, bool levelType,
                                                                                 UBYTE readDivider)
    : cQtSignalSlotContinuousControllerDriver(name, min, max, levelType, readDivider, parent)
{
}

cQtSignalSlotContinuousControllerDriver::~cQtSignalSlotContinuousControllerDriver()
{
    // Before this driver's reads and writes are gone: the object calls them on every tick.
    DestroyDriver();
}

void cQtSignalSlotContinuousControllerDriver::setNetObjectName(const QString& name)
{
    const bool made = nDriverNaming::NameNetObject(
        name, [this] { return GetAudioObject(); },
        [this](const char* registryName) {
            if (!CreateDeltaController(registryName))
                return false;
            // It reads the value only when an edit
            // is to go out.
            GetDeltaController()->TickOnlyWhenAsked();
            // What it holds now is its starting state.
            mValue.Agree();
            return true;
        });
    if (!made)
        return;
    emit NetObjectNameChanged();
    if (mAnswered.exchange(false))
        emit answeredChanged();
}

QString cQtSignalSlotContinuousControllerDriver::netObjectName() const
{
    return nDriverNaming::NetObjectName(GetAudioObject());
}

const char* cQtSignalSlotContinuousControllerDriver::GetObjectName() const
{
    return GetAudioObject() ? GetAudioObject()->GetName() : nullptr;
}

void cQtSignalSlotContinuousControllerDriver::DestroyDriver()
{
    if (!GetAudioObject())
        return;
    cPollLockGuard lock;
    DestroyAudioObject();
}

UWORD cQtSignalSlotContinuousControllerDriver::ReadControllerValue()
{
    return CountedRead(mValue.Value());
}

UWORD cQtSignalSlotContinuousControllerDriver::PollControllerValue(bool& changedByUser)
{
    return CountedRead(mValue.Poll(changedByUser));
}

UWORD cQtSignalSlotContinuousControllerDriver::CountedRead(UWORD value)
{
    // Only the Syscall thread counts; the 8-bit counter wraps.
    const UBYTE count = UBYTE(mReadCounter + 1);
    if (count == mReadDivider) {
        mReadCounter = 0;
        emit ControllerValueRead(value);
    } else {
        mReadCounter = count;
    }
    return EncodeLevelTypeValue(value);
}

void cQtSignalSlotContinuousControllerDriver::Announce(UWORD code)
{
    emit ValueChanged(int(code));
    emit ValueChanged(GetFloatForUWORD(code));
    emit ValuePropertyChanged();
}

void cQtSignalSlotContinuousControllerDriver::WriteControllerValue(UWORD value)
{
    const bool stored = mValue.Receive(value);
    if (!mAnswered.exchange(true))
        emit answeredChanged();
    if (stored)
        Announce(value);
}

void cQtSignalSlotContinuousControllerDriver::WriteControllerRange(UWORD minimum, UWORD maximum, bool levelType)
{
    cContinuousControllerWithDeltaDriver::WriteControllerRange(minimum, maximum, levelType);
    emit rangeChanged();
}

void cQtSignalSlotContinuousControllerDriver::setRange(UWORD Min, UWORD Max, bool LevelType)
{
    WriteControllerRange(Min, Max, LevelType);
    emit rangeChanged();
}

float cQtSignalSlotContinuousControllerDriver::valueFromNetworkValue(int NetworkValue) const
{
    return GetFloatForUWORD(ClampValue(NetworkValue));
}

int cQtSignalSlotContinuousControllerDriver::stepFrom(int NetworkValue, int steps) const
{
    return mText.Stepped(UWORD(std::clamp(NetworkValue, 0, 0xFFFF)), steps, GetMinimum(), GetMaximum(), false);
}

int cQtSignalSlotContinuousControllerDriver::codeOf(const QString& text) const
{
    UWORD code = 0;
    return mText.CodeOf(text, GetMinimum(), GetMaximum(), ShownCode(), GetLevelType(), code) ? code : GetNetworkValue();
}

bool cQtSignalSlotContinuousControllerDriver::StoreEdit(UWORD code)
{
    // Without a controller there is nothing to send it: it is the driver's starting state.
    cNetObject* object = GetAudioObject();
    if (!(object ? mValue.Edit(code) : mValue.Set(code)))
        return false;
    // The object's next tick sends it.
    if (object)
        object->RequestOwnTick();
    Announce(code);
    return true;
}

void cQtSignalSlotContinuousControllerDriver::SetNetworkValue(int NetworkValue)
{
    StoreEdit(EncodeLevelTypeValue(ClampValue(NetworkValue)));
}

void cQtSignalSlotContinuousControllerDriver::SetValue(float Value)
{
    if (std::isnan(Value)) {
        DEBUG_ERR_TRACE("Controller position is not a number, ignored, \"%s\"",
                        GetObjectName() ? GetObjectName() : "(unnamed)");
        return;
    }
    StoreEdit(GetUWORDForFloat(Value));
}

void cQtSignalSlotContinuousControllerDriver::SetDb(double dB)
{
    UWORD code = 0;
    if (cCodeText::CodeForDb(dB, code))
        SetNetworkValue(code);
}

int cQtSignalSlotContinuousControllerDriver::AcceleratedSteps(int detents, UWORD range)
{
    if (detents <= 2)
        return detents;
    // A turn moves its own share of the range at least, and more the faster it is; taken from
    // the turn's size in both directions, so that a turn down moves as far as the same turn up.
    const double fraction = std::max(double(detents) / range, LeastEncoderFraction(detents));
    const double steps = std::floor(fraction * range + 0.5);
    // No range is wider than 65535 codes: more steps change nothing.
    return steps > 65535.0 ? 65535 : int(steps);
}

void cQtSignalSlotContinuousControllerDriver::WriteControllerDelta(SWORD delta)
{
    const UWORD range = GetRange();
    if (range == 0)
        return;
    int steps = 0;
    if (range <= kDetentRangeLimit) {
        const int perStep = DetentsPerStep(range);
        const int accumulated = mDeltaRemainder + delta;
        // The remainder keeps the sign of the detents it holds.
        if (accumulated >= perStep || accumulated <= -perStep) {
            steps = accumulated / perStep;
            mDeltaRemainder = SWORD(accumulated % perStep);
        } else {
            mDeltaRemainder = SWORD(accumulated);
            return;
        }
    } else {
        // A zero delta is no turn at all.
        if (delta == 0)
            return;
        const int detents = std::abs(int(delta));
        steps = delta > 0 ? AcceleratedSteps(detents, range) : -AcceleratedSteps(detents, range);
    }
    ApplySteps(steps);
}

void cQtSignalSlotContinuousControllerDriver::ApplySteps(int steps)
{
    const int minimum = GetMinimum();
    const int maximum = GetMaximum();
    // The stored code, with the off of a level-type range taken as its bottom, so that a turn up
    // from off starts at the bottom and not at code 0 below the range.
    const int old = DecodeLevelTypeValue(ReadControllerValue());
    const int target = steps > 0 ? std::min(old + steps, maximum) : std::max(old + steps, minimum);
    // A turn is the user's change as a QML write is: the next tick sends it whatever the
    // controller reads meanwhile.
    StoreEdit(UWORD(target));
    if (DecodeLevelTypeValue(ReadControllerValue()) != old)
        return;
    // Every applied turn moves at least one code while the bound is not reached.
    if (steps > 0 && old < maximum)
        StoreEdit(UWORD(old + 1));
    else if (steps < 0 && old > minimum)
        StoreEdit(UWORD(old - 1));
}
