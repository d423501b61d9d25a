#pragma once

#include "Common/ScheduledEvents/ScheduledEvent.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "VNNet/Core/NetObject.h"

#include <QtCore/QString>

class cConnectedUnit;
class cGridSelectionTabsBackend;
class cPlaybackTrackNamesInterface;
class cScheduledEventsManagerBackend;
class cSceneManagerBackend;

/// One of the connected unit's scheduled events as the Events page shows it: the event and its
/// display texts. Child of its manager backend; GUI thread.
class cScheduledEventBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(int eventNumber READ eventNumber CONSTANT)
    Q_PROPERTY(bool isActive READ isActive NOTIFY eventChanged)
    Q_PROPERTY(bool isOnce READ isOnce NOTIFY eventChanged)
    Q_PROPERTY(int sceneNumber READ sceneNumber NOTIFY eventChanged)
    Q_PROPERTY(int trackNumber READ trackNumber NOTIFY eventChanged)
    Q_PROPERTY(int trackChannel READ trackChannel NOTIFY eventChanged)
    Q_PROPERTY(bool emailLogs READ emailLogs NOTIFY eventChanged)
    Q_PROPERTY(bool monday READ monday NOTIFY eventChanged)
    Q_PROPERTY(bool tuesday READ tuesday NOTIFY eventChanged)
    Q_PROPERTY(bool wednesday READ wednesday NOTIFY eventChanged)
    Q_PROPERTY(bool thursday READ thursday NOTIFY eventChanged)
    Q_PROPERTY(bool friday READ friday NOTIFY eventChanged)
    Q_PROPERTY(bool saturday READ saturday NOTIFY eventChanged)
    Q_PROPERTY(bool sunday READ sunday NOTIFY eventChanged)
    Q_PROPERTY(int hour READ hour NOTIFY eventChanged)
    Q_PROPERTY(int minute READ minute NOTIFY eventChanged)
    Q_PROPERTY(int second READ second NOTIFY eventChanged)
    Q_PROPERTY(QString isActiveString READ isActiveString NOTIFY eventChanged)
    Q_PROPERTY(QString timeString READ timeString NOTIFY eventChanged)
    Q_PROPERTY(QString daysString READ daysString NOTIFY eventChanged)
    Q_PROPERTY(QString eventDescription READ eventDescription NOTIFY eventChanged)

public:
    cScheduledEventBackend(cScheduledEventsManagerBackend& manager, int eventNumber);

    int eventNumber() const { return mEventNumber; }
    bool isActive() const { return mEvent.mActive; }
    bool isOnce() const { return mEvent.mOnce; }
    int sceneNumber() const;
    int trackNumber() const;
    int trackChannel() const { return mEvent.mChannel; }
    bool emailLogs() const { return mEvent.mEventType == cScheduledEvent::eEmailLogs; }
    bool monday() const { return mEvent.mDays[0]; }
    bool tuesday() const { return mEvent.mDays[1]; }
    bool wednesday() const { return mEvent.mDays[2]; }
    bool thursday() const { return mEvent.mDays[3]; }
    bool friday() const { return mEvent.mDays[4]; }
    bool saturday() const { return mEvent.mDays[5]; }
    bool sunday() const { return mEvent.mDays[6]; }
    int hour() const { return mEvent.mHour; }
    int minute() const { return mEvent.mMinute; }
    int second() const { return mEvent.mSecond; }
    /// "Inactive", "Once" or "Repeat".
    QString isActiveString() const;
    /// " hh:mm:ss".
    QString timeString() const;
    /// "Mo--We------Su"; "Every day"; "No days".
    QString daysString() const;
    /// "Preset 5 (name)", "Track 3 (<Track deleted>)", "Email Logs" or empty.
    QString eventDescription() const;

    const cScheduledEvent& Event() const { return mEvent; }
    /// The update rule: a scene (0 or more) makes a recall, else a track (with its channel) a
    /// playback, else EmailLogs the e-mailing of the logs, else type 0 keeping number and
    /// channel; the rest always taken. Sends nothing.
    void Update(bool active, bool once, const bool days[cScheduledEvent::kDays], int scene, int track, int channel,
                bool emailLogs, int hour, int minute, int second);
    /// The update rule from QML; sends nothing to the unit.
    Q_INVOKABLE void updateEvent(bool Active, bool Once, bool Monday, bool Tuesday, bool Wednesday, bool Thursday,
                                 bool Friday, bool Saturday, bool Sunday, int Scene, int Track, int Channel,
                                 bool EmailLogs, int Hour, int Minute, int Second);

signals:
    void eventChanged();

private:
    cScheduledEventsManagerBackend& mManager;
    int mEventNumber;
    cScheduledEvent mEvent;
};

/// "SM Scheduled Event Manager": the editor's mirror of the connected unit's 50 scheduled events
/// (linked both ways, synchronised at linking) and the Events page's backend. Made and released
/// by the per-unit object graph; properties, invokables and rows on the GUI thread;
/// EntrypointMessage on the Syscall thread, which hands each record over by a queued signal.
class cScheduledEventsManagerBackend : public cQObjectCppOwned, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(cQmlObjectListModelBase* events READ events CONSTANT)

public:
    static constexpr const char* kName = "SM Scheduled Event Manager";
    static constexpr const char* kUnitName = "Scheduled Events Manager";
    static constexpr int kNumberOfEvents = 50;
    static constexpr UWORD kNumberOfParameters = 52;
    static constexpr UWORD kFirstEvent = 4096;
    /// The grid type of the preset picker (any other than the track picker's 0).
    static constexpr int kSceneGrid = 1;
    static constexpr int kTrackGrid = 0;

    /// Registers and queues the links; poll lock held. scenes and playback are borrowed (null
    /// while missing): they name presets and tracks.
    cScheduledEventsManagerBackend(cConnectedUnit& unit, cSceneManagerBackend* scenes,
                                   cPlaybackTrackNamesInterface* playback, QObject* parent = nullptr);
    ~cScheduledEventsManagerBackend() override;

    /// Unregisters (under the poll lock) and deletes later on the GUI thread.
    void UnregisterAndDeleteLater();

    cQmlObjectListModelBase* events() const { return mEvents; }
    /// Null outside 0 to 49.
    cScheduledEventBackend* Row(int eventNumber) const;
    cSceneManagerBackend* Scenes() const { return mScenes; }
    cPlaybackTrackNamesInterface* Playback() const { return mPlayback; }

    void EntrypointMessage(cVNNetMessage& message) override;

    /// Applies the update rule to the row and sends its record to the unit. An event number
    /// outside 0 to 49 is reported and ignored.
    Q_INVOKABLE void updateEvent(int EventNumber, bool Active, bool Once, bool Monday, bool Tuesday, bool Wednesday,
                                 bool Thursday, bool Friday, bool Saturday, bool Sunday, int Scene, int Track,
                                 int Channel, bool EmailLogs, int Hour, int Minute, int Second);
    /// Every scene selectable, the given one current, no "None".
    Q_INVOKABLE cGridSelectionTabsBackend* createSceneGridSelection(int SceneNumber);
    Q_INVOKABLE cGridSelectionTabsBackend* createTrackGridSelection(int TrackNumber);
    /// The pickers' answer: the scene picker's emits sceneSelected, the track picker's trackSelected.
    Q_INVOKABLE void gridItemChosen(int gridType, int item, int unused);

signals:
    void sceneSelected(int sceneNumber);
    void trackSelected(int trackNumber);
    void UpdateEventInternalSignal(int EventIndex, bool Active, bool Once, bool Monday, bool Tuesday, bool Wednesday,
                                   bool Thursday, bool Friday, bool Saturday, bool Sunday, int SceneOrTrack,
                                   int EventType, int Channel, int Hour, int Minute, int Second);

private slots:
    void UpdateEventInternalSlot(int EventIndex, bool Active, bool Once, bool Monday, bool Tuesday, bool Wednesday,
                                 bool Thursday, bool Friday, bool Saturday, bool Sunday, int SceneOrTrack,
                                 int EventType, int Channel, int Hour, int Minute, int Second);

private:
    void CreateAssignments();

    cConnectedUnit& mUnit;
    cSceneManagerBackend* mScenes;
    cPlaybackTrackNamesInterface* mPlayback;
    cQmlObjectListModel<cScheduledEventBackend>* mEvents;
};
