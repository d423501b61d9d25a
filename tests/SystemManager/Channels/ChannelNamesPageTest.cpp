// Naming an input, a zone and a control group on the Channels page, headless, bound to a system
// manager connected to an offline 16-channel unit in this process, as a user does it: a double
// click on input 2's name opens its name page, the name is typed and Enter sends it; a zone and a
// group are renamed in their strips. The field takes no more than the unit keeps and counts the
// characters as they are typed; a character the unit cannot store is refused with a short message
// and nothing is sent (it reached the unit as "?", and came back so after a reconnect); what the
// strips show is the unit's name, also after a disconnect and Run Offline again. Any QML warning
// fails; screenshots are saved.
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"

#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "UnitFirmware/Core/Features/NameColourManager.h"

#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ChannelNamesPageTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

class ChannelNamesPage : public ::testing::Test, public cConnectionFixture
{
protected:
    void SetUp() override
    {
        static const bool registered = (RegisterMetaTypes(), true);
        (void)registered;
        mManager->AdoptOfflineUnit(BuildUnit(kUnit16));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForSuccess());
        ASSERT_NO_FATAL_FAILURE(OpenPage());
    }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
    }
    /// The Channels page on the connected unit.
    void OpenPage()
    {
        mQml = std::make_unique<cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        mRoot = mQml->LoadData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                               "Window {\n  width: 1024; height: 740; visible: true\n  property alias page: page\n"
                               "  ChannelsPage { id: page; manager: systemManager; anchors.fill: parent }\n}\n",
                               QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    /// The page closed, Disconnect, and Run Offline of the same size through the program's own
    /// start, which keeps the unit's stored file; then the page opened again.
    void DisconnectAndRunOfflineAgain()
    {
        ASSERT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        mRoot.reset();
        mQml.reset();
        mWindow = nullptr;
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
        ASSERT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
        ASSERT_NO_FATAL_FAILURE(RunOfflineAndConnect(nVDXUnitType::VDX_T_TAVISH));
        ASSERT_NO_FATAL_FAILURE(OpenPage());
    }
    /// The strip of the page whose backend is this one (of the kind given by its QML type).
    QQuickItem* StripOf(const char* type, QObject* backend)
    {
        for (QQuickItem* strip : FindItems(mWindow->contentItem(), QString::fromLatin1(type)))
            if (strip->isVisible() && strip->property("backend").value<QObject*>() == backend)
                return strip;
        return nullptr;
    }
    /// The bank moved to a zone's strip, as the page's jump to a zone does; its strip.
    QQuickItem* ShowZone(QObject* zone)
    {
        QObject* page = mRoot->property("page").value<QObject*>();
        QVariant shown;
        QMetaObject::invokeMethod(page, "showStrip", Q_RETURN_ARG(QVariant, shown),
                                  Q_ARG(QVariant, QVariant::fromValue(zone)));
        QQuickItem* strip = nullptr;
        WaitUntil([&] { return (strip = StripOf("ZoneStrip", zone)) != nullptr; });
        return strip && WaitForFrame(mWindow) ? strip : nullptr;
    }
    static QQuickItem* In(QQuickItem* root, const char* name)
    {
        const QList<QQuickItem*> found = root ? FindItems(root, QString::fromLatin1(name)) : QList<QQuickItem*>();
        return found.isEmpty() ? nullptr : found.first();
    }
    static QString TextOf(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }
    QPoint Centre(QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    /// A click into a name field, all of its text selected, and text typed over it key by key.
    void TypeInto(QQuickItem* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(WaitForFrame(mWindow));
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(field));
        ASSERT_TRUE(WaitUntil([&] { return field->hasActiveFocus(); }));
        QTest::keyClick(mWindow, Qt::Key_A, Qt::ControlModifier);
        // By code point: a character beyond 16 bits is one key with its two halves as its text.
        for (const uint codePoint : text.toUcs4())
            QTest::sendKeyEvent(QTest::Click, mWindow, Qt::Key_unknown, QString::fromUcs4(&codePoint, 1),
                                Qt::NoModifier);
        QCoreApplication::processEvents();
    }
    /// The note beside a name field: its text while it shows, else empty.
    static QString NoteOf(QQuickItem* field)
    {
        QObject* note = field ? field->findChild<QObject*>(QStringLiteral("nameNote")) : nullptr;
        return note && note->property("visible").toBool() ? note->property("text").toString() : QString();
    }
    /// Until two ticks have passed (an edit a hub holds goes out at the next) and what they sent
    /// has landed.
    static bool PassTicks()
    {
        tNetObjectPtr<cRecordingNetObject> clock = MakeNetObject<cRecordingNetObject>("Test Tick Watch", 1, true);
        return WaitUntil([&] { return clock->Ticks() >= 2; }) && LetPendingLand();
    }
    /// The unit's own name of a channel (an input or a zone).
    static QString UnitName(const char* manager, int channel)
    {
        cPollLockGuard lock;
        auto* names =
            dynamic_cast<cNameColourManager*>(gRegistryRouter->GetObject(gRegistryRouter->GetHandle(manager)));
        return names ? QString::fromLatin1(names->GetChannelName(UBYTE(channel))) : QStringLiteral("?");
    }

    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
};

TEST_F(ChannelNamesPage, ANameIsWhatTheUnitKeeps)
{
    constexpr const char* kInputs = "Input Channel Name Colour Manager";
    constexpr const char* kZones = "Zone Channel Name Colour Manager";
    constexpr const char* kGroups = "Group Channel Name Colour Manager";
    // Input 2 on its own strip, and one zone in use.
    cInputChannelBackend* input = mManager->InputChannelBackend(1);
    ASSERT_NE(input, nullptr);
    if (input->isStereoRHS()) {
        GTEST_SKIP() << "input 2 shows in the pair's strip";
    }
    if (mManager->numberOfZones() < 1) {
        mManager->setZonesConfig(1, QList<bool>{false}, QList<int>{0, 0});
        ASSERT_TRUE(WaitUntil([&] { return mManager->numberOfZones() == 1; }));
    }
    auto* zone = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackendsNoRHS().value(0));
    ASSERT_NE(zone, nullptr);
    QQuickItem* strip = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        strip = StripOf("InputStrip", input);
        return strip && TextOf(In(strip, "nameLabel")) == QStringLiteral("2: Input 2");
    })) << TextOf(In(strip, "nameLabel")).toStdString();
    ASSERT_EQ(UnitName(kInputs, 1), QStringLiteral("Input 2"));

    // A double click on the name opens its page.
    ASSERT_TRUE(WaitForFrame(mWindow));
    QTest::mouseDClick(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(In(strip, "nameArea")));
    QObject* popup = mWindow->findChild<QObject*>(QStringLiteral("dynamicsPopup"));
    QObject* loader = mWindow->findChild<QObject*>(QStringLiteral("dynamicsFormLoader"));
    ASSERT_TRUE(popup && loader);
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    auto* form = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->objectName(), QStringLiteral("InputNameForm"));
    QQuickItem* field = In(form, "inputNameField");
    ASSERT_NE(field, nullptr);

    // The field takes the eight characters the unit keeps, and says so as it is typed.
    ASSERT_NO_FATAL_FAILURE(TypeInto(field, QStringLiteral("Lectern Mic")));
    EXPECT_EQ(TextOf(field), QStringLiteral("Lectern "));
    EXPECT_EQ(NoteOf(field), QStringLiteral("8 of 8 characters"));

    // A character the unit cannot store: refused with a message, nothing sent.
    const QString refused = QStringLiteral("Mic") + QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0xE9);
    ASSERT_NO_FATAL_FAILURE(TypeInto(field, refused));
    EXPECT_EQ(TextOf(field), refused);
    const QString message =
        QStringLiteral("The unit cannot store \"") + QString::fromUtf8("\xF0\x9F\x98\x80") + QLatin1Char('"');
    EXPECT_EQ(NoteOf(field), message);
    QTest::keyClick(mWindow, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(input->name(), QStringLiteral("Input 2")) << "nothing sent";
    EXPECT_EQ(TextOf(In(strip, "nameLabel")), QStringLiteral("2: Input 2"));
    EXPECT_EQ(NoteOf(field), message) << "the message stays with the text it refuses";
    // Nor does anything reach the unit later (it stored "Mic??" and the rest).
    ASSERT_TRUE(PassTicks());
    EXPECT_EQ(UnitName(kInputs, 1), QStringLiteral("Input 2"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("channels_name_refused")).isEmpty());

    // A name the unit can keep goes, and the strip shows the unit's name.
    const QString kept = QStringLiteral("Mic ") + QChar(0xE9);
    ASSERT_NO_FATAL_FAILURE(TypeInto(field, kept));
    EXPECT_EQ(NoteOf(field), QStringLiteral("5 of 8 characters"));
    QTest::keyClick(mWindow, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return UnitName(kInputs, 1) == kept; })) << UnitName(kInputs, 1).toStdString();
    EXPECT_EQ(TextOf(In(strip, "nameLabel")), QStringLiteral("2: ") + kept);
    EXPECT_EQ(TextOf(field), kept);
    QMetaObject::invokeMethod(popup, "close");
    ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));

    // The zone's name in its strip, further along the bank: the same rule.
    QQuickItem* zoneStrip = ShowZone(zone);
    ASSERT_NE(zoneStrip, nullptr);
    QQuickItem* zoneField = In(zoneStrip, "nameField");
    ASSERT_NE(zoneField, nullptr);
    const QString zoneBefore = UnitName(kZones, 0);
    ASSERT_NO_FATAL_FAILURE(TypeInto(zoneField, QStringLiteral("Hall") + QChar(0x2192)));
    EXPECT_EQ(NoteOf(zoneField), QStringLiteral("The unit cannot store \"") + QChar(0x2192) + QLatin1Char('"'));
    QTest::keyClick(mWindow, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(zone->name(), zoneBefore) << "nothing sent";
    ASSERT_TRUE(PassTicks());
    EXPECT_EQ(UnitName(kZones, 0), zoneBefore);
    ASSERT_NO_FATAL_FAILURE(TypeInto(zoneField, QStringLiteral("Hall ") + QChar(0xC5)));
    QTest::keyClick(mWindow, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return UnitName(kZones, 0) == QStringLiteral("Hall ") + QChar(0xC5); }))
        << UnitName(kZones, 0).toStdString();
    EXPECT_EQ(TextOf(In(zoneStrip, "nameLabel")), QStringLiteral("1: Hall ") + QChar(0xC5));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("channels_names_kept")).isEmpty());

    // The last control group, at the end of the bank: the same rule.
    QObject* group = mManager->groupBackend(31);
    ASSERT_NE(group, nullptr);
    QQuickItem* bank = FindItem(mWindow->contentItem(), QStringLiteral("strips"));
    ASSERT_NE(bank, nullptr);
    QMetaObject::invokeMethod(bank, "positionViewAtEnd");
    QQuickItem* groupStrip = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (groupStrip = StripOf("GroupStrip", group)) != nullptr; }));
    ASSERT_TRUE(WaitForFrame(mWindow));
    QQuickItem* groupField = In(groupStrip, "nameField");
    const QString groupBefore = UnitName(kGroups, 31);
    ASSERT_NO_FATAL_FAILURE(TypeInto(groupField, QStringLiteral("Stage") + QChar(0x3B1)));
    EXPECT_EQ(NoteOf(groupField), QStringLiteral("The unit cannot store \"") + QChar(0x3B1) + QLatin1Char('"'));
    QTest::keyClick(mWindow, Qt::Key_Return);
    ASSERT_TRUE(PassTicks());
    EXPECT_EQ(UnitName(kGroups, 31), groupBefore) << "nothing sent";
    ASSERT_NO_FATAL_FAILURE(TypeInto(groupField, QStringLiteral("Stage ") + QChar(0xDF)));
    QTest::keyClick(mWindow, Qt::Key_Return);
    EXPECT_TRUE(WaitUntil([&] { return UnitName(kGroups, 31) == QStringLiteral("Stage ") + QChar(0xDF); }))
        << UnitName(kGroups, 31).toStdString();

    // Disconnect and Run Offline again: the strips read the unit's names.
    ASSERT_NO_FATAL_FAILURE(DisconnectAndRunOfflineAgain());
    input = mManager->InputChannelBackend(1);
    zone = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackendsNoRHS().value(0));
    ASSERT_TRUE(input && zone);
    EXPECT_TRUE(WaitUntil([&] {
        strip = StripOf("InputStrip", input);
        return strip && TextOf(In(strip, "nameLabel")) == QStringLiteral("2: ") + kept;
    })) << TextOf(In(strip, "nameLabel")).toStdString();
    zoneStrip = ShowZone(zone);
    ASSERT_NE(zoneStrip, nullptr);
    EXPECT_TRUE(WaitUntil([&] {
        return TextOf(In(zoneStrip, "nameLabel")) == QStringLiteral("1: Hall ") + QChar(0xC5);
    })) << TextOf(In(zoneStrip, "nameLabel")).toStdString();
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("channels_names_reconnected")).isEmpty());
}

} // namespace
} // namespace ChannelNamesPageTest
