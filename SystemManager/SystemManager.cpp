/*
 * Joins the editor's GUI to the network: it lists the units found and those recently used, shows
 * the connected unit's identity, settings, mixer layout, clock and monitor point, and forwards the
 * user's changes. Much of this state sits in helpers that can be absent, such as the discovery
 * object and the mixer configuration, so getters answer empty, zero or false without them and
 * setters return early. Signals from network threads are queued so that their slots run on the GUI
 * thread. Network objects are made and deleted under the poll lock. The recent units are kept in a
 * text file, and a change to them rebuilds the unit lists.
 */
#include "SystemManager/SystemManager.h"

#include "Common/Discovery/DiscoveryObjectBase.h"
#include "Common/EventLog/EventLogClient.h"
#include "Common/Metering/MeteringRepeater.h"
#include "Common/Misc/FileLocations.h"
#include "SystemManager/AvailableUnit.h"
#include "SystemManager/Dynamics/ProcessingChannel.h"
#include "SystemManager/HelpViewer.h"
#include "SystemManager/InputChannelBackend.h"
#include "SystemManager/MixerConfigurationDiscovery.h"
#include "SystemManager/MonitoringPointInterface.h"
#include "SystemManager/ParamHub.h"
#include "SystemManager/ParamHubDrivers.h"
#include "SystemManager/DateTimeUIManager.h"
#include "SystemManager/UnitDateTimeInterface.h"
#include "SystemManager/UserPermissionsQuery.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/DottedIPv4Address.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/QT/DottedIPAddressCheck.h"
#include "VNNet/QT/MultiUnitFinder.h"
#include "VNNet/QT/NetworkConnection.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>

#include <algorithm>

// The array is used by reference in IsValidShowVersion, through std::begin, and before C++17 that
// needs this definition outside the class.
constexpr UBYTE cSystemManager::VALID_SHOW_VERSIONS[];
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
    // True for every version other than 1.41, later ones included; mIsLaterVersion tells a newer
    // unit from an older one.
    bool mRequiresUpdate = true;
    bool mIsLaterVersion = false;
    // 0 for a unit that reports "Error", 1 for the L size or no known size, 2 for M and 3 for T.
    int mUnitType = 1;
};

/// The text after key (a quoted name, a colon and a quote) up to the next quote; empty when the
/// key is missing, stands at the very start, or its value has no closing quote.
QString KeyValue(const QString& text, const QString& key)
{
    const int at = text.indexOf(key);
    if (at < 1)
        return QString();
    // With the key "REV":" in the text {"REV":"207"} the key stands at 1, the value starts at 8
    // and the next quote is at 11, which gives 207.
    const int start = at + key.size();
    const int end = text.indexOf(QLatin1Char('"'), start);
    return end < 0 ? QString() : text.mid(start, end - start);
}

// A character beyond Latin-1 reads as '0'. The position must lie inside the text; the caller's
// test for 16 characters ensures that for 7, 11 and 15.
QChar VersionCharacter(const QString& text, int position)
{
    const QChar character = text.at(position);
    return character.unicode() > 255 ? QLatin1Char('0') : character;
}

sUnitVersion ReadVersionText(const QString& text)
{
    QChar major = QLatin1Char('0');
    QChar minor = QLatin1Char('0');
    QChar third = QLatin1Char('X');
    // A shorter text keeps the starting characters and reads as version "0.0X", which needs an
    // update and is not a later version.
    if (text.size() >= 16) {
        major = VersionCharacter(text, 7);
        minor = VersionCharacter(text, 11);
        third = VersionCharacter(text, 15);
    }
    sUnitVersion unit;
    unit.mVersion = QStringLiteral("%1.%2%3").arg(major).arg(minor).arg(third);
    const QChar one = QLatin1Char('1');
    const QChar four = QLatin1Char('4');
    // Exactly 1.41 needs no update; a higher version is marked as well as a lower one.
    unit.mRequiresUpdate = !(major == one && minor == four && third == one);
    // The parts are compared as characters, from major to third. 2.00, 1.50 and 1.42 are later,
    // 1.40 is not. 'X' is excluded by hand because its code is above '1', so "1.4X" would
    // otherwise count as later.
    unit.mIsLaterVersion =
        major > one || (major == one && (minor > four || (minor == four && third != QLatin1Char('X') && third > one)));
    unit.mRevision = KeyValue(text, QStringLiteral("\"REV\":\""));
    // The type must match in full, and a missing key gives an empty text, which falls through to
    // size 1.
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

// The recent units file holds one name per line, so a name with a break in it would come back as
// two units. The Unicode line and paragraph separators are refused along with the usual
// characters.
bool HoldsLineBreak(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

struct sStripColour
{
    int red;
    int green;
    int blue;
};
// The position is the colour index, so the order matters: the first entry stands in for an invalid
// index, and contrastColourForIndex relies on the last being the light one.
constexpr sStripColour kStripColours[] = {{50, 50, 50},  {116, 0, 0},   {0, 78, 0},    {110, 110, 0},
                                          {0, 99, 150},  {61, 34, 134}, {22, 114, 114}, {220, 220, 220}};
// Taken from the table itself, so an added colour widens the accepted range, now 0 to 7, without
// another edit.
constexpr int kStripColourCount = int(sizeof kStripColours / sizeof kStripColours[0]);

} // namespace

/// The manager's channel backends as the processing backends look them up. Owned by the
/// manager; GUI thread.
class cSystemManagerChannels final : public cProcessingChannelDirectory
{
public:
    // This runs inside the manager's own initialiser list, before the manager is complete, so it
    // may store the reference but must not call through it.
    explicit cSystemManagerChannels(const cSystemManager& manager) : mManager(manager) {}

    int NumberOfInputs() const override { return mManager.unitNumberOfInputs(); }
    int NumberOfZones() const override { return mManager.numberOfZones(); }
    // The channel backends are QObjects that also implement the channel's face.
    const cProcessingChannel* Input(int input) const override
    {
        // A cast across from the QObject side to the channel interface. It gives null for a
        // missing backend and for one that does not implement the interface, so callers test for
        // null.
        return dynamic_cast<const cProcessingChannel*>(mManager.inputChannelBackend(input));
    }
    // Same cast as for inputs; as zoneChannelBackend answers null for every zone, so does this.
    const cProcessingChannel* Zone(int zone) const override
    {
        return dynamic_cast<const cProcessingChannel*>(mManager.zoneChannelBackend(zone));
    }

private:
    // The manager owns this object, so the reference stays valid for as long as the object is
    // used.
    const cSystemManager& mManager;
};

// The order of the steps matters: the recent units are read and the list models are made before
// the lists are filled for the first time.
cSystemManager::cSystemManager()
    : cQObjectCppOwned(nullptr)
    , mChannelDirectory(std::make_unique<cSystemManagerChannels>(*this))
{
    mCurrentUserPermissions = new cUserPermissionsQuery(this);
    // Queued, so that these slots run from this object's event loop and not inside the emitting
    // call, whichever thread that is on.
    connect(this, &cSystemManager::errorOccurredBeforeStartedSignal, this,
            &cSystemManager::errorOccurredBeforeStartedSlot, Qt::QueuedConnection);
    connect(this, &cSystemManager::connectionCompletionPercentRaisedSignal, this,
            &cSystemManager::connectionCompletionPercentRaisedSlot, Qt::QueuedConnection);
    // Single shot: each start leads to at most one call of InitialEnquiryCompleteSlot.
    mPriorEventsTimer.setSingleShot(true);
    mPriorEventsTimer.setInterval(kPriorEventsWaitMs);
    connect(&mPriorEventsTimer, &QTimer::timeout, this, &cSystemManager::InitialEnquiryCompleteSlot);

    {
        // The lock covers the making of the network object alone and is released before the client
        // is connected and linked.
        cPollLockGuard lock;
        mLocalEventLogClient = new cEventLogClient("SM Local Event Log Client");
    }
    // Connected before LinkToServer, so that entries the link brings in find their handlers in
    // place.
    ConnectEventLogClient(mLocalEventLogClient, false);
    mLocalEventLogClient->LinkToServer("Event Log Server", true, true);

    ReadLastConnectedUnits();

    // Without a finder no unit is ever listed as available, and the recent units all show as
    // unavailable.
    if (gMultiUnitFinder) {
        connect(gMultiUnitFinder, &cMultiUnitFinder::UnitFound, this,
                &cSystemManager::AvailableUnitsForConnectionChangedSlot);
        connect(gMultiUnitFinder, &cMultiUnitFinder::UnitLost, this,
                &cSystemManager::AvailableUnitsForConnectionChangedSlot);
    }
    ConnectConnectionTable();

    mAvailableUnitsForConnection = new cQmlObjectListModel<cAvailableUnit>(this);
    mAvailableRecentUnits = new cQmlObjectListModel<cAvailableUnit>(this);
    mAvailableUnitsExcludingRecent = new cQmlObjectListModel<cAvailableUnit>(this);
    mInputChannelBackends = new cQmlObjectListModel<cInputChannelBackend>(this);

    // Picks up units that were found before the signals above were connected. The slot uses the
    // models without a null check, so they have to exist by now.
    AvailableUnitsForConnectionChangedSlot();
}

cSystemManager::~cSystemManager()
{
    // The models and what remains of a connection go first, before this function takes the poll
    // lock for deleting the objects it still owns.
    ClearModels();
    CleanupAfterConnectionFailed();
    mHelpViewer.reset();
    // Held to the end of the body, so that no poll runs while the event log client and the other
    // network objects are deleted.
    cPollLockGuard lock;
    delete mLocalEventLogClient;
    mLocalEventLogClient = nullptr;
    delete mOfflineTCPServer;
    mOfflineTCPServer = nullptr;
    delete mDottedIPAddressCheck;
    mDottedIPAddressCheck = nullptr;
}

void cSystemManager::ConnectConnectionTable()
{
    // Loaded once into a local, so that the test and the connections below use the same table even
    // if the global changes meanwhile.
    cNetworkConnection* table = gNetworkConnection.load();
    if (!table)
        return;
    // The table's signals come from its connection and heartbeat threads: queued, so that the
    // slots run here on the GUI thread.
    connect(table, &cNetworkConnection::LostComms, this, &cSystemManager::HostLostComms, Qt::QueuedConnection);
    // The disconnection is passed on through a signal of this class, and the queued step comes
    // after it. That second connection is from this object to itself, so UniqueConnection keeps a
    // repeated call of this method from running HostDisconnected twice per signal.
    connect(table, &cNetworkConnection::ConnectionDisconnected, this, &cSystemManager::HostDisconnectedInternalSignal);
    connect(this, &cSystemManager::HostDisconnectedInternalSignal, this, &cSystemManager::HostDisconnected,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

// The version stays an int in the comparison, so a number above 255 is not cut down to a byte that
// happens to be in the table.
bool cSystemManager::IsValidShowVersion(int version)
{
    return std::find(std::begin(VALID_SHOW_VERSIONS), std::end(VALID_SHOW_VERSIONS), version) !=
           std::end(VALID_SHOW_VERSIONS);
}

void cSystemManager::setBusy(bool busy)
{
    // The signal goes out for a real change and not for a repeated call, so callers can set the
    // state freely.
    if (mIsBusy == busy)
        return;
    mIsBusy = busy;
    emit isBusyChanged();
}

void cSystemManager::SetZoneMixConfigChangedBusy()
{
    // Remembers that the busy state is due to a zone change, so that ZonesMixConfigChanged ends it
    // and leaves a busy state begun for another reason alone.
    mZoneMixConfigChangedBusy = true;
    setBusy(true);
}

// With unit path "Hall" and name "Clock" the result is "Hall/Clock"; with no unit path it is
// "Clock", the local object. A null name counts as empty.
std::string cSystemManager::ConnectedUnitPath(const char* name) const
{
    const std::string object = name ? name : "";
    if (mUnitPathName.isEmpty())
        return object;
    return mUnitPathName.toStdString() + "/" + object;
}

const cProcessingChannelDirectory& cSystemManager::ChannelDirectory() const
{
    return *mChannelDirectory;
}

// The signal behind this is the gathered one, sent up to 100 ms after a change. The receiver is
// the context of the connection, so it ends when the receiver is destroyed.
QMetaObject::Connection cSystemManager::ConnectChannelsChanged(QObject* receiver, std::function<void()> slot) const
{
    return connect(this, &cSystemManager::anyChannelChangedNameOrStereoStatus, receiver, std::move(slot));
}

// ---------------------------------------------------------------------------------------------
// Unit lists

void cSystemManager::AvailableUnitsForConnectionChangedSlot()
{
    // The three models share the same items, and this one holds them all, so each is released
    // once. deleteLater keeps an item alive for views still handling the current event.
    for (cAvailableUnit* item : mAvailableUnitsForConnection->toList())
        item->deleteLater();
    mAvailableUnitsForConnection->clear();
    mAvailableRecentUnits->clear();
    mAvailableUnitsExcludingRecent->clear();

    // Starts as the full list of recent units and loses each one that turns out to be present.
    // With A and B recent and B and C found, A stays unavailable, B goes to the recent list and C
    // to the other.
    mUnavailableRecentUnits = mLastConnectedUnits;
    QList<cAvailableUnit*> seen;
    if (gMultiUnitFinder) {
        for (const sUnit& unit : gMultiUnitFinder->GetFoundUnitsOfFindString(QLatin1String(kUnitFindString))) {
            const sUnitVersion version = ReadVersionText(unit.mVersion);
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
    // Added in one step after the loop, so that a view on the full list sees one insertion.
    mAvailableUnitsForConnection->append(seen);

    // Emitted last, when the lists agree with one another again.
    emit unavailableRecentUnitsChanged();
    emit availableUnitsChanged();
}

void cSystemManager::removeRecentUnit(QString Name)
{
    // The unit lists have to be rebuilt as well: a removed unit that is still on the network moves
    // to the list of units that are not recent.
    mLastConnectedUnits.removeAll(Name);
    emit lastConnectedUnitsChanged();
    AvailableUnitsForConnectionChangedSlot();
    WriteLastConnectedUnits();
}

void cSystemManager::clearRecentUnits()
{
    // Units that were listed as recent but absent vanish with this; those present move to the
    // other list when the lists are rebuilt.
    mLastConnectedUnits.clear();
    emit lastConnectedUnitsChanged();
    AvailableUnitsForConnectionChangedSlot();
    WriteLastConnectedUnits();
}

void cSystemManager::UpdateLastConnected(const QString& name)
{
    if (HoldsLineBreak(name)) {
        DEBUG_ERR_TRACE("Unit name \"%s\" holds a line break: not kept among the recent units",
                        name.toUtf8().constData());
        return;
    }
    // A unit already in front needs no reordering and no signal. Otherwise any old entry is taken
    // out before the name goes in front, so no name stands twice: C connected with A, B, C stored
    // gives C, A, B.
    if (mLastConnectedUnits.isEmpty() || mLastConnectedUnits.first() != name) {
        mLastConnectedUnits.removeAll(name);
        mLastConnectedUnits.prepend(name);
        // The oldest names stand at the end and are the ones dropped beyond the limit.
        while (mLastConnectedUnits.size() > kMaxRecentUnits)
            mLastConnectedUnits.removeLast();
        emit lastConnectedUnitsChanged();
    }
    WriteLastConnectedUnits();
    // Rebuilt even when the order did not change, so that the lists reflect what the finder knows
    // now.
    AvailableUnitsForConnectionChangedSlot();
}

void cSystemManager::ReadLastConnectedUnits()
{
    // A missing file is normal before the first connection, so it is not reported. The names are
    // appended, so the list must be empty when this is called.
    QFile file(cFileLocations::RecentUnitsFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    // Must be the encoding WriteLastConnectedUnits uses; with the system's own encoding, names
    // beyond ASCII could come back changed and no longer match the found units.
    in.setCodec("UTF-8");
    while (!in.atEnd())
        mLastConnectedUnits.append(in.readLine());
}

// Rewrites the whole file, the newest unit first, which is the order ReadLastConnectedUnits
// restores. A failure to open it is traced, and the list in memory stays as it is.
void cSystemManager::WriteLastConnectedUnits()
{
    const QString path = cFileLocations::RecentUnitsFilePath();
    // The data folders are made by whoever writes into them first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        DEBUG_ERR_TRACE("Could not open file %s", path.toUtf8().constData());
        return;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    for (const QString& name : mLastConnectedUnits)
        out << name << "\n";
    // The stream has a buffer of its own, which is emptied into the file before the file is
    // closed.
    out.flush();
    file.close();
}

// ---------------------------------------------------------------------------------------------
// Small operations

void cSystemManager::showMainDialog(QString dialogMessage, bool jumpToUnitTab)
{
    emit showMainDialogSignal(dialogMessage, jumpToUnitTab);
    emit mainDialogRequested(dialogMessage, jumpToUnitTab);
}

// Reached through a queued connection, so errorOccurred is emitted on this object's thread even
// when the error arose on another.
void cSystemManager::errorOccurredBeforeStartedSlot(int whichComboEntry, QString errorText)
{
    emit errorOccurred(whichComboEntry, errorText);
}

QColor cSystemManager::colourForIndex(UBYTE index) const
{
    // An index of 8 or more is traced and shown as entry 0, the dark grey, so the caller gets a
    // usable colour in any case.
    if (index >= kStripColourCount) {
        DEBUG_ERR_TRACE("Invalid colour index requested");
        index = 0;
    }
    const sStripColour& colour = kStripColours[index];
    return QColor(colour.red, colour.green, colour.blue);
}

QColor cSystemManager::contrastColourForIndex(UBYTE index) const
{
    // White suits the dark grey that colourForIndex returns for the same invalid index.
    if (index >= kStripColourCount) {
        DEBUG_ERR_TRACE("Invalid colour index requested");
        return QColor(Qt::white);
    }
    // The last entry is light (220, 220, 220) and gets black; the darker ones before it get white.
    return index == kStripColourCount - 1 ? QColor(Qt::black) : QColor(Qt::white);
}

// The event itself is not examined: whichever event passes through the filter is a chance to read
// the keyboard state. This also catches a key that was released while another window had the
// focus, at the next event.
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
    // The base class answers false, so the filter watches and does not swallow the event.
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The connected unit's path

bool cSystemManager::SetConnectedUnitPath(char* buffer, size_t size, const char* objectName) const
{
    if (!buffer || size == 0)
        return false;
    const std::string path = ConnectedUnitPath(objectName);
    // The closing zero needs a byte too, hence the test for equal size: a path of 15 characters
    // needs a buffer of 16. A path that does not fit is not cut, since a shortened path would name
    // something else; the buffer gets an empty text.
    if (path.size() >= size) {
        DEBUG_ERR_TRACE("Path of %s does not fit in %d bytes", path.c_str(), int(size));
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Identity and network settings of the connected unit

namespace {
// Null becomes an empty text. The bytes are read as Latin-1, the encoding changeUnitName and
// changeNetworkConfig send in.
QString TextOf(const char* text)
{
    return QString::fromLatin1(text ? text : "");
}
} // namespace

// The && binds tighter than the ?:, so the discovery object is used when it exists and a unit is
// connected, and the answer is empty otherwise. The getters below follow the same pattern.
QString cSystemManager::connectedUnitIPAddress() const
{
    return connectedToUnit() && mDiscoveryObject ? TextOf(mDiscoveryObject->GetIPAddress()) : QString();
}

QString cSystemManager::connectedUnitSubnet() const
{
    return connectedToUnit() && mDiscoveryObject ? TextOf(mDiscoveryObject->GetSubnetMask()) : QString();
}

QString cSystemManager::connectedUnitGateway() const
{
    return connectedToUnit() && mDiscoveryObject ? TextOf(mDiscoveryObject->GetGateway()) : QString();
}

QString cSystemManager::connectedUnitDNS1() const
{
    return connectedToUnit() && mDiscoveryObject ? TextOf(mDiscoveryObject->GetDNS1()) : QString();
}

QString cSystemManager::connectedUnitDNS2() const
{
    return connectedToUnit() && mDiscoveryObject ? TextOf(mDiscoveryObject->GetDNS2()) : QString();
}

// False also stands for "not connected", so the caller has to look at the connection to tell the
// two apart.
bool cSystemManager::connectedUnitDHCPEnabled() const
{
    return connectedToUnit() && mDiscoveryObject && mDiscoveryObject->IsDHCPEnabled();
}

QString cSystemManager::connectedUnitFirmwareVersion() const
{
    return connectedToUnit() && mDiscoveryObject ? TextOf(mDiscoveryObject->GetVersionText()) : QString();
}

QString cSystemManager::connectedUnitM4Version() const
{
    return connectedToUnit() && mDiscoveryObject ? TextOf(mDiscoveryObject->GetLPCVersion()) : QString();
}

// Kept apart from connectedUnitIPAddress, which is the one changeNetworkConfig compares a new
// address with.
QString cSystemManager::connectedUnitIPAddressActual() const
{
    return connectedToUnit() && mDiscoveryObject ? TextOf(mDiscoveryObject->GetActualIPAddress()) : QString();
}

QString cSystemManager::connectedUnitMACAddress() const
{
    return connectedToUnit() && mDiscoveryObject ? TextOf(mDiscoveryObject->GetMACAddress()) : QString();
}

void cSystemManager::SetPSUStatusHub(cParamHub* hub)
{
    // Drops every connection from the old driver to this object, so that a previous unit's hub can
    // no longer raise these signals. The old driver must still exist here.
    if (mPSU1Driver)
        disconnect(mPSU1Driver, nullptr, this, nullptr);
    if (mPSU2Driver)
        disconnect(mPSU2Driver, nullptr, this, nullptr);
    // The two supplies are neighbouring parameters of the hub. A null hub leaves both drivers
    // null, and both getters then answer false.
    mPSU1Driver = hub ? hub->BoolDriverForParam(PARAMETER_BASE, false) : nullptr;
    mPSU2Driver = hub ? hub->BoolDriverForParam(PARAMETER_BASE + 1, false) : nullptr;
    if (mPSU1Driver)
        connect(mPSU1Driver, &cParamHubBoolDriver::valueChanged, this, &cSystemManager::psu1GoodChanged);
    if (mPSU2Driver)
        connect(mPSU2Driver, &cParamHubBoolDriver::valueChanged, this, &cSystemManager::psu2GoodChanged);
    // Sent without comparing values, because changing the source may change the answer even though
    // no driver reports a change.
    emit psu1GoodChanged();
    emit psu2GoodChanged();
}

bool cSystemManager::psu1Good() const
{
    // Without a driver the state is unknown and reads as not good.
    return mPSU1Driver && mPSU1Driver->value();
}

bool cSystemManager::psu2Good() const
{
    return mPSU2Driver && mPSU2Driver->value();
}

QString cSystemManager::monitorPointInfo() const
{
    return mMonitoring ? mMonitoring->MonitorPointInfo() : QString();
}

void cSystemManager::groupSelected(int WhichGroup)
{
    // Choosing the current group again sends nothing, which also stops a binding that writes the
    // value back from looping.
    if (WhichGroup == mSelectedGroup)
        return;
    mSelectedGroup = WhichGroup;
    emit selectedGroupChanged();
}

void cSystemManager::anyChannelChangedNameOrStereoStatusSlot()
{
    // Gathers bursts: the first change starts a wait of 100 ms and further ones within it add
    // nothing. The wait is not restarted, so a steady stream of changes still gets through about
    // every 100 ms.
    if (mNameOrStereoCheckPending)
        return;
    mNameOrStereoCheckPending = true;
    QTimer::singleShot(100, this, &cSystemManager::anyChannelChangedNameOrStereoStatusCheckFinishedSlot);
}

void cSystemManager::anyChannelChangedNameOrStereoStatusCheckFinishedSlot()
{
    // Cleared before the signal, so that a change made by one of its receivers starts a new wait
    // and is not lost.
    mNameOrStereoCheckPending = false;
    emit anyChannelChangedNameOrStereoStatus();
}

// ---------------------------------------------------------------------------------------------
// Mixer configuration

void cSystemManager::CreateMixerConfigurationDiscovery()
{
    // The previous configuration is released first, which also takes the zone counts back to 0,
    // and before this function takes the poll lock.
    ReleaseMixerConfigurationDiscovery();
    cPollLockGuard lock;
    mMixerConfigurationDiscovery = std::make_unique<cSystemManagerMixerConfigurationDiscovery>(*this);
}

void cSystemManager::ReleaseMixerConfigurationDiscovery()
{
    if (!mMixerConfigurationDiscovery)
        return;
    mMixerConfigurationDiscovery->UnregisterAndDeleteLater();
    mMixerConfigurationDiscovery.reset();
    // With this empty, the first layout of the next unit counts as a change of stereo zones if it
    // has any zones at all.
    mZoneStereoShown.clear();
    // Sent after the pointer is cleared, so that the getters called in response already answer 0.
    emit numberOfZonesChanged();
    emit numberOfSpareChannelsChanged();
}

int cSystemManager::numberOfZones() const
{
    return mMixerConfigurationDiscovery ? mMixerConfigurationDiscovery->NumberOfZones() : 0;
}

int cSystemManager::numberOfSpareChannels() const
{
    return mMixerConfigurationDiscovery ? mMixerConfigurationDiscovery->NumberOfSpareChannels() : 0;
}

// An empty list means that no configuration is present, so callers must check the size before they
// index it.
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
    // The change goes to the configuration object and nothing is stored here; the getters keep
    // answering from that object.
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
    // Pair n covers inputs 2n and 2n + 1, so pair 3 is inputs 6 and 7. Either side may have no
    // backend yet and is then passed over.
    if (cInputChannelBackend* left = InputChannelBackend(2 * pair))
        left->SetStereoLHS(stereo);
    if (cInputChannelBackend* right = InputChannelBackend(2 * pair + 1))
        right->SetStereoRHS(stereo);
    // The channel backends and grids that follow the pairs are told here once they exist.
    emit inputStereosChanged();
    // Comes after both backends know their new role, so that what is opened again shows the new
    // pairing.
    emit forceCloseAllPopups();
    emit inputChannelBackendsNoRHSChanged();
}

void cSystemManager::ZonesMixConfigChanged(int previousNumberOfZones, bool)
{
    // Ends the busy state that SetZoneMixConfigChangedBusy began; a change that was not started
    // there leaves the busy state alone.
    if (mZoneMixConfigChangedBusy) {
        mZoneMixConfigChangedBusy = false;
        setBusy(false);
    }
    // This is 0 when there is no mixer configuration, so the loop below does not run and its
    // pointer is not used.
    const int zones = numberOfZones();
    // What the zones in use show as stereo: a change of it closes the popups that show zones.
    QList<bool> stereo;
    for (int zone = 0; zone < zones; zone += 2)
        stereo.append(mMixerConfigurationDiscovery->IsZoneStereoLeft(zone));
    if (stereo != mZoneStereoShown) {
        mZoneStereoShown = stereo;
        emit zoneStereosChanged();
        emit forceCloseAllPopups();
    }
    // The stereo list alone does not show a new count: 3 zones and 4 zones both give two entries,
    // for zones 0 and 2.
    if (zones != previousNumberOfZones) {
        emit numberOfZonesChanged();
        emit forceCloseAllPopups();
    }
    // These two go out at every call, whether or not the comparisons above found a change.
    emit numberOfSpareChannelsChanged();
    emit zoneChannelBackendsNoRHSChanged();
}

void cSystemManager::ClearMonitoringPoint()
{
    if (mMonitoring) {
        mMonitoring->ClearMonitoringPoint();
        emit monitorPointInfoChanged();
    }
}

// ---------------------------------------------------------------------------------------------
// Validators and setters

bool cSystemManager::isIPAddressValid(QString IPAddress)
{
    // The dotted-quad check the unit applies too, and a last number below 255 (no broadcast).
    quint32 address = 0;
    // The last number sits in the low byte, which is looked at once the parse has succeeded.
    // Subnet masks go through this test too, so a mask ending in 255 is refused as well.
    return nAddressCheck::ParseDottedIPv4(IPAddress, address) && (address & 0xFFu) != 0xFFu;
}

bool cSystemManager::isUnitNameValid(QString Name)
{
    // The slash is what ConnectedUnitPath puts between unit and object, so a name holding one
    // would read as a longer path.
    return !Name.isEmpty() && Name.size() <= kMaxUnitNameLength && !Name.contains(QLatin1Char('/')) &&
           !Name.contains(QLatin1Char('\\'));
}

void cSystemManager::changeUnitName(QString Name)
{
    if (!connectedToUnit() || Name == mConnectedUnitName)
        return;
    if (!isUnitNameValid(Name)) {
        DEBUG_ERR_TRACE("Unit name \"%s\" is not valid: not sent", Name.toUtf8().constData());
        return;
    }
    // Latin-1, at most 16 characters; a character Latin-1 lacks ends the name there.
    char text[kMaxUnitNameLength + 1] = {};
    // The array is zero filled and one longer than the limit, so the text ends properly at full
    // length too. A name of Latin-1 letters with a Greek one in fifth place is sent as its first
    // four characters.
    for (int i = 0; i < Name.size() && i < kMaxUnitNameLength; ++i) {
        const ushort code = Name.at(i).unicode();
        if (code > 255)
            break;
        text[i] = char(code);
    }
    // Happens when the very first character is outside Latin-1: the name passed the validity test,
    // but nothing of it can be sent.
    if (text[0] == '\0') {
        DEBUG_ERR_TRACE("Unit name \"%s\" has no Latin-1 characters before its first other one: not sent",
                        Name.toUtf8().constData());
        return;
    }
    if (!mDiscoveryObject) {
        DEBUG_ERR_TRACE("No unit enquiry to send the unit name with");
        return;
    }
    // The stored name is not changed here, so the display keeps the old one until
    // mConnectedUnitName is set elsewhere.
    mDiscoveryObject->SetUnitName(text);
}

// All or nothing: one bad text stops the whole request, and settings equal to the current ones are
// not sent.
void cSystemManager::changeNetworkConfig(bool DHCPEnabled, QString NewIPAddress, QString NewSubnetMask,
                                         QString NewGateway, QString NewDNS1, QString NewDNS2)
{
    if (!connectedToUnit())
        return;
    if (!mDiscoveryObject) {
        DEBUG_ERR_TRACE("No unit enquiry to send the network settings with");
        return;
    }
    // Both arrays list address, mask, gateway and the two DNS entries in the same order, which the
    // comparison by index depends on.
    QString texts[5] = {NewIPAddress, NewSubnetMask, NewGateway, NewDNS1, NewDNS2};
    const QString current[5] = {connectedUnitIPAddress(), connectedUnitSubnet(), connectedUnitGateway(),
                                connectedUnitDNS1(), connectedUnitDNS2()};
    bool same = DHCPEnabled == connectedUnitDHCPEnabled();
    for (int i = 0; i < 5; ++i) {
        // Judged as typed, before the cut to the record's 15 characters: cut first,
        // "192.168.100.2001" would pass as 192.168.100.200.
        if (!texts[i].isEmpty() && !isIPAddressValid(texts[i])) {
            DEBUG_ERR_TRACE("Network setting \"%s\" is not an address: no settings sent",
                            texts[i].toUtf8().constData());
            return;
        }
        texts[i].truncate(kMaxNetworkTextLength);
        // One difference is enough to send. An empty text passes the check above and counts as a
        // change where the unit has a value now.
        same = same && texts[i] == current[i];
    }
    if (same)
        return;
    // These arrays own the bytes that constData points to, so they have to live until
    // SetNetworkSettings returns.
    const QByteArray bytes[5] = {texts[0].toLatin1(), texts[1].toLatin1(), texts[2].toLatin1(), texts[3].toLatin1(),
                                 texts[4].toLatin1()};
    mDiscoveryObject->SetNetworkSettings(DHCPEnabled, bytes[0].constData(), bytes[1].constData(),
                                         bytes[2].constData(), bytes[3].constData(), bytes[4].constData());
    emit connectionStatusChanged();
}

void cSystemManager::requestUnitRestart()
{
    if (!mDiscoveryObject) {
        DEBUG_ERR_TRACE("No unit to restart");
        return;
    }
    mDiscoveryObject->RequestReboot();
}

// ---------------------------------------------------------------------------------------------
// Clock

void cSystemManager::SetDateTimeManager(cUnitDateTimeInterface* manager)
{
    // Setting the same manager again sends no signal.
    if (manager == mDateTimeManager)
        return;
    mDateTimeManager = manager;
    emit dateTimeManagerChanged();
}

QObject* cSystemManager::dateTimeManager() const
{
    // The interface is not itself a QObject, so the cast goes through the object's real type. It
    // gives null when no manager is set.
    return dynamic_cast<QObject*>(mDateTimeManager);
}

cDateTimeUIManager* cSystemManager::CreateDateTimeUIManager()
{
    // The old manager goes first, so that there are not two of them registered at once.
    ReleaseDateTimeUIManager();
    {
        cPollLockGuard lock;
        mDateTimeUIManager = new cDateTimeUIManager(*this, this);
    }
    // Made known after the lock is released, so that the slots on dateTimeManagerChanged do not
    // run under it.
    SetDateTimeManager(mDateTimeUIManager);
    return mDateTimeUIManager;
}

void cSystemManager::ReleaseDateTimeUIManager()
{
    if (!mDateTimeUIManager)
        return;
    cDateTimeUIManager* manager = mDateTimeUIManager;
    // Cleared before the signal below, so that a slot looking for the manager does not find the
    // one on its way out.
    mDateTimeUIManager = nullptr;
    // A different manager set through SetDateTimeManager meanwhile is left in place. The release
    // comes last, so the old object still exists while the change is announced.
    if (mDateTimeManager == manager)
        SetDateTimeManager(nullptr);
    manager->UnregisterAndDeleteLater();
}

void cSystemManager::syncUnitToLocalTime()
{
    DEBUG_DIAGNOSTIC_TRACE("Synced Unit Time");
    if (!mDateTimeManager)
        return;
    // Read once: separate readings for date and time could straddle midnight and send a time that
    // is a day off.
    const QDateTime now = QDateTime::currentDateTime();
    mDateTimeManager->setUnitDateTime(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                                      now.time().minute(), now.time().second());
}

void cSystemManager::CheckUnitTimeAutoSync()
{
    CheckUnitTimeAutoSyncAt(QDateTime::currentDateTime());
}

void cSystemManager::CheckUnitTimeAutoSyncAt(const QDateTime& localNow)
{
    // Whole seconds on both sides: the unit reports no fractions.
    QDateTime local = localNow;
    // Cuts the milliseconds: 10:00:05.900 here against 10:00:05 in the unit makes no difference in
    // seconds.
    local.setTime(QTime(localNow.time().hour(), localNow.time().minute(), localNow.time().second()));
    // With no manager the local time is compared with itself, so the difference is 0 and no sync
    // is asked for.
    const QDateTime unit = mDateTimeManager ? mDateTimeManager->UnitDateTime() : local;
    // Tested apart because secsTo answers 0 for an invalid time, which would pass for a clock in
    // step.
    if (!unit.isValid()) {
        DEBUG_ERR_TRACE("The unit reported no valid date and time");
        return;
    }
    const qint64 seconds = unit.secsTo(local);
    // Positive when the unit is behind, negative when it is ahead. A difference of exactly the
    // limit is still accepted. The signal only asks for a sync; the unit's clock is not set here.
    if (seconds > AUTO_TIME_SYNC_MAX_DISCREPANCY_SECONDS || seconds < -AUTO_TIME_SYNC_MAX_DISCREPANCY_SECONDS) {
        DEBUG_DIAGNOSTIC_TRACE("Unit time differs from local time by %d seconds", int(seconds));
        emit unitTimeSyncNeededSignal();
    }
}

// ---------------------------------------------------------------------------------------------
// Monitor point

void cSystemManager::monitorInputPoint(int WhichInput, int WhichPoint)
{
    if (!mMonitoring)
        return;
    // Point 0 switches monitoring off and is handled before the input is checked, so it works with
    // any input number.
    if (WhichPoint == 0) {
        ClearMonitoringPoint();
        return;
    }
    if (WhichInput < 0 || WhichInput >= mUnitNumberOfInputs) {
        DEBUG_ERR_TRACE("No input %d to monitor", WhichInput);
        return;
    }
    // The left half of a stereo pair is monitored with its partner: left input 4 gives inputs 4 to
    // 5. A mono input, or the right half asked for by itself, gives a range of one.
    const bool pair = mMixerConfigurationDiscovery && mMixerConfigurationDiscovery->IsInputStereoLeft(WhichInput);
    mMonitoring->SetMonitoringPoint(WhichPoint, 0, WhichInput, WhichInput + (pair ? 1 : 0));
    emit monitorPointInfoChanged();
}

void cSystemManager::monitorZonePoint(int WhichZone, int WhichPoint)
{
    if (!mMonitoring)
        return;
    if (WhichPoint == 0) {
        ClearMonitoringPoint();
        return;
    }
    // The limit is the unit's number of mixes and not numberOfZones, so a number beyond the zones
    // in use passes as long as the unit has that mix.
    if (WhichZone < 0 || WhichZone >= mUnitNumberOfMixes) {
        DEBUG_ERR_TRACE("No zone %d to monitor", WhichZone);
        return;
    }
    const bool pair = mMixerConfigurationDiscovery && mMixerConfigurationDiscovery->IsZoneStereoLeft(WhichZone);
    // The second argument tells the kinds apart: 0 for inputs, 1 here and for crossover ways,
    // which are mixes too.
    mMonitoring->SetMonitoringPoint(WhichPoint, 1, WhichZone, WhichZone + (pair ? 1 : 0));
    emit monitorPointInfoChanged();
}

void cSystemManager::monitorXOverPoint(int WhichZone, int WhichWay, int WhichPoint)
{
    if (!mMonitoring)
        return;
    if (WhichPoint == 0) {
        ClearMonitoringPoint();
        return;
    }
    const cSystemManagerMixerConfigurationDiscovery* mixer = mMixerConfigurationDiscovery.get();
    // The 0 used without a mixer configuration is a filler that the next test discards. A mix
    // number at or past NumberOfMixes means the zone has no such way.
    const int mix = mixer ? mixer->GetMixNumberForXOver(WhichZone, WhichWay) : 0;
    if (!mixer || mix >= mixer->NumberOfMixes()) {
        DEBUG_ERR_TRACE("Zone %d has no crossover way %d to monitor", WhichZone, WhichWay);
        return;
    }
    // A stereo pair's right zone carries the same way its left's ways further on.
    const int last = mixer->IsZoneStereoLeft(WhichZone) ? mix + mixer->GetZoneXOvers(WhichZone) : mix;
    // For a left zone with 2 ways whose chosen way is mix 4, the partner's is mix 6, so 4 and 6
    // are passed. Otherwise both numbers are the same mix.
    mMonitoring->SetMonitoringPoint(WhichPoint, 1, mix, last);
    emit monitorPointInfoChanged();
}

// ---------------------------------------------------------------------------------------------
// Channel backends other than the input strips: none are built yet, so every look-up, in range
// or not, answers null.

QObject* cSystemManager::zoneChannelBackend(int) const
{
    return nullptr;
}

QObject* cSystemManager::zoneInputCrossBackend(int, int) const
{
    return nullptr;
}

QObject* cSystemManager::zoneZoneCrossBackend(int, int) const
{
    return nullptr;
}

QObject* cSystemManager::groupBackend(int) const
{
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Help

void cSystemManager::showHelp()
{
    // The viewer is made at first use and kept until the destructor, so later calls reach the same
    // one.
    if (!mHelpViewer)
        mHelpViewer = std::make_unique<cHelpViewer>();
    mHelpViewer->showHelp();
}

void cSystemManager::showHelpContext(QString page)
{
    // Shares the viewer with showHelp, so either call may come first.
    if (!mHelpViewer)
        mHelpViewer = std::make_unique<cHelpViewer>();
    mHelpViewer->showHelpContext(page);
}
