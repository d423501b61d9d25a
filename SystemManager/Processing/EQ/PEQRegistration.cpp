/*
 * Makes the equaliser's native types known to Qt in two separate steps: first the names QML pages
 * can import, then the pointer types Qt's meta-type system looks up by name. Module names,
 * versions and type names here are what pages write, so changing one breaks the pages that use it.
 */
#include "SystemManager/Processing/EQ/PEQRegistration.h"

#include "Common/Misc/ParametricEqType.h"
#include "QtGUIComponents/PathItems/PathItemsRegistration.h"
#include "SystemManager/Processing/EQ/GEQDriver.h"
#include "SystemManager/Processing/EQ/GEQFormBackend.h"
#include "SystemManager/Processing/EQ/GEQGraphBackend.h"
#include "SystemManager/Processing/EQ/PEQBandDriverInterface.h"
#include "SystemManager/Processing/EQ/PEQQmlBackEnd.h"
#include "SystemManager/Processing/EQ/PEQQmlBand.h"

#include <QtCore/QMetaType>
#include <QtQml/qqml.h>

void RegisterPEQTypes()
{
    // Exposes only the enumeration values; the text is the error a page gets if it tries to create
    // the type.
    qmlRegisterUncreatableMetaObject(nPEQ::staticMetaObject, "OrvelEnums", 1, 0, "PEQTypes",
                                     QStringLiteral("PEQ Enum definitions only"));
    RegisterScaleTextType();
    // The base has pure virtual methods and cannot be created, but registering it lets pages use
    // it as a type.
    qmlRegisterUncreatableType<cPEQQmlBandBase2>("VNQml", 2, 0, "PEQQmlBandBase",
                                                 QStringLiteral("Cannot instantiate base class"));
    // Creatable types need a constructor that works without arguments, hence the default parent of
    // the bands.
    qmlRegisterType<cPEQQmlBackEnd2>("VNQml", 2, 0, "PEQQmlBackEnd");
    qmlRegisterType<cPEQQmlBand2>("VNQml", 2, 0, "PEQQmlBand");
    qmlRegisterType<cBandPassQmlBand>("VNQml", 2, 0, "BandPassQmlBand");
    qmlRegisterUncreatableType<cGEQFormBackend>("Orvel", 1, 0, "GEQFormBackend", QStringLiteral("GEQ Form Backend"));
    qmlRegisterUncreatableType<cGEQBackend>("Orvel", 1, 0, "GEQBackend", QStringLiteral("GEQ Backend"));
    qmlRegisterUncreatableType<cGEQDriverInterface>("Orvel", 1, 0, "GEQDriverInterface",
                                                    QStringLiteral("Cannot instantiate this abstract interface"));
    qmlRegisterUncreatableType<cGEQDriver>("Orvel", 1, 0, "GEQDriver",
                                           QStringLiteral("Cannot instantiate this driver"));
    qmlRegisterType<cGEQGraphBackend>("Orvel", 1, 0, "GEQGraphBackend");
}

void RegisterPEQDriverMetaTypes()
{
    // The string has to match the spelling used in signal and slot signatures, because queued
    // connections find the type by that name.
    qRegisterMetaType<cPEQBandDriverInterface*>("cPEQBandDriverInterface*");
    qRegisterMetaType<cPEQBandDrivers*>("cPEQBandDrivers*");
    qRegisterMetaType<cGEQFormBackend*>("cGEQFormBackend*");
    qRegisterMetaType<cGEQBackend*>("cGEQBackend*");
    qRegisterMetaType<cGEQDriver*>("cGEQDriver*");
    qRegisterMetaType<cGEQPEQBypassDriver*>("cGEQPEQBypassDriver*");
}
