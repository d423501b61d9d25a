/*
 * Keeps the editor's copy of the connected unit's scheduled events and carries changes both ways.
 * A record from the unit enters EntrypointMessage on the Syscall thread, crosses to the GUI thread
 * by a queued signal and ends in Update of the row with that event number. An edit made through
 * the manager's updateEvent goes through the same Update first; the row's event is then packed and
 * passed to the linked objects under the poll lock. The rows derive their display texts from the
 * stored event on request, and eventChanged tells the page to read them again.
 */
#include "SystemManager/ScheduledEvents/ScheduledEventsManagerBackend.h"

#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "SystemManager/ScheduledEvents/PlaybackTrackNamesInterface.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QStringList>

// ---------------------------------------------------------------------------------------------
// A row

cScheduledEventBackend::cScheduledEventBackend(cScheduledEventsManagerBackend& manager, int eventNumber)
    : cQObjectCppOwned(&manager)
    , mManager(manager)
    , mEventNumber(eventNumber)
{
    // The descriptions follow renamed presets and tracks.
    if (cSceneManagerBackend* scenes = manager.Scenes())
        connect(scenes, &cSceneManagerBackend::sceneNameChanged, this, &cScheduledEventBackend::eventChanged);
    // Either source may be null; the row then still works, but its description does not follow
    // renames from that side.
    if (cPlaybackTrackNamesInterface* playback = manager.Playback())
        playback->OnTrackNamesChanged(this, [this] { emit eventChanged(); });
}

// Presets and tracks share mSceneOrTrack, so the event type decides whose number it is. A recall
// of scene 4 answers 4 here and -1 from trackNumber.
int cScheduledEventBackend::sceneNumber() const
{
    return mEvent.mEventType == cScheduledEvent::ePresetRecall ? mEvent.mSceneOrTrack : -1;
}

// The -1 for other event types is also what Update takes as "no track", so the value can be passed
// back in an edit unchanged.
int cScheduledEventBackend::trackNumber() const
{
    return mEvent.mEventType == cScheduledEvent::eTrackPlayback ? mEvent.mSceneOrTrack : -1;
}

QString cScheduledEventBackend::isActiveString() const
{
    // Inactive is tested first: an event switched off reads "Inactive" even while its once flag is
    // set.
    if (!mEvent.mActive)
        return QStringLiteral("Inactive");
    return mEvent.mOnce ? QStringLiteral("Once") : QStringLiteral("Repeat");
}

QString cScheduledEventBackend::timeString() const
{
    // Each number is padded with zeros to two digits, so 7, 5 and 9 give " 07:05:09", with the
    // leading space kept.
    return QStringLiteral(" %1:%2:%3")
        .arg(int(mEvent.mHour), 2, 10, QLatin1Char('0'))
        .arg(int(mEvent.mMinute), 2, 10, QLatin1Char('0'))
        .arg(int(mEvent.mSecond), 2, 10, QLatin1Char('0'));
}

QString cScheduledEventBackend::daysString() const
{
    static const char* const kDays[cScheduledEvent::kDays] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    // Each day adds two characters whether set or not, so a day keeps its place in the text:
    // Tuesday and Friday give "--Tu----Fr----". The count of set days then picks out the two cases
    // that get words instead.
    QString text;
    int set = 0;
    for (int d = 0; d < cScheduledEvent::kDays; ++d) {
        text += mEvent.mDays[d] ? QLatin1String(kDays[d]) : QLatin1String("--");
        set += mEvent.mDays[d] ? 1 : 0;
    }
    if (set == cScheduledEvent::kDays)
        return QStringLiteral("Every day");
    if (set == 0)
        return QStringLiteral("No days");
    return text;
}

QString cScheduledEventBackend::eventDescription() const
{
    switch (mEvent.mEventType) {
    case cScheduledEvent::eEmailLogs: return QStringLiteral("Email Logs");
    case cScheduledEvent::eTrackPlayback: {
        // This is the text shown when no playback backend exists or no track has the number, which
        // is why the result of FindTrackName is not looked at.
        QString name = QStringLiteral("<Track deleted>");
        if (const cPlaybackTrackNamesInterface* playback = mManager.Playback())
            playback->FindTrackName(mEvent.mSceneOrTrack, name);
        // The name is put in last, so that a "%1" inside a track's name is not taken for a place
        // to fill. The track number is shown as stored, unlike a preset's.
        return QStringLiteral("Track %1 (%2)").arg(mEvent.mSceneOrTrack).arg(name);
    }
    case cScheduledEvent::ePresetRecall: {
        // The name stays empty when the scene manager, the scene or the scene's data is missing,
        // and the text then falls back to the bare number.
        QString name;
        if (const cSceneManagerBackend* scenes = mManager.Scenes())
            if (const cSceneBackend* scene = scenes->Scene(mEvent.mSceneOrTrack))
                name = scene->hasData() ? scene->name() : QString();
        // Scenes count from 0 and presets are shown from 1: scene 4 is "Preset 5".
        const int number = mEvent.mSceneOrTrack + 1;
        return name.isEmpty() ? QStringLiteral("Preset %1").arg(number)
                              : QStringLiteral("Preset %1 (%2)").arg(number).arg(name);
    }
    default: return QString();
    }
}

// Both directions end here, a record from the unit and an edit from the page, so they follow one
// rule. Fields a branch does not set keep their old value: a playback on channel 2 turned into a
// recall still holds channel 2.
void cScheduledEventBackend::Update(bool active, bool once, const bool days[cScheduledEvent::kDays], int scene,
                                    int track, int channel, bool emailLogs, int hour, int minute, int second)
{
    // Zero is a real scene and a real track, so the tests are for 0 or more. The order decides
    // when several are given: scene 4 with track 2 makes a recall of scene 4.
    if (scene >= 0) {
        mEvent.mEventType = cScheduledEvent::ePresetRecall;
        mEvent.mSceneOrTrack = UWORD(scene);
    } else if (track >= 0) {
        mEvent.mEventType = cScheduledEvent::eTrackPlayback;
        mEvent.mSceneOrTrack = UWORD(track);
        mEvent.mChannel = channel;
    } else if (emailLogs) {
        mEvent.mEventType = cScheduledEvent::eEmailLogs;
        mEvent.mSceneOrTrack = 0;
    } else {
        mEvent.mEventType = cScheduledEvent::eNone;
    }
    mEvent.mActive = active;
    mEvent.mOnce = once;
    for (int d = 0; d < cScheduledEvent::kDays; ++d)
        mEvent.mDays[d] = days[d];
    mEvent.mHour = UBYTE(hour);
    mEvent.mMinute = UBYTE(minute);
    mEvent.mSecond = UBYTE(second);
    // Sent once, after the last field is set, so that a binding reading several properties sees
    // one complete event and no mixture of old and new.
    emit eventChanged();
}

void cScheduledEventBackend::updateEvent(bool Active, bool Once, bool Monday, bool Tuesday, bool Wednesday,
                                         bool Thursday, bool Friday, bool Saturday, bool Sunday, int Scene, int Track,
                                         int Channel, bool EmailLogs, int Hour, int Minute, int Second)
{
    // Monday comes first, matching the order of mDays and of the names in daysString; a change of
    // order here would shift the days.
    const bool days[cScheduledEvent::kDays] = {Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday};
    Update(Active, Once, days, Scene, Track, Channel, EmailLogs, Hour, Minute, Second);
}

// ---------------------------------------------------------------------------------------------
// The manager

cScheduledEventsManagerBackend::cScheduledEventsManagerBackend(cConnectedUnit& unit, cSceneManagerBackend* scenes,
                                                               cPlaybackTrackNamesInterface* playback, QObject* parent)
    : cQObjectCppOwned(parent)
    , cNetObject(kName, kNumberOfParameters, false, false)
    , mUnit(unit)
    , mScenes(scenes)
    , mPlayback(playback)
    , mEvents(new cQmlObjectListModel<cScheduledEventBackend>(this))
{
    // The rows' constructors ask this manager for Scenes and Playback, so both members must be set
    // before this point. Rows are appended in number order because Row uses the event number as
    // the list index.
    QList<cScheduledEventBackend*> rows;
    for (int i = 0; i < kNumberOfEvents; ++i)
        rows.append(new cScheduledEventBackend(*this, i));
    mEvents->append(rows);
    // The signal is emitted on the Syscall thread, and the queued connection moves the slot to the
    // GUI thread, where the rows live. It is made before the links, so that the first synchronised
    // records find it in place.
    connect(this, &cScheduledEventsManagerBackend::UpdateEventInternalSignal, this,
            &cScheduledEventsManagerBackend::UpdateEventInternalSlot, Qt::QueuedConnection);
    CreateAssignments();
}

// The poll lock keeps message delivery out while the object leaves the network. After
// UnregisterAndDeleteLater this is a second call of Unregister.
cScheduledEventsManagerBackend::~cScheduledEventsManagerBackend()
{
    cPollLockGuard lock;
    Unregister();
}

void cScheduledEventsManagerBackend::UnregisterAndDeleteLater()
{
    {
        // The inner block releases the poll lock before deleteLater. From here on no messages come
        // in, while the object itself lives until the event loop deletes it.
        cPollLockGuard lock;
        Unregister();
    }
    deleteLater();
}

void cScheduledEventsManagerBackend::CreateAssignments()
{
    // Without a system builder no links are made; the rows exist but stay at their initial values.
    if (!gSystemBuilder)
        return;
    const std::string unitManager = mUnit.ConnectedUnitPath(kUnitName);
    // One link per event, with the same parameter number on both sides: event 7 is parameter 4103
    // here and in the unit.
    for (UWORD p = kFirstEvent; p < kFirstEvent + kNumberOfEvents; ++p) {
        sParameterLinkingCommand command;
        command.SourceParam = p;
        command.DestParam = p;
        command.SetSourcePath(unitManager.c_str());
        command.SetDestinationPath(kName);
        command.Sync = 1;
        gSystemBuilder->AddLinkCommandToList(command, true);
    }
}

cScheduledEventBackend* cScheduledEventsManagerBackend::Row(int eventNumber) const
{
    // The index is checked on both sides, so callers can pass a number from QML or from a message
    // and need only test for null.
    return eventNumber >= 0 && eventNumber < mEvents->count() ? mEvents->at(eventNumber) : nullptr;
}

void cScheduledEventsManagerBackend::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // Methods 4096 to 4145 carry event records, 4100 being event 4; everything else is left to the
    // base class.
    if (method < kFirstEvent || method >= kFirstEvent + kNumberOfEvents) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    cScheduledEvent event;
    int position = 0;
    // A record that cannot be read is dropped whole, and the row keeps the event it had.
    if (!event.FromMessage(message, position)) {
        DEBUG_ERR_TRACE("%s: event %d from the unit refused", NameText(), int(method - kFirstEvent));
        return;
    }
    // The row is not touched here, as this is the wrong thread. The record travels as plain ints
    // and bools, which Qt can queue without registering a type.
    emit UpdateEventInternalSignal(method - kFirstEvent, event.mActive, event.mOnce, event.mDays[0], event.mDays[1],
                                   event.mDays[2], event.mDays[3], event.mDays[4], event.mDays[5], event.mDays[6],
                                   event.mSceneOrTrack, event.mEventType, event.mChannel, event.mHour, event.mMinute,
                                   event.mSecond);
}

void cScheduledEventsManagerBackend::UpdateEventInternalSlot(int EventIndex, bool Active, bool Once, bool Monday,
                                                             bool Tuesday, bool Wednesday, bool Thursday, bool Friday,
                                                             bool Saturday, bool Sunday, int SceneOrTrack,
                                                             int EventType, int Channel, int Hour, int Minute,
                                                             int Second)
{
    cScheduledEventBackend* row = Row(EventIndex);
    if (!row)
        return;
    const bool days[cScheduledEvent::kDays] = {Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday};
    // The type and the shared number are turned back into the form Update expects: a playback of
    // track 3 becomes scene -1, track 3. Nothing is sent from here, so the unit's own record is
    // not echoed to it.
    row->Update(Active, Once, days, EventType == cScheduledEvent::ePresetRecall ? SceneOrTrack : -1,
                EventType == cScheduledEvent::eTrackPlayback ? SceneOrTrack : -1, Channel,
                EventType == cScheduledEvent::eEmailLogs, Hour, Minute, Second);
}

void cScheduledEventsManagerBackend::updateEvent(int EventNumber, bool Active, bool Once, bool Monday, bool Tuesday,
                                                 bool Wednesday, bool Thursday, bool Friday, bool Saturday, bool Sunday,
                                                 int Scene, int Track, int Channel, bool EmailLogs, int Hour,
                                                 int Minute, int Second)
{
    cScheduledEventBackend* row = Row(EventNumber);
    if (!row) {
        DEBUG_ERR_TRACE("%s: no event %d", NameText(), EventNumber);
        return;
    }
    // The row changes first and the message is packed from it, so the unit gets the outcome of the
    // update rule, kept fields included. The lock is taken afterwards, so slots on eventChanged
    // run without this call holding it.
    row->updateEvent(Active, Once, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday, Scene, Track,
                     Channel, EmailLogs, Hour, Minute, Second);
    cPollLockGuard lock;
    // The outgoing message is a member reused for each send, so it is filled and passed on under
    // one hold of the lock.
    mOutgoingMessage.SetConnectionId(0xFFFF);
    mOutgoingMessage.SetDestination(0xFFFF);
    mOutgoingMessage.SetMethod(UWORD(kFirstEvent + EventNumber));
    row->Event().SetLengthAndPackMessage(mOutgoingMessage);
    InformOtherObjects(mOutgoingMessage);
}

cGridSelectionTabsBackend* cScheduledEventsManagerBackend::createSceneGridSelection(int SceneNumber)
{
    // This object and kSceneGrid go along so that the choice can come back to gridItemChosen and
    // be told from a track's.
    return mUnit.createSceneGridSelection(QStringLiteral("Select Preset"), this, kSceneGrid, SceneNumber, false, false,
                                          true, false);
}

cGridSelectionTabsBackend* cScheduledEventsManagerBackend::createTrackGridSelection(int TrackNumber)
{
    return mUnit.createTrackGridSelection(this, kTrackGrid, TrackNumber);
}

void cScheduledEventsManagerBackend::gridItemChosen(int gridType, int item, int)
{
    // Any type other than the track picker's 0 counts as a scene choice. The third argument is not
    // used.
    if (gridType != kTrackGrid)
        emit sceneSelected(item);
    else
        emit trackSelected(item);
}
