#pragma once

#include "QtGUIComponents/VNNetDrivers/QtSwitchDriverBase.h"

/// One switch byte seen both as a Boolean and as an integer (QML type "QtSignalSlotSwitchDriver").
/// QML writes announce only the property changes; a value from the network announces ValueChanged
/// as well. Made by QML or owned by a backend; GUI thread, with the switch object reading and
/// writing the value on the Syscall thread.
class cQtSignalSlotSwitchDriver : public cQtSwitchDriverBase
{
    Q_OBJECT
    Q_PROPERTY(bool value READ GetValue WRITE setValue NOTIFY ValuePropertyChanged)
    Q_PROPERTY(int integerValue READ GetIntegerValue WRITE SetValue NOTIFY IntegerValuePropertyChanged)

public:
    explicit cQtSignalSlotSwitchDriver(const char* name = nullptr, UBYTE readDivider = kQmlReadDivider,
                                       bool tick = true);
    ~cQtSignalSlotSwitchDriver() override;

    /// A byte other than 0 or 1 is reported and counts as true.
    bool GetValue() const;
    int GetIntegerValue() const { return Value(); }

    void WriteSwitch(UBYTE value) override;

public slots:
    /// Stores the low byte when Value differs from the stored byte.
    void SetValue(int Value);
    void setValue(bool Value);

signals:
    void ValueChanged(int Value);
    void ValueChanged(bool Value);
    /// Every emission also emits IntegerValuePropertyChanged, on the same thread.
    void ValuePropertyChanged();
    void IntegerValuePropertyChanged();
};
