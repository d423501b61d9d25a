/*
 * Turns the device statuses held by the status manager base into a list of row objects for
 * display. Each Inform handler only asks for a rebuild; the request passes through an atomic flag
 * and a queued signal, so a burst of changes ends in one rebuild from the event loop. The rebuild
 * drops the old rows, reads the ten slots under the poll lock and then announces the new list. The
 * port queries read the live statuses under the same lock, while the overall health check reads
 * the rows as last built. Teardown goes through UnregisterAndDeleteLater.
 */
#include "SystemManager/Tether/TobrinStatusBackend.h"

#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Tether/TobrinUtils.h"
#include "VNNet/Core/PollLock.h"

cTobrinDeviceStatusBackend::cTobrinDeviceStatusBackend(const QString& productType, const QString& deviceType,
                                                       const QStringList& ioCardDescriptions,
                                                       const QString& updateState, bool showAudioSyncLocked,
                                                       bool audioSyncLocked, bool showPSUStatus, bool psu1Good,
                                                       bool psu2Present, bool psu2Good, const QString& thruMode,
                                                       const QStringList& additionalStatusStrings)
    : mProductType(productType)
    , mDeviceType(deviceType)
    , mIOCardDescriptions(ioCardDescriptions)
    , mUpdateState(updateState)
    , mShowAudioSyncLocked(showAudioSyncLocked)
    , mAudioSyncLocked(audioSyncLocked)
    , mShowPSUStatus(showPSUStatus)
    , mPSU1Good(psu1Good)
    , mPSU2Present(psu2Present)
    , mPSU2Good(psu2Good)
    , mThruMode(thruMode)
    , mAdditionalStatusStrings(additionalStatusStrings)
{
}

cTobrinStatusBackend::cTobrinStatusBackend(cConnectedUnit& unit, eTobrinLocation location, const char* name,
                                           const char* unitObject)
    : cTobrinStatusManager(unit.TobrinStatusParent(), location, name, 10)
{
    // Queued, so the rebuild never runs inside the Inform call that asked for it. It is connected
    // before the assignments are created, so that a change reported from then on finds its slot.
    connect(this, &cTobrinStatusBackend::InternalStatusChangedSignal, this,
            &cTobrinStatusBackend::InternalStatusChangedSlot, Qt::QueuedConnection);
    CreateAssignments(unitObject);
}

cTobrinStatusBackend::~cTobrinStatusBackend()
{
    // Rows can exist here even after UnregisterAndDeleteLater dropped them: a rebuild already
    // queued at that point still runs before the deferred delete and fills the list again.
    qDeleteAll(mDeviceBackends);
}

void cTobrinStatusBackend::QueueRebuild()
{
    // exchange returns the previous value, so only the caller that turns the flag from false to
    // true emits. Five changes before the slot runs give one signal.
    if (!mRebuildQueued.exchange(true))
        emit InternalStatusChangedSignal();
}

// The argument goes unused here and in the handlers below, because a rebuild reads all slots again
// whichever one changed.
void cTobrinStatusBackend::InformPresentChanged(UBYTE)
{
    QueueRebuild();
}
void cTobrinStatusBackend::InformBoardIdChanged(UBYTE)
{
    QueueRebuild();
}
void cTobrinStatusBackend::InformUpdateStateChanged(UBYTE)
{
    QueueRebuild();
}
void cTobrinStatusBackend::InformLockedChanged(UBYTE)
{
    QueueRebuild();
}
void cTobrinStatusBackend::InformPSU1GoodChanged(UBYTE)
{
    QueueRebuild();
}
void cTobrinStatusBackend::InformPSU2GoodChanged(UBYTE)
{
    QueueRebuild();
}
void cTobrinStatusBackend::InformLinkAChanged(UBYTE)
{
    QueueRebuild();
}
void cTobrinStatusBackend::InformLinkBChanged(UBYTE)
{
    QueueRebuild();
}
void cTobrinStatusBackend::InformIOCardsChanged(UBYTE)
{
    QueueRebuild();
}
void cTobrinStatusBackend::InformThruModeChanged(UBYTE)
{
    QueueRebuild();
}
void cTobrinStatusBackend::InformMeActiveChanged(UBYTE)
{
    QueueRebuild();
}
void cTobrinStatusBackend::InformAdditionalStatusChanged(UBYTE)
{
    QueueRebuild();
}
void cTobrinStatusBackend::InformStatusChanged(UBYTE)
{
    QueueRebuild();
}

cTobrinStatusManager::eTobrinDevice cTobrinStatusBackend::TweakDeviceForVKQ(eTobrinDevice device)
{
    // Shifts the range down to start at 0, so TOBRIN_KX3_PRIMARY becomes device 0 and the one
    // after it device 1. This relies on the enumerators from KX3 primary to KX4 secondary being
    // consecutive.
    if (device >= TOBRIN_KX3_PRIMARY && device <= TOBRIN_KX4_SECONDARY)
        return eTobrinDevice(device - TOBRIN_KX3_PRIMARY);
    return device;
}

void cTobrinStatusBackend::DropRows()
{
    // Deferred, since a row may still be in use by whoever is showing it; the list itself is
    // emptied at once.
    for (QObject* row : mDeviceBackends)
        row->deleteLater();
    mDeviceBackends.clear();
}

namespace {

QString ThruModeText(bool cascade)
{
    return cascade ? QStringLiteral("Mode: Cascade") : QStringLiteral("Mode: Redundant");
}

QString UpdateStateText(ULONG state)
{
    switch (state) {
    case 1:
    case 4: return QStringLiteral("Update Waiting to Start");
    case 2: return QStringLiteral("Update Started");
    case 3: return QStringLiteral("Update Complete");
    // Any other state, 0 included, gives a null string, so the row carries no update text.
    default: return QString();
    }
}

QStringList KXPStatusTexts(UBYTE status)
{
    static const char* const kRates[] = {"Sample Rate: 96k", "Sample Rate: 88.2k", "Sample Rate: 48k",
                                         "Sample Rate: 44.1k"};
    const QString aes = QStringLiteral("AES Out");
    const QString line = QStringLiteral("Line Out");
    // Bits 2 and 3 select the output of switches 1 and 2, and the low two bits index the rates, so
    // the index stays within 0 to 3. A status of 6 reads as switch 1 AES Out, switch 2 Line Out
    // and 48k.
    return {QStringLiteral("Switch 1 Status: ") + ((status & 4) ? aes : line),
            QStringLiteral("Switch 2 Status: ") + ((status & 8) ? aes : line), QString::fromLatin1(kRates[status & 3])};
}

} // namespace

void cTobrinStatusBackend::InternalStatusChangedSlot()
{
    // Cleared before the statuses are read: a change arriving during the rebuild then queues
    // another one. Clearing it at the end would lose that change.
    mRebuildQueued.store(false);
    DropRows();
    {
        cPollLockGuard lock;
        mHasConnections = false;
        bool hubIsVKQ = false;
        // This is also the order of the rows in the list. With slot 8 absent the hub flag stays
        // false and the later slots keep their own device names.
        static const UBYTE kVisitOrder[] = {8, 9, 0, 1, 2, 3, 4, 5, 6, 7};
        for (UBYTE slot : kVisitOrder) {
            const sTobrinDeviceStatus& status = GetDeviceStatus(slot);
            if (!status.Present)
                continue;
            const eFloorboxProductType type = status.ProductType;
            const QString productType = TobrinUtils::GetKXUnitTypeString(type);
            QString deviceType;
            switch (type) {
            case FLOORBOX_KX_A:
            case FLOORBOX_KX_F:
            case FLOORBOX_KX_G:
            case FLOORBOX_KX_HUB:
            case FLOORBOX_KX_P:
            case FLOORBOX_KX_K:
            case FLOORBOX_KX_DUAL_MASTER:
                deviceType = TobrinUtils::GetTobrinDeviceString(hubIsVKQ ? TweakDeviceForVKQ(eTobrinDevice(slot))
                                                                         : eTobrinDevice(slot));
                break;
            default: break;
            }
            if (slot == TOBRIN_PRIMARY_HUB)
                hubIsVKQ = type == FLOORBOX_VKQ; // slot 8 comes first: it names every later slot
            QStringList cards;
            QStringList additional;
            QString thruMode;
            bool showAudioSyncLocked = true;
            bool showPSUStatus = false;
            bool psu2Present = false;
            bool makeRow = true;
            switch (type) {
            case FLOORBOX_KX_A:
                for (UBYTE card : status.IOCards)
                    cards << TobrinUtils::GetTobrinCardDescription(card);
                showPSUStatus = psu2Present = true;
                break;
            case FLOORBOX_KX_F:
            case FLOORBOX_KX_G: thruMode = ThruModeText(status.ThruMode); break;
            case FLOORBOX_KX_P:
                additional = KXPStatusTexts(status.AdditionalStatus);
                thruMode = ThruModeText(status.ThruMode);
                break;
            case FLOORBOX_KX_K: thruMode = QStringLiteral("\n"); break;
            // Rows that hide the lock state are also left out of connectionsStatusGood.
            case FLOORBOX_SORVANE_VKA:
            case FLOORBOX_SORVANE_VKB:
            case FLOORBOX_SORVANE_VKC: showAudioSyncLocked = false; break;
            case FLOORBOX_VK_DUAL_MASTER:
            case FLOORBOX_KX_DUAL_MASTER:
            case FLOORBOX_WIREPATH_DUAL_MASTER: makeRow = false; break;
            default: break;
            }
            if (makeRow)
                mDeviceBackends.append(new cTobrinDeviceStatusBackend(
                    productType, deviceType, cards, UpdateStateText(status.UpdateState), showAudioSyncLocked,
                    status.Locked, showPSUStatus, status.PSU1Good, psu2Present, status.PSU2Good, thruMode, additional));
            // Set for dual masters too, although they get no row.
            mHasConnections = true;
        }
    }
    // Emitted after the lock's scope has ended, so directly connected listeners do not run under
    // this lock.
    emit statusChanged();
}

bool cTobrinStatusBackend::connectionsStatusGood() const
{
    // Nothing connected counts as good. So does a list without rows, as when only dual masters are
    // present.
    if (!mHasConnections)
        return true;
    for (QObject* object : mDeviceBackends) {
        const auto* row = static_cast<const cTobrinDeviceStatusBackend*>(object);
        // One row that shows its lock state and is unlocked is enough to fail the whole check.
        if (row->showAudioSyncLocked() && !row->audioSyncLocked())
            return false;
    }
    return true;
}

bool cTobrinStatusBackend::inputConnected(UBYTE port)
{
    cPollLockGuard lock;
    return IsInputConnected(port);
}

bool cTobrinStatusBackend::outputConnected(UBYTE port)
{
    cPollLockGuard lock;
    return IsOutputConnected(port);
}

bool cTobrinStatusBackend::isDigitalOutput(UBYTE port)
{
    cPollLockGuard lock;
    return IsDigitalOutput(port);
}

int cTobrinStatusBackend::audioSourceInputType(sAudioSource source)
{
    cPollLockGuard lock;
    // The port is the low byte of the source number: 0x0105 gives port 5.
    const UBYTE port = UBYTE(source.mSourceNumber & 0xFF);
    const sTobrinDeviceStatus* status = GetDeviceStatusForInputPortNumber(port);
    if (status == nullptr)
        return 0;
    const int card = CardSlotForInput(*status, port);
    if (card < 0)
        return 0;
    // Answers 2 for an analogue card, 1 for a digital one and 0 for anything else, including a
    // port without a device or card slot. The analogue test comes first and decides if both would
    // match.
    if (IsAnalogueInputCard(status->IOCards[card]))
        return 2;
    return IsDigitalInputCard(status->IOCards[card]) ? 1 : 0;
}

void cTobrinStatusBackend::UnregisterAndDeleteLater()
{
    {
        // The lock covers only the unregistering; the rows and this object follow from the event
        // loop.
        cPollLockGuard lock;
        Unregister();
    }
    DropRows();
    deleteLater();
}
