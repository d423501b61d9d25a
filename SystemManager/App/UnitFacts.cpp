/*
 * Turns what the connection road stores about the connected unit into net paths, counts, warning
 * text and identity text. Paths start from the stored unit name, while identity and DHCP answers
 * are read through the borrowed enquiry at each call, so they hold only while one is set.
 */
#include "SystemManager/App/UnitFacts.h"

#include "Common/Discovery/DiscoveryObjectBase.h"
#include "VNNet/Core/DebugTrace.h"

#include <cstring>

cUnitFacts::cUnitFacts(QObject* parent)
    : QObject(parent)
{
}

std::string cUnitFacts::ConnectedUnitPath(const char* name) const
{
    // A null name counts as empty, so with a unit name set the result is the prefix and "/".
    const std::string object = name ? name : "";
    if (mUnitPathName.isEmpty())
        return object;
    return mUnitPathName.toStdString() + "/" + object;
}

bool cUnitFacts::SetConnectedUnitPath(char* buffer, size_t size, const char* objectName) const
{
    if (!buffer || size == 0)
        return false;
    const std::string path = ConnectedUnitPath(objectName);
    // Equality fails too, because the terminator needs a byte: a buffer of 8 takes at most 7
    // characters.
    if (path.size() >= size) {
        DEBUG_ERR_TRACE("Path of %s does not fit in %d bytes", path.c_str(), int(size));
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

void cUnitFacts::SetCapacities(const sCapacities& capacities)
{
    mCapacities = capacities;
    // Derived before the signals below, so a slot reading any count already sees the new unit's
    // values.
    mEchoCancellerChannels = capacities.mExpansionModuleType == kEchoCancellerModule ? kEchoCancellerChannels : 0;
    emit unitNumberOfInputsChanged();
    emit unitNumberOfMixesChanged();
    emit unitNumberOfMicPresChanged();
    emit unitNumberOfExpanderReturnsChanged();
    emit unitNumberOfAECChannelsChanged();
    emit unitNumberOfPlaybackSlotsChanged();
    emit hasAECChanged();
}

void cUnitFacts::SetDIPSwitchesOn(const QStringList& numbers)
{
    // Cleared first so that an empty list leaves no warning; "2" and "5" give "DIP Switches 2, 5
    // Set".
    mDIPSwitchWarning.clear();
    if (numbers.size() == 1)
        mDIPSwitchWarning = QStringLiteral("DIP Switch %1 Set").arg(numbers.first());
    else if (numbers.size() > 1)
        mDIPSwitchWarning = QStringLiteral("DIP Switches %1 Set").arg(numbers.join(QStringLiteral(", ")));
    emit dIPSwitchWarningChanged();
}

void cUnitFacts::SetDIPSwitchWarning(const QString& warning)
{
    if (warning == mDIPSwitchWarning)
        return;
    mDIPSwitchWarning = warning;
    emit dIPSwitchWarningChanged();
}

QString cUnitFacts::IdentityText(const char* (cDiscoveryObjectBase::*getter)() const) const
{
    if (!mEnquiry)
        return QString();
    const char* text = (mEnquiry->*getter)();
    return QString::fromLatin1(text ? text : "");
}

bool cUnitFacts::IsDHCPEnabled() const
{
    return mEnquiry && mEnquiry->IsDHCPEnabled();
}
