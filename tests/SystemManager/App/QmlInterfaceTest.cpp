// What QML sees of the system manager: every public property, signal, slot and invokable of its
// meta-object, compared with a golden list. The pages name these members in text only, so a
// member renamed or lost in C++ shows nowhere else until a page fails at run time.
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/Library/LibraryManager.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QMetaMethod>
#include <QtCore/QMetaObject>
#include <QtCore/QMetaProperty>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

/// One line per member QML can reach, sorted (declaration order means nothing to QML): properties
/// with their type, access and change signal, public methods by kind and signature.
QByteArray QmlInterface(const QMetaObject& meta)
{
    QByteArrayList lines;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        QByteArray line = "property " + QByteArray(property.typeName()) + " " + property.name();
        if (property.isWritable())
            line += " writable";
        if (property.isConstant())
            line += " constant";
        if (property.hasNotifySignal())
            line += " notify " + property.notifySignal().name();
        lines << line;
    }
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.access() != QMetaMethod::Public)
            continue;
        const char* kind = method.methodType() == QMetaMethod::Signal ? "signal "
                           : method.methodType() == QMetaMethod::Slot ? "slot "
                                                                      : "invokable ";
        const QByteArray result =
            method.returnType() == QMetaType::Void ? QByteArray() : QByteArray(method.typeName()) + " ";
        lines << kind + result + method.methodSignature();
    }
    std::sort(lines.begin(), lines.end());
    return lines.join('\n') + '\n';
}

TEST(SystemManagerQmlInterface, EveryMemberThePagesNameIsThere)
{
    const QString goldenPath = QStringLiteral(VN_GOLDEN_DIR "/SystemManager.txt");
    QFile golden(goldenPath);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath.toStdString();
    vntest::ExpectAsGolden(QmlInterface(cSystemManager::staticMetaObject), golden.readAll(), goldenPath,
                           QStringLiteral(VN_GOLDEN_ACTUAL_DIR "/SystemManager.txt.actual"));
}

} // namespace

namespace {

// The library screens name the manager's members in text only, as the pages do the system manager's.
TEST(LibraryManagerQmlInterface, EveryMemberTheScreensNameIsThere)
{
    const QString goldenPath = QStringLiteral(VN_GOLDEN_DIR "/LibraryManager.txt");
    QFile golden(goldenPath);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath.toStdString();
    vntest::ExpectAsGolden(QmlInterface(cLibraryManager::staticMetaObject), golden.readAll(), goldenPath,
                           QStringLiteral(VN_GOLDEN_ACTUAL_DIR "/LibraryManager.txt.actual"));
}

} // namespace
