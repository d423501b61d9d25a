#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <mutex>

/// The networked object of a text parameter (4096): sends the text at once when its driver changes
/// it and announces a text that arrives, in Latin-1 with a terminating zero both ways, as the
/// parameter hubs carry texts. Owned by its cQtSignalSlotStringDriver, made and deleted under the
/// poll lock; SendStringMessage runs on the GUI thread, the rest on the Syscall thread.
class cStringNetObject : public QObject, public cNetObject
{
    Q_OBJECT

public:
    static constexpr UWORD kTextParameter = PARAMETER_BASE;

    explicit cStringNetObject(const char* name);
    ~cStringNetObject() override;

    /// GUI thread: stores and sends a text that differs from the one last sent or received; takes
    /// the poll lock around the store and the send, and its own mutex inside it.
    void SendStringMessage(const QString& text);
    QString GetText() const;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

signals:
    void StringChanged(QString String);

private:
    // Lock order: the poll lock before mMutex; the poll lock is never taken while mMutex is held.
    mutable std::mutex mMutex;
    QString mText;
};

/// A text between QML and the network through its owned cStringNetObject. Owned by whoever made it;
/// GUI thread: texts from the network arrive through a queued signal.
class cQtSignalSlotStringDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString netObjectName READ netObjectName WRITE setNetObjectName)
    Q_PROPERTY(QString value READ GetValue WRITE SetValue NOTIFY ValueChanged)

public:
    explicit cQtSignalSlotStringDriver(const char* name = nullptr);
    /// Deletes the object under the poll lock.
    ~cQtSignalSlotStringDriver() override;

    /// Takes the poll lock. An empty name or the current one does nothing, a new one replaces the
    /// current object, a refused one keeps it. Emits nothing.
    void setNetObjectName(const QString& name);
    QString netObjectName() const;
    const char* GetObjectName() const;
    cStringNetObject* GetNetObject() const { return mNetObject.get(); }

    QString GetValue() const { return mText; }

public slots:
    /// Stores, announces and sends a changed text.
    void SetValue(QString Value);

signals:
    void ValueChanged();

private slots:
    /// A text from the network: stored and announced, never sent back; dropped when the object
    /// has since sent another.
    void SetValueFromNetwork(QString Value);

private:
    QString mText;
    std::unique_ptr<cStringNetObject> mNetObject;
};
