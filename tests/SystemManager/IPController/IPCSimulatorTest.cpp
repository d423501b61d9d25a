// The on-screen controller simulators: the pop-out manager's list, the strips and drivers of each
// controller type, and the links straight to the offline unit's managers in this process (a key
// press running the key's configured mute, a rotary moving the input level, the unit's own GPIO),
// a slot and a type change under the same simulator, and the teardown while QML may still hold
// the drivers.
#include "SystemManager/IPController/IPCPopoutManager.h"
#include "SystemManager/IPController/IPCSimulatorBackend.h"
#include "SystemManager/IPController/QtSignalSlotLCDScreenDriver.h"

#include "Common/IPControllers/IPCtlrContinuousControllerSetting.h"
#include "Common/IPControllers/LCDScreenTypes.h"
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrLCDScreenManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"

#include "tests/SystemManager/IPController/IPCTestSupport.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace IPCSimulatorTest {
namespace {

namespace N = nSystemManagerControllers;
using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using tBytes = std::vector<UBYTE>;
using M = cIPCtlrManager;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

cNetObject* Object(const std::string& name)
{
    return gRegistryRouter->GetObject(gRegistryRouter->GetHandle(name.c_str()));
}

bool Registered(const std::string& name)
{
    cPollLockGuard lock;
    return Object(name) != nullptr;
}

/// Whether the unit object's parameter has a subscriber (a link from it).
bool Linked(const std::string& name, UWORD parameter)
{
    cPollLockGuard lock;
    cNetObject* object = Object(name);
    return object && object->HasSubscribers(parameter);
}

void DeleteLater()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class Simulators : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (mManager) {
            mManager->DestroySims();
            delete mManager;
            mManager = nullptr;
        }
        DeleteLater();
        vntest::SettleIPCFramework();
        cPollLockGuard lock;
        mRoot.reset();
    }
    void MakeUnit(nVDXUnitType::eVDXUnitType type)
    {
        if (mManager) {
            mManager->DestroySims();
            delete mManager;
            mManager = nullptr;
            DeleteLater();
        }
        {
            cPollLockGuard lock;
            mRoot.reset();
        }
        mRoot = vntest::BuildOfflineUnit(type, true);
        vntest::SettleIPCFramework();
        mManager = new cIPCPopoutManager("", nullptr);
    }
    M* Manager(int holderSlot) const
    {
        cPollLockGuard lock;
        return dynamic_cast<M*>(mRoot->AudioCore()->GetIPControllerHolder()->GetManager(holderSlot));
    }
    /// A message to a unit object, delivered as the Syscall thread would.
    static void Deliver(cNetObject& object, UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        message.SetMethod(method);
        cPollLockGuard lock;
        object.EntrypointMessage(message);
    }
    static tBytes Packed(const cSoftControlSetting& setting)
    {
        cVNNetMessage message;
        setting.SetLengthAndPackMessage(message);
        return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
    }
    static tBytes Packed(const cIPCtlrContinuousControllerSetting& setting)
    {
        cVNNetMessage message;
        setting.SetLengthAndPackMessage(message);
        return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
    }
    static cSoftControlSetting Mute(UBYTE input)
    {
        cSoftControlSetting setting;
        setting.mFunction = cSoftControlSetting::IP_MUTE;
        setting.mData.mMute = {input, 0, cSoftControlSetting::MUTE_TOGGLE, false};
        return setting;
    }

    cFrameworkScope mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    cIPCPopoutManager* mManager = nullptr;
};

// ---- The pop-out manager ----

// The same type and slot hand back the same simulator; RQC 3 and RQD 3 are two; a removed
// simulator's slot gets a new one with the next number (numbers are never reused, so the
// drivers' names never clash with those of one still being deleted); DestroySims removes them
// all, oldest first, and each goes with the event loop.
TEST_F(Simulators, ThePopoutManagerKeepsOneSimulatorPerTypeAndSlot)
{
    MakeUnit(nVDXUnitType::VDX_M_PEMBLE);
    cIPCSimulatorBackend* rqc3 = mManager->addIPSimulator(2, N::RQ_C_TYPE);
    ASSERT_NE(rqc3, nullptr);
    EXPECT_EQ(rqc3->SimName(), "Sim 0");
    EXPECT_EQ(rqc3->parent(), mManager);
    EXPECT_EQ(mManager->addIPSimulator(2, N::RQ_C_TYPE), rqc3) << "the same slot is shown once";
    cIPCSimulatorBackend* rqd3 = mManager->addIPSimulator(2, N::RQ_D_TYPE);
    EXPECT_NE(rqd3, rqc3);
    EXPECT_EQ(rqd3->SimName(), "Sim 1");
    EXPECT_EQ(mManager->Simulators().size(), 2);
    vntest::SettleIPCFramework();

    QPointer<cIPCSimulatorBackend> removed(rqc3);
    mManager->removeIpSimulator(rqc3);
    EXPECT_EQ(mManager->Simulators(), QList<cIPCSimulatorBackend*>{rqd3});
    EXPECT_FALSE(Registered("Sim 0IP Controller Soft Switch 01")) << "its drivers' objects go at once";
    EXPECT_FALSE(removed.isNull()) << "the simulator itself goes with the event loop";
    cIPCSimulatorBackend* again = mManager->addIPSimulator(2, N::RQ_C_TYPE);
    vntest::SettleIPCFramework();
    EXPECT_EQ(again->SimName(), "Sim 2");
    EXPECT_TRUE(Registered("Sim 2IP Controller Soft Switch 01"));
    DeleteLater();
    EXPECT_TRUE(removed.isNull());

    mManager->addIPSimulator(0, N::INTERNAL_GPIO_TYPE);
    vntest::SettleIPCFramework();
    QList<QPointer<cIPCSimulatorBackend>> all;
    for (cIPCSimulatorBackend* simulator : mManager->Simulators())
        all.append(simulator);
    ASSERT_EQ(all.size(), 3);
    mManager->DestroySims();
    EXPECT_TRUE(mManager->Simulators().isEmpty());
    for (const QPointer<cIPCSimulatorBackend>& simulator : all)
        EXPECT_FALSE(simulator.isNull()) << "scheduled, not deleted at once";
    DeleteLater();
    for (const QPointer<cIPCSimulatorBackend>& simulator : all)
        EXPECT_TRUE(simulator.isNull());
    EXPECT_EQ(mManager->GetNextId(), 4) << "three simulators made, the next number taken here";
}

// ---- Strips and drivers of each type ----

// Each type's strips, utility strip and driver names: the simulator's name directly followed by
// the object name; the numbers of the lower keys and of the shift rotaries per model.
TEST_F(Simulators, EachTypeHasItsStripsAndDrivers)
{
    MakeUnit(nVDXUnitType::VDX_L_ORVEL);
    struct sCase
    {
        N::eControllerType type;
        int strips;
        bool utility;
        // Strip 2's drivers (null: none).
        const char* upperSwitch;
        const char* lowerSwitch;
        const char* screen;
        const char* shiftController;
        const char* shiftControl;
        bool mainController;
    };
    const sCase cases[] = {
        {N::RQ_C_TYPE, 6, true, "IP Controller Soft Switch 03", "IP Controller Soft Switch 09",
         "IP Controller LCD Screen 03", "IP Controller Continuous Ctlr 09", "IP Controller Latching Switch Control 03",
         true},
        {N::RQ_D_TYPE, 8, true, "IP Controller Soft Switch 03", "IP Controller Soft Switch 11",
         "IP Controller LCD Screen 03", nullptr, nullptr, true},
        {N::RQ_A_TYPE, 1, false, nullptr, nullptr, "IP Controller LCD Screen 01", "IP Controller Continuous Ctlr 07",
         "IP Controller Latching Switch Control 01", true},
        {N::RQ_B_TYPE, 4, false, "IP Controller Soft Switch 03", nullptr, nullptr, nullptr, nullptr, false},
        {N::IP_GPIO_TYPE, 8, false, "IP Controller Soft Switch 03", nullptr, nullptr, nullptr, nullptr, false},
        {N::INTERNAL_GPIO_TYPE, 2, false, "IP Controller Soft Switch 02", nullptr, nullptr, nullptr, nullptr, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(int(c.type));
        cIPCSimulatorBackend* sim = mManager->addIPSimulator(0, c.type);
        // The rotaries' range as made; the unit's manager sends its own once linked.
        if (auto* main = sim->Strips().at(0)->mainContinuousControllerDriver()) {
            EXPECT_EQ(main->GetMinimum(), 0x4500);
            EXPECT_EQ(main->GetMaximum(), 0x8A00);
        }
        vntest::SettleIPCFramework();
        const std::string name = sim->SimName();
        const QList<cIPCSimulatorStripBackend*> strips = sim->Strips();
        ASSERT_EQ(strips.size(), c.strips);
        EXPECT_EQ(sim->utilityStrip() != nullptr, c.utility);
        cIPCSimulatorStripBackend* strip = strips.at(std::min(2, c.strips - 1));
        auto nameOf = [](auto* driver) { return driver ? driver->netObjectName().toStdString() : std::string(); };
        auto expected = [&name](const char* object) { return object ? name + object : std::string(); };
        EXPECT_EQ(nameOf(strip->upperSwitchDriver()), expected(c.upperSwitch));
        EXPECT_EQ(strip->upperLEDDriver() != nullptr, c.upperSwitch != nullptr);
        EXPECT_EQ(nameOf(strip->lowerSwitchDriver()), expected(c.lowerSwitch));
        EXPECT_EQ(strip->lowerLEDDriver() != nullptr, c.lowerSwitch != nullptr);
        EXPECT_EQ(strip->screenDriver() != nullptr, c.screen != nullptr);
        if (c.screen) {
            EXPECT_TRUE(Registered(expected(c.screen)));
        }
        EXPECT_EQ(nameOf(strip->shiftContinuousControllerDriver()), expected(c.shiftController));
        EXPECT_EQ(nameOf(strip->shiftControlDriver()), expected(c.shiftControl));
        EXPECT_EQ(strip->mainContinuousControllerDriver() != nullptr, c.mainController);
        if (auto* led = strip->upperLEDDriver()) {
            EXPECT_EQ(led->GetReadDivider(), 50);
        }
        if (c.upperSwitch) {
            EXPECT_TRUE(Registered(expected(c.upperSwitch)));
        }
        if (c.utility) {
            cIPCtlrSimUtilityStripBackend* utility = sim->utilityStrip();
            const bool rqc = c.type == N::RQ_C_TYPE;
            EXPECT_EQ(nameOf(utility->viewSwitchDriver()),
                      name + (rqc ? "IP Controller Soft Switch 19" : "IP Controller Soft Switch 23"));
            EXPECT_EQ(nameOf(utility->viewLEDDriver()),
                      name + (rqc ? "IP Controller Soft LED 19" : "IP Controller Soft LED 23"));
            ASSERT_EQ(utility->LayerSwitches()->count(), 6);
            ASSERT_EQ(utility->LayerLEDs()->count(), 6);
            EXPECT_EQ(nameOf(utility->LayerSwitches()->at(0)),
                      name + (rqc ? "IP Controller Soft Switch 13" : "IP Controller Soft Switch 17"));
            EXPECT_EQ(nameOf(utility->LayerLEDs()->at(5)),
                      name + (rqc ? "IP Controller Soft LED 18" : "IP Controller Soft LED 22"));
        }
    }
    // The first simulator's first screen: no blank between the simulator's name and the object's.
    EXPECT_TRUE(Registered("Sim 0IP Controller LCD Screen 01"));
}

// A type the simulator does not show makes no strip; a strip or utility strip of such a type
// reports it and makes no driver and no link.
TEST_F(Simulators, TypesWithoutStripsAreReported)
{
    MakeUnit(nVDXUnitType::VDX_T_TAVISH);
    cIPCSimulatorBackend* sensing = mManager->addIPSimulator(0, N::LEVEL_SENSING_TYPE);
    EXPECT_EQ(sensing->Strips().size(), 0);
    EXPECT_EQ(sensing->utilityStrip(), nullptr);
    {
        cExpectErrorTraces reported("Cannot Create Strip for invalid IP Manager type 6");
        cIPCSimulatorStripBackend strip("", N::LEVEL_SENSING_TYPE, 0, 0, "Sim 9", nullptr);
        strip.CreateDrivers();
        EXPECT_EQ(strip.upperSwitchDriver(), nullptr);
        EXPECT_EQ(strip.screenDriver(), nullptr);
    }
    {
        cExpectErrorTraces reported("Unknown Manager type 7");
        cIPCSimulatorStripBackend strip("", N::FRONT_PANEL_TYPE, 0, 0, "Sim 9", nullptr);
        strip.CreateAssignments(0);
    }
    {
        cExpectErrorTraces reported("IPC Sim utility strip should nt be created for this type 3");
        cIPCtlrSimUtilityStripBackend utility("", 0, N::RQ_B_TYPE, "Sim 9", nullptr);
        EXPECT_EQ(utility.LayerKeys(), 1);
        EXPECT_EQ(utility.viewSwitchDriver(), nullptr);
        EXPECT_EQ(utility.LayerSwitches()->count(), 0);
        utility.DestroyDrivers();
    }
    {
        cExpectErrorTraces reported("Unknown IPControllerType type: 8");
        cIPCtlrSimUtilityStripBackend utility("", 0, N::CONTROL_TYPE_INVALID, "Sim 9", nullptr);
        EXPECT_EQ(utility.LayerKeys(), 0);
    }
}

// ---- Against the offline unit ----

// RQC slot index 2 on the 32- and 64-channel units: strip 1's keys, LEDs, rotaries and shift
// control linked to "RQC Manager 03", its LCD linked from "RQC - 3 LCD Screen Manager 01"; a
// press on the simulated key runs the key's configured I/P Mute and the unit lights the key red;
// another slot moves every link; RQD rebuilds eight strips linked to the RQD manager.
TEST_F(Simulators, AnRQCSimulatorDrivesTheUnitsManagerOfItsSlot)
{
    for (auto type : {nVDXUnitType::VDX_M_PEMBLE, nVDXUnitType::VDX_L_ORVEL}) {
        SCOPED_TRACE(int(type));
        MakeUnit(type);
        constexpr UBYTE kInput = 0;
        M* rqc = Manager(cIPCtlrManagerHolderBase::kFirstRQC + 2);
        ASSERT_NE(rqc, nullptr);
        const UWORD pressSettings = rqc->GroupBase(M::GROUP_PRESS_SETTINGS);
        const UWORD ledSettings = rqc->GroupBase(M::GROUP_LED_SETTINGS);
        Deliver(*rqc, pressSettings, Packed(Mute(kInput)));
        Deliver(*rqc, ledSettings, Packed(Mute(kInput)));
        // The input's mute as the Channels page sees it.
        cQtBooleanSwitchDriver mute("Test Input Mute Probe", 1, true);
        mute.Link("Mixer", UWORD(0x7080 + kInput), 0, 1, false);
        vntest::SettleIPCFramework();
        ASSERT_FALSE(mute.GetValue());
        ASSERT_FALSE(Linked("RQC Manager 03", 4104));
        ASSERT_FALSE(Linked("RQC - 3 LCD Screen Manager 01", 4096));

        cIPCSimulatorBackend* sim = mManager->addIPSimulator(2, N::RQ_C_TYPE);
        vntest::SettleIPCFramework();
        for (UWORD p : {4104, 4123, 4110, 4129, 4178, 4154, 4184, 4160, 4142, 4122, 4141, 4116, 4135})
            EXPECT_TRUE(Linked("RQC Manager 03", p)) << p;
        for (UWORD p : {4109, 4128, 4115, 4134, 4183, 4159, 4189, 4165, 4147, 4121, 4140})
            EXPECT_TRUE(Linked("RQC Manager 03", p)) << "strip 6 and the last layer key " << p;
        for (UWORD p = 4096; p <= 4108; ++p)
            EXPECT_TRUE(Linked("RQC - 3 LCD Screen Manager 01", p)) << p;
        EXPECT_TRUE(Linked("RQC - 3 LCD Screen Manager 06", 4096));
        // The unit's screen manager paints the simulated LCD: its state at once (an unused
        // rotary leaves the frame off), then each change.
        cQtSignalSlotLCDScreenDriver* screen = sim->Strips().at(0)->screenDriver();
        EXPECT_EQ(screen->borderColour(), QColor(30, 30, 30));
        {
            cPollLockGuard lock;
            auto* screenManager = dynamic_cast<cIPCtlrLCDScreenManager*>(Object("RQC - 3 LCD Screen Manager 01"));
            ASSERT_NE(screenManager, nullptr);
            screenManager->SetLCDChannelColour(IPCTLR_LCD_BACKLIGHT_BLUE);
            screenManager->SetMidAreaText2("Input 1");
        }
        vntest::SettleIPCFramework();
        EXPECT_EQ(screen->borderColour(), QColor(68, 108, 179));
        EXPECT_EQ(screen->midAreaText2(), QStringLiteral("Input 1"));
        EXPECT_FALSE(Linked("RQC Manager 02", 4104));

        cIPCSimulatorStripBackend* strip = sim->Strips().at(0);
        strip->upperSwitchDriver()->setValue(true);
        vntest::SettleIPCFramework();
        strip->upperSwitchDriver()->setValue(false);
        vntest::SettleIPCFramework();
        EXPECT_TRUE(mute.GetValue()) << "the key's I/P Mute toggled the input";
        EXPECT_EQ(strip->upperLEDDriver()->GetIntegerValue(), 1) << "the unit lit the key red";

        // Another RQC slot: the old manager loses every link, the new one has them.
        sim->selectedSlotChanged(N::RQ_C_TYPE, 3);
        vntest::SettleIPCFramework();
        EXPECT_EQ(sim->Strips().at(0), strip) << "the same strips";
        for (UWORD p : {4104, 4123, 4154, 4142, 4122, 4116})
            EXPECT_FALSE(Linked("RQC Manager 03", p)) << p;
        EXPECT_FALSE(Linked("RQC - 3 LCD Screen Manager 01", 4096));
        EXPECT_TRUE(Linked("RQC Manager 04", 4104));
        EXPECT_TRUE(Linked("RQC Manager 04", 4122));
        EXPECT_TRUE(Linked("RQC - 4 LCD Screen Manager 01", 4096));
        sim->selectedSlotChanged(N::RQ_C_TYPE, 3);

        // An RQD: eight strips and the utility strip, on "RQD Manager 04".
        QSignalSpy typeChanged(sim, &cIPCSimulatorBackend::unitTypeChanged);
        QPointer<cIPCSimulatorStripBackend> old(strip);
        QPointer<cQtSignalSlotLCDScreenDriver> oldScreen(strip->screenDriver());
        sim->selectedSlotChanged(N::RQ_D_TYPE, 3);
        EXPECT_EQ(typeChanged.count(), 1);
        EXPECT_EQ(sim->unitType(), int(N::RQ_D_TYPE));
        ASSERT_EQ(sim->Strips().size(), 8);
        ASSERT_NE(sim->utilityStrip(), nullptr);
        EXPECT_FALSE(old.isNull()) << "the old strips go with the event loop";
        EXPECT_FALSE(oldScreen.isNull()) << "an open window may still show the old screen";
        vntest::SettleIPCFramework();
        DeleteLater();
        EXPECT_TRUE(old.isNull());
        EXPECT_TRUE(oldScreen.isNull());
        for (UWORD p : {4104, 4127, 4112, 4135, 4166, 4150, 4111, 4126, 4149, 4120, 4143})
            EXPECT_TRUE(Linked("RQD Manager 04", p)) << p;
        EXPECT_TRUE(Linked("RQD - 4 LCD Screen Manager 08", 4096));
        EXPECT_FALSE(Registered("Sim 0IP Controller Latching Switch Control 01"))
            << "the RQC's shift controls are gone";
        mManager->removeIpSimulator(sim);
        vntest::SettleIPCFramework();
    }
}

// The fault mended: a strip's teardown takes its screen's object out of the registry at once
// (the unit's screen manager must no longer paint it) but keeps the driver QObject, which the
// window's LCDScreen.qml may still read, until the event loop deletes it.
TEST_F(Simulators, TheScreenDriverOutlivesItsObjectUntilTheEventLoop)
{
    MakeUnit(nVDXUnitType::VDX_T_TAVISH);
    cIPCSimulatorBackend* sim = mManager->addIPSimulator(0, N::RQ_A_TYPE);
    vntest::SettleIPCFramework();
    QPointer<cQtSignalSlotLCDScreenDriver> screen(sim->Strips().at(0)->screenDriver());
    ASSERT_FALSE(screen.isNull());
    ASSERT_TRUE(Registered("Sim 0IP Controller LCD Screen 01"));
    sim->DestroyDrivers();
    EXPECT_FALSE(Registered("Sim 0IP Controller LCD Screen 01"));
    EXPECT_FALSE(Registered("Sim 0IP Controller Continuous Ctlr 01"));
    ASSERT_FALSE(screen.isNull()) << "still readable by QML";
    EXPECT_FALSE(screen->HasScreenObject());
    DeleteLater();
    EXPECT_TRUE(screen.isNull());
}

// An RQA's rotary with I/P Level on the unit moves the input's level ("Mixer" 0x7000 + input).
TEST_F(Simulators, AnRQARotaryMovesTheInputLevel)
{
    MakeUnit(nVDXUnitType::VDX_M_PEMBLE);
    constexpr UBYTE kInput = 3;
    M* rqa = Manager(cIPCtlrManagerHolderBase::kFirstRQA + 0);
    ASSERT_NE(rqa, nullptr);
    const cIPCtlrContinuousControllerSetting level(cIPCtlrContinuousControllerSetting::IP_LEVEL, kInput, 0, 0x100,
                                                   0x7000, true, 0, true, false);
    Deliver(*rqa, rqa->GroupBase(M::GROUP_ROTARY_SETTINGS), Packed(level));
    cQtSignalSlotContinuousControllerDriver probe("Test Input Level Probe", 0, 0xFFFF, false, 1);
    probe.Link("Mixer", UWORD(0x7000 + kInput), 0, false);
    cIPCSimulatorBackend* sim = mManager->addIPSimulator(0, N::RQ_A_TYPE);
    vntest::SettleIPCFramework();
    EXPECT_TRUE(Linked("RQA Manager 01", 4106));
    EXPECT_TRUE(Linked("RQA Manager 01", 4110));
    EXPECT_TRUE(Linked("RQA Manager 01", 4104)) << "the shift control";
    const int before = probe.GetNetworkValue();
    cQtSignalSlotContinuousControllerDriver* rotary = sim->Strips().at(0)->mainContinuousControllerDriver();
    // Within the range the unit's manager gave the rotary, away from where it stands.
    const int middle = (rotary->GetMinimum() + rotary->GetMaximum()) / 2;
    const int target = rotary->GetNetworkValue() > middle ? rotary->GetMinimum() : rotary->GetMaximum();
    rotary->SetNetworkValue(target);
    vntest::SettleIPCFramework();
    EXPECT_NE(probe.GetNetworkValue(), before) << "the input's level moved";
    EXPECT_EQ(rotary->GetNetworkValue(), target) << "and the rotary stays where it was turned";
}

// The unit's own GPIO: two strips, the inputs' keys on "GPIO Manager" 4096 and 4097, its LEDs
// from 4098 and 4099 (the unit's own objects subscribe there too: one subscriber more each).
TEST_F(Simulators, TheUnitGPIOSimulatorDrivesTheGPIOManager)
{
    MakeUnit(nVDXUnitType::VDX_M_PEMBLE);
    auto subscribers = [](UWORD parameter) {
        cPollLockGuard lock;
        cNetObject* gpio = Object("GPIO Manager");
        return gpio ? int(gpio->GetNumberOfInformListItems(parameter)) : -1;
    };
    const UWORD parameters[] = {4096, 4097, 4098, 4099, 4100};
    std::vector<int> before;
    for (UWORD p : parameters)
        before.push_back(subscribers(p));
    ASSERT_GE(before[0], 0);
    cIPCSimulatorBackend* sim = mManager->addIPSimulator(0, N::INTERNAL_GPIO_TYPE);
    vntest::SettleIPCFramework();
    ASSERT_EQ(sim->Strips().size(), 2);
    EXPECT_EQ(sim->Strips().at(1)->upperSwitchDriver()->netObjectName(), "Sim 0IP Controller Soft Switch 02");
    for (size_t i = 0; i < std::size(parameters); ++i)
        EXPECT_EQ(subscribers(parameters[i]), before[i] + (parameters[i] < 4100 ? 1 : 0)) << parameters[i];
    mManager->removeIpSimulator(sim);
    EXPECT_FALSE(Registered("Sim 0IP Controller Soft Switch 01"));
    EXPECT_FALSE(Registered("Sim 0IP Controller Soft LED 02"));
    vntest::SettleIPCFramework();
    for (size_t i = 0; i < std::size(parameters); ++i)
        EXPECT_EQ(subscribers(parameters[i]), before[i]) << "the gone drivers' subscriptions go " << parameters[i];
}

} // namespace
} // namespace IPCSimulatorTest
