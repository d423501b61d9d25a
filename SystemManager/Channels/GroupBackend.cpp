/*
 * Presents one control group of the mixer: its fader and mute from one parameter hub, its name and
 * colour from another, either of which may be absent. A change of name, mute or fader runs through
 * one fan-out, which looks up the member inputs, zones and crosspoints and has them announce their
 * summaries again. Those summaries come from StripSummary, which reads name, mute and fader code
 * back from the groups. The assign popups start from the current memberships, and gridItemsChosen
 * writes the differences to the same membership drivers.
 */
#include "SystemManager/Channels/GroupBackend.h"

#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/StripColours.h"
#include "VNNet/Core/DebugTrace.h"

namespace {

constexpr int kGroupPopupColumns = 8;
constexpr int kGroupPopupCellWidth = 100;
constexpr int kGroupPopupCellHeight = 30;
constexpr int kGroupPopupMinimumWidth = 200;
constexpr int kGroupPopupMinimumHeight = 100;
constexpr int kGroupPopupCellMinimumPixelSize = 10;

/// What a popup cell shows of one channel strip.
sGroupMemberFace Face(QObject* backend)
{
    // A null backend, or one that is neither an input strip nor a cGroupMember, yields this
    // default face: mono, no name, invalid colour.
    sGroupMemberFace face;
    if (const auto* input = qobject_cast<cInputChannelBackend*>(backend))
        face = {input->isStereoLHS(), input->isStereoRHS(), input->name(), input->colour()};
    else if (const auto* zone = dynamic_cast<const cGroupMember*>(backend))
        face = zone->GroupMemberFace();
    return face;
}

} // namespace

QString nGroupSummary::FaderText(UWORD code)
{
    // Code 0 means off. Without this case it would read as (0 - 32768) / 256 = -128.0 dB.
    if (code == 0)
        return QStringLiteral(": -Inf dB");
    // 256 steps make one dB and 32768 is 0 dB, so kFaderMax 0x8A00 (35328) gives 2560 / 256 = ":
    // +10.0 dB" and 32768 itself gives ": 0.0 dB" without a sign.
    const double dB = (double(code) - 32768.0) / 256.0;
    return (code >= 32769 ? QStringLiteral(": +%1 dB") : QStringLiteral(": %1 dB")).arg(dB, 0, 'f', 1);
}

QString nGroupSummary::StripSummary(const cConnectedUnit& unit, const std::function<bool(int)>& isMember)
{
    constexpr int kMostLines = 5;
    QString summary = QStringLiteral("Control Groups Assigned:\n");
    int listed = 0;
    int total = 0;
    // Two passes over the groups put the muted ones first. With 7 memberships, 2 of them muted,
    // the lines are 2 muted and 3 unmuted groups, then "(+2 others...)".
    for (bool mutedPass : {true, false}) {
        for (int group = 0; group < cGroupBackend::kNumberOfGroups; ++group) {
            const cGroupBackend* backend = unit.GroupBackend(group);
            if (!backend || !isMember(group) || backend->IsMuted() != mutedPass)
                continue;
            // Counted before the line limit is tested, so total covers the groups left out and the
            // remainder below comes out right.
            ++total;
            if (listed >= kMostLines)
                continue;
            // The heading already ends in a newline and each line starts with one, which leaves a
            // blank line under the heading.
            summary += QLatin1Char('\n') + backend->name();
            summary += mutedPass ? QStringLiteral(": MUTED") : FaderText(backend->FaderCode());
            ++listed;
        }
    }
    if (total == 0)
        return QString();
    if (listed < total)
        summary += QStringLiteral("\n(+%1 others...)").arg(total - listed);
    return summary;
}

cGroupBackend::cGroupBackend(cConnectedUnit& unit, int group)
    : cQObjectCppOwned(unit.BackendParent())
    , mUnit(unit)
    , mGroup(group)
{
    // Without a hub its drivers stay null, and the readers below then answer with 0, false or an
    // empty text.
    if (cParamHub* mixer = unit.MixerHub()) {
        mFader = mixer->GainDriverForParam(UWORD(kFaderBase + group), kFaderMin, kFaderMax, true);
        mMute = mixer->BoolDriverForParam(UWORD(kMuteBase + group), false);
    }
    if (cParamHub* names = unit.GroupNamesHub()) {
        mColour = names->UBYTEDriverForParam(UWORD(kColourBase + group));
        mName = names->StringDriverForParam(UWORD(kNameBase + group));
    }
    if (mColour)
        connect(mColour, &cParamHubUBYTEDriver::valueChanged, this, &cGroupBackend::colourChangedSlot);
    if (mName)
        connect(mName, &cParamHubStringDriver::valueChanged, this, &cGroupBackend::nameChangedSlot);
    // Fader and mute share one slot, since either changes what the members' summaries say about
    // this group.
    if (mFader)
        connect(mFader, &cParamHubCCDriver::valueChanged, this, &cGroupBackend::muteOrFaderChangedSlot);
    if (mMute)
        connect(mMute, &cParamHubBoolDriver::valueChanged, this, &cGroupBackend::muteOrFaderChangedSlot);
}

QColor cGroupBackend::colour() const
{
    return nStripColours::ColourForIndex(UBYTE(colourIndex()));
}

int cGroupBackend::colourIndex() const
{
    return mColour ? mColour->value() : 0;
}

void cGroupBackend::setColourIndex(int index)
{
    // The index is narrowed to a byte, so it has to lie within 0 to 255.
    if (mColour)
        mColour->setValue(UBYTE(index));
}

QString cGroupBackend::name() const
{
    return mName ? mName->value() : QString();
}

// Emits nothing itself: nameChanged follows from the driver's valueChanged through
// nameChangedSlot.
void cGroupBackend::setName(const QString& text)
{
    // Sent as Latin-1, a character outside it would reach the unit as "?".
    if (mName && nChannelName::Refusal(text).isEmpty())
        mName->setValue(text.left(kMaxNameLength));
}

QString cGroupBackend::numberedName() const
{
    // The name goes in last, so a "%1" typed into it is not taken for a placeholder.
    return QStringLiteral("%1: %2").arg(mGroup + 1).arg(name());
}

bool cGroupBackend::IsMuted() const
{
    return mMute && mMute->value();
}

UWORD cGroupBackend::FaderCode() const
{
    return mFader ? mFader->RawValue() : 0;
}

// Each channel owns 32 consecutive parameters: input 2 in group index 5 is 0x72E0 + 32 * 2 + 5 =
// 0x7325. The input block has room for 64 channels before kZoneMemberBase, and channel is not
// checked here, so callers must keep it in range.
cParamHubBoolDriver* cGroupBackend::MembershipDriver(int gridType, int channel) const
{
    cParamHub* mixer = mUnit.MixerHub();
    if (!mixer)
        return nullptr;
    const UWORD base = gridType == kZoneGrid ? kZoneMemberBase : kInputMemberBase;
    return mixer->BoolDriverForParam(UWORD(base + kNumberOfGroups * channel + mGroup), false);
}

bool cGroupBackend::InputIsMember(int input) const
{
    // The range test comes first because a channel out of range would address a parameter that
    // belongs to something else.
    const cParamHubBoolDriver* driver =
        input >= 0 && input < mUnit.unitNumberOfInputs() ? MembershipDriver(kInputGrid, input) : nullptr;
    return driver && driver->value();
}

bool cGroupBackend::ZoneIsMember(int zone) const
{
    const cParamHubBoolDriver* driver =
        zone >= 0 && zone < mUnit.unitNumberOfMixes() ? MembershipDriver(kZoneGrid, zone) : nullptr;
    return driver && driver->value();
}

bool cGroupBackend::ZoneInputCrossIsMember(int zone, int input) const
{
    // CrosspointInGroup takes the input before the zone, the reverse of this method's order.
    return mUnit.CrosspointInGroup(input, zone, mGroup);
}

void cGroupBackend::colourChangedSlot()
{
    emit colourChanged();
    mUnit.GroupNameColourChanged(mGroup);
}

void cGroupBackend::nameChangedSlot()
{
    emit nameChanged();
    // The members' summaries name the group.
    muteOrFaderChangedSlot();
    mUnit.GroupNameColourChanged(mGroup);
}

void cGroupBackend::muteOrFaderChangedSlot()
{
    const int inputs = mUnit.unitNumberOfInputs();
    const int mixes = mUnit.unitNumberOfMixes();
    // Members are found afresh at each change instead of being kept in a list, so a changed
    // membership needs no bookkeeping here.
    for (int input = 0; input < inputs; ++input)
        if (InputIsMember(input))
            if (auto* backend = qobject_cast<cInputChannelBackend*>(mUnit.inputChannelBackend(input)))
                emit backend->groupGainSummaryChanged();
    for (int zone = 0; zone < mixes; ++zone)
        if (ZoneIsMember(zone))
            if (auto* backend = dynamic_cast<cGroupMember*>(mUnit.zoneChannelBackend(zone)))
                backend->GroupSummaryChanged();
    for (int input = 0; input < inputs; ++input)
        for (int zone = 0; zone < mixes; ++zone)
            if (mUnit.CrosspointInGroup(input, zone, mGroup))
                if (auto* crosspoint = dynamic_cast<cGroupMember*>(mUnit.zoneInputCrossBackend(zone, input)))
                    crosspoint->GroupSummaryChanged();
}

cGridSelectionTabsBackend* cGroupBackend::createInputAssignGrid()
{
    return CreateAssignGrid(kInputGrid);
}

cGridSelectionTabsBackend* cGroupBackend::createZoneAssignGrid()
{
    return CreateAssignGrid(kZoneGrid);
}

cGridSelectionTabsBackend* cGroupBackend::CreateAssignGrid(int gridType)
{
    const bool zones = gridType == kZoneGrid;
    const QString title =
        (zones ? QStringLiteral("Zones assigned to %1") : QStringLiteral("Inputs assigned to %1")).arg(name());
    // Made without a parent, so that QML can own the popup; the page and its cells hang below it.
    auto* tabs =
        new cGridSelectionTabsBackend(nullptr, gridType, nGridSelectionMode::eMultipleSelectionSingleParam, title, this,
                                      0, QString(), false, -1, -1, kGroupPopupMinimumWidth, kGroupPopupMinimumHeight);
    auto* page = new cGridSelectionBackend(tabs, QString(), kGroupPopupColumns, kGroupPopupCellWidth,
                                           kGroupPopupCellHeight, QString(), true);
    const int count = zones ? mUnit.numberOfZones() : mUnit.unitNumberOfInputs();
    QList<cGridSelectionBackendItem*> cells;
    for (int channel = 0; channel < count; ++channel) {
        const sGroupMemberFace face =
            Face(zones ? mUnit.zoneChannelBackend(channel) : mUnit.inputChannelBackend(channel));
        // A pair's right half keeps a hidden, unselectable cell, so the list still has one entry
        // per channel. The left cell stands for both.
        if (face.mRight) {
            auto* placeholder = new cGridSelectionBackendItem(page, QString(), channel, 0, false);
            placeholder->SetVisible(false);
            placeholder->SetSelectable(false);
            cells.append(placeholder);
            continue;
        }
        const bool assigned = zones ? ZoneIsMember(channel) : InputIsMember(channel);
        // Channel index 2 is labelled "3/4" as a pair's left half and "3" as a mono channel.
        const QString number =
            face.mLeft ? QStringLiteral("%1/%2").arg(channel + 1).arg(channel + 2) : QString::number(channel + 1);
        auto* cell =
            new cGridSelectionBackendItem(page, number + QStringLiteral(": ") + face.mName, channel, 0, assigned);
        cell->SetMinimumPixelSize(kGroupPopupCellMinimumPixelSize);
        cell->SetBorderColour(face.mColour);
        cells.append(cell);
    }
    page->SetItems(cells);
    tabs->SetGrids({page});
    return tabs;
}

void cGroupBackend::gridItemsChosen(int gridType, QList<int> items)
{
    const bool known = gridType == kInputGrid || gridType == kZoneGrid;
    const int count = gridType == kZoneGrid ? mUnit.unitNumberOfMixes() : mUnit.unitNumberOfInputs();
    // This is the whole wanted state, not a list of additions: a channel missing from items ends
    // up unassigned, and an empty list clears the group.
    QVector<bool> chosen(count, false);
    for (int item : items) {
        // A cell names a channel of the unit; anything else would index past the list.
        if (item < 0 || item >= count) {
            DEBUG_ERR_TRACE("Group %d: chosen channel %d is not below %d; ignored", mGroup + 1, item, count);
            continue;
        }
        chosen[item] = true;
    }
    if (!known)
        return;
    for (int channel = 0; channel < count; ++channel) {
        const sGroupMemberFace face =
            Face(gridType == kZoneGrid ? mUnit.zoneChannelBackend(channel) : mUnit.inputChannelBackend(channel));
        // A right half's hidden cell cannot be chosen, so without this skip its membership would
        // be cleared each time.
        if (face.mRight)
            continue;
        cParamHubBoolDriver* driver = MembershipDriver(gridType, channel);
        if (driver && driver->value() != chosen[channel])
            driver->setValue(chosen[channel]);
    }
}

void cGroupBackend::pasteMultiple(QString text)
{
    QStringList names;
    for (const QString& part : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            names.append(trimmed);
    }
    // Line k names the group k places further on. Pasting three lines at group 31 names groups 31
    // and 32 and drops the third. Blank lines were removed above and use up no group, while a name
    // that setName refuses leaves its group as it was.
    for (int k = 0; k < names.size() && mGroup + k < kNumberOfGroups; ++k)
        if (cGroupBackend* group = mUnit.GroupBackend(mGroup + k))
            group->setName(names[k]);
}
