#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>

/// Attaches one user control at a time to an external controller: links the parameters of the
/// control's driver object to the controller's networked object through the system builder and
/// tells the controls through their slots ConnectedToExternalControl() and
/// DisconnectedFromExternalControl(), reached by name, so that controls of any class take part.
/// Abstract: a derived manager names the controller's object. Owns nothing (no widget, no
/// driver, no link); GUI thread.
class cExternalControllerManagerBase : public QObject
{
    Q_OBJECT

public:
    // Fixed to int: another value is a caller's fault to report, not undefined behaviour.
    enum eControlType : int
    {
        VALUE_CONTROL = 0,
        DELTA_CONTROL = 1
    };

    /// The controller's parameters the links reach.
    static constexpr UWORD kControllerValueParameter = 4096;
    static constexpr UWORD kControllerRangeParameter = 4098;
    static constexpr UWORD kControllerDeltaParameter = 4100;

    explicit cExternalControllerManagerBase(QObject* parent = nullptr);
    /// Queues no removals: links outlive the manager as they outlive a deleted control.
    ~cExternalControllerManagerBase() override;

    /// The registry name of the controller's networked object.
    virtual const char* GetControllerObjectName() = 0;

    void DisconnectCurrentWidget();
    /// Detaches Object when it is the connected widget.
    void DisconnectThisWidget(QObject* Object);
    /// Forgets the connected widget of a deleted driver: no link is removed, no signal emitted.
    void WidgetDriverDeleted(QObject* Widget);
    /// Forgets the connected widget unconditionally, as WidgetDriverDeleted does.
    void SetNULL();

    QObject* ConnectedWidget() const { return mConnectedWidget; }
    /// The connected driver object's name; empty when none is connected.
    const QByteArray& ObjectName() const { return mObjectName; }
    UWORD ValueParameter() const { return mValueParameter; }
    UWORD RangeParameter() const { return mRangeParameter; }
    UWORD ControllerParameter() const { return mControllerParameter; }

public slots:
    /// Detaches the connected widget, then links Object's driver object (ObjectName) to the
    /// controller and tells Object. Refused, with a report, for a null Object or an empty name:
    /// nothing changes then.
    virtual void ConnectWidget(QObject* Object, const char* ObjectName, UWORD ValueParameter, UWORD RangeParameter,
                               cExternalControllerManagerBase::eControlType ControlType);
    /// Removes the links of Object and tells it, when it is the connected widget.
    virtual void DisconnectWidget(QObject* Object);

signals:
    void ConnectedToExternalControlSignal();
    void DisconnectedFromExternalControlSignal();

private slots:
    void WidgetDeleted(QObject* Widget);

private:
    /// Queues the removal of the connected widget's links, tells it and lets it go.
    void DetachConnectedWidget();
    /// Queues one link of the connected widget: the range link or the value link.
    void QueueLink(bool range, bool sync, bool remove);
    /// Ends every connection between the manager and Widget, which is still alive.
    void ReleaseSignals(QObject* Widget);
    void ClearFields();

    QObject* mConnectedWidget = nullptr;
    // A copy: the driver that owns the name may free it before the links are removed.
    QByteArray mObjectName;
    UWORD mValueParameter = 0;
    UWORD mRangeParameter = 0;
    UWORD mControllerParameter = 0;
};
