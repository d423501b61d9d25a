#pragma once

#include <QtCore/QObject>
#include <QtGui/QColor>

class QQmlEngine;
class QJSEngine;

/// Interface settings that QML pages and widgets share (the QML singleton "UISettings"). One
/// program-wide instance, made by start-up and kept to the end; owned by native code, never by a
/// QML engine. GUI thread.
class cUISettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enableDisplayAsConnected READ enableDisplayAsConnected CONSTANT)
    Q_PROPERTY(QColor listboxBackGroundColour READ listboxBackGroundColour CONSTANT)

public:
    explicit cUISettings(QObject* parent = nullptr);
    ~cUISettings() override;

    /// The program's instance; null, with a report, before start-up has made it.
    static cUISettings* Instance();
    /// The provider of the QML singleton "UISettings": the program's instance, never a new one.
    static QObject* UISettingsSingletonProvider(QQmlEngine* engine, QJSEngine* scriptEngine);
    /// Start-up: makes the program's instance once; later calls return the one there is.
    static cUISettings* CreateInstance();

    /// Whether controls show that an external controller drives them.
    bool enableDisplayAsConnected() const { return mEnableDisplayAsConnected; }
    QColor listboxBackGroundColour() const { return mListboxBackGroundColour; }

private:
    bool mEnableDisplayAsConnected = true;
    QColor mListboxBackGroundColour{0, 0, 0};
};

/// The program's UI settings; null until start-up makes them.
extern cUISettings* gUISettings;
