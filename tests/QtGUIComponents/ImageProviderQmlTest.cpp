/*
 * Loads pictures through a real QML engine from the factory image provider and checks that each
 * Image item becomes ready at the expected size, with no QML warning. The font manager is set up
 * before the engine because the drawn classes need fonts. The items are found by object name and
 * polled until their loading has ended, and the shared cache and the fonts are removed at the end.
 */
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/Common/FontManager.h"
#include "QtGUIComponents/Widgets/GraphicsFactoryInterface.h"
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"

#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QVariant>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>

#include <gtest/gtest.h>

namespace {

// QML loads factory images through the provider on the engine's image thread. The items stay
// out of a window: Qt's software scene graph keeps the textures of a shown window until exit.
TEST(ImageProviderQml, ImagesLoadFromTheProviderWithoutWarnings)
{
    cFontManager::Cleanup();
    cFontManager::Init(1.0f);
    vntest::cQmlTestEngine qml;
    AddGraphicsFactoryImageProvider(*qml.Engine());
    auto root = qml.LoadData(R"(
import QtQuick 2.15
Item {
    width: 200; height: 120
    Row {
        spacing: 4
        Image { objectName: "meter"; sourceSize: Qt.size(12, 100)
                source: "image://graphicsfactory/METER_STYLE_DEFAULT Min:**-8000** Max:**2560**_ACTIVE" }
        Image { objectName: "scale"; sourceSize: Qt.size(40, 100)
                source: "image://graphicsfactory/METER_SCALE Min:**-8000** Max:**2560**LEFT" }
        Image { objectName: "bar"; sourceSize: Qt.size(8, 100)
                source: "image://graphicsfactory/GEQ_RTA PEAK" }
        Image { objectName: "magenta"; sourceSize: Qt.size(20, 10)
                source: "image://graphicsfactory/NO_SUCH_STYLE" }
        Image { objectName: "background"; sourceSize: Qt.size(10, 90)
                source: "image://graphicsfactory/BI_METER_BORDERED_BACKGROUNDMETER_STYLE_DEFAULT" }
        Image { objectName: "slider"; source: "image://graphicsfactory/BI_SLIDER" }
    }
}
)");
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();

    struct
    {
        const char* name;
        QSize size;
    } const expected[] = {
        {"meter", QSize(12, 100)},  {"scale", QSize(40, 100)},     {"bar", QSize(8, 100)},
        {"magenta", QSize(20, 10)}, {"background", QSize(10, 90)}, // "BI_" ids pass too
        {"slider", QSize(40, 20)},                                 // one size, even without a source size
    };
    for (const auto& e : expected) {
        auto* image = root->findChild<QQuickItem*>(e.name);
        ASSERT_NE(image, nullptr) << e.name;
        // Status 1 is Image.Ready (asynchronous: the image thread answers later).
        EXPECT_TRUE(vntest::WaitUntil([image] { return image->property("status").toInt() != 2; }))
            << e.name << " stays loading";
        // The wait above ends on any status other than loading, and that includes an error (3), so
        // this check is what tells a loaded image from a failed one.
        EXPECT_EQ(image->property("status").toInt(), 1) << e.name;
        // The implicit size comes from the picture that was loaded, not from the layout. That is
        // why the slider, which sets no source size, can still be checked against 40 x 20.
        EXPECT_EQ(image->implicitWidth(), e.size.width()) << e.name;
        EXPECT_EQ(image->implicitHeight(), e.size.height()) << e.name;
    }
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
    // The items go before the cache. A request that arrived after DeleteInstance would make
    // Instance() build a new cache, which would then outlive the test.
    root.reset();
    cGraphicsFactoryInterface<cBasicGraphicsFactory>::DeleteInstance();
    cFontManager::Cleanup();
}

} // namespace
