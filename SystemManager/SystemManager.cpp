#include "SystemManager/SystemManager.h"

#include "Common/EventLog/EventLogClient.h"
#include "Common/Misc/FileLocations.h"
#include "SystemManager/AvailableUnit.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/QT/DottedIPAddressCheck.h"
#include "VNNet/QT/MultiUnitFinder.h"
#include "VNNet/QT/NetworkConnection.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTextStream>
#include <QtGui/QGuiApplication>

#include <algorithm>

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
    bool mRequiresUpdate = true;
    bool mIsLaterVersion = false;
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
    const int end = text.indexOf(QLatin1Char('"'), start);
    return end < 0 ? QString() : text.mid(start, end - start);
}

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
    if (text.size() >= 16) {
        major = VersionCharacter(text, 7);
        minor = VersionCharacter(text, 11);
        third = VersionCharacter(text, 15);
    }
    sUnitVersion unit;
    unit.mVersion = QStringLiteral("%1.%2%3").arg(major).arg(minor).arg(third);
    const QChar one = QLatin1Char('1');
    const QChar four = QLatin1Char('4');
    unit.mRequiresUpdate = !(major == one && minor == four && third == one);
    unit.mIsLaterVersion =
        major > one || (major == one && (minor > four || (minor == four && third != QLatin1Char('X') && third > one)));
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
constexpr sStripColour kStripColours[] = {{50, 50, 50},  {116, 0, 0},   {0, 78, 0},    {110, 110, 0},
                                          {0, 99, 150},  {61, 34, 134}, {22, 114, 114}, {220, 220, 220}};
constexpr int kStripColourCount = int(sizeof kStripColours / sizeof kStripColours[0]);

} // namespace

cSystemManager::cSystemManager()
    : cQObjectCppOwned(nullptr)
{
    connect(this, &cSystemManager::errorOccurredBeforeStartedSignal, this,
            &cSystemManager::errorOccurredBeforeStartedSlot, Qt::QueuedConnection);

    {
        cPollLockGuard lock;
        mLocalEventLogClient = new cEventLogClient("SM Local Event Log Client");
    }
    mLocalEventLogClient->LinkToServer("Event Log Server", true, true);

    ReadLastConnectedUnits();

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

    AvailableUnitsForConnectionChangedSlot();
}

cSystemManager::~cSystemManager()
{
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
    cNetworkConnection* table = gNetworkConnection.load();
    if (!table)
        return;
    // The table's signals come from its connection and heartbeat threads: queued, so that the
    // slots run here on the GUI thread.
    connect(table, &cNetworkConnection::LostComms, this, &cSystemManager::HostLostComms, Qt::QueuedConnection);
    connect(table, &cNetworkConnection::ConnectionDisconnected, this, &cSystemManager::HostDisconnectedInternalSignal);
    connect(this, &cSystemManager::HostDisconnectedInternalSignal, this, &cSystemManager::HostDisconnected,
            Qt::QueuedConnection);
}

bool cSystemManager::IsValidShowVersion(int version)
{
    return std::find(std::begin(VALID_SHOW_VERSIONS), std::end(VALID_SHOW_VERSIONS), version) !=
           std::end(VALID_SHOW_VERSIONS);
}

void cSystemManager::setBusy(bool busy)
{
    if (mIsBusy == busy)
        return;
    mIsBusy = busy;
    emit isBusyChanged();
}

void cSystemManager::SetZoneMixConfigChangedBusy()
{
    mZoneMixConfigChangedBusy = true;
    setBusy(true);
}

std::string cSystemManager::ConnectedUnitPath(const char* name) const
{
    const std::string object = name ? name : "";
    if (mUnitPathName.isEmpty())
        return object;
    return mUnitPathName.toStdString() + "/" + object;
}

// ---------------------------------------------------------------------------------------------
// Unit lists

void cSystemManager::AvailableUnitsForConnectionChangedSlot()
{
    for (cAvailableUnit* item : mAvailableUnitsForConnection->toList())
        item->deleteLater();
    mAvailableUnitsForConnection->clear();
    mAvailableRecentUnits->clear();
    mAvailableUnitsExcludingRecent->clear();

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
    mAvailableUnitsForConnection->append(seen);

    emit unavailableRecentUnitsChanged();
    emit availableUnitsChanged();
}

void cSystemManager::removeRecentUnit(QString Name)
{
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
    if (HoldsLineBreak(name)) {
        DEBUG_ERR_TRACE("Unit name \"%s\" holds a line break: not kept among the recent units",
                        name.toUtf8().constData());
        return;
    }
    if (mLastConnectedUnits.isEmpty() || mLastConnectedUnits.first() != name) {
        mLastConnectedUnits.removeAll(name);
        mLastConnectedUnits.prepend(name);
        while (mLastConnectedUnits.size() > kMaxRecentUnits)
            mLastConnectedUnits.removeLast();
        emit lastConnectedUnitsChanged();
    }
    WriteLastConnectedUnits();
    AvailableUnitsForConnectionChangedSlot();
}

void cSystemManager::ReadLastConnectedUnits()
{
    QFile file(cFileLocations::RecentUnitsFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd())
        mLastConnectedUnits.append(in.readLine());
}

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
    out.flush();
    file.close();
}

// ---------------------------------------------------------------------------------------------
// Small operations

void cSystemManager::showMainDialog(QString dialogMessage, bool jumpToUnitTab)
{
    emit showMainDialogSignal(dialogMessage, jumpToUnitTab);
}

void cSystemManager::errorOccurredBeforeStartedSlot(int whichComboEntry, QString errorText)
{
    emit errorOccurred(whichComboEntry, errorText);
}

void cSystemManager::HostLostComms(UWORD, std::string)
{
}

void cSystemManager::HostDisconnected(UWORD, std::string)
{
}

QColor cSystemManager::colourForIndex(UBYTE index) const
{
    if (index >= kStripColourCount) {
        DEBUG_ERR_TRACE("Invalid colour index requested");
        index = 0;
    }
    const sStripColour& colour = kStripColours[index];
    return QColor(colour.red, colour.green, colour.blue);
}

QColor cSystemManager::contrastColourForIndex(UBYTE index) const
{
    if (index >= kStripColourCount) {
        DEBUG_ERR_TRACE("Invalid colour index requested");
        return QColor(Qt::white);
    }
    return index == kStripColourCount - 1 ? QColor(Qt::black) : QColor(Qt::white);
}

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
