#pragma once

#include "QtGUIComponents/VNNetDrivers/ExternalControllerManagerBase.h"

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <atomic>

class cUserControl;
class cVNCCFormat;

/// Something that shows a 16-bit code as a value text and a units text and announces both
/// whenever they change. The widget set's text displays listen to it.
class cValueInterpreterQObject : public QObject
{
    Q_OBJECT

public:
    explicit cValueInterpreterQObject(QObject* parent = nullptr);
    ~cValueInterpreterQObject() override;

    /// Emits the texts of the current state.
    virtual void Broadcast() = 0;
    virtual UWORD GetCurrentValue() const = 0;
    /// Asks for a new code; any thread.
    virtual void EmitInterpretedValue(UWORD value) = 0;

signals:
    void ValueTextChanged(QString ValueText);
    void UnitsTextChanged(QString UnitsText);
    void ValueChanged();
};

/// The value interpreter of a value format: a code, a format (not owned) and an exponent. Changes
/// may be asked for from any thread (the controller drivers ask on the Syscall thread); they are
/// queued to the thread the object lives on, the GUI thread, which applies them and broadcasts.
/// It also wires a widget control to the external-control manager.
class cVNCCValueInterpreterQObject : public cValueInterpreterQObject
{
    Q_OBJECT

public:
    /// format must outlive the object; a broadcast without one emits ValueChanged only.
    cVNCCValueInterpreterQObject(UWORD value, const cVNCCFormat* format, QObject* parent = nullptr);
    /// Clears the manager's fields, without removing links, when its control is the connected one.
    ~cVNCCValueInterpreterQObject() override;

    void Broadcast() override;
    /// The code last broadcast. GUI thread.
    UWORD GetCurrentValue() const override { return mValue; }
    /// Queues the code unless it is the one last asked for. Any thread.
    void EmitInterpretedValue(UWORD value) override;
    /// Any thread.
    void SetExponent(double exponent);
    void SetFormat(const cVNCCFormat* format);

    double Exponent() const { return mExponent; }
    const cVNCCFormat* Format() const { return mFormat; }

    /// The control this interpreter connects, its driver object's name and how the manager
    /// links it. Suspends the control's mouse control exactly when it allows external control.
    void SetExternalControllerParams(cUserControl* control, const char* objectName,
                                     cExternalControllerManagerBase* manager, UWORD valueParameter,
                                     UWORD rangeParameter, cExternalControllerManagerBase::eControlType type);

public slots:
    void ToggleConnection();
    void ConnectionRequested();
    void DisconnectionRequested();

signals:
    void RequestInterpretedValue(UWORD NewValue);
    void RequestExponentChange(double NewExponent);
    void RequestFormatChange(const cVNCCFormat* Format);

private slots:
    void InterpretedValueRequested(UWORD value);
    void ExponentChangeRequested(double exponent);
    void FormatChangeRequested(const cVNCCFormat* format);

private:
    void Connect();
    void Disconnect();
    /// Asks the manager to connect the control (manager and control set).
    void ConnectControl();

    UWORD mValue;
    std::atomic<UWORD> mLastRequested;
    const cVNCCFormat* mFormat;
    double mExponent = 1.0;

    QPointer<cUserControl> mControl;
    // A copy: the driver may rename its object while the interpreter lives.
    QByteArray mObjectName;
    QPointer<cExternalControllerManagerBase> mManager;
    UWORD mValueParameter = 0;
    UWORD mRangeParameter = 0;
    cExternalControllerManagerBase::eControlType mControlType = cExternalControllerManagerBase::VALUE_CONTROL;
};
