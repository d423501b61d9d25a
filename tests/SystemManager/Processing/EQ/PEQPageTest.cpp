// The PEQ graph page (PEQOrvel.qml) with the band form (PEQForm.qml), loaded headless from the
// program's resources against one of the unit's EQs in this process, with the program's threads
// running: the Syscall thread dispatching and the tick driver ticking. Any QML warning fails.
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/Processing/EQ/PEQBandDriverInterface.h"
#include "SystemManager/Processing/EQ/PEQQmlBackEnd.h"
#include "SystemManager/Processing/EQ/PEQQmlBand.h"

#include "AES-Standards/Convert.h"
#include "Common/EventLog/EventLogServer.h"
#include "Common/Misc/ParametricEqType.h"
#include "QtGUIComponents/Common/ThemeColours.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/SystemManager/Processing/EQ/PEQUnitSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

class cRegistration : public ::testing::Environment
{
public:
    void SetUp() override { RegisterMetaTypes(); }
};

const auto* const kRegistration = ::testing::AddGlobalTestEnvironment(new cRegistration);

const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "import VNQml 2.0\n"
                         "Window {\n"
                         "  width: 960; height: 360; visible: true; color: \"black\"\n"
                         "  property alias graph: graph\n"
                         "  PEQOrvel {\n"
                         "    id: graph\n"
                         "    driver: testDriver\n"
                         "    bandList: [\n"
                         "      PEQQmlBand { bandColour: \"#00ff00\" }, PEQQmlBand { bandColour: \"#ffff00\" },\n"
                         "      PEQQmlBand { bandColour: \"#ff0000\" }, PEQQmlBand { bandColour: \"#00ffff\" },\n"
                         "      PEQQmlBand { bandColour: \"#3838db\" }, PEQQmlBand { bandColour: \"#ff00ff\" },\n"
                         "      PEQQmlBand { bandColour: \"#ff8040\" }, PEQQmlBand { bandColour: \"#ffffff\" }\n"
                         "    ]\n"
                         "  }\n"
                         "  PEQForm { x: 660; width: 300; bandDrivers: testDriver.bands[3] }\n"
                         "}\n";

/// Another client of the unit's EQ: changes a band as a second editor would.
class cOtherClient : public cNetObject
{
public:
    cOtherClient()
        : cNetObject("PEQ Other Client", 0, false, false)
    {
    }
    ~cOtherClient() override { Unregister(); }
    /// Poll lock held.
    void Send(UWORD handle, UWORD method, UWORD value)
    {
        mOutgoingMessage.SetConnectionId(0);
        mOutgoingMessage.SetDestination(handle);
        mOutgoingMessage.SetSource(GetHandle());
        mOutgoingMessage.SetMethod(method);
        mOutgoingMessage.SetLength(0);
        const UBYTE bytes[2] = {UBYTE(value >> 8), UBYTE(value)};
        mOutgoingMessage.AppendDataBufferUBYTES(bytes, 2);
        SyscallSendMessage(mOutgoingMessage);
    }
};

class PEQPage : public ::testing::Test
{
protected:
    // The theme exists from start-up on, as in the program.
    void SetUp() override { cThemeColours::CreateInstance(); }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        mInterface.reset();
        mConnected.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            cPollLockGuard lock;
            mOther.reset();
            mEventLogServer.reset();
        }
        mUnit.reset();
        mFramework.Stop();
        cThemeColours::ReleaseInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static bool BuilderIdle()
    {
        cPollLockGuard lock;
        return !gSystemBuilder->IsBusy();
    }

    cPEQQmlBand2* Band(int i) const { return static_cast<cPEQQmlBand2*>(mBackEnd->Bands()[i]); }

    /// The graph and the form of band 4 over input 1's EQ, linked to the unit; false, with a
    /// failure, when the page does not load.
    bool ShowPage()
    {
        EXPECT_TRUE(vntest::WaitUntil(BuilderIdle));
        mConnected = std::make_unique<vntest::cStubConnectedUnit>();
        mInterface = std::make_unique<cPEQBandDriverInterface>(nullptr, *mConnected, "SM PEQ INTERFACE Input 01",
                                                               PEQ_LOCATION_INPUT, 0, -1);
        mInterface->CreateAssignments();

        mQml = std::make_unique<vntest::cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testDriver"), mInterface.get());
        mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
        EXPECT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        return mRoot != nullptr;
    }
    QQuickWindow* Window() const { return qobject_cast<QQuickWindow*>(mRoot.get()); }
    QQuickItem* FormItem(const char* name) const
    {
        return vntest::FindItem(Window()->contentItem(), QLatin1String(name));
    }

    vntest::cRecordingEventLogger mLogger;
    vntest::cRunningFramework mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    std::unique_ptr<vntest::cPEQUnit> mUnit = std::make_unique<vntest::cPEQUnit>();
    tNetObjectPtr<cOtherClient> mOther = MakeNetObject<cOtherClient>();
    std::unique_ptr<vntest::cStubConnectedUnit> mConnected;
    std::unique_ptr<cPEQBandDriverInterface> mInterface;
    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    cPEQQmlBackEnd2* mBackEnd = nullptr;
};

TEST_F(PEQPage, BandsFollowTheUnitDragsReachItAndResetRestoresIt)
{
    ASSERT_TRUE(ShowPage());
    auto* graph = mRoot->property("graph").value<QQuickItem*>();
    ASSERT_NE(graph, nullptr);
    mBackEnd = graph->property("backend").value<cPEQQmlBackEnd2*>();
    ASSERT_NE(mBackEnd, nullptr);
    ASSERT_EQ(mBackEnd->Bands().size(), 8);
    EXPECT_EQ(mBackEnd->driver(), mInterface.get());

    // Every band shows what the unit holds.
    const auto followsUnit = [&] {
        for (int i = 0; i < 8; ++i) {
            const sEqBand unit = mUnit->Band(UBYTE(i));
            if (Band(i)->Frequency() != unit.mFrequency || Band(i)->GetType() != unit.mType ||
                Band(i)->QualityFactor() != unit.mQ || Band(i)->Gain() != unit.mGain)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(vntest::WaitUntil(followsUnit));
    const sEqBand defaults = mUnit->Band(3);

    // Another client's change reaches the band and its curve on a tick.
    const UWORD gainMethod = mUnit->Intermediate().BandMethod(cParametricEqIntermediate::eGain, 4);
    {
        cPollLockGuard lock;
        mOther->Send(mUnit->Intermediate().GetHandle(), gainMethod, UWORD(0x8000 + 5 * 256));
    }
    EXPECT_TRUE(vntest::WaitUntil([&] { return Band(4)->Gain() == 5 * 256 && !Band(4)->NeedsRecalculation(); }));

    // A drag of band 3 goes to the unit; its type has a gain, so the height counts.
    mInterface->SetBandType(3, nPEQ::PEQ_BELL);
    ASSERT_TRUE(vntest::WaitUntil([&] { return mUnit->Band(3).mType == nPEQ::PEQ_BELL; }));
    Band(3)->setDragPos(400, 100);
    const UWORD draggedFrequency = Band(3)->Frequency();
    const SWORD draggedGain = Band(3)->Gain();
    EXPECT_NE(draggedFrequency, defaults.mFrequency);
    EXPECT_TRUE(vntest::WaitUntil([&] {
        const sEqBand unit = mUnit->Band(3);
        return unit.mFrequency == draggedFrequency && unit.mGain == draggedGain;
    })) << mUnit->Band(3).mFrequency
        << " " << mUnit->Band(3).mGain;
    EXPECT_EQ(mInterface->GetFreq(3), draggedFrequency);
    // The handle on the page sits where the band was dropped, once the tick has redrawn it.
    QQuickItem* handle = nullptr;
    for (QQuickItem* item : graph->childItems())
        if (item->objectName() == QLatin1String("PEQHandle3"))
            handle = item;
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(vntest::WaitUntil([&] { return handle->x() + handle->width() / 2 == 400.0; })) << handle->x();

    EXPECT_TRUE(vntest::SaveScreenshot(qobject_cast<QQuickWindow*>(mRoot.get()), QStringLiteral("PEQOrvel")).size() >
                0);
    // The band form steps by its drivers' steps: a 60th of an octave, 16 codes of width, a quarter dB.
    const struct
    {
        const char* box;
        int step;
    } steps[] = {{"PEQFrequency", 77}, {"PEQQ", 16}, {"PEQGain", 64}};
    for (const auto& s : steps) {
        QQuickItem* box = FormItem(s.box);
        ASSERT_NE(box, nullptr) << s.box;
        EXPECT_EQ(box->property("stepSize").toInt(), s.step) << s.box;
    }

    // Reset: the unit loads its defaults, and the page follows.
    ASSERT_TRUE(vntest::WaitUntil([&] {
        UWORD connection = 0;
        UWORD handle = 0;
        mInterface->UnitObjectAddress(connection, handle);
        return handle != cPEQBandDriverInterface::kNotFound;
    }));
    QMetaObject::invokeMethod(mInterface.get(), "reset");
    EXPECT_TRUE(vntest::WaitUntil([&] { return mUnit->Band(3).mFrequency == defaults.mFrequency; }));
    EXPECT_TRUE(vntest::WaitUntil(followsUnit));
    EXPECT_EQ(Band(3)->Frequency(), defaults.mFrequency);
    EXPECT_EQ(Band(4)->Gain(), defaults.mGain);
}

// The band form takes a typed value through its driver's own reading of it: a gain in dB with a
// point or a comma, with or without its unit; a Q; a frequency in Hz or kHz; beyond the range, its
// end. A text that is no number, or a number of another kind, changes nothing, and the box shows
// its value again.
TEST_F(PEQPage, TheBandFormTakesTypedValues)
{
    ASSERT_TRUE(ShowPage());
    mInterface->SetBandType(3, nPEQ::PEQ_BELL);
    ASSERT_TRUE(vntest::WaitUntil([&] { return mUnit->Band(3).mType == nPEQ::PEQ_BELL; }));
    cPEQBandDrivers* band = mInterface->Band(3);
    struct sCase
    {
        const char* box;
        const char* typed;
        cParamHubCCDriver* driver;
        int code; // -1: unchanged
        const char* shown;
        double hertz = 0.0; // for a frequency: the nearest code to it, in place of code
    };
    const sCase cases[] = {
        {"PEQGain", "3.5", band->gainDriver(), 0x8000 + 896, "3.5 dB"},
        {"PEQGain", "-2,25 dB", band->gainDriver(), 0x8000 - 576, "-2.2 dB"},
        {"PEQGain", "1e9", band->gainDriver(), -1, "-2.2 dB"},
        {"PEQGain", "abc", band->gainDriver(), -1, "-2.2 dB"},
        {"PEQGain", "3 Hz", band->gainDriver(), -1, "-2.2 dB"},
        {"PEQGain", "+40", band->gainDriver(), cPEQBandDrivers::kGainMax, "15.0 dB"},
        {"PEQQ", "2", band->widthDriver(), 512, "2.00"},
        {"PEQQ", "0x300", band->widthDriver(), -1, "2.00"},
        {"PEQFrequency", "1.5k", band->frequencyDriver(), 0, "1.50 kHz", 1500.0},
        {"PEQFrequency", "250 Hz", band->frequencyDriver(), 0, "250 Hz", 250.0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " \"" + c.typed + "\"");
        QQuickItem* box = FormItem(c.box);
        ASSERT_NE(box, nullptr);
        const int before = c.driver->valueUWORD();
        ASSERT_TRUE(vntest::TypeInto(Window(), box, QString::fromUtf8(c.typed)));
        if (c.hertz > 0.0) {
            // A code is a 4608th of an octave: the nearest lies within half of one.
            EXPECT_NEAR(UWORDToFreq(UWORD(c.driver->valueUWORD())), c.hertz, c.hertz * 0.0001);
        } else {
            EXPECT_EQ(c.driver->valueUWORD(), c.code < 0 ? before : c.code);
        }
        EXPECT_TRUE(vntest::WaitUntil([&] { return vntest::ShownText(box) == QLatin1String(c.shown); }))
            << vntest::ShownText(box).toStdString();
    }
    // The gain reached the unit as typed.
    EXPECT_TRUE(vntest::WaitUntil([&] { return mUnit->Band(3).mGain == 15 * 256; })) << mUnit->Band(3).mGain;
    vntest::SaveScreenshot(Window(), QStringLiteral("PEQFormTyped"));
}

// The PEQ types as QML and queued connections name them.
TEST(PEQRegistration, TypesAndBandTypesAreKnownByName)
{
    EXPECT_EQ(QMetaType::type("cPEQBandDriverInterface*"), qMetaTypeId<cPEQBandDriverInterface*>());
    EXPECT_EQ(QMetaType::type("cPEQBandDrivers*"), qMetaTypeId<cPEQBandDrivers*>());
    EXPECT_EQ(QMetaType::type("QPainterPathWrapper*"), qMetaTypeId<QPainterPathWrapper*>());
    vntest::cQmlTestEngine qml;
    auto root = qml.LoadData("import QtQml 2.15\nimport OrvelEnums 1.0\nimport VNQml 2.0\nQtObject {\n"
                             "  property int bell: PEQTypes.PEQ_BELL\n"
                             "  property int highPass: PEQTypes.PEQ_HPASS_BUTT_12\n"
                             "  property int notch: PEQTypes.PEQ_NOTCH\n"
                             "  property QtObject band: PEQQmlBand { type: PEQTypes.PEQ_LFSHELF }\n"
                             "  property QtObject bandPass: BandPassQmlBand { frequencyRangeMin: 50 }\n"
                             "}\n");
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
    EXPECT_EQ(root->property("bell").toInt(), 0);
    EXPECT_EQ(root->property("highPass").toInt(), 10);
    EXPECT_EQ(root->property("notch").toInt(), 16);
    auto* band = root->property("band").value<cPEQQmlBand2*>();
    ASSERT_NE(band, nullptr);
    // Not in a graph's list, so nothing owns it but this test.
    band->setParent(root.get());
    // Declared in QML, yet never the garbage collector's (and, under AddressSanitizer, marked
    // so without leaking the mark).
    EXPECT_EQ(QQmlEngine::objectOwnership(band), QQmlEngine::CppOwnership);
    EXPECT_EQ(band->GetType(), 2);
    auto* bandPass = root->property("bandPass").value<cBandPassQmlBand*>();
    ASSERT_NE(bandPass, nullptr);
    bandPass->setParent(root.get());
    EXPECT_EQ(bandPass->FrequencyRangeMinCode(), FreqToUWORD(50));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
    // The base is named, never made.
    EXPECT_FALSE(qml.LoadData("import VNQml 2.0\nPEQQmlBandBase {}\n"));
    EXPECT_TRUE(qml.Warnings().join('\n').contains("Cannot instantiate base class"));
}

} // namespace
