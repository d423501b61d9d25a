/*
 * Presents a connected or offline unit to the user interface by joining a connection road, a unit
 * object graph, a unit facts store, an event-log view and a configuration archive behind one
 * QObject. The services' change signals are forwarded as this object's own, and most look-ups and
 * commands are passed on to the graph, the road or the mixer configuration discovery. The
 * recent-unit names and the units found on the network are kept here and sorted into lists for
 * choosing a connection. Graph objects and the mixer discovery can be absent, so most callers test
 * for null and answer with an empty list, zero or a stated default. Objects that register
 * themselves with the polling thread are made under a poll lock.
 */
#include "SystemManager/App/EventLogListModel.h"
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/Core/SystemBuilderIdle.h"
#include "SystemManager/App/UpdaterBackend.h"
#include "SystemManager/App/UnitBackendTable.h"
#include "SystemManager/ChannelStatus/ChannelStatusBackend.h"
#include "SystemManager/Channels/CopyResetBackend.h"
#include "SystemManager/Channels/DirectOutFormBackend.h"
#include "SystemManager/Channels/XOverGraphBackend.h"
#include "SystemManager/Library/LibraryManager.h"
#include "SystemManager/ExternalControl/SSLMIDIBackend.h"
#include "SystemManager/Metering/MeterSettingsBackends.h"
#include "SystemManager/Metering/RTABackend.h"
#include "SystemManager/Processing/AEC/AECBackend.h"
#include "SystemManager/Processing/AMM/AMMManagerBackend.h"
#include "SystemManager/Routing/IOGridBackend.h"

#include "SystemManager/Processing/Dynamics/SignalGeneratorBackend.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "SystemManager/Scenes/SceneCrossfadeBackend.h"

#include "Common/ChannelMapper/AudioSource.h"
#include "Common/Discovery/DiscoveryObjectBase.h"
#include "Common/Misc/Encryption.h"
#include "Common/Misc/FileLocations.h"
#include "Common/Misc/SaveFile.h"
#include "SystemManager/App/AvailableUnit.h"
#include "SystemManager/App/DiscoveryObject.h"
#include "SystemManager/App/HelpViewer.h"
#include "SystemManager/App/UIUserProfileManager.h"
#include "SystemManager/App/UnitDateTimeInterface.h"
#include "SystemManager/App/UserPermissionsQuery.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/SourceLabels.h"
#include "SystemManager/Core/StripColours.h"
#include "SystemManager/Metering/MonitoringPointInterface.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "SystemManager/Routing/AssignGridBackend.h"
#include "SystemManager/Routing/AssignsHub.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/DottedIPv4Address.h"
#include "VNNet/QT/MultiUnitFinder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>

#include <algorithm>

// Static constexpr members need this definition outside the class before C++17 once their address
// is taken, as std::begin and std::end do in IsValidShowVersion.
constexpr UBYTE cSystemManager::VALID_SHOW_VERSIONS[];
// These texts are the keys under which QSettings stores the folders, so changing one makes the
// program forget what users had chosen.
const QString cSystemManager::mLastConfigDirectoryKey = QStringLiteral("LastConfigDir");
const QString cSystemManager::mLastAudioDirectoryKey = QStringLiteral("LastAudioDir");
QString cSystemManager::mANGLERegistryPath;
const QString cSystemManager::mSettingsKeyANGLERendering = QStringLiteral("ANGLE Rendering");

namespace {

/// What a unit's announced version text says, read by character positions and key searches
/// (the text is a fixed template, not parsed as JSON).
struct sUnitVersion
{
    QString mVersion;
    QString mRevision;
    // True for any version other than 1.41, later ones included: it says that the versions differ,
    // not that the unit is older.
    bool mRequiresUpdate = true;
    // Can be true together with mRequiresUpdate: a unit at 1.42 differs from 1.41 and is also
    // later.
    bool mIsLaterVersion = false;
    // 0 for a type text of "Error", 1 for VDX-L and anything unrecognised, 2 for VDX-M, 3 for
    // VDX-T.
    int mUnitType = 1;
};

/// The text after key (a quoted name, a colon and a quote) up to the next quote; empty when the
/// key is missing, stands at the very start, or its value has no closing quote.
QString KeyValue(const QString& text, const QString& key)
{
    const int at = text.indexOf(key);
    if (at < 1)
        return QString();
    const int start = at + key.size();
    // The search starts at the value itself, so the quote that ends the key is not taken for the
    // closing one.
    const int end = text.indexOf(QLatin1Char('"'), start);
    return end < 0 ? QString() : text.mid(start, end - start);
}

// The caller must have checked the length, as QString::at needs a valid position. Characters above
// 255 read as the digit 0, so a garbled text still gives a version that can be compared.
QChar VersionCharacter(const QString& text, int position)
{
    const QChar character = text.at(position);
    return character.unicode() > 255 ? QLatin1Char('0') : character;
}

sUnitVersion ReadVersionText(const QString& text)
{
    // A text too short for the template keeps these characters: it is shown as "0.0X", counts as
    // requiring an update and not as later.
    QChar major = QLatin1Char('0');
    QChar minor = QLatin1Char('0');
    QChar third = QLatin1Char('X');
    // The last character read is at position 15, so 16 characters is the least that makes the
    // three reads valid.
    if (text.size() >= 16) {
        major = VersionCharacter(text, 7);
        minor = VersionCharacter(text, 11);
        third = VersionCharacter(text, 15);
    }
    sUnitVersion unit;
    // There is one point only: the third character follows the minor one directly, so 1, 4 and 1
    // give "1.41".
    unit.mVersion = QStringLiteral("%1.%2%3").arg(major).arg(minor).arg(third);
    const QChar one = QLatin1Char('1');
    const QChar four = QLatin1Char('4');
    unit.mRequiresUpdate = !(major == one && minor == four && third == one);
    // The characters are compared by code, which orders digits rightly. X has to be ruled out by
    // name because its code is above that of 1: without the test "1.4X" would count as later than
    // 1.41. A higher major or minor decides before the third character is looked at, so "1.50" is
    // later.
    unit.mIsLaterVersion =
        major > one || (major == one && (minor > four || (minor == four && third != QLatin1Char('X') && third > one)));
    // An absent revision gives an empty text, which simply adds nothing when
    // UpdaterFoundUnitVersion joins it to the version.
    unit.mRevision = KeyValue(text, QStringLiteral("\"REV\":\""));
    const QString type = KeyValue(text, QStringLiteral("\"T\":\""));
    if (type == QLatin1String("Error"))
        unit.mUnitType = 0;
    else if (type == QLatin1String("VDX-M-Unit"))
        unit.mUnitType = 2;
    else if (type == QLatin1String("VDX-T-Unit"))
        unit.mUnitType = 3;
    else
        unit.mUnitType = 1; // "VDX-L-Unit" and any text naming no size
    return unit;
}

// An empty text holds no break. The Unicode separators count too, not just the carriage return and
// line feed.
bool HoldsLineBreak(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

/// The remembered folder under key when it names an existing folder, else the documents folder.
QString RememberedFolder(const QString& key)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // QSettings without arguments finds its store through the application's organisation and name,
    // so these have to be set before the first call.
    const QString folder = QSettings().value(key, documents).toString();
    // The folder may have been deleted or its drive removed since it was stored, so it is checked
    // on each reading and not when it is remembered.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return documents;
    return folder;
}

// Stores the folder that holds the file, not the file: "/shows/a.dat" leaves "/shows". A relative
// path is made absolute first, so the entry does not depend on the working directory of a later
// run.
void RememberFolderOf(const QString& key, const QString& file)
{
    QSettings().setValue(key, QFileInfo(file).absolutePath());
}

// The input kinds a source answers (see AudioSourceInputType).
constexpr int kInputTypeNone = 0;
constexpr int kInputTypeMicPre = 2;

} // namespace

// The order of the steps matters: the signals are forwarded first, the recent names are read
// before the lists are sorted by them, and the three list models exist before the first sorting
// fills them.
cSystemManager::cSystemManager()
    : cQObjectCppOwned(nullptr)
    , mGraph(*this, mFacts, mEventLog, *this)
    , mRoad(*this, mFacts, mEventLog, mOffline)
{
    // Queued, so an error raised before the event loop runs waits in the queue and reaches
    // errorOccurred once the loop is going. A direct connection would emit it at once, when a
    // listener may not yet be connected.
    connect(this, &cSystemManager::errorOccurredBeforeStartedSignal, this,
            &cSystemManager::errorOccurredBeforeStartedSlot, Qt::QueuedConnection);
    ForwardServiceSignals();

    ReadLastConnectedUnits();
    // Without a finder the object still works: the lists of found units stay empty and every
    // recent unit counts as unavailable.
    if (gMultiUnitFinder) {
        connect(gMultiUnitFinder, &cMultiUnitFinder::UnitFound, this,
                &cSystemManager::AvailableUnitsForConnectionChangedSlot);
        connect(gMultiUnitFinder, &cMultiUnitFinder::UnitLost, this,
                &cSystemManager::AvailableUnitsForConnectionChangedSlot);
    }
    mAvailableUnitsForConnection = new cQmlObjectListModel<cAvailableUnit>(this);
    mAvailableRecentUnits = new cQmlObjectListModel<cAvailableUnit>(this);
    mAvailableUnitsExcludingRecent = new cQmlObjectListModel<cAvailableUnit>(this);
    {
        // The updater leaves the registry under the same lock in the destructor, so its making and
        // its removal both keep the polling thread out.
        cPollLockGuard lock;
        mUpdaterBackend = new cUpdaterBackend(*this, this);
    }

    // Called once by hand, because units found before the connections above were made raise no
    // further signal here.
    AvailableUnitsForConnectionChangedSlot();
    mXOverGraphBackend = new cXOverGraphBackend(*this, this);
    {
        // It registers before it is whole: the Syscall thread waits.
        cPollLockGuard lock;
        mLibraryManager = new cLibraryManager(*this);
    }
}

// The teardown goes from the users to what they use: the library manager first, then the builder
// is waited for, and only after that are the models and the connection cleared. Moving the wait
// further down would let the builder link to objects being removed.
cSystemManager::~cSystemManager()
{
    // Deleted at once: no event loop runs after the system manager to delete it later.
    delete mLibraryManager;
    mLibraryManager = nullptr;
    // The graph's objects outlive the link the builder may be making to one of them.
    nSystemBuilderIdle::AwaitIdle();
    ClearModels();
    CleanupAfterConnectionFailed();
    mHelpViewer.reset();
    // Last: the updater leaves the registry before the system manager goes.
    {
        cPollLockGuard lock;
        mUpdaterBackend->UnregisterAndDeleteLater();
    }
}

// Called once, from the constructor: a second call would double the connections and so each
// forwarded signal. Most connections go from signal to signal, so a listener needs to know this
// object but none of the services behind it.
void cSystemManager::ForwardServiceSignals()
{
    // The children of the unit follow these two through the narrow interface they are given.
    connect(this, &cSystemManager::numberOfZonesChanged, &mUnitEvents, &cConnectedUnitEvents::numberOfZonesChanged);
    // This is the delayed signal, sent after the 100 ms gathering in
    // anyChannelChangedNameOrStereoStatusSlot, so the unit's children also hear once of a burst of
    // changes.
    connect(this, &cSystemManager::anyChannelChangedNameOrStereoStatus, &mUnitEvents,
            &cConnectedUnitEvents::anyChannelChangedNameOrStereoStatus);

    connect(&mFacts, &cUnitFacts::unitNumberOfInputsChanged, this, &cSystemManager::unitNumberOfInputsChanged);
    // The identity has been read: the templates of the unit's size are listed.
    connect(&mFacts, &cUnitFacts::unitNumberOfInputsChanged, this, &cSystemManager::UpdateTemplateConfigs);
    // The audio backend's download signals lead to the save's audio steps (made by the object graph).
    connect(this, &cSystemManager::audioPlaybackBackendChanged, &mConfigArchive,
            &cConfigurationArchive::ConnectAudioBackend);
    // The transfer client's ends lead to the custom-controller steps.
    connect(this, &cSystemManager::customControllerConfigTransferClientChanged, &mConfigArchive,
            &cConfigurationArchive::ConnectTransferClient);
    connect(&mConfigArchive, &cConfigurationArchive::writingConfigChanged, this, &cSystemManager::writingConfigChanged);
    connect(&mConfigArchive, &cConfigurationArchive::restoringConfigChanged, this,
            &cSystemManager::restoringConfigChanged);
    connect(&mConfigArchive, &cConfigurationArchive::configProgressChanged, this,
            &cSystemManager::configProgressChanged);
    connect(&mConfigArchive, &cConfigurationArchive::templateConfigsChanged, this,
            &cSystemManager::templateConfigsChanged);
    connect(&mConfigArchive, &cConfigurationArchive::showRestoreConfigOptions, this,
            &cSystemManager::showRestoreConfigOptions);
    connect(&mConfigArchive, &cConfigurationArchive::completedRestoringConfig, this,
            &cSystemManager::completedRestoringConfig);
    connect(&mFacts, &cUnitFacts::unitNumberOfMixesChanged, this, &cSystemManager::unitNumberOfMixesChanged);
    connect(&mFacts, &cUnitFacts::unitNumberOfMicPresChanged, this, &cSystemManager::unitNumberOfMicPresChanged);
    connect(&mFacts, &cUnitFacts::unitNumberOfExpanderReturnsChanged, this,
            &cSystemManager::unitNumberOfExpanderReturnsChanged);
    connect(&mFacts, &cUnitFacts::unitNumberOfAECChannelsChanged, this,
            &cSystemManager::unitNumberOfAECChannelsChanged);
    connect(&mFacts, &cUnitFacts::unitNumberOfPlaybackSlotsChanged, this,
            &cSystemManager::unitNumberOfPlaybackSlotsChanged);
    connect(&mFacts, &cUnitFacts::hasAECChanged, this, &cSystemManager::hasAECChanged);
    connect(&mFacts, &cUnitFacts::dIPSwitchWarningChanged, this, &cSystemManager::dIPSwitchWarningChanged);

    connect(&mEventLog, &cEventLogView::unitEventOccurred, this, &cSystemManager::unitEventOccurred);
    connect(&mEventLog, &cEventLogView::localEventOccurred, this, &cSystemManager::localEventOccurred);
    connect(&mEventLog, &cEventLogView::notificationOccurred, this, &cSystemManager::notificationOccurred);
    connect(&mEventLog, &cEventLogView::oldEventsSuppressed, this, &cSystemManager::oldEventsSuppressed);
    connect(&mEventLog, &cEventLogView::eventLogUnitChanged, this, &cSystemManager::eventLogUnitChanged);
    connect(&mEventLog, &cEventLogView::eventLogLocalChanged, this, &cSystemManager::eventLogLocalChanged);
    connect(&mEventLog, &cEventLogView::eventLogCombinedChanged, this, &cSystemManager::eventLogCombinedChanged);
    connect(&mEventLog, &cEventLogView::errorOccurred, this, &cSystemManager::errorOccurred);
    connect(&mEventLog, &cEventLogView::errorOccurredBeforeStartedSignal, this,
            &cSystemManager::errorOccurredBeforeStartedSignal);

    // A backend of the table announces itself through its property's change signal.
    const std::vector<sUnitBackendRow>& backends = nUnitBackends::Rows();
    for (const sUnitBackendRow& backend : backends) {
        // indexOfProperty answers -1 for an unknown name. That case gives an invalid method here,
        // which is traced and then skipped when the graph reports a change.
        const int property = staticMetaObject.indexOfProperty(backend.mProperty);
        const QMetaMethod notify = property >= 0 ? staticMetaObject.property(property).notifySignal() : QMetaMethod();
        if (!notify.isValid())
            DEBUG_ERR_TRACE("The unit backend %s has no property with a change signal", backend.mProperty);
        // An invalid signal is stored too. The graph reports a backend by its row number, so
        // leaving one out would shift every later row onto the wrong signal.
        mUnitBackendSignals.push_back(notify);
    }
    // Turns a row number from the graph into the change signal of the matching property. The index
    // is checked for sign and size before use, and the direct call emits the signal before the
    // graph's own emit returns.
    connect(&mGraph, &cUnitObjectGraph::unitBackendChanged, this, [this](int index) {
        if (index >= 0 && size_t(index) < mUnitBackendSignals.size() && mUnitBackendSignals[size_t(index)].isValid())
            mUnitBackendSignals[size_t(index)].invoke(this, Qt::DirectConnection);
    });
    connect(&mGraph, &cUnitObjectGraph::clockSourceSelectorDriverChanged, this,
            &cSystemManager::clockSourceSelectorDriverChanged);
    connect(&mGraph, &cUnitObjectGraph::audioSyncLockDriverChanged, this, &cSystemManager::audioSyncLockDriverChanged);
    connect(&mGraph, &cUnitObjectGraph::delaySettingsUnitInputDriverChanged, this,
            &cSystemManager::delaySettingsUnitInputDriverChanged);
    connect(&mGraph, &cUnitObjectGraph::delaySettingsUnitZoneDriverChanged, this,
            &cSystemManager::delaySettingsUnitZoneDriverChanged);
    connect(&mGraph, &cUnitObjectGraph::delaySettingsUnitXOverDriverChanged, this,
            &cSystemManager::delaySettingsUnitXOverDriverChanged);
    connect(&mGraph, &cUnitObjectGraph::delaySettingsTemperatureDriverChanged, this,
            &cSystemManager::delaySettingsTemperatureDriverChanged);
    connect(&mGraph, &cUnitObjectGraph::dateTimeManagerChanged, this, &cSystemManager::dateTimeManagerChanged);
    connect(&mGraph, &cUnitObjectGraph::frontPanelBackendChanged, this, &cSystemManager::frontPanelBackendChanged);
    connect(&mGraph, &cUnitObjectGraph::monitorPointInfoChanged, this, &cSystemManager::monitorPointInfoChanged);
    // Choosing an audio file anywhere in the graph also moves the remembered audio folder, which
    // audioDirectory() then offers the next time.
    connect(&mGraph, &cUnitObjectGraph::audioFileChosen, this, &cSystemManager::SetAudioDirectoryFromFile);
    connect(&mGraph, &cUnitObjectGraph::psu1GoodChanged, this, &cSystemManager::psu1GoodChanged);
    connect(&mGraph, &cUnitObjectGraph::psu2GoodChanged, this, &cSystemManager::psu2GoodChanged);
    connect(&mGraph, &cUnitObjectGraph::inputChannelBackendsChanged, this,
            &cSystemManager::inputChannelBackendsChanged);
    connect(&mGraph, &cUnitObjectGraph::zoneChannelBackendsChanged, this, &cSystemManager::zoneChannelBackendsChanged);
    connect(&mGraph, &cUnitObjectGraph::groupBackendsChanged, this, &cSystemManager::groupBackendsChanged);
    connect(&mGraph, &cUnitObjectGraph::inputChannelBackendsNoRHSChanged, this,
            &cSystemManager::inputChannelBackendsNoRHSChanged);
    connect(&mGraph, &cUnitObjectGraph::zoneChannelBackendsNoRHSChanged, this,
            &cSystemManager::zoneChannelBackendsNoRHSChanged);
    // Leads to the gathering slot and not straight to the signal, so renaming many channels in a
    // row costs the listeners one refresh.
    connect(&mGraph, &cUnitObjectGraph::channelNameChanged, this,
            &cSystemManager::anyChannelChangedNameOrStereoStatusSlot);

    connect(&mRoad, &cConnectionRoad::connectionStatusChanged, this, &cSystemManager::connectionStatusChanged);
    connect(&mRoad, &cConnectionRoad::connectionCompletionPercentChanged, this,
            &cSystemManager::connectionCompletionPercentChanged);
    connect(&mRoad, &cConnectionRoad::connectedUnitNameChanged, this, &cSystemManager::connectedUnitNameChanged);
    connect(&mRoad, &cConnectionRoad::isConnectedOfflineChanged, this, &cSystemManager::isConnectedOfflineChanged);
    connect(&mRoad, &cConnectionRoad::userProfileManagerChanged, this, &cSystemManager::userProfileManagerChanged);
    connect(&mRoad, &cConnectionRoad::currentUserPermissionsChanged, this,
            &cSystemManager::currentUserPermissionsChanged);
    connect(&mRoad, &cConnectionRoad::forceCloseAllPopups, this, &cSystemManager::forceCloseAllPopups);
    // The strips' list is empty until the unit counts as connected, so it can change with the
    // connection as well as with the strips. That is why both the graph and the road lead to this
    // signal and the zones' one below.
    connect(&mRoad, &cConnectionRoad::inputChannelBackendsNoRHSChanged, this,
            &cSystemManager::inputChannelBackendsNoRHSChanged);
    connect(&mRoad, &cConnectionRoad::zoneChannelBackendsNoRHSChanged, this,
            &cSystemManager::zoneChannelBackendsNoRHSChanged);
    connect(&mRoad, &cConnectionRoad::HostDisconnectedInternalSignal, this,
            &cSystemManager::HostDisconnectedInternalSignal);
    // Direct, so the signal is passed on in the thread that raised it and before the road's emit
    // returns. Listeners must therefore not assume the thread of this object.
    connect(&mRoad, &cConnectionRoad::connectionCompletionPercentRaisedSignal, this,
            &cSystemManager::connectionCompletionPercentRaisedSignal, Qt::DirectConnection);
}

// The comparison is made in int, so a number beyond a byte matches nothing: 257 is not cut down to
// 1 first.
bool cSystemManager::IsValidShowVersion(int version)
{
    return std::find(std::begin(VALID_SHOW_VERSIONS), std::end(VALID_SHOW_VERSIONS), version) !=
           std::end(VALID_SHOW_VERSIONS);
}

// A plain flag, not a count: one setBusy(false) ends the busy state however many times it was set.
void cSystemManager::setBusy(bool busy)
{
    if (mIsBusy == busy)
        return;
    mIsBusy = busy;
    emit isBusyChanged();
}

// Marks the busy state as waiting for a new zone layout. ZonesMixConfigChanged ends it, and by the
// separate flag it leaves alone a busy state that was set for another reason.
void cSystemManager::SetZoneMixConfigChangedBusy()
{
    mZoneMixConfigChangedBusy = true;
    setBusy(true);
}

// ---------------------------------------------------------------------------------------------
// Unit lists

void cSystemManager::AvailableUnitsForConnectionChangedSlot()
{
    // The lists are rebuilt from nothing on each call. deleteLater keeps the old items alive until
    // control returns to the event loop, so a view that still holds one while the lists are
    // emptied does not read freed memory.
    for (cAvailableUnit* item : mAvailableUnitsForConnection->toList())
        item->deleteLater();
    mAvailableUnitsForConnection->clear();
    // These two lists share their items with the first one. The items were given up for deletion
    // there and are only dropped here.
    mAvailableRecentUnits->clear();
    mAvailableUnitsExcludingRecent->clear();

    // Starts as the full list of recent names, and each unit found strikes out its own. With A, B
    // and C recent and B and D found, B is listed as recent and available, D as not recent, and A
    // and C are left here.
    mUnavailableRecentUnits = mLastConnectedUnits;
    QList<cAvailableUnit*> seen;
    if (gMultiUnitFinder) {
        for (const sUnit& unit : gMultiUnitFinder->GetFoundUnitsOfFindString(QLatin1String(kUnitFindString))) {
            const sUnitVersion version = ReadVersionText(unit.mVersion);
            // The main list is the item's parent, which decides its lifetime even when the item is
            // also shown in one of the other two lists.
            auto* item = new cAvailableUnit(unit.mName, version.mVersion, version.mRevision, version.mRequiresUpdate,
                                            version.mIsLaterVersion, version.mUnitType, mAvailableUnitsForConnection);
            seen.append(item);
            if (mUnavailableRecentUnits.contains(unit.mName)) {
                mUnavailableRecentUnits.removeAll(unit.mName);
                mAvailableRecentUnits->append(item);
            } else {
                mAvailableUnitsExcludingRecent->append(item);
            }
        }
    }
    // Added in a single call once the loop is done. The two signals follow when every list is
    // complete, so a listener sees no half-sorted state.
    mAvailableUnitsForConnection->append(seen);

    emit unavailableRecentUnitsChanged();
    emit availableUnitsChanged();
}

QString cSystemManager::UpdaterFoundUnitVersion(const QString& unitName) const
{
    // The first unit with the name wins. The text is the letter V, the version and the revision
    // without a gap, so version 1.41 with revision b reads "V1.41b". A unit that is not found
    // gives an empty text.
    for (const cAvailableUnit* unit : mAvailableUnitsForConnection->toList())
        if (unit->unitName() == unitName)
            return QStringLiteral("V") + unit->version() + unit->revision();
    return QString();
}

void cSystemManager::removeRecentUnit(QString Name)
{
    // The name has to be gone before the lists are sorted again, since the slot takes its recent
    // names from this list. A unit that is still on the network then moves to the list of units
    // that are not recent.
    mLastConnectedUnits.removeAll(Name);
    emit lastConnectedUnitsChanged();
    AvailableUnitsForConnectionChangedSlot();
    WriteLastConnectedUnits();
}

void cSystemManager::clearRecentUnits()
{
    mLastConnectedUnits.clear();
    emit lastConnectedUnitsChanged();
    AvailableUnitsForConnectionChangedSlot();
    WriteLastConnectedUnits();
}

void cSystemManager::UpdateLastConnected(const QString& name)
{
    // The file holds one name per line, so a name with a break would come back as two units at the
    // next start.
    if (HoldsLineBreak(name)) {
        DEBUG_ERR_TRACE("Unit name \"%s\" holds a line break: not kept among the recent units",
                        name.toUtf8().constData());
        return;
    }
    // Keeps the newest name first and each name once. With A, B, C stored, connecting to B gives
    // B, A, C, and connecting to B again changes nothing and sends no signal.
    if (mLastConnectedUnits.isEmpty() || mLastConnectedUnits.first() != name) {
        mLastConnectedUnits.removeAll(name);
        mLastConnectedUnits.prepend(name);
        // Trimmed from the end, where the names used longest ago stand.
        while (mLastConnectedUnits.size() > kMaxRecentUnits)
            mLastConnectedUnits.removeLast();
        emit lastConnectedUnitsChanged();
    }
    // The file is written even when the order did not change, which also puts back a file that has
    // been lost or could not be written before.
    WriteLastConnectedUnits();
    AvailableUnitsForConnectionChangedSlot();
}

void cSystemManager::ReadLastConnectedUnits()
{
    QFile file(cFileLocations::RecentUnitsFilePath());
    // No file is the normal state before the first connection, so it is not traced and the list
    // just stays empty.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    // Must match the codec of WriteLastConnectedUnits, or names with characters outside ASCII come
    // back altered and no longer match the units found.
    in.setCodec("UTF-8");
    while (!in.atEnd())
        mLastConnectedUnits.append(in.readLine());
}

void cSystemManager::WriteLastConnectedUnits()
{
    const QString path = cFileLocations::RecentUnitsFilePath();
    // The data folders are made by whoever writes into them first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written aside and renamed: a failed or interrupted write keeps the list there was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        DEBUG_ERR_TRACE("Could not open file %s", path.toUtf8().constData());
        return;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    for (const QString& name : mLastConnectedUnits)
        out << name << "\n";
    // The stream buffers its text, so a write error may show only after the flush. The status is
    // therefore read after it and before the commit; if the status is bad, the commit is not
    // reached and QSaveFile discards the new text.
    out.flush();
    if (out.status() != QTextStream::Ok || !CommitWhole(file))
        DEBUG_ERR_TRACE("Could not write file %s", path.toUtf8().constData());
}

// ---------------------------------------------------------------------------------------------
// Small operations

void cSystemManager::showMainDialog(QString dialogMessage, bool jumpToUnitTab)
{
    // The same request goes out under two signals, so a listener connected to both would see it
    // twice.
    emit showMainDialogSignal(dialogMessage, jumpToUnitTab);
    emit mainDialogRequested(dialogMessage, jumpToUnitTab);
}

void cSystemManager::ShowMainDialog(const QString& message, bool jumpToUnitTab)
{
    showMainDialog(message, jumpToUnitTab);
}

void cSystemManager::errorOccurredBeforeStartedSlot(int whichComboEntry, QString errorText)
{
    emit errorOccurred(whichComboEntry, errorText);
}

// An int, not a UBYTE: QML cannot call an invokable whose parameter type it does not know.
QColor cSystemManager::colourForIndex(int index) const
{
    // A number outside 0 to 255 is turned into 255 before the cast. A bare cast would wrap it onto
    // an unrelated entry: 300 would become 44.
    return nStripColours::ColourForIndex(index < 0 || index > 0xFF ? UBYTE(0xFF) : UBYTE(index));
}

QColor cSystemManager::contrastColourForIndex(int index) const
{
    return nStripColours::ContrastColourForIndex(index < 0 || index > 0xFF ? UBYTE(0xFF) : UBYTE(index));
}

// Uses each event that passes as an occasion to read the modifier keys, and signals only a change,
// so holding a key down sends no stream of signals. The base class answers false, which lets the
// event go on to its receiver.
bool cSystemManager::eventFilter(QObject* watched, QEvent* event)
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    if (shift != mShiftKeyDown) {
        mShiftKeyDown = shift;
        emit shiftKeyDownChanged();
    }
    if (control != mControlKeyDown) {
        mControlKeyDown = control;
        emit controlKeyDownChanged();
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The connection

void cSystemManager::connectToUnit(QString UnitName, QString UserName, QString Password)
{
    mRoad.Connect(UnitName, UserName, Password);
}

void cSystemManager::changeUser(QString UserName, QString Password)
{
    mRoad.ChangeUser(UserName, Password);
}

void cSystemManager::HostLostComms(UWORD ConnectionId, std::string)
{
    mRoad.HostLostComms(ConnectionId);
}

void cSystemManager::HostDisconnected(UWORD ConnectionId, std::string)
{
    mRoad.HostDisconnected(ConnectionId);
}

void cSystemManager::WhenSystemBuilderIdle(std::function<void()> step)
{
    nSystemBuilderIdle::WhenIdle(this, std::move(step));
}

// An empty name is not recorded, but the change signal is sent all the same.
void cSystemManager::RememberConnectedUnit(const QString& name)
{
    if (!name.isEmpty())
        UpdateLastConnected(name);
    emit lastConnectedUnitsChanged();
}

QObject* cSystemManager::userProfileManager() const
{
    return mRoad.UserProfileManager();
}

QObject* cSystemManager::currentUserPermissions() const
{
    return mRoad.CurrentUserPermissions();
}

// An empty text means there is nothing to ask and the caller can disconnect at once. A unit
// without a playback backend counts as having no uploads.
QString cSystemManager::disconnectFromUnitConfirm() const
{
    const cAudioPlaybackBackend* playback = mGraph.AudioPlaybackBackend();
    if (playback && playback->uploadingFiles())
        return QStringLiteral("There are audio files being uploaded!\nDisconnecting will cancel unfinished "
                              "uploads.\nDisconnect anyway?");
    return QString();
}

// Ignored while an offline unit is already connected, as in the two methods below: changing to
// another offline type takes a disconnect first.
void cSystemManager::runOfflineOrvel()
{
    if (!isConnectedOffline())
        RunOffline(nVDXUnitType::VDX_L_ORVEL);
}

void cSystemManager::runOfflinePemble()
{
    if (!isConnectedOffline())
        RunOffline(nVDXUnitType::VDX_M_PEMBLE);
}

void cSystemManager::runOfflineTavish()
{
    if (!isConnectedOffline())
        RunOffline(nVDXUnitType::VDX_T_TAVISH);
}

// ---------------------------------------------------------------------------------------------
// The object graph and its channels

void cSystemManager::CreateStripsAndBanks()
{
    // The graph is told whether a real unit stands behind it: true unless the offline unit is
    // running.
    mGraph.Build(!mOffline.IsRunning());
    mSelectedInput = 0;
    // Goes through groupSelected so that listeners hear of the reset, though only when another
    // group had been selected.
    groupSelected(0);
}

cPatchTableInterface* cSystemManager::PatchTable() const
{
    return mGraph.ChannelMapperManager();
}

QObject* cSystemManager::inputChannelBackend(int InputChannel) const
{
    return mGraph.InputChannelBackend(InputChannel);
}

QList<QObject*> cSystemManager::inputChannelBackendsNoRHS() const
{
    // Only a connected unit's strips: while the connection is made they are still linking.
    return connectedToUnit() ? mGraph.InputChannelBackendsNoRHS() : QList<QObject*>();
}

QObject* cSystemManager::zoneChannelBackend(int ZoneChannel) const
{
    return mGraph.ZoneChannelBackend(ZoneChannel);
}

// The crosspoint and group backends join the graph with their own rows; until then every
// look-up, in range or not, answers null.

QObject* cSystemManager::zoneInputCrossBackend(int ZoneChannel, int InputChannel) const
{
    return mGraph.ZoneInputCrossBackend(ZoneChannel, InputChannel);
}

QObject* cSystemManager::zoneZoneCrossBackend(int ZoneToChannel, int ZoneFromChannel) const
{
    return mGraph.ZoneZoneCrossBackend(ZoneToChannel, ZoneFromChannel);
}

QObject* cSystemManager::zoneExpanderCrossBackend(int ZoneChannel, int ExpanderReturn) const
{
    return mGraph.ZoneExpanderCrossBackend(ZoneChannel, ExpanderReturn);
}

QObject* cSystemManager::groupBackend(int WhichGroup) const
{
    return mGraph.GroupBackend(WhichGroup);
}

// Gives the same object as groupBackend() but keeps its concrete type for callers in C++.
cGroupBackend* cSystemManager::GroupBackend(int group) const
{
    return mGraph.GroupBackend(group);
}

// The cross backends are looked up by zone first, so the two arguments change places here. A
// crosspoint without a backend is passed over.
void cSystemManager::CrosspointGroupAssignmentsChanged(int input, int zone)
{
    if (cZoneInputCrossBackend* crosspoint = mGraph.ZoneInputCrossBackend(zone, input))
        crosspoint->GroupAssignmentsChanged();
}

// Without an assigns hub no crosspoint belongs to a group.
bool cSystemManager::CrosspointInGroup(int input, int zone, int group) const
{
    const cAssignsHub* hub = mGraph.AssignsHub();
    return hub && hub->crosspointToGroup(input, zone, group);
}

void cSystemManager::GroupNameColourChanged(int)
{
    // Only the I/O and assignment grids show group names and colours.
    if (cIOGridBackend* grid = mGraph.IOGrid())
        grid->ScheduleRefresh();
    if (cAssignGridBackend* grid = mGraph.AssignGrid())
        grid->ScheduleRefresh();
}

QList<QObject*> cSystemManager::zoneChannelBackendsNoRHS() const
{
    // The number of zones goes along because there can be more zone backends than zones in use;
    // ZonesMixConfigChanged sets the rest inactive instead of removing them.
    return connectedToUnit() ? mGraph.ZoneChannelBackendsNoRHS(numberOfZones()) : QList<QObject*>();
}

// The channel status backend decides when there is one.
int cSystemManager::AudioSourceInputType(const sAudioSource& source) const
{
    if (const cChannelStatusBackend* status = mGraph.ChannelStatusBackend())
        return status->AudioSourceInputType(source);
    // Until the status backend exists, local inputs are taken for mic preamps and every other
    // source for having no input kind.
    return source.mSourceType == AUDIO_SOURCE_LOCAL_INPUT ? kInputTypeMicPre : kInputTypeNone;
}

QString cSystemManager::LabelForAudioSource(const sAudioSource& source) const
{
    return LabelForAudioSource(ULONG(source.mSourceType), source.mSourceNumber);
}

QString cSystemManager::LabelForAudioSource(ULONG sourceType, UWORD sourceNumber) const
{
    // The labels of zone outputs depend on the present unit, so they are fetched from the graph
    // through this function and only when a label calls for them.
    return nSourceLabels::LabelForAudioSource(sourceType, sourceNumber,
                                              [this](int zone) { return mGraph.ZoneOutputLabels(zone); });
}

QString cSystemManager::LabelForPatch(int patchType, int index)
{
    return nSourceLabels::LabelForPatch(patchType, index);
}

void cSystemManager::InputChannelLinkCompleted(int channelNumber)
{
    mRoad.InputChannelLinkCompleted(channelNumber, unitNumberOfInputs());
}

// The number of the input is not used: both grids are refreshed as a whole.
void cSystemManager::InputNameColourChanged(int)
{
    if (cIOGridBackend* grid = mGraph.IOGrid())
        grid->ScheduleRefresh();
    if (cAssignGridBackend* grid = mGraph.AssignGrid())
        grid->ScheduleRefresh();
    anyChannelChangedNameOrStereoStatusSlot();
}

void cSystemManager::ZoneNameColourChanged(int)
{
    if (cIOGridBackend* grid = mGraph.IOGrid())
        grid->ScheduleRefresh();
    if (cAssignGridBackend* grid = mGraph.AssignGrid())
        grid->ScheduleRefresh();
    anyChannelChangedNameOrStereoStatusSlot();
}

bool cSystemManager::OutputChannelPresent(int patchType, int index) const
{
    if (const cChannelStatusBackend* status = mGraph.ChannelStatusBackend())
        return status->OutputChannelPresent(patchType, index);
    // With no status to ask, outputs on a tether or an I/O port count as absent and all other
    // kinds as present.
    return patchType != cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT &&
           patchType != cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT;
}

bool cSystemManager::AudioSourcePresent(const sAudioSource& source) const
{
    if (const cChannelStatusBackend* status = mGraph.ChannelStatusBackend())
        return status->AudioSourcePresent(source);
    // The same default as for outputs: sources on an I/O port or a tether are absent until a
    // status backend reports on them.
    return source.mSourceType != AUDIO_SOURCE_IO_PORT_INPUT && source.mSourceType != AUDIO_SOURCE_TETHER_INPUT;
}

bool cSystemManager::OutputChannelSupportsSRC(int patchType, int index) const
{
    // Unlike presence, sample-rate conversion is denied while there is no status backend; the two
    // methods below answer in the same way.
    const cChannelStatusBackend* status = mGraph.ChannelStatusBackend();
    return status && status->OutputChannelSupportsSRC(patchType, index);
}

bool cSystemManager::OutputChannelSRCSharedPair(int patchType, int index) const
{
    const cChannelStatusBackend* status = mGraph.ChannelStatusBackend();
    return status && status->OutputChannelSRCSharedPair(patchType, index);
}

bool cSystemManager::OutputChannelSRCSharedPort(int patchType, int index) const
{
    const cChannelStatusBackend* status = mGraph.ChannelStatusBackend();
    return status && status->OutputChannelSRCSharedPort(patchType, index);
}

cChannelStatus* cSystemManager::ChannelStatus() const
{
    return mGraph.ChannelStatusBackend();
}

void cSystemManager::PatchSourceChangedSlot(int PatchType, int IndexNumber, int SourceType, int SourceNumber,
                                            int PriorSourceType, int PriorSourceNumber)
{
    mGraph.PatchSourceChanged(PatchType, IndexNumber, SourceType, SourceNumber, PriorSourceType, PriorSourceNumber);
}

void cSystemManager::groupSelected(int WhichGroup)
{
    // Selecting the present group again sends no signal, which also stops a loop when a listener
    // answers the signal by selecting that group.
    if (WhichGroup == mSelectedGroup)
        return;
    mSelectedGroup = WhichGroup;
    emit selectedGroupChanged();
}

void cSystemManager::anyChannelChangedNameOrStereoStatusSlot()
{
    // Changes that come while the timer runs are covered by it and do not restart it. A change at
    // 0 ms and another at 60 ms give one signal at about 100 ms, so a steady stream of changes
    // cannot put the signal off for ever.
    if (mNameOrStereoCheckPending)
        return;
    mNameOrStereoCheckPending = true;
    QTimer::singleShot(100, this, &cSystemManager::anyChannelChangedNameOrStereoStatusCheckFinishedSlot);
}

void cSystemManager::anyChannelChangedNameOrStereoStatusCheckFinishedSlot()
{
    // Cleared before the signal, so that a change made by a listener starts a new round instead of
    // being lost.
    mNameOrStereoCheckPending = false;
    emit anyChannelChangedNameOrStereoStatus();
}

// ---------------------------------------------------------------------------------------------
// Mixer configuration

void cSystemManager::CreateMixerConfigurationDiscovery()
{
    // The discovery of an earlier unit goes first, along with its zone counts, so two are not held
    // at the same time.
    ReleaseMixerConfigurationDiscovery();
    cMixerConfigurationListener& listener = *this;
    // Taken before the object is made, to keep the polling thread from reaching it half built.
    cPollLockGuard lock;
    mMixerConfigurationDiscovery = std::make_unique<cSystemManagerMixerConfigurationDiscovery>(*this, listener);
}

void cSystemManager::ReleaseMixerConfigurationDiscovery()
{
    if (!mMixerConfigurationDiscovery)
        return;
    mMixerConfigurationDiscovery->UnregisterAndDeleteLater();
    mMixerConfigurationDiscovery.reset();
    // Emptied so that the first layout of the next unit is compared with nothing, not with the
    // zones of the unit that has gone.
    mZoneStereoShown.clear();
    // Sent after the discovery is dropped, so listeners that read the counts again get 0.
    emit numberOfZonesChanged();
    emit numberOfSpareChannelsChanged();
}

int cSystemManager::numberOfZones() const
{
    // 0 without a discovery, which makes loops over the zones end at once. The getters below
    // likewise give 0 or an empty list.
    return mMixerConfigurationDiscovery ? mMixerConfigurationDiscovery->NumberOfZones() : 0;
}

int cSystemManager::numberOfSpareChannels() const
{
    return mMixerConfigurationDiscovery ? mMixerConfigurationDiscovery->NumberOfSpareChannels() : 0;
}

QList<bool> cSystemManager::inputsStereoConfig() const
{
    return mMixerConfigurationDiscovery ? mMixerConfigurationDiscovery->GetInputsStereoConfig() : QList<bool>();
}

QList<bool> cSystemManager::zonesStereoConfig() const
{
    return mMixerConfigurationDiscovery ? mMixerConfigurationDiscovery->GetZonesStereoConfig() : QList<bool>();
}

QList<int> cSystemManager::zonesXOverConfig() const
{
    return mMixerConfigurationDiscovery ? mMixerConfigurationDiscovery->GetZonesXOverConfig() : QList<int>();
}

void cSystemManager::setInputsStereoConfig(QList<bool> StereoPairs)
{
    // With no unit the request is traced and dropped; it is not kept for the next connection.
    if (mMixerConfigurationDiscovery)
        mMixerConfigurationDiscovery->SetInputsStereoConfig(StereoPairs);
    else
        DEBUG_ERR_TRACE("No unit to set input stereo pairs on");
}

void cSystemManager::setZonesConfig(int NumberOfZones, QList<bool> StereoPairs, QList<int> XOvers)
{
    if (mMixerConfigurationDiscovery)
        mMixerConfigurationDiscovery->SetZonesConfig(NumberOfZones, StereoPairs, XOvers, false);
    else
        DEBUG_ERR_TRACE("No unit to set the zones configuration on");
}

void cSystemManager::InputStereoChanged(int pair, bool stereo)
{
    // The graph's strips take the new pairing first, so the grids and the listeners of the signals
    // below read strips that are up to date.
    mGraph.InputStereoChanged(pair, stereo);
    if (cIOGridBackend* grid = mGraph.IOGrid())
        grid->ScheduleRefresh();
    if (cAssignGridBackend* grid = mGraph.AssignGrid())
        grid->ScheduleRefresh();
    emit inputStereosChanged();
    emit forceCloseAllPopups();
    // Sent because pairing changes which strips the list without right-hand sides holds.
    emit inputChannelBackendsNoRHSChanged();
}

void cSystemManager::ZonesMixConfigChanged(int previousNumberOfZones, bool)
{
    // Ends the busy state begun by SetZoneMixConfigChangedBusy. A layout change that nobody here
    // was waiting for leaves the busy state as it is.
    if (mZoneMixConfigChangedBusy) {
        mZoneMixConfigChangedBusy = false;
        setBusy(false);
    }
    const int zones = numberOfZones();
    // Every zone backend learns its new role.
    for (int zone = 0;; ++zone) {
        // Runs until the graph has no further backend, not until the number of zones, so that
        // zones which have just gone out of use are told so as well.
        cZoneChannelBackend* backend = mGraph.ZoneChannelBackend(zone);
        if (!backend)
            break;
        // Two neighbouring zones make up a pair, so zones 4 and 5 both ask for pair 2 and get the
        // same answer.
        const bool pairStereo = mMixerConfigurationDiscovery->IsZoneStereoPair(zone / 2);
        // The first argument is whether the zone is in use: with 6 zones, backends 0 to 5 become
        // active and those from 6 on inactive.
        backend->SetActiveStatusAndXOvers(zone < zones, mMixerConfigurationDiscovery->GetZoneXOvers(zone), pairStereo,
                                          false);
        mGraph.ZoneStereoChanged(zone, pairStereo);
    }
    // A configuration restore waits for this before it sends the scenes.
    mConfigArchive.MixerConfigurationApplied();
    if (cIOGridBackend* grid = mGraph.IOGrid())
        grid->ScheduleRefresh();
    // What the zones in use show as stereo: a change of it closes the popups that show zones.
    QList<bool> stereo;
    // One entry for each even zone in use: 5 zones give entries for 0, 2 and 4. A change from 4 to
    // 6 zones lengthens the list, so it counts as a stereo change even when every pair is mono.
    for (int zone = 0; zone < zones; zone += 2)
        stereo.append(mMixerConfigurationDiscovery->IsZoneStereoLeft(zone));
    if (stereo != mZoneStereoShown) {
        mZoneStereoShown = stereo;
        emit zoneStereosChanged();
        emit forceCloseAllPopups();
    }
    // The earlier number comes from the caller, because the discovery already answers with the new
    // one.
    if (zones != previousNumberOfZones) {
        emit numberOfZonesChanged();
        emit forceCloseAllPopups();
    }
    // Refreshed this late so that the backends and the shown stereo state already have their new
    // values.
    if (cAssignGridBackend* grid = mGraph.AssignGrid())
        grid->ScheduleRefresh();
    emit numberOfSpareChannelsChanged();
    emit zoneChannelBackendsNoRHSChanged();
}

void cSystemManager::ClearMonitoringPoint()
{
    if (cMonitoringPointInterface* monitoring = mGraph.MonitoringPoint()) {
        monitoring->ClearMonitoringPoint();
        emit monitorPointInfoChanged();
    }
}

// ---------------------------------------------------------------------------------------------
// Clock

QObject* cSystemManager::dateTimeManager() const
{
    // The graph hands out an interface type, so the cast looks for the QObject behind it. No
    // manager, or one that is not a QObject, gives null.
    return dynamic_cast<QObject*>(mGraph.DateTimeManager());
}

void cSystemManager::syncUnitToLocalTime()
{
    DEBUG_DIAGNOSTIC_TRACE("Synced Unit Time");
    if (!mGraph.DateTimeManager())
        return;
    // Read once, so that all six fields belong to the same moment. Separate readings around
    // midnight could join the old date to the new time.
    const QDateTime now = QDateTime::currentDateTime();
    mGraph.DateTimeManager()->setUnitDateTime(now.date().year(), now.date().month(), now.date().day(),
                                              now.time().hour(), now.time().minute(), now.time().second());
}

// The comparison itself takes the time as a parameter, so it can be run against any given moment.
void cSystemManager::CheckUnitTimeAutoSync()
{
    CheckUnitTimeAutoSyncAt(QDateTime::currentDateTime());
}

void cSystemManager::CheckUnitTimeAutoSyncAt(const QDateTime& localNow)
{
    // Whole seconds on both sides: the unit reports no fractions.
    QDateTime local = localNow;
    // Drops the milliseconds: 10:00:05.900 becomes 10:00:05, as the unit would report it.
    local.setTime(QTime(localNow.time().hour(), localNow.time().minute(), localNow.time().second()));
    // Without a manager the local time stands in for the unit's, the difference is 0 and no
    // synchronising is asked for.
    const QDateTime unit = mGraph.DateTimeManager() ? mGraph.DateTimeManager()->UnitDateTime() : local;
    // Stops here because the difference to an invalid time has no meaning and could hide or invent
    // a need to synchronise.
    if (!unit.isValid()) {
        DEBUG_ERR_TRACE("The unit reported no valid date and time");
        return;
    }
    // Positive when the unit is behind the local clock, negative when it is ahead.
    const qint64 seconds = unit.secsTo(local);
    // Both directions count, and a difference of exactly the limit is still accepted. The signal
    // only reports the need; setting the clock is left to syncUnitToLocalTime.
    if (seconds > AUTO_TIME_SYNC_MAX_DISCREPANCY_SECONDS || seconds < -AUTO_TIME_SYNC_MAX_DISCREPANCY_SECONDS) {
        DEBUG_DIAGNOSTIC_TRACE("Unit time differs from local time by %d seconds", int(seconds));
        emit unitTimeSyncNeededSignal();
    }
}

// ---------------------------------------------------------------------------------------------
// Monitor point

QString cSystemManager::monitorPointInfo() const
{
    const cMonitoringPointInterface* monitoring = mGraph.MonitoringPoint();
    // An empty text when the unit has no monitoring interface.
    return monitoring ? monitoring->MonitorPointInfo() : QString();
}

void cSystemManager::monitorInputPoint(int WhichInput, int WhichPoint)
{
    if (!mGraph.MonitoringPoint())
        return;
    // Point 0 means stop monitoring. It is handled before the range check, so stopping works with
    // any input number.
    if (WhichPoint == 0) {
        ClearMonitoringPoint();
        return;
    }
    if (WhichInput < 0 || WhichInput >= unitNumberOfInputs()) {
        DEBUG_ERR_TRACE("No input %d to monitor", WhichInput);
        return;
    }
    // The left input of a stereo pair brings its partner along: monitoring input 4 of a pair takes
    // 4 and 5. Any other input is monitored alone, with the first and last number equal.
    const bool pair = mMixerConfigurationDiscovery && mMixerConfigurationDiscovery->IsInputStereoLeft(WhichInput);
    // The second argument tells the interface what the numbers count: 0 here for inputs, 1 in the
    // zone and crossover methods for mixes.
    mGraph.MonitoringPoint()->SetMonitoringPoint(WhichPoint, 0, WhichInput, WhichInput + (pair ? 1 : 0));
    emit monitorPointInfoChanged();
}

void cSystemManager::monitorZonePoint(int WhichZone, int WhichPoint)
{
    if (!mGraph.MonitoringPoint())
        return;
    if (WhichPoint == 0) {
        ClearMonitoringPoint();
        return;
    }
    if (WhichZone < 0 || WhichZone >= unitNumberOfMixes()) {
        DEBUG_ERR_TRACE("No zone %d to monitor", WhichZone);
        return;
    }
    // As for inputs, a left zone takes its right neighbour with it; without a discovery the zone
    // is treated as mono.
    const bool pair = mMixerConfigurationDiscovery && mMixerConfigurationDiscovery->IsZoneStereoLeft(WhichZone);
    mGraph.MonitoringPoint()->SetMonitoringPoint(WhichPoint, 1, WhichZone, WhichZone + (pair ? 1 : 0));
    emit monitorPointInfoChanged();
}

void cSystemManager::monitorXOverPoint(int WhichZone, int WhichWay, int WhichPoint)
{
    if (!mGraph.MonitoringPoint())
        return;
    if (WhichPoint == 0) {
        ClearMonitoringPoint();
        return;
    }
    const cSystemManagerMixerConfigurationDiscovery* mixer = mMixerConfigurationDiscovery.get();
    // Zone and way are turned into a mix number, because crossover ways are monitored as mixes.
    // The 0 used without a discovery goes no further, as the next test returns in that case.
    const int mix = mixer ? mixer->GetMixNumberForXOver(WhichZone, WhichWay) : 0;
    // A mix number at or past the number of mixes stands for a way the zone does not have.
    if (!mixer || mix >= mixer->NumberOfMixes()) {
        DEBUG_ERR_TRACE("Zone %d has no crossover way %d to monitor", WhichZone, WhichWay);
        return;
    }
    // A stereo pair's right zone carries the same way its left's ways further on.
    const int last = mixer->IsZoneStereoLeft(WhichZone) ? mix + mixer->GetZoneXOvers(WhichZone) : mix;
    // First and last are not neighbours here in general: for a left zone with 3 ways whose way
    // lies on mix 4, the partner is mix 7.
    mGraph.MonitoringPoint()->SetMonitoringPoint(WhichPoint, 1, mix, last);
    emit monitorPointInfoChanged();
}

// ---------------------------------------------------------------------------------------------
// The event-log view

QObject* cSystemManager::eventLogUnitModel() const
{
    return mEventLog.UnitModel();
}

QObject* cSystemManager::eventLogLocalModel() const
{
    return mEventLog.LocalModel();
}

QObject* cSystemManager::eventLogCombinedModel() const
{
    return mEventLog.CombinedModel();
}

QByteArray cSystemManager::EventLogExportText() const
{
    // The connection state, name and address are read at the moment of the call and passed along,
    // so the event log need not know about the connection.
    return mEventLog.ExportText({connectedToUnit(), connectedUnitName(), connectedUnitIPAddress()});
}

// Gives back the reason for a failed export, or an empty text when there is none. A reason is also
// shown in the main dialog, so the caller need not show it again.
QString cSystemManager::writeEventLogs(QUrl Location)
{
    setBusy(false);
    const QString reason =
        mEventLog.Export(Location, {connectedToUnit(), connectedUnitName(), connectedUnitIPAddress()});
    if (!reason.isEmpty())
        showMainDialog(reason, false);
    return reason;
}

void cSystemManager::PriorEventsOccurredLocal(QList<sTraceEvent> Events, bool Last)
{
    mEventLog.PriorEventsOccurredLocal(Events, Last);
}

void cSystemManager::EventOccurredLocal(sTraceEvent Event)
{
    mEventLog.EventOccurredLocal(Event);
}

void cSystemManager::PriorEventsOccurredUnit(QList<sTraceEvent> Events, bool Last)
{
    mEventLog.PriorEventsOccurredUnit(Events, Last);
}

void cSystemManager::EventOccurredUnit(sTraceEvent Event)
{
    mEventLog.EventOccurredUnit(Event);
}

// ---------------------------------------------------------------------------------------------
// Help, windows, folders

void cSystemManager::showHelp()
{
    // Made on first use and then kept, so later calls go to the same viewer. After
    // closingMainWindow has removed it, the next call makes a new one.
    if (!mHelpViewer)
        mHelpViewer = std::make_unique<cHelpViewer>();
    mHelpViewer->showHelp();
}

void cSystemManager::showHelpContext(QString page)
{
    if (!mHelpViewer)
        mHelpViewer = std::make_unique<cHelpViewer>();
    mHelpViewer->showHelpContext(page);
}

int cSystemManager::numberOfFrontPanelSwitchesAndLEDs() const
{
    // Unit type 2 has eight, type 3 has four, and any other value gives 0.
    switch (connectedUnitType()) {
    case 2: return 8;
    case 3: return 4;
    default: return 0;
    }
}

void cSystemManager::closingMainWindow()
{
    // Removed here and not left to the destructor, so that the help does not outlive the main
    // window.
    mHelpViewer.reset();
}

void cSystemManager::launchAdditionalInstance()
{
    // Started detached, so the new instance goes on running when this one ends. It gets no
    // arguments, not even those this instance was started with.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList());
}

QString cSystemManager::configDirectory() const
{
    // Configurations and audio files have separate keys, so choosing a folder for one leaves the
    // other where it was.
    return RememberedFolder(mLastConfigDirectoryKey);
}

QString cSystemManager::audioDirectory() const
{
    return RememberedFolder(mLastAudioDirectoryKey);
}

void cSystemManager::SetConfigDirectoryFromFile(const QString& file)
{
    // Takes the path of a file and keeps its folder; given a folder without a closing slash, it
    // would store the parent.
    RememberFolderOf(mLastConfigDirectoryKey, file);
}

void cSystemManager::SetAudioDirectoryFromFile(const QString& file)
{
    RememberFolderOf(mLastAudioDirectoryKey, file);
}
