#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <string>

class cConnectedUnit;
class cMADIBackend;
class cTobrinStatusBackend;

/// The editor's model of the option card in the unit's Port B ("SM PORTB BACKEND"): follows the
/// card id the unit's "Option Card Discovery" publishes, names the card, answers which Port B
/// channels exist, carries a Dante card's version and its network bridge switch, and makes the
/// link card's expander status backend or the MADI card's backend. Unit messages arrive on the Syscall thread and reach the
/// properties only through queued signals. Made under the poll lock by the per-unit object graph,
/// released with UnregisterAndDeleteLater.
class cPortBBackend : public cQObjectCppOwned, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(int optionCardID READ optionCardID NOTIFY optionCardIDChanged)
    Q_PROPERTY(bool optionCardPresent READ optionCardPresent NOTIFY optionCardIDChanged)
    Q_PROPERTY(QString optionCardText READ optionCardText NOTIFY optionCardIDChanged)
    Q_PROPERTY(bool madiCardPresent READ madiCardPresent NOTIFY optionCardIDChanged)
    Q_PROPERTY(bool waves3CardPresent READ waves3CardPresent NOTIFY optionCardIDChanged)
    Q_PROPERTY(bool danteCardPresent READ danteCardPresent NOTIFY optionCardIDChanged)
    Q_PROPERTY(bool tetherCardPresent READ tetherCardPresent NOTIFY optionCardIDChanged)
    Q_PROPERTY(bool bridgingActive READ bridgingActive WRITE setBridgingActive NOTIFY bridgingActiveChanged)
    Q_PROPERTY(QString optionCardVersion READ optionCardVersion NOTIFY optionCardVersionChanged)
    Q_PROPERTY(cTobrinStatusBackend* tobrinStatusBackend READ tobrinStatusBackend NOTIFY tobrinStatusBackendChanged)
    Q_PROPERTY(cMADIBackend* madiBackend READ madiBackend NOTIFY madiBackendChanged)

public:
    static constexpr const char* kName = "SM PORTB BACKEND";
    static constexpr const char* kTobrinName = "SM TOBRIN BACKEND PORTB";
    static constexpr const char* kDiscoveryObject = "Option Card Discovery";
    static constexpr const char* kDanteObject = "Port B Dante";
    static constexpr const char* kWavesObject = "Port B Waves3";
    static constexpr const char* kTobrinObject = "Port B Plus Tobrin Option Card";
    static constexpr UWORD kParameters = 5;
    static constexpr UWORD kCardIdMethod = 4096;
    static constexpr UWORD kBridgeMethod = 4097;
    static constexpr UWORD kVersionMethod = 4098;
    static constexpr UWORD kDanteBridgeMethod = 4481;

    /// What a card id is to the editor.
    enum class eKind
    {
        eNone,
        eDante,
        eWaves,
        eLinkCard,
        eMADI,
        eUnsupported,
        eOther,
    };

    /// Poll lock held by the caller.
    explicit cPortBBackend(cConnectedUnit& unit, QObject* parent = nullptr);
    ~cPortBBackend() override;

    /// Queues the one-way, synchronised link from the unit's card id; any thread.
    void Link();

    static eKind KindOf(int id);
    static QString TextOf(int id);

    int optionCardID() const { return mOptionCardID; }
    bool optionCardPresent() const { return mOptionCardID > 0 && mOptionCardID != 63; }
    QString optionCardText() const { return TextOf(mOptionCardID); }
    bool madiCardPresent() const { return mOptionCardID == 42; }
    bool waves3CardPresent() const { return KindOf(mOptionCardID) == eKind::eWaves; }
    bool danteCardPresent() const { return KindOf(mOptionCardID) == eKind::eDante; }
    bool tetherCardPresent() const { return KindOf(mOptionCardID) == eKind::eLinkCard; }
    bool bridgingActive() const { return mBridgingActive; }
    /// Sends the value to the card even when it is the present one; signals only a change.
    void setBridgingActive(bool on);
    QString optionCardVersion() const { return mOptionCardVersion; }
    cTobrinStatusBackend* tobrinStatusBackend() const { return mTobrinStatusBackend; }
    cMADIBackend* madiBackend() const { return mMADIBackend; }

    // GUI thread; the link card's answers read its mirror under the poll lock.
    bool IsInputConnected(UBYTE channel);
    bool IsOutputConnected(UBYTE channel);
    bool OutputSupportsSRC(UBYTE channel);

    /// Called by the page when it is shown or hidden.
    Q_INVOKABLE void visibleChanged(bool Visible) { Q_UNUSED(Visible) }

    /// Syscall thread.
    void EntrypointMessage(cVNNetMessage& message) override;
    /// Leaves the registry (poll lock taken) with its sub-backends and goes with the event loop.
    void UnregisterAndDeleteLater();

signals:
    void optionCardIDChanged();
    void bridgingActiveChanged();
    void optionCardVersionChanged();
    void tobrinStatusBackendChanged();
    void madiBackendChanged();
    void channelStatusChanged();
    // Syscall thread; each queued to its slot.
    void InternalSlotOptionCardIDReceivedSignal(int id);
    void InternalSlotDanteBridgedNetworkSignal(bool on);
    void InternalSlotDanteVersionSignal(QString text);

public slots:
    void InternalSlotOptionCardIDReceivedSlot(int id);
    void InternalSlotDanteBridgedNetworkSlot(bool on);
    void InternalSlotDanteVersionSlot(QString text);

private:
    bool ChannelPresent(UBYTE channel, bool input);
    void DropSubBackends();

    cConnectedUnit& mUnit;
    int mOptionCardID = 0;
    QString mOptionCardVersion;
    bool mBridgingActive = false;
    cTobrinStatusBackend* mTobrinStatusBackend = nullptr;
    cMADIBackend* mMADIBackend = nullptr;
    /// The card whose links and sub-backend were made; 0 for none yet.
    int mLinkedCardID = 0;
    cVNNetMessage mOutgoing;
};
