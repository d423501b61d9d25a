/*
 * Turns a parameter's value between the form a page binds to and the form the hub handles, and
 * reports changes. A write from QML goes through compare, store, mark dirty and signal, in that
 * order, so listeners find the new state complete and already queued for the hub. A value from the
 * hub skips the dirty mark, which keeps it from being sent straight back. The equality test at the
 * start of these setters also ends the loop in which a signal makes a page write the same value
 * again. The CC and SWORD drivers keep a raw integer and its 0..1 fraction, and the two must
 * change together.
 */
#include "SystemManager/Core/ParamHubDrivers.h"

#include "SystemManager/Core/ParamHub.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

/// The integer nearest to x, halves away from zero.
long Nearest(float x)
{
    return std::lround(x);
}

/// A range bound from QML, brought into what 16 bits hold before it is narrowed.
UWORD UWORDBound(int bound)
{
    return UWORD(std::clamp(bound, 0, 0xFFFF));
}

SWORD SWORDBound(int bound)
{
    // Without the clamp, 40000 would wrap to -25536 when narrowed; here it becomes 32767.
    return SWORD(std::clamp(bound, -0x8000, 0x7FFF));
}

} // namespace

// ---------------------------------------------------------------------------------------------
cParamHubDriver::cParamHubDriver(cParamHub& hub, int index)
    : QObject(&hub)
    , mHub(hub)
    , mIndex(index)
{
}

void cParamHubDriver::SetAnswered(bool answered)
{
    if (answered == mAnswered)
        return;
    mAnswered = answered;
    emit answeredChanged();
}

// ---------------------------------------------------------------------------------------------
cParamHubBoolDriver::cParamHubBoolDriver(cParamHub& hub, int index, bool invert)
    : cParamHubDriver(hub, index)
    , mInvert(invert)
{
}

cParamHubBoolDriver::~cParamHubBoolDriver()
{
    // The pointer is cleared before the call, so a RemoveWatcher made from inside BoolDriverGone
    // finds nothing to remove.
    if (cParamHubBoolWatcher* watcher = std::exchange(mWatcher, nullptr))
        watcher->BoolDriverGone(*this);
}

bool cParamHubBoolDriver::SetWatcher(cParamHubBoolWatcher* watcher)
{
    // Null is refused, while the watcher already in place may register again and gets true.
    if (!watcher || (mWatcher && mWatcher != watcher))
        return false;
    mWatcher = watcher;
    return true;
}

void cParamHubBoolDriver::RemoveWatcher(const cParamHubBoolWatcher* watcher)
{
    // Only the current holder can free the place, so a follower that was refused cannot evict
    // another.
    if (mWatcher == watcher)
        mWatcher = nullptr;
}

cParamHubBoolFollower::~cParamHubBoolFollower()
{
    // Only as its watcher does the driver tell this follower of its end; a connected one may
    // hold a driver that is gone.
    if (mFollowed && mWatching)
        mFollowed->RemoveWatcher(this);
}

// Returns true when the driver exists but its watcher place is taken. The follower then gets no
// BoolParamChanged from it, and the caller has to listen to valueChanged instead. A null driver
// gives false and ends the following.
bool cParamHubBoolFollower::Follow(cParamHubBoolDriver* driver)
{
    mFollowed = driver;
    mWatching = driver && driver->SetWatcher(this);
    return driver && !mWatching;
}

void cParamHubBoolFollower::BoolParamChanged(const cParamHub&, int)
{
    FollowedChanged();
}

void cParamHubBoolFollower::BoolDriverGone(const cParamHubBoolDriver& driver)
{
    // The pointer is only compared, since the driver is in its destructor by now. Clearing both
    // fields keeps the follower's own destructor from calling into it.
    if (&driver == mFollowed) {
        mFollowed = nullptr;
        mWatching = false;
    }
}

// Shared by both setters, so the signal, the watcher and the hub are told in the same order
// whichever side the value came from.
void cParamHubBoolDriver::Changed()
{
    emit valueChanged();
    // Read after the signal: a watcher may have cleared itself meanwhile.
    if (mWatcher)
        mWatcher->BoolParamChanged(mHub, mIndex);
    mHub.BoolDriverChanged(mIndex);
}

void cParamHubBoolDriver::setValue(bool value)
{
    if (value == mValue)
        return;
    mValue = value;
    mHub.setDirty(mIndex);
    Changed();
}

void cParamHubBoolDriver::setValueFromHub(bool value)
{
    if (value == mValue)
        return;
    mValue = value;
    Changed();
}

// ---------------------------------------------------------------------------------------------
cParamHubUBYTEDriver::cParamHubUBYTEDriver(cParamHub& hub, int index)
    : cParamHubDriver(hub, index)
{
}

void cParamHubUBYTEDriver::setValue(UBYTE value)
{
    if (value == mValue)
        return;
    mValue = value;
    mHub.setDirty(mIndex);
    emit valueChanged();
}

void cParamHubUBYTEDriver::setValueFromHub(UBYTE value)
{
    if (value == mValue)
        return;
    mValue = value;
    emit valueChanged();
}

// ---------------------------------------------------------------------------------------------
cParamHubCCDriver::cParamHubCCDriver(cParamHub& hub, int index, UWORD min, UWORD max, bool zeroAtMin, bool zeroInfAtMax)
    : cParamHubDriver(hub, index)
    , mMin(min)
    , mMax(max)
    , mSpan(float(max) - float(min))
    , mZeroAtMin(zeroAtMin)
    , mZeroInfAtMax(zeroInfAtMax)
{
    // The starting code 0 shows where the unit's 0 would: the unit's first 0 is then no change.
    mValue = ValueOf(mRawValue);
}

// The test for 0 must come first, or a raw 0 would fall under the minimum and show as the bottom.
// Codes outside the range show at the nearer end: on 100..200, 150 gives 0.5 and 250 gives 1.
float cParamHubCCDriver::ValueOf(UWORD raw) const
{
    if (raw == 0 && mZeroInfAtMax)
        return 1.0f;
    if (raw <= mMin)
        return 0.0f;
    if (raw >= mMax)
        return 1.0f;
    return float(raw - mMin) / mSpan;
}

UWORD cParamHubCCDriver::RawAt(float fraction) const
{
    return UWORD(long(mMin) + Nearest(fraction * mSpan));
}

// On 100..200, 100 is stored as 0 with mZeroAtMin and as 100 without it. 200 stays 200, but 201
// becomes 0 with mZeroInfAtMax and 200 without it. Since u is a copy, a caller may pass the same
// member as both u and raw.
void cParamHubCCDriver::Clamp(int u, UWORD& raw, float& value) const
{
    if (u == 0 && mZeroInfAtMax) {
        raw = 0;
        value = 1.0f;
    } else if (u <= int(mMin)) {
        raw = mZeroAtMin ? 0 : mMin;
        value = 0.0f;
    } else if (u <= int(mMax)) {
        raw = UWORD(u);
        value = float(u - int(mMin)) / mSpan;
    } else {
        raw = mZeroInfAtMax ? 0 : mMax;
        value = 1.0f;
    }
}

void cParamHubCCDriver::setValue(float value)
{
    if (value == mValue)
        return;
    if (value < 0.0f) {
        mValue = 0.0f;
        mRawValue = mZeroAtMin ? 0 : mMin;
    } else if (value > 1.0f) {
        mValue = 1.0f;
        mRawValue = RawAt(1.0f);
    } else {
        // The fraction is kept as written while the code is rounded: on 100..200, 0.333 stays
        // 0.333 beside code 133, so a slider does not jump to the nearest code.
        mValue = value;
        mRawValue = value == 0.0f ? (mZeroAtMin ? 0 : mMin) : RawAt(value);
    }
    mHub.setDirty(mIndex);
    emit valueChanged();
}

void cParamHubCCDriver::setDB(double dB)
{
    UWORD code = 0;
    // Goes through the integer setter, so the code found is clamped into the range like any other.
    if (cCodeText::CodeForDb(dB, code))
        setValueUWORD(code);
}

void cParamHubCCDriver::setValueUWORD(int value)
{
    // Compared before clamping: with 200 stored on 100..200, a write of 300 ends at 200 again but
    // still signals, so a bound control rereads the value.
    if (value == int(mRawValue))
        return;
    Clamp(value, mRawValue, mValue);
    mHub.setDirty(mIndex);
    emit valueChanged();
}

void cParamHubCCDriver::setRange(int Min, int Max, bool ZeroAtMin)
{
    const UWORD min = UWORDBound(Min);
    const UWORD max = UWORDBound(Max);
    if (min == mMin && max == mMax && ZeroAtMin == mZeroAtMin)
        return;
    mMin = min;
    mMax = max;
    mZeroAtMin = ZeroAtMin;
    mSpan = float(mMax) - float(mMin);
    // Needs the new bounds and span in place. Code 180 on 100..200 becomes 150 with fraction 1
    // when the range shrinks to 100..150.
    Clamp(mRawValue, mRawValue, mValue);
    mHub.setDirty(mIndex);
    emit rangeChanged();
    emit valueChanged();
}

int cParamHubCCDriver::codeOf(const QString& text) const
{
    UWORD code = mRawValue;
    // Nothing is stored here; the caller writes the result if it wants it. On failure the current
    // code is returned, whatever the parser left in the local.
    return mText.CodeOf(text, mMin, mMax, ShownCode(), mZeroAtMin, code) ? code : mRawValue;
}

void cParamHubCCDriver::setValueFromHub(UWORD value)
{
    if (value == mRawValue)
        return;
    // Kept as received even outside the range; only the shown fraction is limited.
    mRawValue = value;
    mValue = ValueOf(value);
    emit valueChanged();
}

// ---------------------------------------------------------------------------------------------
cParamHubSWORDDriver::cParamHubSWORDDriver(cParamHub& hub, int index, SWORD min, SWORD max)
    : cParamHubDriver(hub, index)
    , mMin(min)
    , mMax(max)
    , mSpan(float(max) - float(min))
{
    // As the code: a range that does not start at 0 (a reduction up to 0 dB) shows the starting
    // 0 where the unit's 0 would, since the unit's first 0 is no change.
    mValue = ValueOf(mRawValue);
}

// On -60..0, -15 gives 45 / 60 = 0.75, and the starting 0 shows as 1.
float cParamHubSWORDDriver::ValueOf(SWORD raw) const
{
    if (raw <= mMin)
        return 0.0f;
    if (raw >= mMax)
        return 1.0f;
    return float(int(raw) - int(mMin)) / mSpan;
}

// Unlike the CC driver, no code is reserved for off or for the top, so both ends are stored as the
// bounds themselves.
void cParamHubSWORDDriver::Clamp(int s, SWORD& raw, float& value) const
{
    if (s <= int(mMin)) {
        raw = mMin;
        value = 0.0f;
    } else if (s <= int(mMax)) {
        raw = SWORD(s);
        value = float(s - int(mMin)) / mSpan;
    } else {
        raw = mMax;
        value = 1.0f;
    }
}

void cParamHubSWORDDriver::setValue(float value)
{
    if (value == mValue)
        return;
    if (value < 0.0f) {
        mValue = 0.0f;
        mRawValue = mMin;
    } else if (value > 1.0f) {
        mValue = 1.0f;
        // Added as long because the span can exceed 16 signed bits: on the full range, -32768 +
        // 65535 gives 32767.
        mRawValue = SWORD(long(mMin) + Nearest(mSpan));
    } else {
        mValue = value;
        mRawValue = value == 0.0f ? mMin : SWORD(long(mMin) + Nearest(value * mSpan));
    }
    mHub.setDirty(mIndex);
    emit valueChanged();
}

void cParamHubSWORDDriver::setValueSWORD(int value)
{
    if (value == int(mRawValue))
        return;
    Clamp(value, mRawValue, mValue);
    mHub.setDirty(mIndex);
    emit valueChanged();
}

void cParamHubSWORDDriver::setRange(int Min, int Max)
{
    const SWORD min = SWORDBound(Min);
    const SWORD max = SWORDBound(Max);
    if (min == mMin && max == mMax)
        return;
    mMin = min;
    mMax = max;
    mSpan = float(mMax) - float(mMin);
    // Refits the stored value to the new bounds, which also recomputes the fraction when the value
    // itself stays the same.
    Clamp(mRawValue, mRawValue, mValue);
    mHub.setDirty(mIndex);
    emit rangeChanged();
    emit valueChanged();
}

void cParamHubSWORDDriver::setValueFromHub(SWORD value)
{
    if (value == mRawValue)
        return;
    mRawValue = value;
    mValue = ValueOf(value);
    emit valueChanged();
}

// ---------------------------------------------------------------------------------------------
cParamHubMultiValDriver::cParamHubMultiValDriver(cParamHub& hub, int index, bool isSigned, int itemSize, int count,
                                                 bool fixedSize)
    : cParamHubDriver(hub, index)
    , mSigned(isSigned)
    , mItemSize(itemSize)
    , mFixedSize(fixedSize)
{
    // Starting with count zeros gives CurrentLength the expected length before any value has
    // arrived.
    QList<int> zeros;
    for (int i = 0; i < count; ++i)
        zeros.append(0);
    Store(zeros);
}

// Every change to the list has to pass through here, so that the atomic length follows it. Other
// threads may read that length, but not the list.
void cParamHubMultiValDriver::Store(QList<int> value)
{
    mList = std::move(value);
    mLength.store(mList.size());
}

void cParamHubMultiValDriver::setValue(QList<int> value)
{
    if (mFixedSize && value.size() != mList.size())
        DEBUG_ERR_TRACE("cParamHubMultiValDriver has fixed size %d but attempting to set with %d ints", mList.size(),
                        value.size());
    if (value == mList)
        return;
    Store(std::move(value));
    mHub.setDirty(mIndex);
    emit valueChanged();
}

void cParamHubMultiValDriver::setValueFromHub(QList<int> value)
{
    if (value == mList)
        return;
    Store(std::move(value));
    emit valueChanged();
}

// ---------------------------------------------------------------------------------------------
cParamHubStringDriver::cParamHubStringDriver(cParamHub& hub, int index)
    : cParamHubDriver(hub, index)
{
}

void cParamHubStringDriver::setValue(QString value)
{
    if (value == mText)
        return;
    mText = std::move(value);
    mHub.setDirty(mIndex);
    emit valueChanged();
}

void cParamHubStringDriver::setValueFromHub(QString value)
{
    if (value == mText)
        return;
    mText = std::move(value);
    emit valueChanged();
}

// ---------------------------------------------------------------------------------------------
cParamHubRangeDriver::cParamHubRangeDriver(cParamHub& hub, int index)
    : cParamHubDriver(hub, index)
{
}

void cParamHubRangeDriver::setRangeFromHub(UWORD min, UWORD max, bool zeroAtMin)
{
    // No equality test here: a repeated report signals again. The members are set first, so a slot
    // reading them sees the same range as the signal's arguments.
    mMin = min;
    mMax = max;
    mZeroAtMin = zeroAtMin;
    emit rangeChanged(min, max, zeroAtMin);
}
