/*
 * Tells the Qt type system about the path element, the wrapper pointer and the axis label, through
 * two independent functions.
 */
#include "QtGUIComponents/PathItems/PathItemsRegistration.h"

#include "QtGUIComponents/PathItems/PEQScaleText.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "QtGUIComponents/PathItems/QuickPathPainterPath.h"

#include <QtCore/QMetaType>
#include <QtQml/qqml.h>

void RegisterPathItemTypes()
{
    qRegisterMetaType<QPainterPathWrapper*>("QPainterPathWrapper*");
    qmlRegisterType<QQuickPathPainterPath>("Orvel", 1, 0, "PathPainterPath");
}

void RegisterScaleTextType()
{
    // The label has no default constructor, so QML can't create it and only reads instances made
    // in C++.
    qmlRegisterUncreatableType<cPEQScaleText>("VNQml", 2, 0, "PEQScaleText",
                                              QStringLiteral("This type should not be used directly in qml"));
}
