#include "QtGUIComponents/Widgets/UISettings.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtQml/QQmlEngine>

cUISettings* gUISettings = nullptr;

cUISettings::cUISettings(QObject* parent)
    : QObject(parent)
{
    // The program keeps it to the end; a QML engine that reaches it as a singleton must not delete it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

cUISettings::~cUISettings()
{
    if (gUISettings == this)
        gUISettings = nullptr;
}

cUISettings* cUISettings::Instance()
{
    if (!gUISettings)
        DEBUG_ERR_TRACE("gUISettings is NULL");
    return gUISettings;
}

QObject* cUISettings::UISettingsSingletonProvider(QQmlEngine*, QJSEngine*)
{
    return Instance();
}

cUISettings* cUISettings::CreateInstance()
{
    if (!gUISettings)
        gUISettings = new cUISettings();
    return gUISettings;
}
