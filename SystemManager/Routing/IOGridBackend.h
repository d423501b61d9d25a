#pragma once

#include "Common/ChannelMapper/AudioSource.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "SystemManager/Routing/IOGridItems.h"
#include "VNNet/Core/NetObjectOwner.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

class QTimer;

class cConnectedUnit;
class cGridSelectionTabsBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubUBYTEDriver;

/// The editor's I/O patch grid: the connected unit's patch points (the channel mapper's
/// destinations) against the sources that can feed them, one cell per patch point marking the
/// source it carries, in one of five modes (zones, input-channel direct outputs or monitor
/// outputs to outputs, sources to input channels, tie lines from a source to an output). Clicks
/// and Shift lines patch through the channel mapper manager; the cells move only by its patch
/// reports and by rebuilds, which happen only while the page shows the grid. A header popup
/// shows presence and assignments with the mic pre, SRC bypass, sample rate and polarity where
/// they apply. Made by the per-unit object graph under the poll lock, native ownership,
/// released with UnregisterAndDeleteLater; GUI thread.
class cIOGridBackend : public cQObjectCppOwned, public cNetObjectOwner
{
    Q_OBJECT
    Q_PROPERTY(cQmlObjectListModelBase* leftAxis READ leftAxis NOTIFY leftAxisChanged)
    Q_PROPERTY(cQmlObjectListModelBase* topAxis READ topAxis NOTIFY topAxisChanged)
    Q_PROPERTY(QList<QObject*> cells READ cells NOTIFY cellsChanged)
    Q_PROPERTY(bool showing READ showing WRITE setShowing NOTIFY showingChanged)
    Q_PROPERTY(bool allowControls READ allowControls CONSTANT)
    Q_PROPERTY(bool showText READ showText CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* popupOutputPolarityDriver READ popupOutputPolarityDriver NOTIFY popupDetailsChanged)
    Q_PROPERTY(
        cParamHubUBYTEDriver* popupOutputSampleRateDriver READ popupOutputSampleRateDriver NOTIFY popupDetailsChanged)
    Q_PROPERTY(cParamHubBoolDriver* popupMicPrePadDriver READ popupMicPrePadDriver NOTIFY popupDetailsChanged)
    Q_PROPERTY(cParamHubBoolDriver* popupMicPre48VDriver READ popupMicPre48VDriver NOTIFY popupDetailsChanged)
    Q_PROPERTY(cParamHubCCDriver* popupMicPreGainDriver READ popupMicPreGainDriver NOTIFY popupDetailsChanged)
    /// The mic pre's gain as the input gets it, in whole dB: the pad, when in, takes 20 dB off.
    Q_PROPERTY(QString popupMicPreGainText READ popupMicPreGainText NOTIFY popupMicPreGainTextChanged)
    Q_PROPERTY(cParamHubBoolDriver* popupSRCBypassDriver READ popupSRCBypassDriver NOTIFY popupDetailsChanged)
    Q_PROPERTY(QString popupTitle READ popupTitle NOTIFY popupDetailsChanged)
    Q_PROPERTY(QString popupInfo READ popupInfo NOTIFY popupDetailsChanged)
    Q_PROPERTY(int popupChannel READ popupChannel NOTIFY popupDetailsChanged)
    Q_PROPERTY(bool popupOutputSRCSharedPair READ popupOutputSRCSharedPair NOTIFY popupDetailsChanged)
    Q_PROPERTY(bool popupOutputSRCSharedPort READ popupOutputSRCSharedPort NOTIFY popupDetailsChanged)
    Q_PROPERTY(QString popupOutputSampleRateNote READ popupOutputSampleRateNote NOTIFY popupDetailsChanged)
    Q_PROPERTY(QStringList zoneTargetTypes READ zoneTargetTypes CONSTANT)
    Q_PROPERTY(QStringList zoneTopTitles READ zoneTopTitles CONSTANT)
    Q_PROPERTY(QStringList inputSourceTypes READ inputSourceTypes CONSTANT)
    Q_PROPERTY(QStringList inputTopTitles READ inputTopTitles CONSTANT)
    Q_PROPERTY(QStringList directOutTargetTypes READ directOutTargetTypes CONSTANT)
    Q_PROPERTY(QStringList directOutTopTitles READ directOutTopTitles CONSTANT)
    Q_PROPERTY(QStringList listenTargetTypes READ listenTargetTypes CONSTANT)
    Q_PROPERTY(QStringList listenTopTitles READ listenTopTitles CONSTANT)

public:
    /// Rebuilds asked for by name, colour and configuration changes within this long give one.
    static constexpr int kRefreshDelayMs = 50;
    /// A zone's way rows carry the index zone × 256 + this + way.
    static constexpr int kWayRowBase = 64;
    // The popup hubs' parameters.
    static constexpr UWORD kMicPreGain = 4097;
    static constexpr UWORD kMicPre48V = 4099;
    static constexpr UWORD kMicPrePad = 4100;
    /// What the mic pre's pad takes off its gain.
    static constexpr double kMicPrePadDb = 20.0;
    static constexpr UWORD kMicPreGainMin = 0x8500; // 5 dB
    static constexpr UWORD kMicPreGainMax = 0xBC00; // 60 dB
    static constexpr UWORD kSRCBypass = 4096;
    static constexpr UWORD kSampleRate = 4096;

    /// Made under the poll lock (it makes the popup hubs). Nothing is built until it shows.
    explicit cIOGridBackend(cConnectedUnit& unit);
    ~cIOGridBackend() override;
    cIOGridBackend(const cIOGridBackend&) = delete;
    cIOGridBackend& operator=(const cIOGridBackend&) = delete;

    /// Poll lock held: the popup hubs leave the registry.
    void UnregisterNetObjects() override;

    cQmlObjectListModelBase* leftAxis() const { return mLeftAxis; }
    cQmlObjectListModelBase* topAxis() const { return mTopAxis; }
    QList<cIOGridLeftAxisItemBackend*> Rows() const { return mLeftAxis->toList(); }
    QList<cIOGridTopAxisItemBackend*> Columns() const { return mTopAxis->toList(); }
    QList<QObject*> cells() const { return mCellObjects; }
    QList<cIOGridCellBackend*> Cells() const { return mCells; }
    bool showing() const { return mShowing; }
    /// True rebuilds at once (also when already showing); false only stores it.
    void setShowing(bool showing);
    bool allowControls() const { return false; }
    bool showText() const { return false; }

    cParamHubBoolDriver* popupOutputPolarityDriver() const;
    cParamHubUBYTEDriver* popupOutputSampleRateDriver() const;
    cParamHubBoolDriver* popupMicPrePadDriver() const;
    cParamHubBoolDriver* popupMicPre48VDriver() const;
    cParamHubCCDriver* popupMicPreGainDriver() const;
    QString popupMicPreGainText() const;
    cParamHubBoolDriver* popupSRCBypassDriver() const;
    QString popupTitle() const;
    QString popupInfo() const;
    int popupChannel() const;
    bool popupOutputSRCSharedPair() const;
    bool popupOutputSRCSharedPort() const;
    /// Which other outputs a sample-rate choice also sets; empty when none or no choice.
    QString popupOutputSampleRateNote() const;
    bool PopupMicPreRequired() const;
    bool PopupSRCBypassRequired() const;
    bool PopupOutputSampleRateRequired() const;

    QStringList zoneTargetTypes() const;
    QStringList zoneTopTitles() const;
    QStringList inputSourceTypes() const;
    QStringList inputTopTitles() const;
    QStringList directOutTargetTypes() const { return zoneTargetTypes(); }
    QStringList directOutTopTitles() const { return zoneTopTitles(); }
    QStringList listenTargetTypes() const;
    QStringList listenTopTitles() const;

    Q_INVOKABLE bool valueAt(int Row, int Column) const;
    Q_INVOKABLE QString textAt(int, int) const { return QString(); }
    /// Patches or unpatches one point; always false (no popup opens from a cell).
    Q_INVOKABLE bool clicked(int Row, int Column);
    Q_INVOKABLE void setForInput(QString WhichType);
    Q_INVOKABLE void setForZone(QString WhichType);
    Q_INVOKABLE void setForDirectOut(QString WhichType);
    Q_INVOKABLE void setForListenOut(QString WhichType);
    Q_INVOKABLE void setForTieLine(QString WhichInputType, QString WhichOutputType);
    /// 1 when a point of the line is not patched, else 0 (also for an empty line).
    Q_INVOKABLE int getLineColour(QVector<int> Rows, QVector<int> Columns) const;
    /// Patches every unpatched point of the line, or unpatches them all when all are patched;
    /// always null.
    Q_INVOKABLE cGridSelectionTabsBackend* shiftLineClick(QVector<int> Rows, QVector<int> Columns);
    Q_INVOKABLE bool shiftLineForbidRowDupes() const { return mRowsArePatchPoints; }
    Q_INVOKABLE bool shiftLineForbidColumnDupes() const { return !mRowsArePatchPoints; }
    Q_INVOKABLE bool shiftBoxPermitted() const { return false; }
    /// Sets the popup's source and patch point and targets its hubs; false (no popup) for a
    /// header with neither.
    Q_INVOKABLE bool preparePopup(int AudioSourceType, int AudioSourceChannel, int PatchType, int PatchChannel);
    Q_INVOKABLE void popupClosed();

    /// Stores the mode; rebuilds when showing.
    void SetMode(int patchType, int sourceType, bool tieLine);
    void RefreshCurrentMode();
    /// One rebuild kRefreshDelayMs after the first request, while showing.
    void ScheduleRefresh();
    bool RefreshPending() const { return mRefreshPending; }
    int ModePatchType() const { return mModePatchType; }
    int ModeSourceType() const { return mModeSourceType; }
    bool TieLine() const { return mTieLine; }
    cParamHub* MicPreHub() const { return mMicPreHub.get(); }
    cParamHub* SRCBypassHub() const { return mSRCBypassHub.get(); }
    cParamHub* DigOutHub() const { return mDigOutHub.get(); }

public slots:
    void PatchSourceChanged(int PatchType, int IndexNumber, int SourceType, int SourceNumber, int PriorSourceType,
                            int PriorSourceNumber);
    void TimerSlotRefreshCurrentMode();

signals:
    void leftAxisChanged();
    void topAxisChanged();
    void cellsChanged();
    void showingChanged();
    void popupDetailsChanged();
    void popupMicPreGainTextChanged();

private:
    sAudioSource CurrentSource(int patchPoint) const;
    /// Places cell j for source s (the placement rule).
    void Place(cIOGridCellBackend& cell, int patchPoint, const sAudioSource& source) const;
    int PatchPointCount(int patchType) const;
    int SourceCount(int sourceType) const;
    /// The input channel of a row in input-channel mode; -1 outside the rows.
    int RowChannel(int row) const;
    bool StereoLeftInput(int input) const;
    /// The channel label of input or zone n (its partner's name for a right half).
    void ChannelHeader(bool zone, int n, QString& label, QString& name, QColor& colour) const;
    void BuildHeaders();
    void ClearGrid();
    QString ModeString(const char* setter, const QString& value) const;

    cConnectedUnit& mUnit;
    cQmlObjectListModel<cIOGridLeftAxisItemBackend>* mLeftAxis;
    cQmlObjectListModel<cIOGridTopAxisItemBackend>* mTopAxis;
    QList<cIOGridCellBackend*> mCells;
    QList<QObject*> mCellObjects;
    int mModePatchType = 0;
    int mModeSourceType = 0;
    bool mRowsArePatchPoints = true;
    bool mTieLine = false;
    QList<int> mRowIndex;
    bool mShowing = false;
    bool mRefreshPending = false;
    tNetOwnerPtr<cParamHub> mMicPreHub;
    tNetOwnerPtr<cParamHub> mSRCBypassHub;
    tNetOwnerPtr<cParamHub> mDigOutHub;
    cParamHubBoolDriver* mMicPrePad = nullptr;
    cParamHubBoolDriver* mMicPre48V = nullptr;
    cParamHubCCDriver* mMicPreGain = nullptr;
    cParamHubBoolDriver* mSRCBypass = nullptr;
    cParamHubUBYTEDriver* mSampleRate = nullptr;
    sAudioSource mPopupSource = kNoAudioSource;
    int mPopupPatchType = 9;
    int mPopupPatchChannel = -1;
    QTimer* mRefreshTimer;
};
