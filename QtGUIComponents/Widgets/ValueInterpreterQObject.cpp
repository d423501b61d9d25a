/*
 * Turns a 16-bit value into value and units texts for display, and links a control's connection
 * requests to an external controller manager. Value, exponent and format changes each go out as a
 * queued signal to this object, whose slot drops repeats, stores the change and calls Broadcast.
 * For the link, SetExternalControllerParams stores the control, manager and parameters; the
 * control's signals then lead to the manager's connect and disconnect calls.
 */
#include "QtGUIComponents/Widgets/ValueInterpreterQObject.h"

#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "QtGUIComponents/Widgets/UserControl.h"

#include "VNNet/Core/DebugTrace.h"

cValueInterpreterQObject::cValueInterpreterQObject(QObject* parent)
    : QObject(parent)
{
}

cValueInterpreterQObject::~cValueInterpreterQObject() = default;

// The starting value also counts as the last one requested, so asking for it first sends nothing,
// and construction itself broadcasts no texts.
cVNCCValueInterpreterQObject::cVNCCValueInterpreterQObject(UWORD value, const cVNCCFormat* format, QObject* parent)
    : cValueInterpreterQObject(parent)
    , mValue(value)
    , mLastRequested(value)
    , mFormat(format)
{
    // Queued even for an emit on the same thread: the slots run later from the event loop of this
    // object's thread, so callers elsewhere do not touch the stored value, exponent or format.
    connect(this, &cVNCCValueInterpreterQObject::RequestInterpretedValue, this,
            &cVNCCValueInterpreterQObject::InterpretedValueRequested, Qt::QueuedConnection);
    connect(this, &cVNCCValueInterpreterQObject::RequestExponentChange, this,
            &cVNCCValueInterpreterQObject::ExponentChangeRequested, Qt::QueuedConnection);
    connect(this, &cVNCCValueInterpreterQObject::RequestFormatChange, this,
            &cVNCCValueInterpreterQObject::FormatChangeRequested, Qt::QueuedConnection);
}

// The manager is told only while it still holds this very control; otherwise the call would
// concern a widget it no longer has connected.
cVNCCValueInterpreterQObject::~cVNCCValueInterpreterQObject()
{
    if (mManager && mControl && mManager->ConnectedWidget() == mControl)
        mManager->WidgetDriverDeleted(mControl);
}

// The atomic exchange compares with the previous request only: 5, 5 queues one signal, while 5, 6,
// 5 queues three.
void cVNCCValueInterpreterQObject::EmitInterpretedValue(UWORD value)
{
    // Repeats stop here, before they are queued.
    if (mLastRequested.exchange(value, std::memory_order_acq_rel) != value)
        emit RequestInterpretedValue(value);
}

void cVNCCValueInterpreterQObject::SetExponent(double exponent)
{
    emit RequestExponentChange(exponent);
}

// Only the pointer is queued, so the format has to exist when the slot runs and for as long as
// Broadcast uses it.
void cVNCCValueInterpreterQObject::SetFormat(const cVNCCFormat* format)
{
    emit RequestFormatChange(format);
}

void cVNCCValueInterpreterQObject::InterpretedValueRequested(UWORD value)
{
    if (value == mValue)
        return;
    mValue = value;
    Broadcast();
}

void cVNCCValueInterpreterQObject::ExponentChangeRequested(double exponent)
{
    if (exponent == mExponent)
        return;
    mExponent = exponent;
    Broadcast();
}

void cVNCCValueInterpreterQObject::FormatChangeRequested(const cVNCCFormat* format)
{
    if (format == mFormat)
        return;
    mFormat = format;
    Broadcast();
}

// The texts go out before ValueChanged, so a slot on that signal can count on them having been
// sent. With DONT_INTERPRET only ValueChanged is emitted. It also follows a new exponent or
// format, when the value itself is unchanged.
void cVNCCValueInterpreterQObject::Broadcast()
{
    if (!mFormat) {
        // Nothing says how to show the code; listeners still learn that it changed.
        DEBUG_ERR_TRACE("No value format to interpret %u", unsigned(mValue));
    } else if (mFormat->vnCCType() != cVNCCFormat::DONT_INTERPRET) {
        const cValueUnitStrings texts = mFormat->InterpretValue(mValue, mExponent);
        emit ValueTextChanged(texts.Value());
        emit UnitsTextChanged(texts.Units());
    }
    emit ValueChanged();
}

void cVNCCValueInterpreterQObject::SetExternalControllerParams(cUserControl* control, const char* objectName,
                                                               cExternalControllerManagerBase* manager,
                                                               UWORD valueParameter, UWORD rangeParameter,
                                                               cExternalControllerManagerBase::eControlType type)
{
    // Has to come before mControl is replaced, since Disconnect works on the stored control.
    if (mControl && mControl != control)
        Disconnect();
    mControl = control;
    mObjectName = QByteArray(objectName);
    mManager = manager;
    mValueParameter = valueParameter;
    mRangeParameter = rangeParameter;
    mControlType = type;
    if (!control)
        return;
    // A control open to external control loses direct mouse control here; for one that is not, any
    // earlier suspension is lifted.
    control->SetMouseControlSuspended(control->IsExternalControlAllowed());
    Connect();
}

void cVNCCValueInterpreterQObject::Connect()
{
    // Unique: the parameters may be given again for the same control.
    connect(mControl, &cUserControl::ToggleConnection, this, &cVNCCValueInterpreterQObject::ToggleConnection,
            Qt::UniqueConnection);
    connect(mControl, &cUserControl::ConnectionRequested, this, &cVNCCValueInterpreterQObject::ConnectionRequested,
            Qt::UniqueConnection);
    connect(mControl, &cUserControl::DisconnectionRequested, this,
            &cVNCCValueInterpreterQObject::DisconnectionRequested, Qt::UniqueConnection);
}

void cVNCCValueInterpreterQObject::Disconnect()
{
    disconnect(mControl, &cUserControl::ToggleConnection, this, &cVNCCValueInterpreterQObject::ToggleConnection);
    disconnect(mControl, &cUserControl::ConnectionRequested, this, &cVNCCValueInterpreterQObject::ConnectionRequested);
    disconnect(mControl, &cUserControl::DisconnectionRequested, this,
               &cVNCCValueInterpreterQObject::DisconnectionRequested);
}

void cVNCCValueInterpreterQObject::ToggleConnection()
{
    if (!mManager || !mControl)
        return;
    if (mControl->IsControlConnected())
        mManager->DisconnectWidget(mControl);
    else
        ConnectControl();
}

void cVNCCValueInterpreterQObject::ConnectionRequested()
{
    if (mManager && mControl && !mControl->IsControlConnected())
        ConnectControl();
}

void cVNCCValueInterpreterQObject::DisconnectionRequested()
{
    // Checked again because PublicRequestDisconnection emits the request without looking at the
    // connection.
    if (mManager && mControl && mControl->IsControlConnected())
        mManager->DisconnectWidget(mControl);
}

// Callers check mManager and mControl first; neither is tested here.
void cVNCCValueInterpreterQObject::ConnectControl()
{
    // An empty name is passed as none, so that the manager refuses it.
    mManager->ConnectWidget(mControl, mObjectName.isEmpty() ? nullptr : mObjectName.constData(), mValueParameter,
                            mRangeParameter, mControlType);
}
