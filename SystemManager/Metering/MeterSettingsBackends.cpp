/*
 * Backs the settings for a unit's chromatic meter and for the editor's own meter ballistics. Each
 * backend points a seek object and a parameter hub at the same path: values travel through the
 * hub's drivers, while the seek object sends commands without data, such as a reset, once its
 * search has been answered. Rates and hold times pass through cBallisticsFormat and
 * cBallisticsSetting, which convert between codes on the wire and the milliseconds or update
 * counts a control works in. The backends destroy their seek objects under the poll lock.
 */
#include "SystemManager/Metering/MeterSettingsBackends.h"

#include "AES-Standards/Convert.h"
#include "QtGUIComponents/VNNetDrivers/TypedNumber.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>
#include <cmath>

namespace {

/// Three bytes as a colour; invalid when one is not a byte.
QColor ColourOf(const QList<int>& rgb)
{
    if (rgb.size() < 3)
        return QColor();
    for (int i = 0; i < 3; ++i)
        if (rgb[i] < 0 || rgb[i] > 255)
            return QColor();
    return QColor(rgb[0], rgb[1], rgb[2]);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The look-up

cMeterSettingsSeekObject::cMeterSettingsSeekObject(const char* name)
    : cSeekObject(name, 0, false, 0)
{
}

cMeterSettingsSeekObject::~cMeterSettingsSeekObject()
{
    cPollLockGuard lock;
    Unregister();
}

void cMeterSettingsSeekObject::Seek(const char* path)
{
    // Cleared before the search starts: until FoundObject runs, SendCommand refuses to send
    // instead of addressing the previous object, and clearing afterwards could wipe out an answer
    // that came during the call.
    mConnectionId = kNotFound;
    mObjectHandle = kNotFound;
    SeekObject(path);
}

void cMeterSettingsSeekObject::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    mConnectionId = connectionId;
    mObjectHandle = handle;
}

bool cMeterSettingsSeekObject::SendCommand(UWORD method)
{
    cPollLockGuard lock;
    // 0xFFFF names no connection and no object: nothing is sent there.
    if (mConnectionId == kNotFound || mObjectHandle == kNotFound) {
        DEBUG_ERR_TRACE("%s: no object found for command %d; not sent", NameText(), int(method));
        return false;
    }
    // One message object is reused between commands, so each field is set again, with the length
    // at 0 because these commands carry no data. The true returned below means sent, not carried
    // out.
    mOutgoingMessage.SetConnectionId(mConnectionId);
    mOutgoingMessage.SetDestination(mObjectHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    mOutgoingMessage.SetLength(0);
    SyscallSendMessage(mOutgoingMessage);
    return true;
}

bool cMeterSettingsSeekObject::IsFound() const
{
    cPollLockGuard lock;
    return mConnectionId != kNotFound && mObjectHandle != kNotFound;
}

// ---------------------------------------------------------------------------------------------
// A chromatic step

cChromaticMeterStepBackend::cChromaticMeterStepBackend(QObject* parent, const QString& label, cParamHubCCDriver* level,
                                                       cParamHubUBYTEDriver* intensity, cParamHubMultiValDriver* colour)
    : cQObjectCppOwned(parent)
    , mLabel(label)
    , mLevel(level)
    , mIntensity(intensity)
    , mColour(colour)
{
    if (mColour)
        connect(mColour, &cParamHubMultiValDriver::valueChanged, this,
                &cChromaticMeterStepBackend::mappedColourChanged);
}

QColor cChromaticMeterStepBackend::rgbColour() const
{
    return mColour ? ColourOf(mColour->value()) : QColor();
}

int cChromaticMeterStepBackend::mappedColour() const
{
    const QColor colour = rgbColour();
    if (!colour.isValid())
        return -1;
    // indexOf needs an exact match: 255, 102, 0 is #FF6600 and gives 2, while 255, 103, 0 gives
    // -1, the same answer as for no colour at all.
    return cChromaticMeterBackend::MappedColours().indexOf(colour);
}

void cChromaticMeterStepBackend::setMappedColour(int index)
{
    const QList<QColor>& colours = cChromaticMeterBackend::MappedColours();
    if (index < 0 || index >= colours.size()) {
        DEBUG_ERR_TRACE("Chromatic meter: no mapped colour %d", index);
        return;
    }
    if (!mColour)
        return;
    const QColor& colour = colours[index];
    mColour->setValue({colour.red(), colour.green(), colour.blue()});
}

// ---------------------------------------------------------------------------------------------
// The chromatic meter

const QList<QColor>& cChromaticMeterBackend::MappedColours()
{
    // The position in this list is the number that mappedColour and setMappedColour exchange, so
    // it must keep step with MappedColourLabels. Black has to stay last, since currentStatus
    // returns the last entry when there is no status driver.
    static const QList<QColor> colours = {QColor("#CCCCCC"), QColor("#FF0000"), QColor("#FF6600"), QColor("#D29F00"),
                                          QColor("#CCCC00"), QColor("#00D200"), QColor("#009963"), QColor("#0000FF"),
                                          QColor("#8000FF"), QColor("#000000")};
    return colours;
}

const QStringList& cChromaticMeterBackend::MappedColourLabels()
{
    static const QStringList labels = {"White", "Red",        "Orange", "Orange/Yellow", "Yellow",
                                       "Green", "Green/Blue", "Blue",   "Blue/Red",      "Off"};
    return labels;
}

cChromaticMeterBackend::cChromaticMeterBackend(cConnectedUnit& unit)
    : cHubBackend(this)
    , mSeek(new cMeterSettingsSeekObject("SM ChromMeter SeekObject"))
{
    const std::string target = unit.ConnectedUnitPath("Chromatic Meter");
    mSeek->Seek(target.c_str());
    mHub = MakeHub("SM ChromMeter Hub", target.c_str(), kParameters, false, false);
    static const char* const labels[kSteps] = {"Upper Nominal Level", "Nominal Level", "Lower Nominal Level",
                                               "Signal Presence", "Active 'Open Mic'"};
    // The step number is added to each base, so the order of the labels is the order of the
    // parameters: step 2 takes kLevelBase + 2, kIntensityBase + 2 and kColourBase + 2.
    for (int step = 0; step < kSteps; ++step) {
        cParamHubCCDriver* level = mHub->GainDriverForParam(UWORD(kLevelBase + step), kLevelMin, kLevelMax, false);
        cParamHubUBYTEDriver* intensity = mHub->UBYTEDriverForParam(UWORD(kIntensityBase + step));
        cParamHubMultiValDriver* colour = mHub->MultiUBYTEDriverForParam(UWORD(kColourBase + step), 3);
        mSteps.append(
            new cChromaticMeterStepBackend(this, QString::fromLatin1(labels[step]), level, intensity, colour));
    }
}

cChromaticMeterBackend::~cChromaticMeterBackend()
{
    // The seek object's destructor takes the poll lock again, so this relies on a lock that one
    // thread can take twice.
    cPollLockGuard lock;
    mSeek.reset();
}

QVariantList cChromaticMeterBackend::mappedColours() const
{
    QVariantList colours;
    for (const QColor& colour : MappedColours())
        colours.append(colour);
    return colours;
}

QColor cChromaticMeterBackend::currentStatus() const
{
    return mStatus ? ColourOf(mStatus->value()) : MappedColours().last();
}

void cChromaticMeterBackend::setCurrentStatusUpdatesActive(bool active)
{
    if (active == currentStatusUpdatesActive() || !mHub)
        return;
    if (active) {
        mHub->SetSyncForParam(kStatusMethod, false);
        mStatus = mHub->MultiUBYTEDriverForParam(kStatusMethod, 3);
        if (mStatus)
            connect(mStatus, &cParamHubMultiValDriver::valueChanged, this,
                    &cChromaticMeterBackend::currentStatusChanged);
    } else {
        mHub->ClearParam(kStatusMethod);
        mStatus = nullptr;
    }
    emit currentStatusUpdatesActiveChanged();
    // The colour is announced too, because switching changes what currentStatus returns without a
    // value having arrived.
    emit currentStatusChanged();
}

QString cChromaticMeterBackend::levelText(int code) const
{
    // The code becomes a gain in 1/256 dB, then is shifted by the analogue alignment: a gain of
    // -5120 with an alignment of 18 reads "-2.0 dB".
    const double dB = UWORDToGain(UWORD(code)) / 256.0 + double(analogueAlignmentdB());
    return QStringLiteral("%1 dB").arg(dB, 0, 'f', 1);
}

void cChromaticMeterBackend::reset()
{
    if (mSeek)
        mSeek->SendCommand(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE);
}

void cChromaticMeterBackend::ReleaseOwnNetObjects()
{
    // mStatus comes from the hub, so both pointers go together. The seek object stays allocated
    // until the destructor resets it.
    mHub = nullptr;
    mStatus = nullptr;
    if (mSeek)
        mSeek->Unregister();
}

// ---------------------------------------------------------------------------------------------
// The ballistics' texts

namespace {

/// 40 dB in 1/256 dB times the update's milliseconds: a rate of r steps an update takes this / r ms.
constexpr double kTravelStepMilliseconds =
    double(cBallisticsFormat::kTravelDb) * 256.0 * double(cBallisticsFormat::kUpdateMilliseconds);

/// The signed rate of a code, as the repeater reads it off the wire (0 is the fastest fall).
int RateOf(UWORD code)
{
    // Codes are centred on 0x8000, which means no movement: 32384 is -384. Code 0 would give
    // -32768 and is held to -32767, the same rate as code 1.
    return code == 0 ? -32767 : int(code) - 0x8000;
}

} // namespace

cBallisticsFormat::cBallisticsFormat(eKind kind, QObject* parent)
    : cVNCCFormat(parent)
    , mKind(kind)
{
}

int cBallisticsFormat::RateMilliseconds(eKind kind, UWORD code)
{
    // Turning the sign for a fall makes the rate positive in both kinds when it moves the expected
    // way. Zero or a rate the other way returns 0, which InterpretValue shows as Off. With 40 dB
    // of travel and updates of 20 ms, the constant is 204800, so fall code 31744 is a rate of 1024
    // and takes 200 ms.
    const int rate = kind == eFall ? -RateOf(code) : RateOf(code);
    if (rate <= 0)
        return 0;
    return std::max(1, int(std::lround(kTravelStepMilliseconds / rate)));
}

UWORD cBallisticsFormat::RateCode(eKind kind, int milliseconds)
{
    // The lower limit on milliseconds prevents a division by zero, and 1 to 32767 steps keep the
    // code on its own side of 0x8000. Steps are whole, so the trip back is inexact: with 204800 as
    // the constant, 8000 ms becomes 26 steps, which reads back as 7877 ms.
    const long steps = std::clamp(std::lround(kTravelStepMilliseconds / std::max(milliseconds, 1)), 1L, 32767L);
    return UWORD(kind == eFall ? 0x8000 - steps : 0x8000 + steps);
}

cValueUnitStrings cBallisticsFormat::InterpretValue(UWORD Value, double) const
{
    if (mKind == eHold) {
        // A hold code counts updates, and 0 stands for a peak that is held without end. With 20 ms
        // updates, 50 reads 1.00 s.
        if (Value == 0)
            return cValueUnitStrings(QStringLiteral("Inf"), QString());
        return cValueUnitStrings(QString::number(Value * kUpdateMilliseconds / 1000.0, 'f', 2), QStringLiteral(" s"));
    }
    const int milliseconds = RateMilliseconds(mKind, Value);
    if (milliseconds == 0)
        return cValueUnitStrings(QStringLiteral("Off"), QString());
    return cValueUnitStrings(QString::number(milliseconds), QStringLiteral(" ms"));
}

cBallisticsSetting::cBallisticsSetting(cBallisticsFormat::eKind kind, cParamHubCCDriver* driver, QObject* parent)
    : QObject(parent)
    , mKind(kind)
    , mDriver(driver)
{
    if (!mDriver)
        return;
    // For a hold the control works in the codes themselves, and its top position stands for
    // infinite, as value and CodeOf treat it.
    if (mKind == cBallisticsFormat::eHold) {
        mFrom = mDriver->min();
        mTo = mDriver->max();
        // A tenth of a second a step.
        mStep = 5;
    } else {
        // The faster end of each range is the rate furthest from 0 dB an update.
        const UWORD fast = mKind == cBallisticsFormat::eRise ? UWORD(mDriver->max()) : UWORD(mDriver->min());
        const UWORD slow = mKind == cBallisticsFormat::eRise ? UWORD(mDriver->min()) : UWORD(mDriver->max());
        // Milliseconds run opposite to speed, so the fast code gives the lower end. At 20 ms an
        // update, attack codes 32939 to 43008 become 1198 down to 20 ms, and decay codes 31744 to
        // 32743 become 200 up to 8192 ms.
        mFrom = cBallisticsFormat::RateMilliseconds(mKind, fast);
        mTo = cBallisticsFormat::RateMilliseconds(mKind, slow);
        mStep = 10;
    }
    connect(mDriver, &cParamHubCCDriver::valueChanged, this, &cBallisticsSetting::valueChanged);
}

int cBallisticsSetting::value() const
{
    if (!mDriver)
        return 0;
    const UWORD code = mDriver->RawValue();
    if (mKind == cBallisticsFormat::eHold)
        return code == 0 ? mTo : std::clamp(int(code), mFrom, mTo);
    return std::clamp(cBallisticsFormat::RateMilliseconds(mKind, code), mFrom, mTo);
}

UWORD cBallisticsSetting::CodeOf(int value) const
{
    value = std::clamp(value, mFrom, mTo);
    // The highest hold position is sent as 0: with a range of 1 to 500, 499 is the longest finite
    // hold.
    if (mKind == cBallisticsFormat::eHold)
        return value >= mTo ? UWORD(0) : UWORD(value);
    const int code = cBallisticsFormat::RateCode(mKind, value);
    // mFrom and mTo are rounded, so a code computed from them could fall just outside the driver's
    // range.
    return UWORD(std::clamp(code, mDriver->min(), mDriver->max()));
}

void cBallisticsSetting::setValue(int value)
{
    if (mDriver)
        mDriver->setValueUWORD(CodeOf(value));
}

QString cBallisticsSetting::text() const
{
    return mDriver ? mDriver->text() : QString();
}

QString cBallisticsSetting::textOf(int value) const
{
    // Goes through CodeOf so that the text shows what setValue would write, with the rounding to
    // whole steps and the infinite top included.
    return mDriver ? mDriver->textOf(CodeOf(value)) : QString();
}

int cBallisticsSetting::valueOf(const QString& text) const
{
    const QString typed = text.trimmed().toLower();
    if (mKind == cBallisticsFormat::eHold && typed.startsWith(QLatin1String("inf")))
        return mTo;
    cTypedNumber number;
    // Text that cannot be read returns the current value, so a typing error leaves the setting as
    // it was.
    if (!cTypedNumber::Parse(typed, number))
        return value();
    const double amount = number.Number();
    const QString unit = number.Unit();
    if (!unit.isEmpty() && unit != QLatin1String("ms") && unit != QLatin1String("s"))
        return value();
    // A bare number takes the unit InterpretValue shows: seconds for a hold, milliseconds for a
    // rate. With 20 ms updates, "1.5" typed for a hold is 75 updates, and "0.2 s" for a rate is
    // 200.
    double steps = 0.0;
    if (mKind == cBallisticsFormat::eHold) {
        const double seconds = unit == QLatin1String("ms") ? amount / 1000.0 : amount;
        steps = seconds * 1000.0 / cBallisticsFormat::kUpdateMilliseconds;
    } else {
        steps = unit == QLatin1String("s") ? amount * 1000.0 : amount;
    }
    // Held inside the range before rounding: a long row of digits must not overflow the int.
    return int(std::lround(std::clamp(steps, double(mFrom), double(mTo))));
}

// ---------------------------------------------------------------------------------------------
// The ballistics

cMeteringBallisticsBackend::cMeteringBallisticsBackend(cConnectedUnit& unit)
    : cHubBackend(this)
    , mUnit(unit)
    , mSeek(new cMeterSettingsSeekObject("SM MeterBallistics SeekObject"))
{
    // The editor's own repeater, not the unit's.
    mSeek->Seek("SM Meter Repeater");
    mHub = MakeHub("SM MeterBallistics Hub", "SM Meter Repeater", kParameters, false, false);
    // Attack codes lie above 0x8000 and decay codes below it, giving 171 to 10240 steps up and 25
    // to 1024 steps down an update.
    mAttack = mHub->CCDriverForParam(kAttackMethod, 32939, 43008, false, false);
    mDecay = mHub->CCDriverForParam(kDecayMethod, 31744, 32743, false, false);
    mPeakHold = mHub->CCDriverForParam(kPeakHoldMethod, 1, 500, false, true);
    mRiseFormat = new cBallisticsFormat(cBallisticsFormat::eRise, this);
    mFallFormat = new cBallisticsFormat(cBallisticsFormat::eFall, this);
    mHoldFormat = new cBallisticsFormat(cBallisticsFormat::eHold, this);
    for (const auto& [driver, format] :
         {std::pair{mAttack, mRiseFormat}, {mDecay, mFallFormat}, {mPeakHold, mHoldFormat}})
        if (driver)
            driver->SetFormat(format);
    mAttackSetting = new cBallisticsSetting(cBallisticsFormat::eRise, mAttack, this);
    mReleaseSetting = new cBallisticsSetting(cBallisticsFormat::eFall, mDecay, this);
    mPeakHoldSetting = new cBallisticsSetting(cBallisticsFormat::eHold, mPeakHold, this);
    connect(&unit.Events(), &cConnectedUnitEvents::numberOfZonesChanged, this,
            &cMeteringBallisticsBackend::numberOfZonesChanged);
}

cMeteringBallisticsBackend::~cMeteringBallisticsBackend()
{
    cPollLockGuard lock;
    mSeek.reset();
}

QObject* cMeteringBallisticsBackend::exampleChannelBackend() const
{
    if (mExampleInput >= 0)
        return mUnit.inputChannelBackend(mExampleInput);
    return mExampleZone >= 0 ? mUnit.zoneChannelBackend(mExampleZone) : nullptr;
}

void cMeteringBallisticsBackend::peakHoldReset()
{
    if (mSeek)
        mSeek->SendCommand(kPeakResetMethod);
}

void cMeteringBallisticsBackend::reset()
{
    if (mSeek)
        mSeek->SendCommand(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE);
}

void cMeteringBallisticsBackend::gridItemChosen(int, int ChannelIndex, int ChannelType)
{
    // One of the two is set to -1 on each choice, so an input and a zone are not chosen together.
    // Type 0 means an input, matching the page types in createMeterSourceSelection.
    mExampleInput = ChannelType == 0 ? ChannelIndex : -1;
    mExampleZone = ChannelType != 0 ? ChannelIndex : -1;
    emit exampleChannelBackendChanged();
}

cGridSelectionTabsBackend* cMeteringBallisticsBackend::createMeterSourceSelection()
{
    auto* tabs = new cGridSelectionTabsBackend(nullptr, 0, nGridSelectionMode::eSingleSelection,
                                               QStringLiteral("Select meter source"), this, 0, QString(), false, 0, 0,
                                               kSourceGridMinimumWidth, kSourceGridMinimumHeight);
    struct sPage
    {
        QString title;
        int count;
        int type;
        int current;
    };
    const sPage pages[] = {{QStringLiteral("Inputs"), mUnit.unitNumberOfInputs(), 0, mExampleInput},
                           {QStringLiteral("Zones"), mUnit.numberOfZones(), 1, mExampleZone}};
    QList<cGridSelectionBackend*> grids;
    for (const sPage& page : pages) {
        auto* grid = new cGridSelectionBackend(tabs, page.title, kSourceGridColumns, kSourceItemWidth,
                                               kSourceItemHeight, QString(), true);
        QList<cGridSelectionBackendItem*> items;
        for (int channel = 0; channel < page.count; ++channel) {
            const QObject* backend =
                page.type == 0 ? mUnit.inputChannelBackend(channel) : mUnit.zoneChannelBackend(channel);
            const bool rightHalf = backend && backend->property("isStereoRHS").toBool();
            const QString label = backend && !rightHalf ? backend->property("numberedName").toString() : QString();
            auto* item =
                new cGridSelectionBackendItem(grid, label, channel, page.type, !rightHalf && channel == page.current);
            // The right half of a stereo pair keeps its item but is hidden, so positions in the
            // list of items still correspond to channel numbers.
            item->SetVisible(!rightHalf);
            item->SetSelectable(!rightHalf);
            item->SetMinimumPixelSize(10);
            items.append(item);
        }
        grid->SetItems(items);
        grids.append(grid);
    }
    tabs->SetGrids(grids);
    return tabs;
}

void cMeteringBallisticsBackend::numberOfZonesChanged()
{
    // Zones count from 0, so with 4 zones left zone 3 stays and zone 4 falls back to input 0.
    if (mExampleZone < 0 || mExampleZone < mUnit.numberOfZones())
        return;
    mExampleZone = -1;
    mExampleInput = 0;
    emit exampleChannelBackendChanged();
}

void cMeteringBallisticsBackend::ReleaseOwnNetObjects()
{
    mHub = nullptr;
    if (mSeek)
        mSeek->Unregister();
}
