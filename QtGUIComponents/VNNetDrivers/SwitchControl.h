#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>

#include <atomic>

/// The discrete state of a switch-like control (a switch widget, or a switch without a face).
/// The user sets it on the GUI thread and a driver on the Syscall thread, so the state is one
/// atomic byte that either may read.
class cSwitchControl
{
public:
    cSwitchControl() = default;
    virtual ~cSwitchControl() = default;
    cSwitchControl(const cSwitchControl&) = delete;
    cSwitchControl& operator=(const cSwitchControl&) = delete;

    virtual void SetState(UBYTE state) = 0;
    virtual void SetName(const char* name) = 0;

    /// Any thread.
    UBYTE GetState() const { return mCurrentState.load(std::memory_order_relaxed); }

protected:
    void StoreState(UBYTE state) { mCurrentState.store(state, std::memory_order_relaxed); }

private:
    std::atomic<UBYTE> mCurrentState{0};
};

/// A switch without a face: a QObject whose derived class decides what a state means. Announces
/// its deletion so that a driver wrapper lets go of it; GUI thread.
class cSwitchControlObject : public QObject, public cSwitchControl
{
    Q_OBJECT

public:
    explicit cSwitchControlObject(QObject* parent = nullptr);
    /// Announces the deletion (AboutToBeDeleted). A derived class calls SignalDeletion in its own
    /// destructor, before its SetState is gone.
    ~cSwitchControlObject() override;

    /// The object name becomes the text; a null name gives an empty one.
    void SetName(const char* name) override;
    void SignalDeletion();

signals:
    void AboutToBeDeleted();
};

/// Queued signals that carry a UBYTE need its meta type; any thread, idempotent.
void RegisterSwitchControlMetaTypes();
