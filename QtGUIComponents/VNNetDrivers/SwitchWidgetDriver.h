#pragma once

#include "QtGUIComponents/VNNetDrivers/SwitchControl.h"

#include "VNNet/Controls/SwitchObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>

#include <atomic>

class cNetObject;
class cSwitchControlWidget;

/// Binds a switch control to a switch object (value 4096): the switch's state is the driver's
/// value, or the driver's own byte when there is no control. The object reads and writes it on
/// the Syscall thread, so the signals of a network write come from there. Made and deleted
/// under the poll lock (its object with it); the control is not owned.
class cSwitchWidgetDriver : public QObject, public cSwitchBaseDriver
{
    Q_OBJECT

public:
    /// No QObject parent. With a name the object is made and ticks; the control takes the name.
    cSwitchWidgetDriver(cSwitchControl* control, const char* name);
    cSwitchWidgetDriver(const char* name, cSwitchControl* control, QObject* parent);
    ~cSwitchWidgetDriver() override;

    /// The control's state, or the own value without a control. Any thread.
    UBYTE ReadSwitch() override;
    /// Sets the state; Pressed on every write, StateChanged only when the value moved.
    void WriteSwitch(UBYTE value) override;
    /// As WriteSwitch, without any signal.
    virtual void SetSwitchValue(UBYTE value);

    cSwitchControl* Control() const { return mControl; }

signals:
    void Pressed(UBYTE pressedValue);
    void StateChanged(UBYTE value);

private:
    /// Stores value; returns the value held before.
    UBYTE Store(UBYTE value);

    cSwitchControl* mControl;
    std::atomic<UBYTE> mOwnValue{0};
};

/// The one object through which a switch control is bound to a parameter: a child of the
/// control, it makes the driver under the poll lock, forwards its presses and deletes it, under
/// the lock and once, when the control announces its deletion. GUI thread.
class cSwitchControlDriverWrapper : public QObject
{
    Q_OBJECT

public:
    /// No driver.
    explicit cSwitchControlDriverWrapper(QObject* parent);
    cSwitchControlDriverWrapper(cSwitchControlWidget* widget, const char* name);
    cSwitchControlDriverWrapper(cSwitchControlObject* control, const char* name);
    ~cSwitchControlDriverWrapper() override;

    /// The source's parameter and the switch value, linked both ways; nothing without a driver.
    void Link(const char* source, UWORD parameter, UBYTE remove, UBYTE sync);
    /// The driver's switch object, or null.
    cNetObject* GetAudioObject() const;
    cSwitchWidgetDriver* Driver() const { return mDriver; }

signals:
    void Pressed(UBYTE pressedValue);

protected slots:
    void SwitchControlAboutToBeDeleted();

private:
    void MakeDriver(cSwitchControl* control, const char* name);
    void DeleteDriver();

    cSwitchWidgetDriver* mDriver = nullptr;
};
