#pragma once

#include "QtGUIComponents/VNNetDrivers/QtSwitchDriverBase.h"

/// An on/off value between QML and one networked switch parameter (QML type
/// "QtBooleanSwitchDriver"). Made by QML or owned by a backend; GUI thread, with the switch object
/// reading and writing the value on the Syscall thread.
class cQtBooleanSwitchDriver : public cQtSwitchDriverBase
{
    Q_OBJECT
    Q_PROPERTY(bool value READ GetValue WRITE setValue NOTIFY valueChanged)

public:
    explicit cQtBooleanSwitchDriver(const char* name = nullptr, UBYTE readDivider = kQmlReadDivider, bool tick = true,
                                    QObject* parent = nullptr);
    cQtBooleanSwitchDriver(QObject* parent, const char* name, UBYTE readDivider, bool tick);
    ~cQtBooleanSwitchDriver() override;

    /// A byte other than 0 or 1 is reported and counts as true.
    bool GetValue() const;

    void WriteSwitch(UBYTE value) override;

public slots:
    void setValue(bool Value);

signals:
    void valueChanged(bool Value);
    void ValuePropertyChanged();

protected:
    void AnnounceValue() override;
};

/// A byte shown as an integer, for multi-state choices and LED colours (QML type
/// "QtIntegerSwitchDriver"). Made by QML or owned by a backend; threads as cQtBooleanSwitchDriver.
class cQtIntegerSwitchDriver : public cQtSwitchDriverBase
{
    Q_OBJECT
    Q_PROPERTY(int integerValue READ GetIntegerValue WRITE SetValue NOTIFY ValueChanged)
    Q_PROPERTY(int value READ GetIntegerValue WRITE SetValue NOTIFY ValueChanged)

public:
    explicit cQtIntegerSwitchDriver(const char* name = nullptr, UBYTE readDivider = kQmlReadDivider, bool tick = true,
                                    QObject* parent = nullptr);
    cQtIntegerSwitchDriver(QObject* parent, const char* name, UBYTE readDivider, bool tick);
    ~cQtIntegerSwitchDriver() override;

    int GetIntegerValue() const { return Value(); }

    void WriteSwitch(UBYTE value) override;

public slots:
    /// Stores the low byte of Value when Value differs from the stored byte, and announces Value
    /// itself.
    void SetValue(int Value);
    void setValue(int Value) { SetValue(Value); }

signals:
    void ValueChanged(int Value);

protected:
    void AnnounceValue() override;
};
