/*
 * Keeps one record of the connected widget, its driver's object name and the linked parameters,
 * filled by ConnectWidget and emptied by ClearFields. Links are added and removed from that
 * record, so it has to be filled in before a link is queued and still be intact when the removals
 * are. Detaching removes the links and tells the widget, whereas the deletion of a widget or its
 * driver only empties the record.
 */
#include "QtGUIComponents/VNNetDrivers/ExternalControllerManagerBase.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SystemBuilder.h"

cExternalControllerManagerBase::cExternalControllerManagerBase(QObject* parent)
    : QObject(parent)
{
}

cExternalControllerManagerBase::~cExternalControllerManagerBase() = default;

void cExternalControllerManagerBase::ConnectWidget(QObject* Object, const char* ObjectName, UWORD ValueParameter,
                                                   UWORD RangeParameter,
                                                   cExternalControllerManagerBase::eControlType ControlType)
{
    // A control whose driver has no networked object has nothing to link; refusing keeps the
    // connected widget as it is rather than detaching it for nothing.
    if (!Object || !ObjectName || !*ObjectName) {
        DEBUG_ERR_TRACE("External control refused: %s",
                        Object ? "the control's driver has no object name" : "no control given");
        return;
    }
    // This also runs when Object is the connected widget already: its old links have to be removed
    // before the fields that describe them are overwritten.
    if (mConnectedWidget)
        DetachConnectedWidget();

    mConnectedWidget = Object;
    mObjectName = QByteArray(ObjectName);
    mValueParameter = ValueParameter;
    mRangeParameter = RangeParameter;
    connect(this, SIGNAL(ConnectedToExternalControlSignal()), Object, SLOT(ConnectedToExternalControl()));
    connect(this, SIGNAL(DisconnectedFromExternalControlSignal()), Object, SLOT(DisconnectedFromExternalControl()));
    connect(Object, &QObject::destroyed, this, &cExternalControllerManagerBase::WidgetDeleted);

    // A range parameter of 0 means that there is no range link; DetachConnectedWidget makes the
    // same test, so additions and removals stay paired.
    if (mRangeParameter != 0)
        QueueLink(true, true, false);
    bool sync = false;
    // The controller's parameter is chosen before the value link is queued, because QueueLink
    // reads it from the field.
    switch (ControlType) {
    case VALUE_CONTROL:
        mControllerParameter = kControllerValueParameter;
        sync = true;
        break;
    case DELTA_CONTROL: mControllerParameter = kControllerDeltaParameter; break;
    default:
        DEBUG_ERR_TRACE("Unhandled eControlType");
        mControllerParameter = 0;
        break;
    }
    QueueLink(false, sync, false);
    emit ConnectedToExternalControlSignal();
}

void cExternalControllerManagerBase::DisconnectWidget(QObject* Object)
{
    if (Object && Object == mConnectedWidget)
        DetachConnectedWidget();
}

void cExternalControllerManagerBase::DisconnectCurrentWidget()
{
    // Goes through the virtual slot, so that a derived manager's override sees this way of
    // disconnecting too.
    if (mConnectedWidget)
        DisconnectWidget(mConnectedWidget);
}

void cExternalControllerManagerBase::DisconnectThisWidget(QObject* Object)
{
    if (Object && Object == mConnectedWidget)
        DisconnectWidget(Object);
}

// Widget is only compared by address: QObject emits destroyed from its own destructor, when the
// derived parts are already gone.
void cExternalControllerManagerBase::WidgetDeleted(QObject* Widget)
{
    // The widget is being destroyed: Qt ends its connections itself.
    if (Widget && Widget == mConnectedWidget)
        ClearFields();
}

void cExternalControllerManagerBase::WidgetDriverDeleted(QObject* Widget)
{
    if (Widget && Widget == mConnectedWidget)
        SetNULL();
}

void cExternalControllerManagerBase::SetNULL()
{
    // The widget lives on: left connected, it would hear the next widget's confirmations.
    if (mConnectedWidget)
        ReleaseSignals(mConnectedWidget);
    ClearFields();
}

// The order matters: the removals need the stored name and parameters, the signal needs the
// connection to the widget, and ReleaseSignals needs the pointer, so the fields are cleared last.
void cExternalControllerManagerBase::DetachConnectedWidget()
{
    if (mRangeParameter != 0)
        QueueLink(true, false, true);
    QueueLink(false, false, true);
    emit DisconnectedFromExternalControlSignal();
    ReleaseSignals(mConnectedWidget);
    ClearFields();
}

// For a non-linear driver the step, 4100, is linked to the controller's 4096, and the step range,
// 4101, to its 4098.
void cExternalControllerManagerBase::QueueLink(bool range, bool sync, bool remove)
{
    const UWORD sourceParameter = range ? mRangeParameter : mValueParameter;
    const UWORD destinationParameter = range ? kControllerRangeParameter : mControllerParameter;
    // The range goes to the controller only; values and deltas go both ways.
    QueueParameterLink(mObjectName.constData(), sourceParameter, GetControllerObjectName(), destinationParameter, sync,
                       !range, remove);
}

void cExternalControllerManagerBase::ReleaseSignals(QObject* Widget)
{
    // Widget must not be null here: Qt reads a null receiver as any receiver and would end all
    // connections of the manager's signals.
    disconnect(this, nullptr, Widget, nullptr);
    disconnect(Widget, nullptr, this, nullptr);
}

void cExternalControllerManagerBase::ClearFields()
{
    mConnectedWidget = nullptr;
    mObjectName.clear();
    mValueParameter = 0;
    mRangeParameter = 0;
    mControllerParameter = 0;
}
