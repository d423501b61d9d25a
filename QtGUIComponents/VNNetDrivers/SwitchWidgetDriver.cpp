/*
 * Ties an on-screen switch to a networked switch object, so that both sides see one value: the
 * control's state, or the driver's own byte when there is no control. Writes from the network
 * enter at WriteSwitch, pass through Store and leave as signals. The wrapper makes the driver,
 * forwards its presses and deletes it when the control announces its end or in its own destructor,
 * whichever comes first.
 */
#include "QtGUIComponents/VNNetDrivers/SwitchWidgetDriver.h"

#include "QtGUIComponents/Widgets/SwitchWidget.h"

#include "VNNet/Core/PollLock.h"

// ---------------------------------------------------------------------------------------------
// cSwitchWidgetDriver

cSwitchWidgetDriver::cSwitchWidgetDriver(cSwitchControl* control, const char* name)
    : cSwitchWidgetDriver(name, control, nullptr)
{
}

cSwitchWidgetDriver::cSwitchWidgetDriver(const char* name, cSwitchControl* control, QObject* parent)
    : QObject(parent)
    , cSwitchBaseDriver(name, true)
    , mControl(control)
{
    RegisterSwitchControlMetaTypes();
    if (mControl)
        mControl->SetName(name);
}

cSwitchWidgetDriver::~cSwitchWidgetDriver()
{
    // Before ReadSwitch is gone: the object must not reach a half-destroyed driver.
    DestroyAudioObject();
}

UBYTE cSwitchWidgetDriver::ReadSwitch()
{
    return mControl ? mControl->GetState() : mOwnValue.load(std::memory_order_relaxed);
}

UBYTE cSwitchWidgetDriver::Store(UBYTE value)
{
    // Read before the store, since WriteSwitch needs the earlier value to tell a change from a
    // repeat.
    const UBYTE old = ReadSwitch();
    if (mControl)
        mControl->SetState(value);
    else
        mOwnValue.store(value, std::memory_order_relaxed);
    return old;
}

void cSwitchWidgetDriver::WriteSwitch(UBYTE value)
{
    const UBYTE old = Store(value);
    emit Pressed(value);
    // Writing 1 over 0 emits both signals; writing 1 over 1 emits Pressed alone.
    if (value != old)
        emit StateChanged(value);
}

void cSwitchWidgetDriver::SetSwitchValue(UBYTE value)
{
    Store(value);
}

// ---------------------------------------------------------------------------------------------
// cSwitchControlDriverWrapper

cSwitchControlDriverWrapper::cSwitchControlDriverWrapper(QObject* parent)
    : QObject(parent)
{
}

cSwitchControlDriverWrapper::cSwitchControlDriverWrapper(cSwitchControlWidget* widget, const char* name)
    : QObject(widget)
{
    if (!widget)
        return;
    MakeDriver(widget, name);
    // Direct, so the driver is gone before the announcing call returns; a queued call could leave
    // it holding a pointer to a deleted control.
    connect(widget, &cSwitchControlWidget::AboutToBeDeleted, this,
            &cSwitchControlDriverWrapper::SwitchControlAboutToBeDeleted, Qt::DirectConnection);
}

cSwitchControlDriverWrapper::cSwitchControlDriverWrapper(cSwitchControlObject* control, const char* name)
    : QObject(control)
{
    if (!control)
        return;
    MakeDriver(control, name);
    connect(control, &cSwitchControlObject::AboutToBeDeleted, this,
            &cSwitchControlDriverWrapper::SwitchControlAboutToBeDeleted, Qt::DirectConnection);
}

cSwitchControlDriverWrapper::~cSwitchControlDriverWrapper()
{
    DeleteDriver();
}

void cSwitchControlDriverWrapper::MakeDriver(cSwitchControl* control, const char* name)
{
    {
        // The driver makes a networked object: the Syscall thread must not reach it half made.
        cPollLockGuard lock;
        mDriver = new cSwitchWidgetDriver(control, name);
    }
    // The connection type is left automatic: a press emitted on the Syscall thread is queued to
    // the wrapper's own thread.
    connect(mDriver, &cSwitchWidgetDriver::Pressed, this, &cSwitchControlDriverWrapper::Pressed);
}

void cSwitchControlDriverWrapper::DeleteDriver()
{
    if (!mDriver)
        return;
    cSwitchWidgetDriver* driver = mDriver;
    // Cleared before the delete, so a second call finds nothing and Link and GetAudioObject no
    // longer reach the dying driver.
    mDriver = nullptr;
    cPollLockGuard lock;
    delete driver;
}

void cSwitchControlDriverWrapper::SwitchControlAboutToBeDeleted()
{
    DeleteDriver();
}

void cSwitchControlDriverWrapper::Link(const char* source, UWORD parameter, UBYTE remove, UBYTE sync)
{
    if (mDriver)
        mDriver->cSwitchBaseDriver::Link(source, parameter, remove, sync, true);
}

cNetObject* cSwitchControlDriverWrapper::GetAudioObject() const
{
    return mDriver ? mDriver->GetAudioObject() : nullptr;
}
