/*
 * Keeps the direct output page and the unit's four parameters in step. The three follow switches
 * go straight from their drivers to QML, while the tap point is translated between a list position
 * and the unit's value. A choice on the page runs through setSourceIndex, sourceIndexChanged and
 * SetSourcePoint to the driver; a value from the unit comes back through SetSourceIndex.
 */
#include "SystemManager/Channels/DirectOutFormBackend.h"

#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/StringCopy.h"

#include <string>

const std::vector<cDirectOutFormBackend::sSourcePoint>& cDirectOutFormBackend::SourcePoints()
{
    // Position and value differ, as no entry has value 1: "Post Gate" is index 1 but value 2.
    static const std::vector<sSourcePoint> points = {
        {"Post Preamp", 0}, {"Post Gate", 2},      {"Post Ins A Ret", 3}, {"Post PEQ", 4},
        {"Post Comp", 5},   {"Post Ins B Ret", 6}, {"Post Delay", 7},
    };
    return points;
}

cDirectOutFormBackend::cDirectOutFormBackend(const char* prefix, QObject* parent)
    : cQObjectCppOwned(parent)
{
    VNStrlcpy(mPrefix, prefix ? prefix : "", sizeof mPrefix);
    mFollowAll = new cQtBooleanSwitchDriver("SM Global Direct Out Follow DCA", kReadDivider, true, this);
    mFollowFader = new cQtBooleanSwitchDriver("SM Global Direct Out Follow Fader", kReadDivider, true, this);
    mFollowMute = new cQtBooleanSwitchDriver("SM Global Direct Out Follow Mute", kReadDivider, true, this);
    mSource = new cQtIntegerSwitchDriver("SM Global Direct Out Source", kReadDivider, true, this);
    // SetSourceIndex emits this signal too, so a value from the unit also passes through
    // SetSourcePoint: value 4 becomes index 3, which sets 4 again.
    connect(this, &cDirectOutFormBackend::sourceIndexChanged, this, &cDirectOutFormBackend::SetSourcePoint);
    connect(mSource, &cQtIntegerSwitchDriver::ValueChanged, this, &cDirectOutFormBackend::SetSourceIndex);
    // Linked last, when the drivers exist and are connected, so that no first value is missed.
    CreateAssignments(0);
}

cDirectOutFormBackend::~cDirectOutFormBackend()
{
    DestroyDrivers();
}

QStringList cDirectOutFormBackend::sourcePoints() const
{
    QStringList names;
    for (const sSourcePoint& point : SourcePoints())
        names.append(QString::fromLatin1(point.mName));
    return names;
}

void cDirectOutFormBackend::setSourceIndex(int index)
{
    // The index picks an entry of the list: one outside it is refused.
    if (index < 0 || index >= int(SourcePoints().size())) {
        DEBUG_ERR_TRACE("Direct outputs: no tap point %d", index);
        return;
    }
    if (index == mSourceIndex)
        return;
    mSourceIndex = index;
    emit sourceIndexChanged();
}

void cDirectOutFormBackend::SetSourcePoint()
{
    // The index needs no check: it starts at 0, and both setters store only positions within the
    // list.
    if (mSource)
        mSource->SetValue(SourcePoints()[size_t(mSourceIndex)].mValue);
}

void cDirectOutFormBackend::SetSourceIndex(int value)
{
    const std::vector<sSourcePoint>& points = SourcePoints();
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].mValue == value) {
            mSourceIndex = int(i);
            emit sourceIndexChanged();
            return;
        }
}

void cDirectOutFormBackend::CreateAssignments(UBYTE remove)
{
    const std::string path = std::string(mPrefix) + "Global Direct Outputs";
    // The null checks let this run after DestroyDrivers, when it does nothing.
    if (mSource)
        mSource->Link(path.c_str(), kSourceParameter, remove, 1, true);
    if (mFollowAll)
        mFollowAll->Link(path.c_str(), kFollowAllParameter, remove, 1, true);
    if (mFollowFader)
        mFollowFader->Link(path.c_str(), kFollowFaderParameter, remove, 1, true);
    if (mFollowMute)
        mFollowMute->Link(path.c_str(), kFollowMuteParameter, remove, 1, true);
}

void cDirectOutFormBackend::DestroyDrivers()
{
    for (cQtSwitchDriverBase* driver :
         {static_cast<cQtSwitchDriverBase*>(mFollowAll), static_cast<cQtSwitchDriverBase*>(mFollowFader),
          static_cast<cQtSwitchDriverBase*>(mFollowMute), static_cast<cQtSwitchDriverBase*>(mSource)})
        if (driver) {
            driver->DestroyDriver();
            driver->deleteLater();
        }
    // Cleared so that later calls, including a second DestroyDrivers, skip drivers already due for
    // deletion.
    mFollowAll = nullptr;
    mFollowFader = nullptr;
    mFollowMute = nullptr;
    mSource = nullptr;
}
