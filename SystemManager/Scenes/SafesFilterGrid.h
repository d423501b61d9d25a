#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"

#include <QtCore/QList>
#include <QtCore/QString>

class cSafesFilterBackend;

/// One node of a check-box grid's axis: a leaf (a row or column of check boxes, addressed by its
/// leaf index) or a group of nodes that sums up the boxes beneath it. A group owns its children
/// (their Qt parent); the grid owns the roots. GUI thread.
class cCheckBoxGridAxisNode : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(bool childrenVisible READ childrenVisible NOTIFY childrenVisibleChanged)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString labelOneLine READ labelOneLine CONSTANT)
    Q_PROPERTY(int depth READ depth CONSTANT)
    Q_PROPERTY(bool isLeaf READ isLeaf CONSTANT)

public:
    /// A leaf.
    cCheckBoxGridAxisNode(QString label, int leafNumber);
    /// A group (leaf index -1); takes the children as its own.
    cCheckBoxGridAxisNode(QString label, QList<cCheckBoxGridAxisNode*>& children, bool childrenVisible);

    bool visible() const { return mVisible; }
    bool childrenVisible() const { return mChildrenVisible; }
    void setChildrenVisible(bool visible);
    QString label() const { return mLabel; }
    QString labelOneLine() const { return mLabelOneLine; }
    int depth() const { return mDepth; }
    bool isLeaf() const { return mChildren.isEmpty(); }
    int LeafIndex() const { return mLeafIndex; }
    const QList<cCheckBoxGridAxisNode*>& Children() const { return mChildren; }
    /// Leaf indices until RemapLeafIndices, flattened positions after it.
    const QList<int>& LeafPositions() const { return mLeafPositions; }
    cSafesFilterBackend* Grid() const { return mGrid; }
    void SetGrid(cSafesFilterBackend* grid) { mGrid = grid; }

    void ObtainLeafIndices();
    void RemapLeafIndices(const QList<int>& map);
    void Flatten(QList<cCheckBoxGridAxisNode*>& list);
    int MaxLeafIndex() const;
    void SetDepth(int depth);
    void RecalculateVisibility(bool visible);

    /// A group opens or closes; a leaf does nothing.
    Q_INVOKABLE void clicked();

signals:
    void visibleChanged();
    void childrenVisibleChanged();

private:
    bool mVisible = false;
    bool mChildrenVisible = false;
    QString mLabel;
    QString mLabelOneLine;
    int mLeafIndex = -1;
    QList<cCheckBoxGridAxisNode*> mChildren;
    QList<int> mLeafPositions;
    int mDepth = 0;
    cSafesFilterBackend* mGrid = nullptr;
};

/// One check box of a grid (a leaf cell) or the sum of the boxes beneath a pair of nodes. Child of
/// its grid; GUI thread.
class cCheckBoxGridCell : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(int cellStatus READ cellStatus NOTIFY cellStatusChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(int x READ x CONSTANT)
    Q_PROPERTY(int y READ y CONSTANT)

public:
    enum CheckBoxGridCellStatus
    {
        CHECKED = 0,
        UNCHECKED = 1,
        PARTIAL = 2,
    };
    Q_ENUM(CheckBoxGridCellStatus)

    cCheckBoxGridCell(cSafesFilterBackend& grid, int x, int y);

    int cellStatus() const { return mStatus; }
    CheckBoxGridCellStatus Status() const { return mStatus; }
    bool visible() const { return mVisible; }
    int x() const { return mX; }
    int y() const { return mY; }
    void setVisible(bool visible);
    void setStatus(CheckBoxGridCellStatus status);

    /// Checked becomes unchecked, anything else checked, with every leaf cell beneath.
    Q_INVOKABLE void clicked();

signals:
    void visibleChanged();
    void cellStatusChanged();

private:
    cSafesFilterBackend& mGrid;
    bool mVisible = false;
    CheckBoxGridCellStatus mStatus = UNCHECKED;
    const int mX;
    const int mY;
};

/// One check-box grid of a recall-scope screen: two axis trees flattened in pre-order, a cell
/// for every pair of flattened nodes (row by row), leaf cells set by the builders and the user,
/// sum cells computed from them. Owns its trees, cells and list models; GUI thread.
class cSafesFilterBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cQmlObjectListModelBase* xAxisNodes READ xAxisNodes CONSTANT)
    Q_PROPERTY(cQmlObjectListModelBase* yAxisNodes READ yAxisNodes CONSTANT)
    Q_PROPERTY(QList<QObject*> cells READ cells NOTIFY cellsChanged)
    Q_PROPERTY(int xAxisNodesTotalVisible READ xAxisNodesTotalVisible NOTIFY axisNodesTotalVisibleChanged)
    Q_PROPERTY(int yAxisNodesTotalVisible READ yAxisNodesTotalVisible NOTIFY axisNodesTotalVisibleChanged)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QObject* rootCell READ rootCellObject CONSTANT)

public:
    /// Takes both trees as its own.
    cSafesFilterBackend(QObject* parent, QString label, cCheckBoxGridAxisNode* xRoot, cCheckBoxGridAxisNode* yRoot);
    ~cSafesFilterBackend() override;

    cQmlObjectListModelBase* xAxisNodes() const { return mXNodes; }
    cQmlObjectListModelBase* yAxisNodes() const { return mYNodes; }
    QList<QObject*> cells() const { return mVisibleCells; }
    int xAxisNodesTotalVisible() const;
    int yAxisNodesTotalVisible() const;
    QString label() const { return mLabel; }
    cCheckBoxGridCell* rootCell() const { return mCells.isEmpty() ? nullptr : mCells.first(); }
    QObject* rootCellObject() const { return rootCell(); }

    int NumberOfXNodes() const { return mXList.size(); }
    int NumberOfYNodes() const { return mYList.size(); }
    cCheckBoxGridAxisNode* XNode(int x) const { return mXList.value(x); }
    cCheckBoxGridAxisNode* YNode(int y) const { return mYList.value(y); }
    const QList<int>& XLeafMap() const { return mXLeafMap; }
    const QList<int>& YLeafMap() const { return mYLeafMap; }
    int NumberOfCells() const { return mCells.size(); }
    bool Initialised() const { return mInitialised; }

    void SetLeafState(int xLeaf, int yLeaf, bool state);
    bool GetLeafState(int xLeaf, int yLeaf) const;
    void LeafInitCompleted();
    /// Null outside the axes.
    cCheckBoxGridCell* CellAt(int x, int y) const;

    Q_INVOKABLE void setStatusAt(int X, int Y, bool Checked);
    Q_INVOKABLE void toggleOpenX(int X);
    Q_INVOKABLE void toggleOpenY(int Y);

    void RecalculateNonLeafStatuses();
    void RecalculateNonLeafStatusAt(int x, int y);
    void RecalculateCellVisibilities();

signals:
    void axisNodesTotalVisibleChanged();
    void cellsChanged();
    void rootCellStatusChanged();

private:
    QString mLabel;
    cCheckBoxGridAxisNode* mXRoot;
    cCheckBoxGridAxisNode* mYRoot;
    cQmlObjectListModel<cCheckBoxGridAxisNode>* mXNodes;
    cQmlObjectListModel<cCheckBoxGridAxisNode>* mYNodes;
    QList<cCheckBoxGridAxisNode*> mXList;
    QList<cCheckBoxGridAxisNode*> mYList;
    QList<cCheckBoxGridCell*> mCells;
    QList<QObject*> mVisibleCells;
    QList<int> mXLeafMap;
    QList<int> mYLeafMap;
    bool mInitialised = false;
};

/// The grids of one recall-scope screen and their overall status. Deletes its grids (later, in
/// the event loop) when it goes; GUI thread.
class cCombinedSafesFiltersBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cQmlObjectListModelBase* safesFiltersBackends READ safesFiltersBackends CONSTANT)
    Q_PROPERTY(int statusAll READ statusAll NOTIFY statusAllChanged)

public:
    cCombinedSafesFiltersBackend(QObject* parent, QList<cSafesFilterBackend*>& grids);
    ~cCombinedSafesFiltersBackend() override;

    cQmlObjectListModelBase* safesFiltersBackends() const { return mGrids; }
    QList<cSafesFilterBackend*> Grids() const { return mGrids->toList(); }
    int statusAll() const;
    Q_INVOKABLE void statusAllClick();

signals:
    void statusAllChanged();

private:
    cQmlObjectListModel<cSafesFilterBackend>* mGrids;
};
