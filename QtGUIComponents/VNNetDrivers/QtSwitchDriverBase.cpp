#include "QtGUIComponents/VNNetDrivers/QtSwitchDriverBase.h"

#include "QtGUIComponents/VNNetDrivers/DriverNaming.h"

#include "VNNet/Core/PollLock.h"

cQtSwitchDriverBase::cQtSwitchDriverBase(QObject* parent, UBYTE readDivider)
    : QObject(parent)
    , cSwitchBaseDriver(nullptr, false)
    , mReadDivider(readDivider)
{
    connect(
        this, &cQtSwitchDriverBase::HeldReleaseTakenInternalSignal, this, [this] { AnnounceValue(); },
        Qt::QueuedConnection);
}

cQtSwitchDriverBase::~cQtSwitchDriverBase()
{
    // Normally gone already (the most derived destructor destroys it); never left to the bases.
    DestroyDriver();
}

void cQtSwitchDriverBase::NameAtConstruction(const char* name, bool tick)
{
    if (name)
        setNetObjectName(QString::fromLocal8Bit(name), tick);
}

void cQtSwitchDriverBase::setNetObjectName(const QString& name, bool tick)
{
    const bool made = nDriverNaming::NameNetObject(
        name, [this] { return GetAudioObject(); },
        [&](const char* registryName) {
            if (!CreateSwitchObject(registryName, tick))
                return false;
            // It reads the value only when an edit
            // is to go out.
            if (tick)
                GetSwitchObject()->TickOnlyWhenAsked();
            // What it holds now is its starting state.
            mValue.Agree();
            return true;
        });
    if (!made)
        return;
    emit netObjectNameChanged();
    if (mAnswered.exchange(false))
        emit answeredChanged();
}

QString cQtSwitchDriverBase::netObjectName() const
{
    return nDriverNaming::NetObjectName(GetAudioObject());
}

const char* cQtSwitchDriverBase::GetObjectName() const
{
    return GetAudioObject() ? GetAudioObject()->GetName() : nullptr;
}

void cQtSwitchDriverBase::DestroyDriver()
{
    if (!GetAudioObject())
        return;
    cPollLockGuard lock;
    DestroyAudioObject();
}

bool cQtSwitchDriverBase::StoreEdit(UBYTE value)
{
    cNetObject* object = GetAudioObject();
    if (!object)
        return mValue.Set(value);
    bool stored = false;
    if (mMomentary) {
        std::lock_guard<std::mutex> lock(mKeyMutex);
        // Taken back now, the press would never go out: the key stays down until the tick sends
        // the press, and the release follows at the next one.
        if (value == 0 && mValue.Value() != 0 && mValue.EditPending()) {
            mReleaseHeld = true;
            return false;
        }
        mReleaseHeld = false;
        stored = mValue.Edit(value);
    } else {
        stored = mValue.Edit(value);
    }
    // The object's next tick sends it.
    object->RequestOwnTick();
    return stored;
}

void cQtSwitchDriverBase::CountRead(UBYTE value)
{
    // Only the Syscall thread counts; the 8-bit counter wraps.
    const UBYTE count = UBYTE(mReadCounter + 1);
    if (count == mReadDivider) {
        mReadCounter = 0;
        emit SwitchRead(value);
    } else {
        mReadCounter = count;
    }
}

UBYTE cQtSwitchDriverBase::ReadSwitch()
{
    const UBYTE value = mValue.Value();
    CountRead(value);
    return value;
}

UBYTE cQtSwitchDriverBase::PollSwitch(bool& changedByUser)
{
    if (!mMomentary) {
        const UBYTE value = mValue.Poll(changedByUser);
        CountRead(value);
        return value;
    }
    UBYTE value = 0;
    bool released = false;
    {
        std::lock_guard<std::mutex> lock(mKeyMutex);
        value = mValue.Poll(changedByUser);
        // The press goes out now; the held release is the edit the object's next tick sends (it
        // asks for that tick while an edit is pending).
        if (mReleaseHeld) {
            mReleaseHeld = false;
            released = mValue.Edit(0);
        }
    }
    CountRead(value);
    if (released)
        emit HeldReleaseTakenInternalSignal();
    return value;
}

void cQtSwitchDriverBase::ForgetUnsentChange()
{
    std::lock_guard<std::mutex> lock(mKeyMutex);
    // The press it would have followed is dropped too.
    mReleaseHeld = false;
    mValue.Agree();
}

bool cQtSwitchDriverBase::StoreFromNetwork(UBYTE value, bool* changed)
{
    const bool stored = mValue.Receive(value, changed);
    if (!mAnswered.exchange(true))
        emit answeredChanged();
    return stored;
}
