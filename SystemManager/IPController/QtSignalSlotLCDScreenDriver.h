#pragma once

#include "Common/IPControllers/LCDScreenDriverBase.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QColor>

/// Takes the poll lock for the driver's construction: the screen object registers in a base
/// constructor, before the driver is whole, so the Syscall thread must not reach it until then.
class cLCDDriverConstructionLock
{
protected:
    cLCDDriverConstructionLock();
    ~cLCDDriverConstructionLock();
    cLCDDriverConstructionLock(const cLCDDriverConstructionLock&) = delete;
    cLCDDriverConstructionLock& operator=(const cLCDDriverConstructionLock&) = delete;
    void ReleaseConstructionLock();

private:
    bool mHeld = true;
};

/// The editor's drawing of one simulated remote-controller LCD: its screen object (registered
/// under the name given) is painted by the unit's LCD screen manager, and the drawing operations
/// turn each message into QML properties for LCDScreen.qml. Owned by a simulator strip, no Qt
/// parent; lives on the GUI thread. The drawing operations run on the Syscall thread and only
/// hand their values over: each property changes and signals on the GUI thread, once for every
/// operation, unchanged values included.
class cQtSignalSlotLCDScreenDriver : public QObject, private cLCDDriverConstructionLock, public cLCDScreenDriverBase
{
    Q_OBJECT
    Q_PROPERTY(QColor borderColour READ borderColour NOTIFY BorderColourChanged)
    Q_PROPERTY(QColor mixSendColour READ mixSendColour NOTIFY MixSendColourChanged)
    Q_PROPERTY(QColor textColour READ textColour NOTIFY TextColourChanged)
    Q_PROPERTY(int northWidgetType READ northWidgetType NOTIFY NorthWidgetTypeChanged)
    Q_PROPERTY(
        QColor northButtonWidgetOffColour READ northButtonWidgetOffColour NOTIFY NorthButtonWidgetOffColourChanged)
    Q_PROPERTY(QColor northButtonWidgetOnColour READ northButtonWidgetOnColour NOTIFY NorthButtonWidgetOnColourChanged)
    Q_PROPERTY(bool northButtonWidgetState READ northButtonWidgetState NOTIFY NorthButtonWidgetStateChanged)
    Q_PROPERTY(QString northText READ northText NOTIFY NorthTextChanged)
    Q_PROPERTY(QString midAreaText1 READ midAreaText1 NOTIFY MidAreaText1Changed)
    Q_PROPERTY(QString midAreaText2 READ midAreaText2 NOTIFY MidAreaText2Changed)
    Q_PROPERTY(int eastWidgetType READ eastWidgetType NOTIFY EastWidgetTypeChanged)
    Q_PROPERTY(double eastFaderWidgetValue READ eastFaderWidgetValue NOTIFY EastFaderWidgetValueChanged)
    Q_PROPERTY(double eastMeterWidgetValue READ eastMeterWidgetValue NOTIFY EastMeterWidgetValueChanged)
    Q_PROPERTY(int southWidgetType READ southWidgetType NOTIFY SouthWidgetTypeChanged)
    Q_PROPERTY(
        QColor southButtonWidgetOffColour READ southButtonWidgetOffColour NOTIFY SouthButtonWidgetOffColourChanged)
    Q_PROPERTY(QColor southButtonWidgetOnColour READ southButtonWidgetOnColour NOTIFY SouthButtonWidgetOnColourChanged)
    Q_PROPERTY(bool southButtonWidgetState READ southButtonWidgetState NOTIFY SouthButtonWidgetStateChanged)
    Q_PROPERTY(QString southText READ southText NOTIFY SouthTextChanged)
    Q_PROPERTY(int southTextAlignment READ southTextAlignment NOTIFY SouthTextAlignmentChanged)
    Q_PROPERTY(double southGainWidgetValue READ southGainWidgetValue NOTIFY SouthGainWidgetValueChanged)
    Q_PROPERTY(double southPanWidgetValue READ southPanWidgetValue NOTIFY SouthPanWidgetValueChanged)

public:
    /// Characters the LCD shows of each text.
    static constexpr int kNorthTextLength = 10;
    static constexpr int kSouthTextLength = 10;
    static constexpr int kMidAreaText1Length = 10;
    static constexpr int kMidAreaText2Length = 9;

    /// Any thread; takes the poll lock while the screen object registers under name.
    explicit cQtSignalSlotLCDScreenDriver(const char* name);
    /// GUI thread (also from deleteLater); unregisters the screen object first when DestroyDriver
    /// has not.
    ~cQtSignalSlotLCDScreenDriver() override;

    /// Takes the screen object out of the registry at once (any thread, takes the poll lock), so
    /// that the owner can delete the driver later while QML may still hold it: nothing draws on
    /// it afterwards. Repeating it does nothing.
    void DestroyDriver();
    /// Whether the screen object is still registered.
    bool HasScreenObject() const;

    // The drawing operations: Syscall thread (or under the poll lock).
    void SetBorderColour(eIPCtlrLCDBacklightColours colour) override;
    void SetMixSendColour(eIPCtlrLCDBacklightColours colour) override;
    void SetNorthWidgetType(eLCDNorthWidgetType type) override;
    void SetNorthButtonImages(eLCDButtonImages off, eLCDButtonImages on) override;
    void SetNorthButtonText(const char* text) override;
    void SetNorthButtonWidgetState(bool on) override;
    void SetNorthTextWidgetText(const char* text) override;
    void SetMidAreaText1(const char* text) override;
    void SetMidAreaText2(const char* text) override;
    void SetEastWidgetType(eLCDEastWidgetType type) override;
    void SetEastFaderWidgetValue(UBYTE value) override;
    void SetEastMeterWidgetValue(UBYTE value) override;
    void SetSouthWidgetType(eLCDSouthWidgetType type) override;
    void SetSouthButtonImages(eLCDButtonImages off, eLCDButtonImages on) override;
    void SetSouthButtonText(const char* text) override;
    void SetSouthButtonWidgetState(bool on) override;
    void SetSouthGainWidgetValue(UBYTE value) override;
    void SetSouthPanWidgetValue(SBYTE value) override;
    void SetSouthTextWidgetTextAlign(eTextHAlign alignment) override;
    void SetSouthTextWidgetText(const char* text) override;

    /// Any thread. A colour outside 0 to 7 is drawn as off.
    virtual QColor LCDBacklightColourToQColor(eIPCtlrLCDBacklightColours colour);
    /// Any thread; an unknown image is reported and drawn light grey.
    virtual QColor ButtonImageTypeToQColor(eLCDButtonImages image);
    /// Any thread: white on every backlight.
    virtual QColor TextColourForLCDBackLightColour(eIPCtlrLCDBacklightColours colour);

    /// The LCD's face.
    Q_INVOKABLE QColor getLCDDefaultColour() const;

    /// text read as UTF-8 (a damaged sequence becomes a replacement character), cut to its first
    /// length characters, never inside one.
    static QString LCDText(const char* text, int length);

    // GUI thread.
    QColor borderColour() const { return mBorderColour; }
    QColor mixSendColour() const { return mMixSendColour; }
    QColor textColour() const { return mTextColour; }
    int northWidgetType() const { return mNorthWidgetType; }
    QColor northButtonWidgetOffColour() const { return mNorthButtonWidgetOffColour; }
    QColor northButtonWidgetOnColour() const { return mNorthButtonWidgetOnColour; }
    bool northButtonWidgetState() const { return mNorthButtonWidgetState; }
    QString northText() const { return mNorthText; }
    QString midAreaText1() const { return mMidAreaText1; }
    QString midAreaText2() const { return mMidAreaText2; }
    int eastWidgetType() const { return mEastWidgetType; }
    double eastFaderWidgetValue() const { return mEastFaderWidgetValue; }
    double eastMeterWidgetValue() const { return mEastMeterWidgetValue; }
    int southWidgetType() const { return mSouthWidgetType; }
    QColor southButtonWidgetOffColour() const { return mSouthButtonWidgetOffColour; }
    QColor southButtonWidgetOnColour() const { return mSouthButtonWidgetOnColour; }
    bool southButtonWidgetState() const { return mSouthButtonWidgetState; }
    QString southText() const { return mSouthText; }
    int southTextAlignment() const { return mSouthTextAlignment; }
    double southGainWidgetValue() const { return mSouthGainWidgetValue; }
    double southPanWidgetValue() const { return mSouthPanWidgetValue; }

signals:
    void BorderColourChanged();
    void MixSendColourChanged();
    void TextColourChanged();
    void NorthWidgetTypeChanged();
    void NorthButtonWidgetOffColourChanged();
    void NorthButtonWidgetOnColourChanged();
    void NorthButtonWidgetStateChanged();
    void NorthTextChanged();
    void MidAreaText1Changed();
    void MidAreaText2Changed();
    void EastWidgetTypeChanged();
    void EastFaderWidgetValueChanged();
    void EastMeterWidgetValueChanged();
    void SouthWidgetTypeChanged();
    void SouthButtonWidgetOffColourChanged();
    void SouthButtonWidgetOnColourChanged();
    void SouthButtonWidgetStateChanged();
    void SouthTextChanged();
    void SouthTextAlignmentChanged();
    void SouthGainWidgetValueChanged();
    void SouthPanWidgetValueChanged();

    /// One property's new value on its way from the drawing thread to the GUI thread (queued to
    /// this driver; the values travel as the signal's copies).
    void HandOver(int property, const QVariant& value, QPrivateSignal);

private:
    /// The properties by the order of their signals.
    enum eProperty : int
    {
        BORDER_COLOUR,
        MIX_SEND_COLOUR,
        TEXT_COLOUR,
        NORTH_WIDGET_TYPE,
        NORTH_BUTTON_OFF_COLOUR,
        NORTH_BUTTON_ON_COLOUR,
        NORTH_BUTTON_STATE,
        NORTH_TEXT,
        MID_AREA_TEXT_1,
        MID_AREA_TEXT_2,
        EAST_WIDGET_TYPE,
        EAST_FADER_VALUE,
        EAST_METER_VALUE,
        SOUTH_WIDGET_TYPE,
        SOUTH_BUTTON_OFF_COLOUR,
        SOUTH_BUTTON_ON_COLOUR,
        SOUTH_BUTTON_STATE,
        SOUTH_TEXT,
        SOUTH_TEXT_ALIGNMENT,
        SOUTH_GAIN_VALUE,
        SOUTH_PAN_VALUE,
    };

    /// Drawing thread: queues property's new value behind what was handed over before it.
    void Send(eProperty property, const QVariant& value);
    /// GUI thread: stores the value and announces it.
    void Apply(int property, const QVariant& value);

    // GUI-thread copies; only the handed-over calls write them.
    QColor mBorderColour;
    QColor mMixSendColour;
    QColor mTextColour;
    int mNorthWidgetType = 0;
    QColor mNorthButtonWidgetOffColour;
    QColor mNorthButtonWidgetOnColour;
    bool mNorthButtonWidgetState = false;
    QString mNorthText;
    QString mMidAreaText1;
    QString mMidAreaText2;
    int mEastWidgetType = 0;
    double mEastFaderWidgetValue = 0.0;
    double mEastMeterWidgetValue = 0.0;
    int mSouthWidgetType = 0;
    QColor mSouthButtonWidgetOffColour;
    QColor mSouthButtonWidgetOnColour;
    bool mSouthButtonWidgetState = false;
    QString mSouthText;
    int mSouthTextAlignment = 0;
    double mSouthGainWidgetValue = 0.0;
    double mSouthPanWidgetValue = 0.0;
};
