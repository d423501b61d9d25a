#pragma once

#include "VNNet/Core/Controls/SwitchObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>

/// What the byte-valued GUI drivers share: the switch object they own (made when they are named,
/// under the poll lock), the value byte and the read counting behind SwitchRead. Lives on the GUI
/// thread, which writes the value from QML; the switch object reads and writes it on the Syscall
/// thread, so the value and counters are atomics. The most derived class destroys the object in
/// its own destructor, before its reads and writes are gone.
class cQtSwitchDriverBase : public QObject, public cSwitchBaseDriver
{
    Q_OBJECT
    Q_PROPERTY(QString netObjectName READ netObjectName WRITE setNetObjectName NOTIFY netObjectNameChanged)

public:
    static constexpr UBYTE kQmlReadDivider = 50;

    ~cQtSwitchDriverBase() override;

    /// Any thread; takes the poll lock. See nDriverNaming::NameNetObject: an empty name or the
    /// current one does nothing, a new one replaces the current object, a refused one keeps it.
    void setNetObjectName(const QString& name, bool tick = true);
    QString netObjectName() const;
    /// The registry name, or null when there is no object.
    const char* GetObjectName() const;
    /// Deletes the switch object under the poll lock; the driver keeps its value and can be named
    /// again. Any thread.
    void DestroyDriver();

    /// Syscall thread: counts the read and emits SwitchRead every read-divider-th time (every
    /// 256th with a divider of 0).
    UBYTE ReadSwitch() override;

    UBYTE GetReadDivider() const { return mReadDivider; }

signals:
    void SwitchRead(int Value);
    void netObjectNameChanged();

protected:
    cQtSwitchDriverBase(QObject* parent, UBYTE readDivider);

    /// The constructors' naming: a null name makes no object.
    void NameAtConstruction(const char* name, bool tick);

    std::atomic<UBYTE> mValue{0};

private:
    std::atomic<UBYTE> mReadDivider;
    std::atomic<UBYTE> mReadCounter{0};
};
