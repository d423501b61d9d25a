/*
 * Copies one trace event, forces a terminator onto its text and works out once, in the
 * constructor, the one-line text and the marker flag that the accessors hand out.
 */
#include "SystemManager/App/EventLogItem.h"

#include <cstring>

cEventLogItem::cEventLogItem(const sTraceEvent& event, bool isUnitEvent, QObject* parent)
    : cQObjectCppOwned(parent)
    , mEvent(event)
    , mIsUnitEvent(isUnitEvent)
{
    // A record from a peer may fill its text buffer without a terminator.
    mEvent.Text[sTraceEvent::kMaxTextLength] = '\0';
    // Compared on the raw buffer, which the terminator just written makes a valid C string.
    mIsSuppressionMarker = std::strcmp(mEvent.Text, kSuppressionMarkerText) == 0;
    mText = QString::fromUtf8(mEvent.Text);
    mText.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

cEventLogItem::~cEventLogItem() = default;

bool cEventLogItem::error() const
{
    return mEvent.Level == EventLogger::ErrorEvent || mEvent.Level == EventLogger::ExplicitErrorEvent;
}

bool cEventLogItem::notification() const
{
    return mEvent.Level == EventLogger::Notification;
}
