#pragma once

#include "VNNet/Controls/EditedValue.h"
#include "VNNet/Controls/SwitchObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <mutex>

/// What the byte-valued GUI drivers share: the switch object they own (made when they are named,
/// under the poll lock), the value byte and the read counting behind SwitchRead. Lives on the GUI
/// thread, which writes the value from QML; the switch object reads and writes it on the Syscall
/// thread, so the value and counters are atomics. A QML write is an edit that the object's next
/// tick sends whatever it read meanwhile, and a value from the network does not replace an edit
/// that has not gone out yet (cEditedValue). The most derived class destroys the object in its
/// own destructor, before its reads and writes are gone.
class cQtSwitchDriverBase : public QObject, public cSwitchBaseDriver
{
    Q_OBJECT
    Q_PROPERTY(QString netObjectName READ netObjectName WRITE setNetObjectName NOTIFY netObjectNameChanged)
    /// Whether the network has sent a value since the driver was given its object: until then the
    /// value is only the driver's starting state, which QML does not show as the unit's.
    Q_PROPERTY(bool answered READ answered NOTIFY answeredChanged)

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
    /// Syscall thread: a read as ReadSwitch, after which the value counts as sent; a key's release
    /// held back by this press becomes the change the next tick sends.
    UBYTE PollSwitch(bool& changedByUser) override;
    void ForgetUnsentChange() override;
    bool HasUnsentChange() override { return mValue.EditPending(); }

    /// Makes the driver a key's (a simulated controller key, a front-panel key): a release that
    /// comes before a tick has sent the press is held until that tick and goes out at the next
    /// one, so that a click shorter than a tick is one press rather than none. Set by the maker
    /// before QML uses the driver.
    void SetMomentary(bool momentary) { mMomentary = momentary; }
    bool IsMomentary() const { return mMomentary; }

    UBYTE GetReadDivider() const { return mReadDivider; }
    bool answered() const { return mAnswered; }
    /// Whether a QML write waits for the object's next tick.
    bool EditPending() const { return mValue.EditPending(); }

signals:
    void SwitchRead(int Value);
    void netObjectNameChanged();
    void answeredChanged();
    /// Syscall thread, queued to the driver's own: a key's held release became the value.
    void HeldReleaseTakenInternalSignal();

protected:
    cQtSwitchDriverBase(QObject* parent, UBYTE readDivider);

    /// The constructors' naming: a null name makes no object.
    void NameAtConstruction(const char* name, bool tick);

    UBYTE Value() const { return mValue.Value(); }
    /// A QML write (or an encoder step); false when the byte is already held. Without an object
    /// there is nothing to send it: it is the driver's starting state.
    bool StoreEdit(UBYTE value);
    /// A value from the network: stored unless an edit waits to go out (false then); changed
    /// tells whether the byte moved. Either way the network has answered.
    bool StoreFromNetwork(UBYTE value, bool* changed = nullptr);
    /// GUI thread: announces the value QML reads (a key's held release, once a tick has taken it).
    virtual void AnnounceValue() { }

private:
    /// The count behind SwitchRead.
    void CountRead(UBYTE value);

    cEditedValue<UBYTE> mValue{0};
    std::atomic<bool> mMomentary{false};
    /// A key's: whether a release waits for its press to go out, changed together with the value.
    /// Taken by the GUI thread's edits and the Syscall thread's polls (under the dispatch lock);
    /// a leaf: nothing else is taken while it is held.
    std::mutex mKeyMutex;
    bool mReleaseHeld = false;
    std::atomic<bool> mAnswered{false};
    std::atomic<UBYTE> mReadDivider;
    std::atomic<UBYTE> mReadCounter{0};
};
