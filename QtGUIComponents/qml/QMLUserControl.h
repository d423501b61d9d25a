#pragma once

#include "QtGUIComponents/VNNetDrivers/ExternalControllerManagerBase.h"
#include "QtGUIComponents/qml/ControlData.h"

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

class QQmlVariantListModel;
class cQtSignalSlotContinuousControllerDriver;
class cQtSignalSlotListBoxDriver;

/// A QML control's side of external control: whether it is attached to an external controller
/// and whether it is shown so, asked for and confirmed through the manager of its settings
/// (none: nothing attaches). The QML controls address it as their `driver`; no QML type is
/// registered, whoever makes one hands it to QML. GUI thread.
class cQMLUserControl : public QObject, public cControlData
{
    Q_OBJECT
    Q_PROPERTY(bool displayAsConnected READ displayAsConnected NOTIFY displayAsConnectedChanged)

public:
    cQMLUserControl(const cControlData& data, QObject* parent);
    /// Announces the deletion (AboutToBeDeleted).
    ~cQMLUserControl() override;

    bool displayAsConnected() const { return mDisplayAsConnected; }
    bool IsControlConnected() const { return mConnected; }
    /// Announces the deletion now.
    void SignalDeletion();

public slots:
    /// The manager's confirmations.
    void ConnectedToExternalControl();
    void DisconnectedFromExternalControl();
    void DisplayAsConnectedToExternalControl();
    void DisplayAsDisconnectedFromExternalControl();
    /// Only for a control that may be attached: emit ToggleConnection, ConnectionRequested or
    /// DisconnectionRequested.
    void PublicToggleConnection();
    void PublicRequestConnection();
    void PublicRequestDisconnection();
    /// Attaches this control's driver object, or detaches it when it is the attached one.
    void RequestToggleExternalControl(const char* ObjectName, UWORD ValueParameter, UWORD RangeParameter,
                                      cExternalControllerManagerBase::eControlType ControlType);

signals:
    void ToggleConnection();
    void ConnectionRequested();
    void DisconnectionRequested();
    void ConnectionChanged(bool ConnectedToExternalControl);
    void PositionChanged(float Position);
    void RequestShow();
    void RequestHide();
    void AboutToBeDeleted();
    void displayAsConnectedChanged(bool DisplayAsConnected);

protected:
    bool MayConnect() const { return Flags().testFlag(EXTERNAL_CONTROL_ALLOWED); }
    /// Whether this object is the manager's attached widget.
    bool IsManagersWidget() const;
    void SetDisplayAsConnected(bool display);

private:
    bool mConnected = false;
    bool mDisplayAsConnected = false;
};

/// A rotary's, fader's or pan's backend: a continuous-controller driver (owned) and its value as
/// a position for QML, with external control through the driver's object (value 4096, range 4098).
class cQMLContinuousControllerBackend : public cQMLUserControl
{
    Q_OBJECT
    Q_PROPERTY(double value READ Value WRITE SetValue NOTIFY ValueChanged)
    Q_PROPERTY(int network_value READ NetworkValue WRITE SetNetworkValue NOTIFY ValuePropertyChanged)
    /// The position of the centred encodings' zero (32768) in the range; never changes by itself.
    Q_PROPERTY(double zeroValue READ zeroValue NOTIFY zeroValueChanged)
    Q_PROPERTY(int range READ Range NOTIFY rangeChanged)

public:
    static constexpr UBYTE kReadInterval = 50;
    static constexpr UWORD kZeroPoint = 0x8000;

    /// The driver's object is made when a name is given.
    cQMLContinuousControllerBackend(const char* name, const cControlData& data, UWORD lower, UWORD upper,
                                    bool levelType);
    ~cQMLContinuousControllerBackend() override;

    /// The driver's value as a position 0..1; 0 without a driver.
    double Value() const;
    double zeroValue() const;
    /// The driver's code; 0 without a driver.
    UWORD NetworkValue() const;
    int Range() const;
    cQtSignalSlotContinuousControllerDriver* Driver() const { return mDriver; }

    void LinkRange(const char* source, UWORD parameter, UBYTE remove);
    void Link(const char* source, UWORD parameter, UBYTE remove, bool bidirectional);
    void ReverseLinkRange(const char* destination, UWORD parameter, UBYTE remove);
    void ReverseLink(const char* destination, UWORD parameter, UBYTE remove, bool bidirectional);
    /// Deletes the driver (and its object) and forgets it.
    void DestroyDriver();

public slots:
    /// Attaches the driver's object (4096, 4098, a value control) or detaches it; also for a
    /// control that may not be attached otherwise. Refused with a report without an object.
    void requestToggleExternalControl();
    void setValue(double Value) { SetValue(Value); }
    void SetValue(double Value);
    void SetNetworkValue(int NetworkValue);
    void setRange(UWORD Min, UWORD Max, bool LevelType);
    /// While pressed: shown as attached, only for a control that may not be attached.
    void requstDisplayAsConnectedToExternalControl();
    void requstDisplayAsDisconnectedFromExternalControl();

signals:
    void ValueChanged(float Value);
    void ValuePropertyChanged();
    void zeroValueChanged(double ZeroValue);
    void rangeChanged();

private:
    /// The position of code in the driver's range.
    double PositionOf(UWORD code) const;

    cQtSignalSlotContinuousControllerDriver* mDriver;
};

/// A list box's backend: a list-box driver (owned; it shares the backend's parent) and the
/// descriptions of its items, with external control of the driver's switch (deltas, 4097).
class cQMLListBoxBackend : public cQMLUserControl
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QQmlVariantListModel* descriptions READ descriptions CONSTANT)
    Q_PROPERTY(QString currentDescription READ currentDescription NOTIFY currentDescriptionChanged)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)

public:
    static constexpr UBYTE kReadInterval = 50;

    cQMLListBoxBackend(const char* name, const QStringList& descriptions, const QList<UBYTE>& values,
                       const cControlData& data, QObject* parent);
    ~cQMLListBoxBackend() override;

    /// The index of the driver's value; -1 when the list does not hold it or there is no driver.
    int currentIndex() const;
    QQmlVariantListModel* descriptions() const { return mDescriptions; }
    /// The description at the current index; empty for none, and reported past the descriptions.
    QString currentDescription() const;
    int value() const;
    /// Null once the driver is gone.
    cQtSignalSlotListBoxDriver* Driver() const;

    /// Appends an item: its value to the driver's list and its description.
    void AddItem(UBYTE value, const QString& description);
    void Clear();
    /// From the source's parameter to the driver's value, both ways.
    void Link(const char* source, UWORD parameter, UBYTE remove, UBYTE sync);

public slots:
    void requestToggleExternalControl();
    void requestDisconnectExternalControl();
    void setCurrentIndex(int Index);
    /// A value outside 0..255 is reported and ignored.
    void setValue(int Value);

signals:
    void currentIndexChanged(int CurrentIndex);
    void currentDescriptionChanged(QString CurrentDescription);
    void valueChanged(int Value);

private slots:
    void driverValueChanged();

private:
    QPointer<cQtSignalSlotListBoxDriver> mDriver;
    QQmlVariantListModel* mDescriptions;
};

/// A URL from a text, parsed tolerantly.
QUrl ResolveUrl(const char* text);
inline QUrl ResolveUrl(const QUrl& url)
{
    return url;
}
