#include "QtGUIComponents/VNNetDrivers/QtSwitchDriverBase.h"

#include "QtGUIComponents/VNNetDrivers/DriverNaming.h"

#include "VNNet/Core/PollLock.h"

cQtSwitchDriverBase::cQtSwitchDriverBase(QObject* parent, UBYTE readDivider)
    : QObject(parent), cSwitchBaseDriver(nullptr, false), mReadDivider(readDivider)
{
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
    const bool made = nDriverNaming::NameNetObject(name, [this] { return GetAudioObject(); },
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
    const bool stored = mValue.Edit(value);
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
    const UBYTE value = mValue.Poll(changedByUser);
    CountRead(value);
    return value;
}

bool cQtSwitchDriverBase::StoreFromNetwork(UBYTE value, bool* changed)
{
    const bool stored = mValue.Receive(value, changed);
    if (!mAnswered.exchange(true))
        emit answeredChanged();
    return stored;
}
