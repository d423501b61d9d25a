/*
 * Turns the card id reported for Port B into what the editor shows: a name, the channels that
 * exist, a version text, a bridge switch and a sub-backend for link and MADI cards. Link asks for
 * the id; EntrypointMessage takes the answers and passes them on as queued signals, and the slots
 * change the members and tell the page. The card id slot is the centre: when the kind of card
 * changes, it takes down the links and sub-backend of the earlier card before it makes the new
 * ones. In the other direction, setBridgingActive sends the page's choice to the card.
 */
#include "SystemManager/PortB/PortBBackend.h"

#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/PortB/MADIBackend.h"
#include "SystemManager/Tether/TobrinStatusBackend.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

cPortBBackend::cPortBBackend(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , cNetObject(kName, kParameters, false, false)
    , mUnit(unit)
{
    // Queued, so the slot runs from this object's own event loop and not inside the thread that
    // emits; the members it changes therefore need no lock against the message thread.
    connect(this, &cPortBBackend::InternalSlotOptionCardIDReceivedSignal, this,
            &cPortBBackend::InternalSlotOptionCardIDReceivedSlot, Qt::QueuedConnection);
    connect(this, &cPortBBackend::InternalSlotDanteBridgedNetworkSignal, this,
            &cPortBBackend::InternalSlotDanteBridgedNetworkSlot, Qt::QueuedConnection);
    connect(this, &cPortBBackend::InternalSlotDanteVersionSignal, this, &cPortBBackend::InternalSlotDanteVersionSlot,
            Qt::QueuedConnection);
}

cPortBBackend::~cPortBBackend()
{
    cPollLockGuard lock;
    Unregister();
}

void cPortBBackend::Link()
{
    // The unit's id arrives under the same method number here, which is how EntrypointMessage
    // recognises it.
    QueueParameterLink(mUnit.ConnectedUnitPath(kDiscoveryObject).c_str(), kCardIdMethod, kName, kCardIdMethod, true,
                       false);
}

// The kind, not the id, decides which links and sub-backend are made, so two ids of one kind can
// replace each other without relinking.
cPortBBackend::eKind cPortBBackend::KindOf(int id)
{
    switch (id) {
    case 21:
    case 22:
    case 36:
    case 37:
    case 38:
    case 39: return eKind::eDante;
    case 33:
    case 35: return eKind::eWaves;
    case 40:
    case 41: return eKind::eLinkCard;
    case 42: return eKind::eMADI;
    case 32:
    case 34: return eKind::eUnsupported;
    case 63: return eKind::eNone;
    // An id not listed counts as a card if positive: 50 gives eOther, while 0 and -1 give eNone.
    default: return id <= 0 ? eKind::eNone : eKind::eOther;
    }
}

// An empty port also reads "Unknown" (0 and 63 reach the default), so ask optionCardPresent to
// tell it from an unfamiliar card.
QString cPortBBackend::TextOf(int id)
{
    switch (id) {
    case 21:
    case 38: return QStringLiteral("Dante 64x64 V3");
    case 22:
    case 39: return QStringLiteral("Dante 32x32 V3");
    case 32: return QStringLiteral("Dante 64x64 (Not supported)");
    case 33: return QStringLiteral("Waves");
    case 34: return QStringLiteral("Dante Brooklyn II (Not supported)");
    case 35: return QStringLiteral("Waves V2");
    case 36: return QStringLiteral("Dante 64x64 V2");
    case 37: return QStringLiteral("Dante 128x128 V2");
    case 40:
    case 41: return QStringLiteral("Tether");
    case 42: return QStringLiteral("MADI");
    default: return QStringLiteral("Unknown");
    }
}

// Channels count from 0: a 32-channel card answers true for 0 to 31. The direction matters just
// for the link card, whose channels depend on what is connected.
bool cPortBBackend::ChannelPresent(UBYTE channel, bool input)
{
    switch (mOptionCardID) {
    case 22:
    case 39: return channel < 32;
    case 21:
    case 38:
    case 33:
    case 35:
    case 36:
    case 42: return channel < 64;
    case 37: return true;
    case 40:
    case 41: {
        // The id is stored and announced before the sub-backend is made, so a listener may ask in
        // between and gets "not present".
        if (!mTobrinStatusBackend)
            return false;
        return input ? mTobrinStatusBackend->inputConnected(channel) : mTobrinStatusBackend->outputConnected(channel);
    }
    // Unlisted cards are given every channel; unsupported cards (32, 34) and an empty port get
    // none.
    default: return KindOf(mOptionCardID) == eKind::eOther;
    }
}

bool cPortBBackend::IsInputConnected(UBYTE channel)
{
    return ChannelPresent(channel, true);
}

bool cPortBBackend::IsOutputConnected(UBYTE channel)
{
    return ChannelPresent(channel, false);
}

bool cPortBBackend::OutputSupportsSRC(UBYTE channel)
{
    return tetherCardPresent() && mTobrinStatusBackend && mTobrinStatusBackend->isDigitalOutput(channel);
}

void cPortBBackend::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method != kCardIdMethod && method != kBridgeMethod && method != kVersionMethod) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // The id and the bridge state are read from the first byte, so a message without data stops
    // here. The version is text and is not held to this check.
    if (method != kVersionMethod && message.GetLength() < 1) {
        DEBUG_ERR_TRACE("SM PORTB BACKEND: empty message %u refused", unsigned(method));
        return;
    }
    if (method == kCardIdMethod)
        emit InternalSlotOptionCardIDReceivedSignal(int(message.GetDataBufferUBYTE(0)));
    else if (method == kBridgeMethod)
        emit InternalSlotDanteBridgedNetworkSignal(message.GetDataBufferUBYTE(0) != 0);
    else
        emit InternalSlotDanteVersionSignal(QString::fromUtf8(message.GetDataBufferString(0)));
}

void cPortBBackend::InternalSlotOptionCardIDReceivedSlot(int id)
{
    // Compared with the last id, whereas the links below go by kind: from 21 to 22 the name
    // changes but the Dante links stay.
    const bool changed = id != mOptionCardID;
    mOptionCardID = id;
    if (changed)
        emit optionCardIDChanged();
    // The unit reports the id once a connection, but a second, different id must not make a
    // second object of the same registry name nor a second set of card links: the earlier
    // card's links and sub-backend go before the new card's are made, and the same id again
    // makes nothing.
    const eKind kind = KindOf(id);
    const eKind linkedKind = KindOf(mLinkedCardID);
    if (kind != linkedKind) {
        const std::string dante = mUnit.ConnectedUnitPath(kDanteObject);
        const std::string waves = mUnit.ConnectedUnitPath(kWavesObject);
        if (linkedKind == eKind::eDante) {
            // The same links as are made further down, with a last argument of true to take them
            // away; the other arguments must match.
            QueueParameterLink(dante.c_str(), kDanteBridgeMethod, kName, kBridgeMethod, true, true, true);
            QueueParameterLink(dante.c_str(), kCardIdMethod, kName, kVersionMethod, true, false, true);
        } else if (linkedKind == eKind::eWaves) {
            QueueParameterLink(waves.c_str(), kCardIdMethod, kName, kBridgeMethod, true, true, true);
        }
        // Noted before the drop, which clears both pointers; the signals follow it, so listeners
        // already read null.
        const bool hadTobrin = mTobrinStatusBackend != nullptr;
        const bool hadMADI = mMADIBackend != nullptr;
        DropSubBackends();
        if (hadTobrin)
            emit tobrinStatusBackendChanged();
        if (hadMADI)
            emit madiBackendChanged();
        mLinkedCardID = id;
        if (kind == eKind::eDante) {
            // The bridge link runs both ways, so setBridgingActive can reach the card; the version
            // link just brings text in.
            QueueParameterLink(dante.c_str(), kDanteBridgeMethod, kName, kBridgeMethod, true, true);
            QueueParameterLink(dante.c_str(), kCardIdMethod, kName, kVersionMethod, true, false);
        } else if (kind == eKind::eWaves) {
            // A Waves card's value comes in as kBridgeMethod and so shows up as bridgingActive.
            QueueParameterLink(waves.c_str(), kCardIdMethod, kName, kBridgeMethod, true, true);
        } else if (kind == eKind::eLinkCard) {
            {
                // The lock covers the making alone and is let go before listeners are signalled.
                cPollLockGuard lock;
                mTobrinStatusBackend =
                    new cTobrinStatusBackend(mUnit, cTobrinStatusManager::TOBRIN_LOCATION_IO_PORT_1, kTobrinName,
                                             mUnit.ConnectedUnitPath(kTobrinObject).c_str());
            }
            connect(mTobrinStatusBackend, &cTobrinStatusBackend::statusChanged, this,
                    &cPortBBackend::channelStatusChanged);
            emit tobrinStatusBackendChanged();
        } else if (kind == eKind::eMADI) {
            {
                cPollLockGuard lock;
                mMADIBackend = new cMADIBackend(mUnit);
            }
            emit madiBackendChanged();
        }
    }
    emit channelStatusChanged();
}

void cPortBBackend::InternalSlotDanteBridgedNetworkSlot(bool on)
{
    // When the unit reports back a value setBridgingActive has already stored, no second signal
    // goes out.
    if (on == mBridgingActive)
        return;
    mBridgingActive = on;
    emit bridgingActiveChanged();
}

void cPortBBackend::InternalSlotDanteVersionSlot(QString text)
{
    mOptionCardVersion = text;
    emit optionCardVersionChanged();
}

void cPortBBackend::setBridgingActive(bool on)
{
    if (on != mBridgingActive) {
        mBridgingActive = on;
        emit bridgingActiveChanged();
    }
    // Sent even when unchanged: the page's choice puts the card right should it differ.
    const UBYTE payload = on ? 1 : 0;
    cPollLockGuard lock;
    // The message object is reused, so the earlier payload is cleared before the new byte is
    // appended.
    mOutgoing.SetLength(0);
    mOutgoing.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoing.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoing.SetSource(GetHandle());
    mOutgoing.SetMethod(kBridgeMethod);
    mOutgoing.AppendDataBufferUBYTES(&payload, 1);
    InformOtherObjects(mOutgoing);
}

void cPortBBackend::DropSubBackends()
{
    if (mTobrinStatusBackend) {
        // Disconnected and cleared before the release, so a late statusChanged finds no way back
        // into this object.
        disconnect(mTobrinStatusBackend, nullptr, this, nullptr);
        cTobrinStatusBackend* tobrin = mTobrinStatusBackend;
        mTobrinStatusBackend = nullptr;
        tobrin->UnregisterAndDeleteLater();
    }
    if (mMADIBackend) {
        cMADIBackend* madi = mMADIBackend;
        mMADIBackend = nullptr;
        madi->UnregisterAndDeleteLater();
    }
}

void cPortBBackend::UnregisterAndDeleteLater()
{
    {
        cPollLockGuard lock;
        Unregister();
    }
    // Deletion waits for the event loop, so the object is still whole while the sub-backends are
    // dropped.
    deleteLater();
    DropSubBackends();
}
