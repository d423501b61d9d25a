// The AMM screen, the echo canceller's page and an input strip headless, against the offline
// VDX-M in this process, as a new user would use them: 2 AMMs in NOM mode, inputs 1 to 4 in
// AMM 1, input 1's insert A on AEC 1 with input 9 as its far end. Any QML warning fails; each page
// leaves a screenshot.
#include "SystemManager/Processing/AEC/AECBackend.h"
#include "SystemManager/Processing/AMM/AMMManagerBackend.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Processing/Dynamics/GateBackend.h"
#include "UnitFirmware/Core/Features/AutoMicMixer.h"

#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace AMMAECPagesTest {
namespace {

using namespace vntest;

const QByteArray kHost =
    "import QtQuick 2.15\n"
    "import QtQuick.Window 2.15\n"
    "import QtQuick.Layouts 1.15\n"
    "Window {\n"
    "  width: 1500; height: 900; visible: true; color: \"#303030\"\n"
    "  RowLayout {\n"
    "    anchors.fill: parent\n"
    "    InputStrip { objectName: \"strip\"; backend: testStrip; Layout.fillHeight: true }\n"
    "    InputInsertForm { objectName: \"inserts\"; backend: testStrip; Layout.alignment: Qt.AlignTop }\n"
    "    AMMManager { objectName: \"amm\"; backend: testAMM; inputs: 32;\n"
    "                 Layout.fillHeight: true; Layout.preferredWidth: 700 }\n"
    "    AECForm { objectName: \"aec\"; inputBackend: testStrip; aecBackend: testAEC;\n"
    "              Layout.fillHeight: true; Layout.fillWidth: true }\n"
    "  }\n"
    "}\n";

bool BuilderIdle()
{
    cPollLockGuard lock;
    return !gSystemBuilder->IsBusy();
}

template <typename tRead>
auto UnitAMM(tRead read)
{
    cPollLockGuard lock;
    auto* unit =
        dynamic_cast<cAutoMicMixer*>(gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Automatic Mic Mixer")));
    return read(*unit);
}

class AMMAndAECPages : public ::testing::Test, public cConnectionFixture
{
protected:
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
    }
    QObject* Find(const char* name)
    {
        QObject* object = mRoot->findChild<QObject*>(QString::fromLatin1(name));
        EXPECT_NE(object, nullptr) << name;
        return object ? object : &mMissing;
    }
    QString Text(const char* name) { return Find(name)->property("text").toString(); }
    bool Visible(const char* name) { return Find(name)->property("visible").toBool(); }

    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QObject mMissing;
};

TEST_F(AMMAndAECPages, TheNewUsersAMMAndEchoCancellerSetupShows)
{
    mManager->AdoptOfflineUnit(BuildUnit(kUnit32));
    mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
    ASSERT_TRUE(WaitForEnquiry());
    ASSERT_TRUE(WaitForGraph());
    ASSERT_TRUE(WaitForSuccess());
    ASSERT_TRUE(WaitUntil(BuilderIdle));
    auto* amm = qobject_cast<cAMMManagerBackend*>(mManager->ammManagerBackend());
    auto* aec = qobject_cast<cAECBackend*>(mManager->aecBackend());
    ASSERT_NE(amm, nullptr);
    ASSERT_NE(aec, nullptr);
    ASSERT_TRUE(WaitUntil([] {
        return UnitAMM(
            [](const cAutoMicMixer& unit) { return unit.HasSubscribers(cAMMManagerBackend::kAssignmentsMethod); });
    }));
    ASSERT_TRUE(WaitUntil([&] { return amm->AssignmentsDriver()->value().size() == 32; }));

    // 2 AMMs in NOM, inputs 1 to 4 in AMM 1 and input 17 in AMM 2.
    amm->numberOfAMMsDriver()->setValue(2);
    amm->modeDriver()->setValue(true);
    ASSERT_TRUE(
        WaitUntil([] { return UnitAMM([](const cAutoMicMixer& unit) { return unit.GetNumberOfAMMs() == 2; }); }));
    amm->AMM(0)->gridItemsChosen(0, {0, 1, 2, 3});
    amm->AMM(1)->gridItemsChosen(0, {16});
    ASSERT_TRUE(WaitUntil([] {
        return UnitAMM([](const cAutoMicMixer& unit) { return unit.GetChannel(3) == 3 && unit.GetChannel(16) == 16; });
    }));
    // Input 1's insert A on AEC 1, input 9 as its far end.
    aec->gridItemChosen(0, 0, 0);
    aec->gridItemChosen(1, 0, 8);
    cInputChannelBackend* input1 = mManager->InputChannelBackend(0);
    ASSERT_TRUE(WaitUntil([&] { return aec->Channel(0)->NearEnd() == input1 && aec->Channel(0)->FarEnd(); }));
    cParamHubBoolDriver* gate = input1->GateBackend()->bypassDriver();
    gate->setValue(true);
    gate->setValue(false); // the gate active

    // The program's QML types (the strip's drivers, the PEQ graph), as the program registers them.
    static const bool registered = (RegisterMetaTypes(), true);
    ASSERT_TRUE(registered);
    mQml = std::make_unique<cQmlTestEngine>();
    mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testStrip"), input1);
    mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testAMM"), amm);
    mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testAEC"), aec);
    mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
    ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
    auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The strip's AMM, and the echo canceller on its inserts' page.
    EXPECT_EQ(Text("ammButton"), QStringLiteral("AMM 1"));
    EXPECT_EQ(Text("aecInsertA"), QStringLiteral("AEC 1 Near End"));
    EXPECT_FALSE(Visible("aecInsertB"));
    // The near end's meter: what returns from AEC 1, linked from the meter repeater while shown.
    cAECChannelBackend* aec1 = aec->Channel(0);
    EXPECT_TRUE(Visible("aecReturnMeter"));
    EXPECT_EQ(Find("aecReturnMeter")->property("meter").value<QObject*>(), aec1->meterReturnDriver());
    EXPECT_GE(aec1->meterReturnDriver()->Viewers(), 1);
    EXPECT_TRUE(WaitUntil([&] { return aec1->meterReturnDriver()->IsShownLinkMade(); }));
    EXPECT_FALSE(Visible("aecSendMeter"));
    EXPECT_EQ(aec1->meterSendDriver()->Viewers(), 0) << "no far end on this strip: nothing linked";
    // On a unit with echo cancellers the free insert offers one.
    Find("inserts")->setProperty("aecAvailable", true);
    EXPECT_TRUE(Visible("aecInsertB"));
    EXPECT_EQ(Text("aecInsertB"), QStringLiteral("Assign AEC (Far End)"));
    EXPECT_EQ(Text("aecInsertA"), QStringLiteral("AEC 1 Near End"));
    // The AMM screen: two AMM tabs and the settings, the NOM settings shown.
    EXPECT_EQ(Find("ammTabs")->property("count").toInt(), 3);
    EXPECT_TRUE(Visible("ammHoldTime"));
    // The hold time in seconds and 20 ms frames, both ways with the unit.
    amm->holdTimeDriver()->setValueUWORD(175);
    ASSERT_TRUE(WaitUntil([] { return UnitAMM([](const cAutoMicMixer& unit) { return unit.GetHoldTime() == 175; }); }));
    EXPECT_EQ(Text("ammHoldTime"), QStringLiteral("3s 25f"));
    EXPECT_EQ(mRoot->findChild<QObject*>(QStringLiteral("secondsField"))->property("value").toInt(), 3);
    EXPECT_EQ(mRoot->findChild<QObject*>(QStringLiteral("framesField"))->property("value").toInt(), 25);
    EXPECT_EQ(Find("ammCount")->property("currentText").toString(), QStringLiteral("2"));
    EXPECT_EQ(Find("ammMode")->property("currentText").toString(), QStringLiteral("NOM"));
    // The echo canceller's page: both ends and the warning of the active gate.
    EXPECT_EQ(Text("aecNearEnd"), QStringLiteral("1: ") + input1->name());
    EXPECT_EQ(Text("aecFarEnd"), QStringLiteral("9: ") + mManager->InputChannelBackend(8)->name());
    EXPECT_EQ(Text("aecWarning"), QStringLiteral("Input channel 1 Gate should be disabled"));
    EXPECT_TRUE(Visible("aecWarning"));
    // Each value steps as its driver says: the filters by a 72nd of an octave, gains by half a
    // dB, the canceller's levels and the chair threshold one at a time.
    const struct
    {
        const char* box;
        int step;
    } steps[] = {{"ammHpf", 64},
                 {"ammLpf", 64},
                 {"aecTrim", 128},
                 {"aecComfortNoise", 128},
                 {"aecAdaptiveFilterLevel", 1},
                 {"aecEchoReductionLevel", 1},
                 {"aecNoiseReductionLevel", 1}};
    for (const auto& s : steps)
        EXPECT_EQ(Find(s.box)->property("stepSize").toInt(), s.step) << s.box;
    SaveScreenshot(window, QStringLiteral("AMMSettingsAndAECForm"));
    gate->setValue(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Visible("aecWarning")) << "the gate bypassed";

    // AMM 1's tab: a strip per input.
    Find("ammTabs")->setProperty("currentIndex", 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Find("ammStrips")->property("count").toInt(), 4);
    EXPECT_FALSE(Visible("ammNoInputs"));
    // "Active" shows the AMM's bypass inverted; the inputs of a bypassed AMM are bypassed.
    auto* input = static_cast<cAMMInputBackend*>(amm->inputBackend(0));
    EXPECT_TRUE(Find("ammActive")->property("checked").toBool());
    EXPECT_FALSE(input->bypassed());
    amm->bypassDriver(0)->setValue(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Find("ammActive")->property("checked").toBool());
    EXPECT_TRUE(input->bypassed());
    amm->bypassDriver(0)->setValue(false);
    SaveScreenshot(window, QStringLiteral("AMMInputStrips"));

    // One AMM would lose AMM 2's input: the screen asks first.
    QMetaObject::invokeMethod(Find("amm"), "writeCount", Q_ARG(QVariant, 1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Find("ammCountConfirm")->property("visible").toBool());
    EXPECT_EQ(Text("ammCountConfirmText"),
              QStringLiteral("Change number of AMMs?\n\nChanging the number of AMMs will unassign any inputs that do "
                             "not fit in the new configuration.\n\nContinue?"));
    EXPECT_EQ(amm->numberOfAMMsDriver()->value(), 2) << "nothing written before the answer";
    SaveScreenshot(window, QStringLiteral("AMMCountConfirm"));

    // Input 1 as AEC 2's far end: its insert B shows what it sends to AEC 2.
    aec->gridItemChosen(1, 1, 0);
    ASSERT_TRUE(WaitUntil([&] { return Visible("aecSendMeter"); }));
    EXPECT_EQ(Find("aecSendMeter")->property("meter").value<QObject*>(), aec->Channel(1)->meterSendDriver());
    EXPECT_TRUE(WaitUntil([&] { return aec->Channel(1)->meterSendDriver()->IsShownLinkMade(); }));
    EXPECT_TRUE(Visible("aecReturnMeter")) << "the near end's stays";
    SaveScreenshot(window, QStringLiteral("InputStripAECMeters"));
    mRoot.reset();
    DisconnectFromUnit(*mManager);
}

} // namespace

} // namespace AMMAECPagesTest
