/*
 * Serves the page of a zone's noise compensator: settings and two meters are attached to one unit
 * object, and the ambient metering point is a pair of parameters, a kind of point and a channel
 * number. The constructor makes no drivers; becameVisible builds them once, and code that needs
 * the point checks mPointType first. The popup highlights the current pair, gridItemChosen writes
 * the new one through the two drivers, and their valueChanged refreshes the button's text.
 */
#include "SystemManager/Processing/Dynamics/AmbientCompensatorBackend.h"

#include "QtGUIComponents/VNNetDrivers/DerivedFormats.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include <array>
#include <cstdio>

namespace {

// The type is what the point-type parameter holds. isInputPoint tells the two tables apart by it
// alone, so input entries must stay below kFirstZonePoint (5) and zone entries at or above it.
struct sPoint
{
    const char* label;
    int type;
};
// The metering points the page offers, in menu order.
constexpr std::array<sPoint, 3> kInputPoints{{{"I/P Post Trim", 1}, {"I/P Post PEQ", 2}, {"I/P Post Delay", 4}}};
constexpr std::array<sPoint, 3> kZonePoints{
    {{"Zone Post PEQ", 11}, {"Zone Post Fader", 14}, {"Zone Post Limiter", 18}}};
// The points a choice of the other kind of channel starts at.
constexpr int kInputChoicePoint = 1;
// Each starting value has to be a type from its own table: 1 is the first input entry, 11 the
// first zone entry.
constexpr int kZoneChoicePoint = 11;

// Keeps the table's order, so a row of the returned model is the position that ToType expects.
QStringList Labels(const std::array<sPoint, 3>& points)
{
    QStringList labels;
    for (const sPoint& point : points)
        labels << QString::fromLatin1(point.label);
    return labels;
}

/// The last entry stands for every position (and type) the table does not name.
int ToType(const std::array<sPoint, 3>& points, int position)
{
    // Position 1 of the zone table gives 14; -1 and 3 lie outside it and give the last entry's 18.
    return position >= 0 && position < int(points.size()) ? points[size_t(position)].type : points.back().type;
}

int ToPosition(const std::array<sPoint, 3>& points, int type)
{
    // The loop leaves out the last entry because the return below already answers for it: input
    // type 4 and the unlisted type 3 both give position 2.
    for (size_t position = 0; position + 1 < points.size(); ++position)
        if (points[position].type == type)
            return int(position);
    return int(points.size()) - 1;
}

} // namespace

cAmbientCompensatorBackend::cAmbientCompensatorBackend(cConnectedUnit& unit, cProcessingChannel* zone)
    : cProcessingBackend(unit, nullptr, zone)
{
    // The text contains a channel's name, so it has to be read again when the channels change, not
    // just when the point does.
    connect(this, &cProcessingBackend::channelsChanged, this,
            &cAmbientCompensatorBackend::ambientPointChannelTextChanged);
}

std::string cAmbientCompensatorBackend::UnitObjectName() const
{
    return Name("Ambient Noise Compensator %02d");
}

void cAmbientCompensatorBackend::becameVisible()
{
    // Once released, the zone is going: nothing more is made.
    if (mHub || NetObjectsReleased())
        return;
    const std::string path = Unit().ConnectedUnitPath(UnitObjectName().c_str());
    {
        cPollLockGuard lock;
        mHub = AddNamedHub(Name("SM Ambient Comp Hub %d"), kNumberOfParameters, true, true);
        mBypass = mHub->BoolDriverForParam(kOnMethod, true);
        mSampling = mHub->BoolDriverForParam(kSamplingMethod, false);
        mPointType = mHub->UBYTEDriverForParam(kPointTypeMethod);
        mPointIndex = mHub->UBYTEDriverForParam(kPointIndexMethod);
        // Gain limits count 1/256 dB steps with 0 dB at 0x8000: 0x6E00 is 4608 steps below that,
        // and 4608 / 256 = 18.
        mAmbientGain = mHub->GainDriverForParam(kAmbientGainMethod, 0x6E00, 0xA800, false);   // -18 dB to +40 dB
        mGapThreshold = mHub->GainDriverForParam(kGapThresholdMethod, 0x4200, 0x6C00, false); // -62 dB to -20 dB
        // The upper limit of 250 frames is 5 seconds.
        mGapTime = mHub->CCDriverForParam(kGapTimeMethod, 0, 250, false, false);
        // The gap time counts 20 ms frames, shown as the seconds-and-frames editor shows them.
        mGapTime->SetFormat(cSecondsFramesFormat::Shared());
        mMinimum = mHub->GainDriverForParam(kMinimumMethod, 0x4500, 0x8500, false); // -59 dB to +5 dB
        mMaximum = mHub->GainDriverForParam(kMaximumMethod, 0x4500, 0x8500, false);
        mRate = mHub->GainDriverForParam(kRateMethod, 32819, 0x9E00, false); // 51/256 dB to 30 dB
        mHub->Retarget(path.c_str(), false);

        mAmbientMeter = new cQtSignalSlotMeterDriver(Name("SM Ambient Comp Ambient Meter %d").c_str(), kMeterBottom80dB,
                                                     0, kMeterInstantAttack, kMeterDecayStep, false,
                                                     cQtSignalSlotMeterDriver::eNoBallistics, this);
        // The meters link to the same unit object as the hub but are made outside it, which is why
        // ReleaseOwnNetObjects has to destroy their drivers itself.
        mAmbientMeter->LinkWhileShown(path.c_str(), kAmbientMeterMethod);
        mGapMeter = new cQtSignalSlotMeterDriver(Name("SM Ambient Comp Gap Meter %d").c_str(), kMeterBottom80dB, 0,
                                                 kMeterInstantAttack, kMeterDecayStep, false,
                                                 cQtSignalSlotMeterDriver::eNoBallistics, this);
        mGapMeter->LinkWhileShown(path.c_str(), kGapMeterMethod);
    }
    // Type and index pick the channel together, so a change of either can change the text.
    for (cParamHubUBYTEDriver* driver : {mPointType, mPointIndex})
        connect(driver, &cParamHubUBYTEDriver::valueChanged, this,
                &cAmbientCompensatorBackend::ambientPointChannelTextChanged);
    emit driversCreated();
    // The text has a notify signal of its own and read as empty while mPointType was null, so
    // driversCreated alone would not refresh it.
    emit ambientPointChannelTextChanged();
}

void cAmbientCompensatorBackend::ReleaseOwnNetObjects()
{
    // Both meters are still null if the page was never shown.
    for (cQtSignalSlotMeterDriver* meter : {mAmbientMeter, mGapMeter})
        if (meter)
            meter->DestroyDriver();
}

QStringList cAmbientCompensatorBackend::inputPointModel() const
{
    return Labels(kInputPoints);
}

int cAmbientCompensatorBackend::inputPointModelToMeter(int position) const
{
    return ToType(kInputPoints, position);
}

int cAmbientCompensatorBackend::meterToInputPointModel(int type) const
{
    return ToPosition(kInputPoints, type);
}

QStringList cAmbientCompensatorBackend::zonePointModel() const
{
    return Labels(kZonePoints);
}

int cAmbientCompensatorBackend::zonePointModelToMeter(int position) const
{
    return ToType(kZonePoints, position);
}

int cAmbientCompensatorBackend::meterToZonePointModel(int type) const
{
    return ToPosition(kZonePoints, type);
}

QString cAmbientCompensatorBackend::ChannelText(const cProcessingChannel& channel)
{
    if (channel.isStereoLHS())
        return channel.numberedName() + QStringLiteral(" Left");
    if (channel.isStereoRHS())
        return channel.numberedName() + QStringLiteral(" Right");
    return channel.numberedName();
}

QString cAmbientCompensatorBackend::ambientPointChannelText() const
{
    // becameVisible makes the type and index drivers together, so this one check covers both.
    if (!mPointType)
        return QString();
    // The number means nothing without the type: index 4 is input 4 with type 2, but zone 4 with
    // type 11.
    const int index = mPointIndex->value();
    const cProcessingChannel* channel =
        isInputPoint(mPointType->value()) ? Channels().Input(index) : Channels().Zone(index);
    return channel ? ChannelText(*channel) : QString();
}

cGridSelectionTabsBackend* cAmbientCompensatorBackend::createAmbientPointGridSelection()
{
    if (!mPointType) {
        DEBUG_ERR_TRACE("Ambient compensator %d: no metering point to choose before it is shown", ChannelNumber() + 1);
        return nullptr;
    }
    const bool zonePoint = !isInputPoint(mPointType->value());
    const int current = mPointIndex->value();
    // No parent: the QML engine takes the popup's model over.
    auto* tabs = new cGridSelectionTabsBackend(nullptr, kGridType, nGridSelectionMode::eSingleSelection,
                                               QStringLiteral("Select channel for Ambient Level Metering Point"), this,
                                               zonePoint ? 1 : 0, QString(), false, -1, -1, 200, 100);
    QList<cGridSelectionBackend*> pages;
    // The kind is the tab's place, the item's first parameter and the param1 of gridItemChosen, so
    // 0 has to mean inputs and 1 zones in all three.
    for (const int kind : {0, 1}) {
        auto* grid = new cGridSelectionBackend(tabs, kind == 0 ? QStringLiteral("Inputs") : QStringLiteral("Zones"), 8,
                                               100, 30, QString(), true);
        const cProcessingChannelDirectory& channels = Channels();
        const int count = kind == 0 ? channels.NumberOfInputs() : channels.NumberOfZones();
        QList<cGridSelectionBackendItem*> items;
        // A channel that does not exist gets no item, but the others keep their directory number,
        // so the choice needs no mapping from grid place back to channel.
        for (int number = 0; number < count; ++number) {
            const cProcessingChannel* channel = kind == 0 ? channels.Input(number) : channels.Zone(number);
            if (!channel)
                continue;
            auto* item = new cGridSelectionBackendItem(grid, ChannelText(*channel), kind, number, false);
            // The number alone would match in both tabs: with type 11 and index 4, zone 4 is
            // highlighted and input 4 is not.
            item->SetHighlighted(number == current && zonePoint == (kind == 1));
            item->SetMinimumPixelSize(10);
            item->SetBorderColour(channel->colour());
            items.append(item);
        }
        grid->SetItems(items);
        pages.append(grid);
    }
    tabs->SetGrids(pages);
    return tabs;
}

void cAmbientCompensatorBackend::gridItemChosen(int gridType, int param1, int param2)
{
    if (gridType != kGridType || !mPointType)
        return;
    const bool inputPoint = isInputPoint(mPointType->value());
    // Changing to another channel of the same kind keeps the chosen point: from type 14 another
    // zone leaves 14, while an input sets 1. From type 2 a zone sets 11.
    if (param1 != 0 && inputPoint)
        mPointType->setValue(UBYTE(kZoneChoicePoint));
    else if (param1 == 0 && !inputPoint)
        mPointType->setValue(UBYTE(kInputChoicePoint));
    mPointIndex->setValue(UBYTE(param2));
}
