/*
 * Checks the test engine that QML tests run on: loading clean QML records no warning, while a
 * binding error, a console warning and a document that fails to compile add to what Warnings()
 * returns. A second test shows a window, saves its picture to a file and reads that file back.
 */
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

// Every QML page test relies on the recorder failing the test on a warning, so it is pinned here.
TEST(QmlTestEngine, RecordsNoWarningForCleanQmlAndEveryKindOtherwise)
{
    vntest::cQmlTestEngine qml;
    auto clean = qml.LoadData("import QtQuick 2.15\nItem { width: 10; property int value: width * 2 }");
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->property("value").toInt(), 20);
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();

    // A runtime binding error, a console warning and a document that does not compile.
    auto broken = qml.LoadData("import QtQuick 2.15\nItem { property int value: missing.width\n"
                               "  Component.onCompleted: console.warn(\"careful\") }");
    ASSERT_TRUE(broken);
    // This copy is the mark to compare with: the document below that does not compile must add to
    // the list.
    const QStringList warnings = qml.Warnings();
    EXPECT_TRUE(warnings.join('\n').contains("missing")) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings.join('\n').contains("careful")) << warnings.join('\n').toStdString();

    EXPECT_FALSE(qml.LoadData("import QtQuick 2.15\nItem { nonsense: }"));
    EXPECT_GT(qml.Warnings().size(), warnings.size());
}

TEST(QmlTestEngine, SavesAScreenshotOfAWindow)
{
    vntest::cQmlTestEngine qml;
    auto root = qml.LoadData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                             "Window { width: 64; height: 32; visible: true; color: \"#204080\" }");
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    const QString path = vntest::SaveScreenshot(window, QStringLiteral("qml-test-engine"));
    ASSERT_FALSE(path.isEmpty());
    QImage image(path);
    ASSERT_FALSE(image.isNull());
    // The centre comes from the image's own size, so the check also holds where a device pixel
    // ratio makes the picture larger than 64 by 32.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor("#204080"));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
