#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVector>

class cConnectedUnit;
class cGridSelectionBackend;
class cIOGridCellBackend;
class cIOGridLeftAxisItemBackend;
class cIOGridTopAxisItemBackend;
class cParamHub;
class cParamHubCCDriver;

/// The crossfade grids' modes: 0 before the first grid.
namespace nCrossfadeSelection {
enum eCrossfadeSelectionType
{
    eNone = 0,
    eInput = 1,
    eZone = 2,
    eGroup = 3,
    eInputZone = 4,
    eZoneZone = 5,
    eExpanderZone = 6,
};
}
using eCrossfadeSelectionType = nCrossfadeSelection::eCrossfadeSelectionType;

/// The crosspoint grid of the "Preset Crossfades" tab (modes 4 to 6): rows by columns of cells,
/// each a crosspoint that can be picked and shows its crossfade time. Works on a selection and a
/// driver list of its scene crossfade backend (borrowed; they outlive the grid). Axis items and
/// cells are its children (native ownership). GUI thread.
class cCrossfadeGridBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QObject* leftAxis READ leftAxis NOTIFY leftAxisChanged)
    Q_PROPERTY(QObject* topAxis READ topAxis NOTIFY topAxisChanged)
    Q_PROPERTY(QList<QObject*> cells READ cells NOTIFY cellsChanged)
    Q_PROPERTY(bool showing READ showing WRITE setShowing NOTIFY showingChanged)
    Q_PROPERTY(bool allowControls READ allowControls CONSTANT)
    Q_PROPERTY(bool showText READ showText CONSTANT)
    Q_PROPERTY(int rows READ rows NOTIFY cellsChanged)
    Q_PROPERTY(int columns READ columns NOTIFY cellsChanged)

public:
    /// The colours of a picked cell's text and an unpicked one's are the cell's own.
    cCrossfadeGridBackend(cConnectedUnit& unit, int mode, QList<bool>& selection, QList<cParamHubCCDriver*>& times,
                          QObject* parent);
    ~cCrossfadeGridBackend() override;

    QObject* leftAxis() const;
    QObject* topAxis() const;
    QList<QObject*> cells() const { return mCellObjects; }
    bool showing() const { return mShowing; }
    /// True rebuilds the grid.
    void setShowing(bool showing);
    bool allowControls() const { return false; }
    bool showText() const { return true; }
    int rows() const { return mRows; }
    int columns() const { return mColumns; }
    int Mode() const { return mMode; }

    Q_INVOKABLE bool valueAt(int Row, int Column) const;
    Q_INVOKABLE QString textAt(int Row, int Column) const;
    /// Toggles the crosspoint's pick; always false (no popup).
    Q_INVOKABLE bool clicked(int Row, int Column);
    /// Picks the line unless every cell of it is picked, then clears it. Lists of unequal length,
    /// or a cell outside the grid, do nothing.
    Q_INVOKABLE void shiftLineClick(QVector<int> Rows, QVector<int> Columns);
    Q_INVOKABLE bool shiftLineForbidRowDupes() const { return false; }
    Q_INVOKABLE bool shiftLineForbidColumnDupes() const { return false; }
    Q_INVOKABLE bool shiftBoxPermitted() const { return true; }
    Q_INVOKABLE void shiftBoxClick(int MinRow, int MinColumn, int Rows, int Columns);
    /// 1 when the click would pick the cells, 0 when it would clear them.
    Q_INVOKABLE int getLineColour(QVector<int> Rows, QVector<int> Columns) const;
    Q_INVOKABLE int getBoxColour(int MinRow, int MinColumn, int Rows, int Columns) const;
    /// Writes the time of every displayed, picked crosspoint.
    Q_INVOKABLE void setCrossfades(int NewValue);
    Q_INVOKABLE void deselectAll();
    Q_INVOKABLE void selectAll();

    void SetForMode();
    cIOGridCellBackend* CellAt(int row, int column) const;
    void SetValueAt(int row, int column, bool value);
    void SetValueAndCrossfadeTimeAt(int row, int column, bool value, UWORD time);
    void RefreshAt(int row, int column);
    void SetCells();
    /// A time of the grid's driver list changed (position i = row channel × mixes + zone).
    void CrossfadeTimeNotificationSlot(int i);

signals:
    void leftAxisChanged();
    void topAxisChanged();
    void cellsChanged();
    void showingChanged();

private:
    /// The selection and time index of a cell; -1 outside the grid.
    int EntryAt(int row, int column) const;
    void SetLeftAxisAsInputs();
    void SetLeftAxisAsZones();
    void SetLeftAxisAsExpanders();
    void SetTopAxisAsZones();
    void AddAxisChannels(bool left, bool inputs, int count);

    cConnectedUnit& mUnit;
    QList<bool>& mSelection;
    QList<cParamHubCCDriver*>& mTimes;
    cQmlObjectListModel<cIOGridLeftAxisItemBackend>* mLeftAxis;
    cQmlObjectListModel<cIOGridTopAxisItemBackend>* mTopAxis;
    QList<QObject*> mCellObjects;
    QList<cIOGridCellBackend*> mCells;
    QVector<int> mRowMap;
    QVector<int> mColumnMap;
    int mMode;
    int mRows = 0;
    int mColumns = 0;
    bool mShowing = false;
};

/// "sceneCrossfadeBackend": the "Preset Crossfades" tab's backend. Builds the selection grids
/// (inputs, zones, control groups) and the crosspoint grids, keeps the picks across tabs, and
/// writes crossfade times (frames of 20 ms, 0 to 1000) only through the mixer hubs' CC drivers.
/// QObject parent the system manager; GUI thread.
class cSceneCrossfadeBackend : public cQObjectCppOwned
{
    Q_OBJECT

public:
    static constexpr int kGroups = 32;
    static constexpr UWORD kMaxTime = 1000;
    // Parameter methods of the times on the mixer hubs.
    static constexpr UWORD kInputTimeBase = 0x7040;
    static constexpr UWORD kZoneTimeBase = 0x7180;
    static constexpr UWORD kGroupTimeBase = 0x72A0;
    static constexpr UWORD kCrosspointTimeBase = 0x3000;
    static constexpr UWORD kExpanderCrosspointTimeBase = 0x2000;
    static constexpr int kCrosspointRowStride = 64;

    /// Fills the selections and the input, zone and group time lists (crosspoint lists stay empty).
    cSceneCrossfadeBackend(cConnectedUnit& unit, QObject* parent);
    ~cSceneCrossfadeBackend() override;

    Q_INVOKABLE cGridSelectionBackend* createInputGrid();
    Q_INVOKABLE cGridSelectionBackend* createZoneGrid();
    Q_INVOKABLE cGridSelectionBackend* createGroupGrid();
    Q_INVOKABLE cCrossfadeGridBackend* createInputZoneGrid();
    Q_INVOKABLE cCrossfadeGridBackend* createZoneZoneGrid();
    Q_INVOKABLE cCrossfadeGridBackend* createExpanderZoneGrid();
    /// The time of the current list's driver at Index; nothing without a grid or out of range.
    Q_INVOKABLE void setCrossFadeTimeForItem(int TimeInFrames, int Index);
    Q_INVOKABLE void clearGrids();
    /// clearGrids, then every pick of every grid is cleared.
    Q_INVOKABLE void clearAllGrids();
    /// Whether the unit has echo-cancelled returns (the "AEC SR/Zone XPoint" tab).
    Q_INVOKABLE bool hasExpanderReturns() const;

    /// The selection grid item's text for channel i in the current mode.
    QString TextForItem(int i) const;
    void ConnectDrivers();
    void CrossfadeTimeNotificationSlot(int i);
    void UnregisterAndDeleteLater();

    int Mode() const { return mMode; }
    cGridSelectionBackend* SelectionGrid() const;
    cCrossfadeGridBackend* CrosspointGrid() const;
    const QList<cParamHubCCDriver*>& Times(int mode) const;
    const QList<bool>& Selection(int mode) const;
    /// "1.5s" for 75 frames; empty for 0.
    static QString TimeText(int frames);

private:
    cGridSelectionBackend* MakeSelectionGrid(int mode);
    cCrossfadeGridBackend* MakeCrosspointGrid(int mode);
    QList<bool>* SelectionOf(int mode);
    QList<cParamHubCCDriver*>* TimesOf(int mode);
    QObject* ChannelOf(int mode, int i) const;

    cConnectedUnit& mUnit;
    QList<bool> mInputSelection;
    QList<bool> mZoneSelection;
    QList<bool> mGroupSelection;
    QList<bool> mInputZoneSelection;
    QList<bool> mZoneZoneSelection;
    QList<bool> mExpanderZoneSelection;
    QList<cParamHubCCDriver*> mInputTimes;
    QList<cParamHubCCDriver*> mZoneTimes;
    QList<cParamHubCCDriver*> mGroupTimes;
    QList<cParamHubCCDriver*> mInputZoneTimes;
    QList<cParamHubCCDriver*> mZoneZoneTimes;
    QList<cParamHubCCDriver*> mExpanderZoneTimes;
    QPointer<cGridSelectionBackend> mSelectionGrid;
    QPointer<cCrossfadeGridBackend> mCrosspointGrid;
    int mMode = nCrossfadeSelection::eNone;
    QList<bool>* mCurrentSelection = nullptr;
    QList<cParamHubCCDriver*>* mCurrentTimes = nullptr;
    QList<QMetaObject::Connection> mConnections;
};
