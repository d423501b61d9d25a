#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

#include <map>
#include <utility>
#include <vector>

class cAssignsHub;
class cConnectedUnit;
class cGridSelectionTabsBackend;
class cIOGridCellBackend;
class cIOGridLeftAxisItemBackend;
class cIOGridTopAxisItemBackend;
class QTimer;

/// The model behind the Assign screens: one matrix of on/off cells whose rows and columns are
/// inputs, zones, control groups or expander returns, in six modes (0 input to group, 1 zone to
/// group, 2 input to zone, 3 zone to zone, 4 crosspoint to group, 5 expander return to zone). It
/// reads and writes only through the assignment hub, builds its headers and cells when shown,
/// follows the hub's changes, turns clicks, shift-lines and boxes into assignment changes and
/// builds mode 4's control-group popups. A Qt child of the backends' parent (native ownership),
/// made and released by the per-unit object graph; borrows the unit and the hub. GUI thread.
class cAssignGridBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cQmlObjectListModelBase* leftAxis READ leftAxis NOTIFY leftAxisChanged FINAL)
    Q_PROPERTY(cQmlObjectListModelBase* topAxis READ topAxis NOTIFY topAxisChanged FINAL)
    Q_PROPERTY(QList<QObject*> cells READ cells NOTIFY cellsChanged FINAL)
    /// The headers of the built grid the cells are, kept with it (the axis models are refilled on
    /// every change of grid; a view that keeps these keeps its header delegates).
    Q_PROPERTY(QList<QObject*> leftHeaders READ leftHeaders NOTIFY cellsChanged FINAL)
    Q_PROPERTY(QList<QObject*> topHeaders READ topHeaders NOTIFY cellsChanged FINAL)
    /// Which built grid the cells are: a view that already shows that one keeps its delegates.
    Q_PROPERTY(int cellsId READ cellsId NOTIFY cellsChanged FINAL)
    Q_PROPERTY(int crosspointGroup READ crosspointGroup NOTIFY crosspointGroupChanged FINAL)
    Q_PROPERTY(bool showing READ showing WRITE setShowing NOTIFY showingChanged FINAL)
    Q_PROPERTY(bool allowControls READ allowControls NOTIFY allowControlsChanged FINAL)
    Q_PROPERTY(bool useControls READ useControls WRITE setUseControls NOTIFY useControlsChanged FINAL)
    Q_PROPERTY(bool showText READ showText NOTIFY showTextChanged FINAL)
    Q_PROPERTY(int mode READ mode NOTIFY allowControlsChanged FINAL)
    Q_PROPERTY(bool building READ building NOTIFY buildingChanged FINAL)

public:
    /// The application setting that keeps whether cells offer fader and mute.
    static const QString mAssignGridShowFaderMuteKey;
    static constexpr int kGroups = 32;
    /// The fader's network value of 0 dB.
    static constexpr unsigned kZeroDBCode = 0x8000;
    static constexpr int kRefreshDelayMs = 50;

    enum eMode
    {
        eInputToGroup = 0,
        eZoneToGroup = 1,
        eInputToZone = 2,
        eZoneToZone = 3,
        eCrosspointGroup = 4,
        eExpanderToZone = 5,
    };

    /// Reads the setting and follows the hub's six change signals; builds nothing yet.
    cAssignGridBackend(QObject* parent, cConnectedUnit& unit, cAssignsHub& hub);
    ~cAssignGridBackend() override;
    cAssignGridBackend(const cAssignGridBackend&) = delete;
    cAssignGridBackend& operator=(const cAssignGridBackend&) = delete;

    cQmlObjectListModelBase* leftAxis() const;
    cQmlObjectListModelBase* topAxis() const;
    QList<QObject*> cells() const { return mCellList; }
    QList<QObject*> leftHeaders() const { return mLeftHeaders; }
    QList<QObject*> topHeaders() const { return mTopHeaders; }
    int cellsId() const { return mCellsId; }
    int crosspointGroup() const { return mSelectedGroup; }
    bool showing() const { return mShowing; }
    void setShowing(bool showing);
    bool allowControls() const;
    bool useControls() const { return mUseControls; }
    void setUseControls(bool use);
    bool showText() const { return mShowText; }
    int mode() const { return mMode; }
    /// True from startBuilding until the next build of the headers and cells has ended.
    bool building() const { return mBuilding; }
    int Rows() const { return mRows; }
    int Columns() const { return mColumns; }

    /// The view is about to show the grid or change its mode: a large grid takes seconds to build,
    /// so the view draws that it is busy before it asks for it.
    Q_INVOKABLE void startBuilding();
    /// Whether the grid of a mode is kept as it would be built now: shown, it needs no busy sign.
    Q_INVOKABLE bool isKept(int mode) const;

    // The grid view's calls; coordinates outside the grid have no cell.
    Q_INVOKABLE bool valueAt(int Row, int Column) const;
    Q_INVOKABLE QString textAt(int Row, int Column) const;
    /// Asks the hub to toggle the cell's relation (the cell follows the hub's report); true asks
    /// the view for the crosspoint popup (mode 4's combined view).
    Q_INVOKABLE bool clicked(int Row, int Column);
    Q_INVOKABLE void set0dB(int Row, int Column);
    Q_INVOKABLE void setMInfdB(int Row, int Column);
    Q_INVOKABLE void toggleMute(int Row, int Column);
    Q_INVOKABLE void setForInputToZone();
    Q_INVOKABLE void setForZoneToZone();
    Q_INVOKABLE void setForInputToGroup();
    Q_INVOKABLE void setForZoneToGroup();
    Q_INVOKABLE void setForCrosspointGroup();
    Q_INVOKABLE void setForExpanderToZone();
    Q_INVOKABLE int getLineColour(QVector<int> Rows, QVector<int> Columns) const;
    Q_INVOKABLE cGridSelectionTabsBackend* shiftLineClick(QVector<int> Rows, QVector<int> Columns);
    Q_INVOKABLE bool shiftLineForbidRowDupes() const { return false; }
    Q_INVOKABLE bool shiftLineForbidColumnDupes() const { return false; }
    Q_INVOKABLE bool shiftBoxPermitted() const { return true; }
    Q_INVOKABLE int getBoxColour(int MinRow, int MinColumn, int Rows, int Columns) const;
    Q_INVOKABLE cGridSelectionTabsBackend* shiftBoxClick(int MinRow, int MinColumn, int Rows, int Columns);

    // Mode 4's control-group popups; the caller (QML) owns what they return.
    /// The picker of the group the grid shows ("Combined" for all).
    Q_INVOKABLE cGridSelectionTabsBackend* createCrosspointGroupSelectionGrid();
    /// The group-set editor of the crosspoint at the cell; null outside the grid or in other modes.
    Q_INVOKABLE cGridSelectionTabsBackend* clickedGridSelection(int Row, int Column);
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);
    /// Group numbers outside 0 to 31 are left out, with a report.
    Q_INVOKABLE void gridItemsChosen(int gridType, QList<int> chosen);

    /// The cell at row and column; null outside the grid.
    cIOGridCellBackend* CellAt(int row, int column) const;
    /// The crosspoints (input, zone) the last line or box in the combined view covered.
    const std::vector<std::pair<int, int>>& SavedLine() const { return mSavedLine; }
    const std::vector<std::pair<int, int>>& SavedBox() const { return mSavedBox; }
    /// The number of rebuilds so far (each makes new headers and cells).
    int Rebuilds() const { return mRebuilds; }
    /// The number of times the kept cells were updated in place (a grid shown again in its mode).
    int InPlaceRefreshes() const { return mInPlaceRefreshes; }

signals:
    void leftAxisChanged();
    void topAxisChanged();
    void cellsChanged();
    void crosspointGroupChanged();
    void showingChanged();
    void allowControlsChanged();
    void showTextChanged();
    void useControlsChanged();
    void buildingChanged();

public slots:
    void inputToZoneChangedSlot(int Input, int Zone);
    void expanderToZoneChangedSlot(int Expander, int Zone);
    void zoneToZoneChangedSlot(int ZoneFrom, int ZoneTo);
    void inputToGroupChangedSlot(int Input, int Group);
    void zoneToGroupChangedSlot(int Zone, int Group);
    void crosspointToGroupsChangedSlot(int Input, int Zone);
    void TimerSlotRefreshCurrentMode();
    /// One rebuild 50 ms on, while showing; calls before then join it.
    void ScheduleRefresh();

private:
    void SetMode(eMode mode);
    /// Shows the grid of the mode: the kept cells updated in place when they were built for it
    /// and the headers read the same, else a rebuild.
    void ShowGrid();
    /// What the headers of a mode show (channels, pairs, names, colours, groups).
    QStringList AxesSignature(int mode) const;
    bool RelationAt(int row, int column) const;
    void RefreshCellsInPlace();
    struct sBuiltGrid;
    /// Makes a kept grid the current one.
    void TakeBuilt(const sBuiltGrid& grid);
    void SetBuilding(bool building);
    void SetShowText(bool show);
    void SetCellAt(int row, int column, cIOGridCellBackend* cell);
    void SetValueAt(int row, int column, bool on);
    void SetForMode();
    void SetLeftAxisAsInputs();
    void SetLeftAxisAsZones();
    void SetLeftAxisAsExpanderReturns();
    void SetTopAxisAsZones();
    void SetTopAxisAsGroups();
    void SetCellsForInputToGroup();
    void SetCellsForZoneToGroup();
    void SetCellsForInputToZone();
    void SetCellsForZoneToZone();
    void SetCellsForCrosspointsByGroup();
    void SetCellsForExpanderToZone();
    /// Input and zone channels: one row or column per channel but right halves of stereo pairs.
    void AddChannelAxis(bool left, bool zones, int count);
    /// Cells of a crosspoint mode: on as relation says, with the drivers of the backend crosspoint
    /// gives (whose later drivers schedule a refresh).
    template <typename tRelation, typename tCrosspoint>
    void SetCellsForCrosspoints(tRelation relation, tCrosspoint crosspoint);
    /// The combined view's text: g + 1 for a crosspoint in exactly group g, else empty.
    QString CombinedText(int input, int zone) const;
    bool CrosspointOn(int input, int zone) const;
    bool Inside(int row, int column) const;
    int LeftEntity(int row) const;
    int TopEntity(int column) const;
    static int Lookup(const QVector<int>& map, int entity);
    /// Applies on to the relation of the cell as a click would; false for the combined view.
    void Apply(int row, int column, bool on);
    bool InCombinedView() const { return mMode == eCrosspointGroup && mSelectedGroup < 0; }
    bool CrosspointControlsMode() const;
    cGridSelectionTabsBackend* GroupSetEditor(const QString& title, int gridType,
                                              const std::vector<std::pair<int, int>>& targets);
    cGridSelectionTabsBackend* createCrosspointGroupSelectionGrid(const QString& title, int gridType);
    cGridSelectionTabsBackend* createCrosspointGroupLineSelectionGrid();
    cGridSelectionTabsBackend* createCrosspointGroupBoxSelectionGrid();

    cConnectedUnit& mUnit;
    cAssignsHub& mHub;
    cQmlObjectListModel<cIOGridLeftAxisItemBackend>* mLeftAxis;
    cQmlObjectListModel<cIOGridTopAxisItemBackend>* mTopAxis;
    QList<QObject*> mCellList;
    QList<QObject*> mLeftHeaders;
    QList<QObject*> mTopHeaders;
    QVector<cIOGridCellBackend*> mCellMatrix;
    QVector<int> mRowMap;
    QVector<int> mColumnMap;
    eMode mMode = eInputToGroup;
    int mSelectedGroup = -1;
    int mRows = 0;
    int mColumns = 0;
    bool mShowing = false;
    bool mBuilding = false;
    bool mRefreshPending = false;
    bool mShowText = false;
    // The crosspoints a line or box in the combined view covered, kept as (input, zone) so that
    // a rebuild before the popup answers cannot point them at other crosspoints.
    std::vector<std::pair<int, int>> mSavedLine;
    std::vector<std::pair<int, int>> mSavedBox;
    // The crosspoints the editor being built pre-selects the groups of.
    std::vector<std::pair<int, int>> mEditorTargets;
    bool mUseControls = false;
    QTimer* mRefreshTimer;
    int mRebuilds = 0;
    int mInPlaceRefreshes = 0;
    /// A mode's grid as built, kept while other modes show (headers and cells are children).
    struct sBuiltGrid
    {
        QList<QObject*> mLeft;
        QList<QObject*> mTop;
        QList<QObject*> mCells;
        QVector<cIOGridCellBackend*> mMatrix;
        QVector<int> mRowMap;
        QVector<int> mColumnMap;
        int mRows = 0;
        int mColumns = 0;
        QStringList mAxes; // what the headers showed
        int mId = 0;
        bool mStale = false; // new crosspoint drivers came: the cells hold their drivers
    };
    std::map<int, sBuiltGrid> mBuilt;
    int mCellsId = 0;
    int mLastCellsId = 0;
};
