/*
 * Binds one GEQ-PEQ block of the editor to the unit: faders, mode, combined bypass, curve, meters
 * and reset. The constructor makes the parts on one hub, and RecreateLinks then points them at the
 * unit's objects, whose names are built from the zone and way numbers. User changes go out through
 * the hub's parameter drivers and the PEQ. A reset takes its own path, as a message to an object
 * that must first be found by name. ReleaseOwnNetObjects drops the networked objects while the Qt
 * objects around them remain.
 */
#include "SystemManager/Processing/EQ/GEQFormBackend.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "SystemManager/Processing/EQ/GEQDriver.h"
#include "SystemManager/Processing/EQ/GEQGraphBackend.h"
#include "SystemManager/Processing/EQ/PEQBandDriverInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// The faders

cGEQBackend::cGEQBackend(cParamHub& hub, UBYTE bandCount, int zone, int way, QObject* parent)
    : QObject(parent)
    , mZone(zone)
    , mWay(way)
{
    // A fader's gain shows under it in a narrow column: one decimal, no units.
    const cVNCCFormat* compact =
        cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB_NO_UNITS, cVNCCFormat::ONE_DECIMAL_PLACE);
    // The gains are consecutive parameters: band 0 is 4129 and band 27 is 4156.
    for (int band = 0; band < bandCount; ++band) {
        cParamHubCCDriver* driver =
            hub.CCDriverForParam(UWORD(kFirstFaderMethod + band), kFaderMin, kFaderMax, false, false);
        if (driver)
            driver->SetFormat(compact);
        // A null driver is appended too, so that the list index stays the band number and the
        // labels keep matching the faders.
        mFaderDrivers.append(driver);
    }
}

QStringList cGEQBackend::bandLabels() const
{
    return cGEQGraphBackend::BandLabelTexts().mid(0, mFaderDrivers.size());
}

// ---------------------------------------------------------------------------------------------
// The reset

cResetSeekObject::cResetSeekObject(const char* name)
    : cSeekObject(name, 0, false, 0)
{
}

cResetSeekObject::~cResetSeekObject()
{
    Unregister();
}

void cResetSeekObject::Link(const char* path)
{
    cPollLockGuard lock;
    // Only the found state is cleared. A reset still pending survives the new seek and goes to the
    // object found next.
    mFound = false;
    SeekObject(path);
}

void cResetSeekObject::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    // After Link a not-found answer leaves mFound false, so a pending reset goes on waiting.
    if (connectionId == kNotFound)
        return;
    mConnectionId = connectionId;
    mObjectHandle = handle;
    mFound = true;
    // The mark is cleared as the reset goes out, so a later answer does not send it again.
    if (mResetPending) {
        mResetPending = false;
        SendReset();
    }
}

void cResetSeekObject::SendResetMessage()
{
    cPollLockGuard lock;
    if (mFound)
        SendReset();
    else
        mResetPending = true;
}

void cResetSeekObject::SendReset()
{
    // The destination is the pair that FoundObject stored last, so this may run only while mFound
    // is true.
    mOutgoingMessage.SetConnectionId(mConnectionId);
    mOutgoingMessage.SetDestination(mObjectHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE);
    mOutgoingMessage.SetLength(0);
    SyscallSendMessage(mOutgoingMessage);
}

bool cResetSeekObject::IsFound() const
{
    cPollLockGuard lock;
    return mFound;
}

bool cResetSeekObject::IsResetPending() const
{
    cPollLockGuard lock;
    return mResetPending;
}

// ---------------------------------------------------------------------------------------------
// The combined bypass

cGEQPEQBypassDriver::cGEQPEQBypassDriver(cParamHubBoolDriver& geqBypass, cPEQBandDriverInterface& peq, QObject* parent)
    : cQObjectCppOwned(parent)
    , mGEQBypass(geqBypass)
    , mPEQ(peq)
{
    // Both sources are passed on unfiltered, so the signal can come without a change of the
    // combined value. If the GEQ becomes bypassed while the PEQ is not, value() stays false.
    connect(&mGEQBypass, &cParamHubBoolDriver::valueChanged, this, &cGEQPEQBypassDriver::valueChanged);
    connect(mPEQ.bypassDriver(), &cParamHubBoolDriver::valueChanged, this, &cGEQPEQBypassDriver::valueChanged);
}

bool cGEQPEQBypassDriver::value() const
{
    return mGEQBypass.value() && mPEQ.IsFullyBypassed();
}

void cGEQPEQBypassDriver::setValue(bool value)
{
    mGEQBypass.setValue(value);
    mPEQ.SetFullyBypassed(value);
}

// ---------------------------------------------------------------------------------------------
// The form

cGEQFormBackend::cGEQFormBackend(cConnectedUnit& unit, cProcessingZone* zone, int way)
    : cProcessingBackend(unit, nullptr, zone)
    , mZoneFace(zone)
    , mWay(way < 0 ? -1 : way)
{
    // The order matters: the faders, the bypass and the mode are taken from the hub, and the
    // combined bypass needs both the GEQ's bypass driver and the PEQ.
    mHub = AddNamedHub(HubName(), kNumberOfParameters, true, true);
    mPEQ =
        new cPEQBandDriverInterface(this, unit, PEQSeekName().c_str(), PEQ_LOCATION_ZONE_SECOND, ChannelNumber(), mWay);
    mGEQBackend = new cGEQBackend(*mHub, UBYTE(kBands), ChannelNumber(), mWay, this);
    mGraphDriver = new cGEQDriver(GraphDriverName().c_str(), UBYTE(kBands), this);
    mGEQBypass = mHub->BoolDriverForParam(kBypassMethod, false);
    mMode = mHub->UBYTEDriverForParam(kModeMethod);
    connect(mMode, &cParamHubUBYTEDriver::valueChanged, this, &cGEQFormBackend::geqTypeChanged);
    mResetSeek = MakeNetObject<cResetSeekObject>(ResetSeekName().c_str());
    // Made without a parent: as a child it would be deleted together with this backend, before the
    // deleteLater of the destructor could take effect.
    mBypassDriver = new cGEQPEQBypassDriver(*mGEQBypass, *mPEQ, nullptr);
    // No name: no networked object until the links are made.
    mMeterLeft = new cQtSignalSlotMeterDriver(nullptr, kMeterBottom48dB, 0, kMeterInstantAttack, kMeterDecayStep, true,
                                              cQtSignalSlotMeterDriver::eNoBallistics, this);
    mMeterRight = new cQtSignalSlotMeterDriver(nullptr, kMeterBottom48dB, 0, kMeterInstantAttack, kMeterDecayStep, true,
                                               cQtSignalSlotMeterDriver::eNoBallistics, this);
}

cGEQFormBackend::~cGEQFormBackend()
{
    // QML may still hold the bypass driver until the pending events are handled.
    mBypassDriver->deleteLater();
}

std::string cGEQFormBackend::Named(const char* zoneFormat, const char* wayFormat) const
{
    // Zone and way count from 0 here but from 1 in the names: zone 0, way 2 gives the hub "SM GEQ
    // Hub Zone 01 XO03". The zone format must take one integer and the way format two, zone first;
    // snprintf cuts a longer name to fit the buffer.
    char buffer[96];
    if (mWay < 0)
        std::snprintf(buffer, sizeof buffer, zoneFormat, ChannelNumber() + 1);
    else
        std::snprintf(buffer, sizeof buffer, wayFormat, ChannelNumber() + 1, mWay + 1);
    return buffer;
}

std::string cGEQFormBackend::HubName() const
{
    return Named("SM GEQ Hub Zone %02d", "SM GEQ Hub Zone %02d XO%02d");
}

std::string cGEQFormBackend::GraphDriverName() const
{
    return Named("SM GEQ Graph Driver %02d", "SM GEQ Graph Driver %02d XO%02d");
}

std::string cGEQFormBackend::ResetSeekName() const
{
    return Named("SM Reset GEQ %02d", "SM Reset GEQ %02d XO %02d");
}

std::string cGEQFormBackend::PEQSeekName() const
{
    // Not built by Named, because here the way comes before the zone: zone 0, way 1 gives "SM PEQ
    // INTERFACE XO 02 01".
    char buffer[96];
    if (mWay < 0)
        std::snprintf(buffer, sizeof buffer, "SM PEQ INTERFACE ZN SEC %02d", ChannelNumber() + 1);
    else
        std::snprintf(buffer, sizeof buffer, "SM PEQ INTERFACE XO %02d %02d", mWay + 1, ChannelNumber() + 1);
    return buffer;
}

std::string cGEQFormBackend::IntermediateName() const
{
    return Named("GEQ, Zone Channel %02d - Intermediate", "GEQ, XOver %02d Way %02d - Intermediate");
}

std::string cGEQFormBackend::UnitObjectName() const
{
    // The number of ways is part of the name, so the object has to be sought again when that
    // number changes. Zone 0, way 1 of three ways is "GEQ, XOver Zone 01 Way 02 - 03".
    char buffer[96];
    if (mWay < 0)
        std::snprintf(buffer, sizeof buffer, "GEQ, Zone %02d", ChannelNumber() + 1);
    else
        std::snprintf(buffer, sizeof buffer, "GEQ, XOver Zone %02d Way %02d - %02d", ChannelNumber() + 1, mWay + 1,
                      mZoneFace->numberOfXOvers());
    return buffer;
}

std::string cGEQFormBackend::MeterName(bool right) const
{
    // The way form pads no numbers, unlike the zone form: zone 0, way 1 on the right is "SM
    // ZoneXOver GEQMeter OutRHS 1 2".
    char buffer[96];
    if (mWay < 0)
        std::snprintf(buffer, sizeof buffer, "SM Zone Meter %s %02d", right ? "GEQRHS" : "GEQ", ChannelNumber() + 1);
    else
        std::snprintf(buffer, sizeof buffer, "SM ZoneXOver GEQMeter %s %d %d", right ? "OutRHS" : "Out",
                      ChannelNumber() + 1, mWay + 1);
    return buffer;
}

void cGEQFormBackend::RecreateLinks()
{
    const int zone = ChannelNumber();
    const int ways = mZoneFace->numberOfXOvers();
    // Tested before anything is touched. In a zone with two ways, ways 0 and 1 go on and way 2
    // stops here; the zone's own block, way -1, is not held to the way count.
    if (zone >= Channels().NumberOfZones() || mZoneFace->isStereoRHS() || (mWay >= 0 && mWay >= ways))
        return;

    const std::string intermediate = Unit().ConnectedUnitPath(IntermediateName().c_str());
    mHub->Retarget(intermediate.c_str(), false);
    mPEQ->CreateAssignments(ways);
    mGraphDriver->Link(intermediate.c_str(), kGraphBypassMethod, kGraphBandMethod, kGraphRedrawMethod, 0);
    const int mix = mWay < 0 ? zone : Channels().MixForXOver(zone, mWay);
    mResetSeek->Link(Unit().ConnectedUnitPath(UnitObjectName().c_str()).c_str());

    // The old networked object goes first, then the meter gets its name for the current zone and
    // way, and only then is it linked below.
    mMeterLeft->DestroyDriver();
    mMeterLeft->setNetObjectName(QString::fromStdString(MeterName(false)));
    mMeterRight->DestroyDriver();
    mMeterRight->setNetObjectName(QString::fromStdString(MeterName(true)));
    // Linked only while an item shows the meter; a mono zone's right meter links to nothing.
    mMeterLeft->LinkWhileShown(kMeterRepeaterName, UWORD(kOutputMeter + mix));
    // The right half's meter lies one mix further on for a zone, but a full set of ways further on
    // for a way. Zone 4 reads 4940 and 4941; a way at mix 10 in a two-way zone reads 4946 and
    // 4948.
    if (mZoneFace->isStereoLHS())
        mMeterRight->LinkWhileShown(kMeterRepeaterName, UWORD(kOutputMeter + mix + (mWay < 0 ? 1 : std::max(ways, 1))));
    else
        mMeterRight->LinkWhileShown(nullptr, 0);
    // The right meter is handed out or withheld by the zone's stereo state, which may differ from
    // the last time, so bindings must read it again.
    emit meterOutputRHSDriverChanged();
}

void cGEQFormBackend::ReleaseOwnNetObjects()
{
    mMeterLeft->DestroyDriver();
    mMeterRight->DestroyDriver();
    mGraphDriver->DestroyDriver();
    // Leaves a null pointer, which reset() tests for; from here on a reset reaches the PEQ alone.
    mResetSeek.reset();
    // The PEQ's hub leaves the registry now; the interface deletes it when it goes itself.
    if (mPEQ->Hub())
        mPEQ->Hub()->Unregister();
}

cQtSignalSlotMeterDriver* cGEQFormBackend::meterOutputRHSDriver() const
{
    return mZoneFace->isStereoLHS() ? mMeterRight : nullptr;
}

bool cGEQFormBackend::unitTypeIsGEQ() const
{
    return mMode->value() != kParametricMode;
}

void cGEQFormBackend::setUnitTypeIsGEQ(bool geq)
{
    // Compares the kind of EQ and not the mode number: any mode other than 4 already counts as
    // graphic, so asking for GEQ in mode 2 leaves it at 2.
    if (geq == unitTypeIsGEQ())
        return;
    mMode->setValue(geq ? 0 : kParametricMode);
    emit geqTypeChanged();
}

bool cGEQFormBackend::bypassed() const
{
    return mBypassDriver->value();
}

void cGEQFormBackend::setBypassed(bool bypassed)
{
    mBypassDriver->setValue(bypassed);
}

void cGEQFormBackend::reset()
{
    if (mResetSeek)
        mResetSeek->SendResetMessage();
    mPEQ->reset();
}
