/*
 * Carries the requests of QML controls to their drivers and to the external-controller manager,
 * and carries changes back as signals. Attaching is a round trip: a toggle asks the manager, and
 * the connected state changes only when a confirmation slot is called. The continuous backend
 * turns driver codes into positions between 0 and 1; the list backend keeps descriptions parallel
 * to the driver's values by index. Both go on answering with neutral results once their driver is
 * gone.
 */
#include "QtGUIComponents/qml/QMLUserControl.h"

#include "QtGUIComponents/QmlVariantListModel.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotListBoxDriver.h"

#include "VNNet/Controls/SwitchObject.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// cQMLUserControl

cQMLUserControl::cQMLUserControl(const cControlData& data, QObject* parent)
    : QObject(parent)
    , cControlData(data)
{
}

// The derived parts are already destroyed when this is emitted, so receivers may use the sender
// only as a cQMLUserControl. After SignalDeletion they are told a second time.
cQMLUserControl::~cQMLUserControl()
{
    emit AboutToBeDeleted();
}

void cQMLUserControl::SignalDeletion()
{
    emit AboutToBeDeleted();
}

bool cQMLUserControl::IsManagersWidget() const
{
    const cExternalControllerManagerBase* manager = Manager();
    return manager && manager->ConnectedWidget() == this;
}

void cQMLUserControl::SetDisplayAsConnected(bool display)
{
    if (display == mDisplayAsConnected)
        return;
    mDisplayAsConnected = display;
    emit displayAsConnectedChanged(display);
}

// The flag is set before the signals, so receivers already read the control as connected. A
// control that was shown as attached beforehand emits ConnectionChanged without
// displayAsConnectedChanged.
void cQMLUserControl::ConnectedToExternalControl()
{
    if (mConnected)
        return;
    mConnected = true;
    SetDisplayAsConnected(true);
    emit ConnectionChanged(true);
}

void cQMLUserControl::DisconnectedFromExternalControl()
{
    if (!mConnected)
        return;
    mConnected = false;
    SetDisplayAsConnected(false);
    emit ConnectionChanged(false);
}

void cQMLUserControl::DisplayAsConnectedToExternalControl()
{
    SetDisplayAsConnected(true);
}

void cQMLUserControl::DisplayAsDisconnectedFromExternalControl()
{
    SetDisplayAsConnected(false);
}

void cQMLUserControl::PublicToggleConnection()
{
    if (MayConnect())
        emit ToggleConnection();
}

void cQMLUserControl::PublicRequestConnection()
{
    if (MayConnect())
        emit ConnectionRequested();
}

void cQMLUserControl::PublicRequestDisconnection()
{
    if (MayConnect())
        emit DisconnectionRequested();
}

// Leaves mConnected alone: until a confirmation arrives, a further call asks to connect again. If
// this control counts as connected but the manager holds another widget, nothing happens. Whether
// the control may connect is not tested here.
void cQMLUserControl::RequestToggleExternalControl(const char* ObjectName, UWORD ValueParameter, UWORD RangeParameter,
                                                   cExternalControllerManagerBase::eControlType ControlType)
{
    cExternalControllerManagerBase* manager = Manager();
    if (!manager)
        return;
    if (!mConnected)
        // A null name (a driver without an object) is refused by the manager with a report.
        manager->ConnectWidget(this, ObjectName, ValueParameter, RangeParameter, ControlType);
    else if (IsManagersWidget())
        manager->DisconnectWidget(this);
}

// ---------------------------------------------------------------------------------------------
// cQMLContinuousControllerBackend

cQMLContinuousControllerBackend::cQMLContinuousControllerBackend(const char* name, const cControlData& data,
                                                                 UWORD lower, UWORD upper, bool levelType)
    : cQMLUserControl(data, nullptr)
    , mDriver(new cQtSignalSlotContinuousControllerDriver(this, name, lower, upper, levelType, kReadInterval))
{
    connect(mDriver, qOverload<float>(&cQtSignalSlotContinuousControllerDriver::ValueChanged), this,
            &cQMLContinuousControllerBackend::ValueChanged);
    connect(mDriver, &cQtSignalSlotContinuousControllerDriver::ValuePropertyChanged, this,
            &cQMLContinuousControllerBackend::ValuePropertyChanged);
    connect(mDriver, &cQtSignalSlotContinuousControllerDriver::rangeChanged, this,
            &cQMLContinuousControllerBackend::rangeChanged);
}

cQMLContinuousControllerBackend::~cQMLContinuousControllerBackend()
{
    DestroyDriver();
}

void cQMLContinuousControllerBackend::DestroyDriver()
{
    // The driver's own destructor takes its object away under the poll lock.
    delete mDriver;
    // Nulling sends the methods below down their no-driver path and makes the destructor's call
    // harmless after an explicit one.
    mDriver = nullptr;
}

// Clamps the code into the range and scales it linearly. In 1000..5000, code 2000 gives 1000 /
// 4000 = 0.25, and 6000 counts as 5000 and gives 1.
double cQMLContinuousControllerBackend::PositionOf(UWORD code) const
{
    if (!mDriver)
        return 0.0;
    const UWORD lower = mDriver->GetMinimum();
    const UWORD upper = mDriver->GetMaximum();
    // An empty or reversed range counts as span 0 and ends at position 0. Without the test, 10..5
    // would wrap to a span of 65531 in 16 bits.
    const UWORD span = upper > lower ? UWORD(upper - lower) : 0;
    const UWORD clamped = std::max(std::min(code, upper), lower);
    if (span == 0 || (mDriver->GetLevelType() && clamped == 0))
        return 0.0;
    return double(clamped - lower) / double(span);
}

double cQMLContinuousControllerBackend::Value() const
{
    return mDriver ? PositionOf(UWORD(mDriver->GetNetworkValue())) : 0.0;
}

// The zero point is clamped like any code: the range 0..65535 puts it at about 0.5, 0..16383 at 1
// and 40000..50000 at 0.
double cQMLContinuousControllerBackend::zeroValue() const
{
    return PositionOf(kZeroPoint);
}

UWORD cQMLContinuousControllerBackend::NetworkValue() const
{
    return mDriver ? UWORD(mDriver->GetNetworkValue()) : 0;
}

int cQMLContinuousControllerBackend::Range() const
{
    return mDriver ? mDriver->GetRange() : 0;
}

void cQMLContinuousControllerBackend::LinkRange(const char* source, UWORD parameter, UBYTE remove)
{
    if (mDriver)
        mDriver->LinkRange(source, parameter, remove);
}

void cQMLContinuousControllerBackend::Link(const char* source, UWORD parameter, UBYTE remove, bool bidirectional)
{
    if (mDriver)
        mDriver->Link(source, parameter, remove, bidirectional);
}

void cQMLContinuousControllerBackend::ReverseLinkRange(const char* destination, UWORD parameter, UBYTE remove)
{
    if (mDriver)
        mDriver->ReverseLinkRange(destination, parameter, remove);
}

void cQMLContinuousControllerBackend::ReverseLink(const char* destination, UWORD parameter, UBYTE remove,
                                                  bool bidirectional)
{
    if (mDriver)
        mDriver->ReverseLink(destination, parameter, remove, bidirectional);
}

void cQMLContinuousControllerBackend::requestToggleExternalControl()
{
    RequestToggleExternalControl(mDriver ? mDriver->GetObjectName() : nullptr, M_CONTINUOUS_CONTROLLER_VALUE,
                                 M_CONTINUOUS_CONTROLLER_RANGE, cExternalControllerManagerBase::VALUE_CONTROL);
}

void cQMLContinuousControllerBackend::SetValue(double Value)
{
    if (mDriver)
        mDriver->SetValue(float(Value));
}

void cQMLContinuousControllerBackend::SetNetworkValue(int NetworkValue)
{
    if (mDriver)
        mDriver->SetNetworkValue(NetworkValue);
}

void cQMLContinuousControllerBackend::setRange(UWORD Min, UWORD Max, bool LevelType)
{
    // The driver announces the new range itself (rangeChanged), and so does this backend.
    if (mDriver)
        mDriver->WriteControllerRange(Min, Max, LevelType);
}

void cQMLContinuousControllerBackend::requstDisplayAsConnectedToExternalControl()
{
    // A control that may be attached shows only whether it is.
    if (!MayConnect())
        DisplayAsConnectedToExternalControl();
}

// Needs the same test as its counterpart: for an attachable control, a release would otherwise
// switch off the display while the connection persists.
void cQMLContinuousControllerBackend::requstDisplayAsDisconnectedFromExternalControl()
{
    if (!MayConnect())
        DisplayAsDisconnectedFromExternalControl();
}

// ---------------------------------------------------------------------------------------------
// cQMLListBoxBackend

cQMLListBoxBackend::cQMLListBoxBackend(const char* name, const QStringList& descriptions, const QList<UBYTE>& values,
                                       const cControlData& data, QObject* parent)
    : cQMLUserControl(data, parent)
    , mDriver(new cQtSignalSlotListBoxDriver(parent, name, values, kReadInterval))
    , mDescriptions(new QQmlVariantListModel(this))
{
    QVariantList items;
    for (const QString& description : descriptions)
        items.append(description);
    mDescriptions->appendList(items);
    // Either driver signal leads to the one slot that announces index, description and value
    // together, so a change raising both is announced twice.
    connect(mDriver, &cQtSignalSlotListBoxDriver::ValueChanged, this, &cQMLListBoxBackend::driverValueChanged);
    connect(mDriver, &cQtSignalSlotListBoxDriver::CurrentIndexChanged, this, &cQMLListBoxBackend::driverValueChanged);
}

cQMLListBoxBackend::~cQMLListBoxBackend()
{
    // A sibling: the parent may have deleted it first.
    delete mDriver.data();
}

cQtSignalSlotListBoxDriver* cQMLListBoxBackend::Driver() const
{
    return mDriver.data();
}

int cQMLListBoxBackend::currentIndex() const
{
    return mDriver ? mDriver->GetCurrentIndex() : -1;
}

int cQMLListBoxBackend::value() const
{
    return mDriver ? mDriver->GetValueByte() : 0;
}

QString cQMLListBoxBackend::currentDescription() const
{
    const int index = currentIndex();
    // Having no current item is a normal state and gives an empty text without a report; an index
    // past the descriptions means the two lists have drifted apart.
    if (index < 0)
        return QString();
    if (index >= mDescriptions->count()) {
        DEBUG_ERR_TRACE("List box index out of range");
        return QString();
    }
    return mDescriptions->get(index).toString();
}

// The two appends must stay paired, because the driver's index is used directly to look up the
// description. Without a driver only the description is added.
void cQMLListBoxBackend::AddItem(UBYTE value, const QString& description)
{
    if (mDriver)
        mDriver->AddValue(value);
    mDescriptions->append(description);
}

void cQMLListBoxBackend::Clear()
{
    // The driver's list goes first, so that no index is left pointing into emptied descriptions.
    if (mDriver)
        mDriver->ClearValues();
    mDescriptions->clear();
}

void cQMLListBoxBackend::Link(const char* source, UWORD parameter, UBYTE remove, UBYTE sync)
{
    if (mDriver)
        mDriver->Link(source, parameter, remove, sync, true);
}

// The switch is driven in steps, so its delta parameter is handed over and the range parameter is
// 0.
void cQMLListBoxBackend::requestToggleExternalControl()
{
    RequestToggleExternalControl(mDriver ? mDriver->GetObjectName() : nullptr, M_SWITCH_DELTA, 0,
                                 cExternalControllerManagerBase::DELTA_CONTROL);
}

// Unlike the toggle, this never connects. Manager() cannot be null in the call, because
// IsManagersWidget is false without a manager.
void cQMLListBoxBackend::requestDisconnectExternalControl()
{
    if (IsControlConnected() && IsManagersWidget())
        Manager()->DisconnectWidget(this);
}

void cQMLListBoxBackend::setCurrentIndex(int Index)
{
    if (mDriver)
        mDriver->SetCurrentIndex(Index);
}

void cQMLListBoxBackend::setValue(int Value)
{
    // A value such as 256 cut down to a byte would be 0, a different value, so it is refused
    // rather than narrowed.
    if (Value < 0 || Value > 0xFF) {
        DEBUG_ERR_TRACE("List box value %d is not a byte", Value);
        return;
    }
    if (mDriver)
        mDriver->SetValue(Value);
}

// All three signals are sent whatever changed, each reading the driver at that moment. If a
// receiver changes the driver meanwhile, the later ones carry the newer state.
void cQMLListBoxBackend::driverValueChanged()
{
    emit currentIndexChanged(currentIndex());
    emit currentDescriptionChanged(currentDescription());
    emit valueChanged(value());
}

// Tolerant parsing repairs text such as an unescaped space. A relative text stays relative, as no
// base is applied, and a null pointer is taken as an empty text.
QUrl ResolveUrl(const char* text)
{
    return QUrl(QString::fromUtf8(text ? text : ""), QUrl::TolerantMode);
}
