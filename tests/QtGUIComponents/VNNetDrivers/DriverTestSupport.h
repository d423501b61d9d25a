#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QSignalSpy;
class cVNNetMessage;

namespace vntest {

using tBytes = std::vector<UBYTE>;

/// Records the signals of one object in the order they are emitted, with their arguments, as
/// texts such as "ValueChanged(300)". Direct connections: only for objects that emit on the thread
/// that reads the log.
class cSignalLog : public QObject
{
    Q_OBJECT

public:
    /// Watches every signal of watched except QObject's own.
    explicit cSignalLog(QObject* watched);
    ~cSignalLog() override;

    /// What was emitted since the last call.
    QStringList Take();

private slots:
    void Hit();

private:
    QObject* mWatched;
    std::map<int, std::unique_ptr<QSignalSpy>> mSpies; // by signal index
    std::map<int, int> mTaken;                         // arguments already read, by signal index
    std::vector<int> mOrder;
};

/// Counts the emissions of one signal of another object where it lives itself (an automatic
/// connection: queued when the signal comes from another thread), and whether every one was
/// delivered on its own thread.
class cDeliveryCounter : public QObject
{
    Q_OBJECT

public:
    /// signal as QMetaObject::normalizedSignature writes it, e.g. "valueChanged(bool)".
    cDeliveryCounter(QObject* sender, const char* signal);

    int Count() const { return mCount; }
    bool AllOnOwnThread() const { return mAllOnOwnThread; }

private slots:
    void Hit();

private:
    std::atomic<int> mCount{0};
    std::atomic<bool> mAllOnOwnThread{true};
};

/// A unit-side object as the drivers' links meet it: parameters that keep what they are sent, pass
/// it on to their other subscribers and answer a sync-up with what they keep; the test changes them
/// as the unit would. Made and deleted under the poll lock when the Syscall thread runs; the
/// records are read from any thread.
class cUnitParameterObject : public cNetObject
{
public:
    cUnitParameterObject(const char* name, UWORD parameters);
    ~cUnitParameterObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// The unit changes a parameter: keeps it and informs every subscriber. Takes the poll lock.
    void Change(UWORD method, const tBytes& payload);
    /// Sets what a parameter keeps without informing anyone. Takes the poll lock.
    void Keep(UWORD method, const tBytes& payload);
    /// What parameter method was sent, oldest first.
    std::vector<tBytes> Received(UWORD method) const;
    tBytes Kept(UWORD method) const;

private:
    mutable std::mutex mMutex;
    std::map<UWORD, tBytes> mKept;
    std::map<UWORD, std::vector<tBytes>> mReceived;
};

/// Router and system builder, no threads: the test thread delivers the messages and the ticks.
class cDriverFixture : public ::testing::Test
{
protected:
    /// Delivers until the builder has made every queued link.
    static void Settle();
    static void Tick();
    /// Link commands the builder was given so far.
    static ULONG LinksRequested();

    cRecordingEventLogger mLogger;
    cFrameworkScope mScope;
};

inline tBytes Word(UWORD value)
{
    return {UBYTE(value >> 8), UBYTE(value)};
}

} // namespace vntest
