#pragma once

#include "Common/EventLog/TraceEvent.h"
#include "QtGUIComponents/QObjectCppOwned.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

/// The view of one event-log record in the event-log lists: made and owned by the system manager
/// (deleted later when trimmed or cleared), read by QML; GUI thread.
class cEventLogItem : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QDateTime date READ date CONSTANT)
    Q_PROPERTY(int level READ level CONSTANT)
    Q_PROPERTY(bool error READ error CONSTANT)
    Q_PROPERTY(bool notification READ notification CONSTANT)
    Q_PROPERTY(bool old READ old CONSTANT)
    Q_PROPERTY(bool isUnitEvent READ isUnitEvent CONSTANT)

public:
    /// The text of the record a log server writes when the user clears the logs.
    static constexpr const char* kSuppressionMarkerText = "EVENT_LOG_SUPPRESSION_MARKER";

    cEventLogItem(const sTraceEvent& event, bool isUnitEvent, QObject* parent = nullptr);
    ~cEventLogItem() override;

    /// The record's text on one line: each line feed is a blank.
    QString text() const { return mText; }
    QDateTime date() const { return mEvent.DateTime; }
    int level() const { return int(mEvent.Level); }
    bool error() const;
    bool notification() const;
    /// Read back from the stored log files: a record of an earlier run or boot.
    bool old() const { return mEvent.Index < 0; }
    bool isUnitEvent() const { return mIsUnitEvent; }
    bool IsSuppressionMarker() const { return mIsSuppressionMarker; }
    const sTraceEvent& RawEvent() const { return mEvent; }

signals:
    void isVisibleToUserChanged();

private:
    sTraceEvent mEvent;
    QString mText;
    bool mIsUnitEvent;
    bool mIsSuppressionMarker;
};
