/*
 * Builds check-box grids from two axis trees and keeps cell states, sums and visibility in step.
 * The grid's constructor flattens both trees, turns leaf numbers into flattened positions and
 * makes one cell per pair of nodes. Builders then load the leaf cells, and LeafInitCompleted turns
 * on the summing that later changes trigger through setStatusAt. Opening or closing a group
 * changes node visibility first, then cell visibility, which is derived from the nodes. A combined
 * object merges the root cells of several grids into one status and can set them all at once.
 */
#include "SystemManager/Scenes/SafesFilterGrid.h"

#include "VNNet/Core/DebugTrace.h"

// ---------------------------------------------------------------------------------------------
// Axis nodes

cCheckBoxGridAxisNode::cCheckBoxGridAxisNode(QString label, int leafNumber)
    : mLabel(std::move(label))
    , mLeafIndex(leafNumber)
{
    // Copied from the member, since the parameter has already been moved from.
    mLabelOneLine = mLabel;
    mLabelOneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// The list of pointers is copied, while the nodes themselves become Qt children of this group and
// are deleted with it.
cCheckBoxGridAxisNode::cCheckBoxGridAxisNode(QString label, QList<cCheckBoxGridAxisNode*>& children,
                                             bool childrenVisible)
    : mChildrenVisible(childrenVisible)
    , mLabel(std::move(label))
    , mChildren(children)
{
    mLabelOneLine = mLabel;
    mLabelOneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    for (cCheckBoxGridAxisNode* child : mChildren)
        child->setParent(this);
}

// Changes the flag only. The nodes beneath keep their old visibility until RecalculateVisibility
// runs, and the cells theirs until the grid's RecalculateCellVisibilities.
void cCheckBoxGridAxisNode::setChildrenVisible(bool visible)
{
    if (mChildrenVisible == visible)
        return;
    mChildrenVisible = visible;
    emit childrenVisibleChanged();
}

// Works from the bottom up: a child's list must be complete before it is appended here, so a node
// ends up with the indices of all leaves beneath it in tree order. Clearing first keeps a second
// call from doubling the entries.
void cCheckBoxGridAxisNode::ObtainLeafIndices()
{
    mLeafPositions.clear();
    if (mChildren.isEmpty()) {
        // A group made without children has no leaf index and stands for no column or row.
        if (mLeafIndex >= 0)
            mLeafPositions.append(mLeafIndex);
        return;
    }
    for (cCheckBoxGridAxisNode* child : mChildren) {
        child->ObtainLeafIndices();
        mLeafPositions.append(child->mLeafPositions);
    }
}

// Must run once, after ObtainLeafIndices: a second run would read positions as leaf indices. An
// entry the map doesn't cover becomes -1, which the cell loops skip.
void cCheckBoxGridAxisNode::RemapLeafIndices(const QList<int>& map)
{
    for (int& entry : mLeafPositions)
        entry = map.value(entry, -1);
    for (cCheckBoxGridAxisNode* child : mChildren)
        child->RemapLeafIndices(map);
}

// Pre-order, so the root lands at position 0 and a group directly before its descendants. The grid
// relies on this to find its root cell at 0, 0.
void cCheckBoxGridAxisNode::Flatten(QList<cCheckBoxGridAxisNode*>& list)
{
    list.append(this);
    for (cCheckBoxGridAxisNode* child : mChildren)
        child->Flatten(list);
}

// A result of -1 means that no leaf here bears an index; LeafMap then returns an empty list.
int cCheckBoxGridAxisNode::MaxLeafIndex() const
{
    int most = mChildren.isEmpty() ? mLeafIndex : -1;
    for (const cCheckBoxGridAxisNode* child : mChildren)
        most = std::max(most, child->MaxLeafIndex());
    return most;
}

void cCheckBoxGridAxisNode::SetDepth(int depth)
{
    mDepth = depth;
    for (cCheckBoxGridAxisNode* child : mChildren)
        child->SetDepth(depth + 1);
}

// A node shows only if its parent shows and is open, so closing a group hides the whole subtree.
// The open flags deeper down are left alone, and reopening the group brings back the earlier
// layout.
void cCheckBoxGridAxisNode::RecalculateVisibility(bool visible)
{
    if (mVisible != visible) {
        mVisible = visible;
        emit visibleChanged();
    }
    for (cCheckBoxGridAxisNode* child : mChildren)
        child->RecalculateVisibility(mVisible && mChildrenVisible);
}

void cCheckBoxGridAxisNode::clicked()
{
    if (isLeaf())
        return;
    setChildrenVisible(!mChildrenVisible);
    // The order matters: the flag feeds the node visibility, and the cells are then computed from
    // the nodes.
    RecalculateVisibility(true);
    if (mGrid)
        mGrid->RecalculateCellVisibilities();
}

// ---------------------------------------------------------------------------------------------
// Cells

cCheckBoxGridCell::cCheckBoxGridCell(cSafesFilterBackend& grid, int x, int y)
    : cQObjectCppOwned(&grid)
    , mGrid(grid)
    , mX(x)
    , mY(y)
{
}

void cCheckBoxGridCell::setVisible(bool visible)
{
    if (mVisible == visible)
        return;
    mVisible = visible;
    emit visibleChanged();
}

// Silent when nothing changes. The summing pass sets sum cells again after each change, so this
// keeps the signals to cells whose status really differs.
void cCheckBoxGridCell::setStatus(CheckBoxGridCellStatus status)
{
    if (mStatus == status)
        return;
    mStatus = status;
    emit cellStatusChanged();
}

// Goes through the grid instead of setting its own status, so that the leaf cells beneath and the
// sums above follow. A PARTIAL cell becomes checked.
void cCheckBoxGridCell::clicked()
{
    mGrid.setStatusAt(mX, mY, mStatus != CHECKED);
}

// ---------------------------------------------------------------------------------------------
// The grid

namespace {

/// Leaf index to flattened position, -1 where no leaf bears the index.
QList<int> LeafMap(const QList<cCheckBoxGridAxisNode*>& nodes, int maxLeafIndex)
{
    // Example: a root holding a group with leaves 0 and 1, then leaf 2, flattens to root 0, group
    // 1 and leaves at 2, 3 and 4, so the map is 2, 3, 4. If two leaves bear the same index, the
    // later position wins. The maximum must come from the same tree, because the write below is
    // not range-checked.
    QList<int> map;
    map.reserve(maxLeafIndex + 1);
    for (int n = 0; n <= maxLeafIndex; ++n)
        map.append(-1);
    for (int position = 0; position < nodes.size(); ++position) {
        const cCheckBoxGridAxisNode* node = nodes[position];
        if (node->isLeaf() && node->LeafIndex() >= 0)
            map[node->LeafIndex()] = position;
    }
    return map;
}

} // namespace

cSafesFilterBackend::cSafesFilterBackend(QObject* parent, QString label, cCheckBoxGridAxisNode* xRoot,
                                         cCheckBoxGridAxisNode* yRoot)
    : cQObjectCppOwned(parent)
    , mLabel(std::move(label))
    , mXRoot(xRoot)
    , mYRoot(yRoot)
    , mXNodes(new cQmlObjectListModel<cCheckBoxGridAxisNode>(this))
    , mYNodes(new cQmlObjectListModel<cCheckBoxGridAxisNode>(this))
{
    mXRoot->setParent(this);
    mYRoot->setParent(this);
    // Depth is a constant property without a change signal, so it is set before the nodes enter
    // the list models.
    for (cCheckBoxGridAxisNode* root : {mXRoot, mYRoot}) {
        root->ObtainLeafIndices();
        root->SetDepth(0);
    }
    mXRoot->Flatten(mXList);
    mYRoot->Flatten(mYList);
    mXNodes->append(mXList);
    mYNodes->append(mYList);
    for (cCheckBoxGridAxisNode* node : mXList)
        node->SetGrid(this);
    for (cCheckBoxGridAxisNode* node : mYList)
        node->SetGrid(this);
    mXLeafMap = LeafMap(mXList, mXRoot->MaxLeafIndex());
    mYLeafMap = LeafMap(mYList, mYRoot->MaxLeafIndex());
    // Only possible now: the maps need the flattened lists, and from here on LeafPositions can
    // index the cells directly.
    mXRoot->RemapLeafIndices(mXLeafMap);
    mYRoot->RemapLeafIndices(mYLeafMap);

    // Row by row, so the cell at x, y sits at y * width + x; with 5 columns, x 2 in row 3 is cell
    // 17. The other methods depend on this order.
    mCells.reserve(mXList.size() * mYList.size());
    for (int y = 0; y < mYList.size(); ++y)
        for (int x = 0; x < mXList.size(); ++x)
            mCells.append(new cCheckBoxGridCell(*this, x, y));

    // Nodes start out hidden. The roots are shown first and pass visibility down as far as the
    // open groups reach.
    mXRoot->RecalculateVisibility(true);
    mYRoot->RecalculateVisibility(true);
    RecalculateCellVisibilities();
}

cSafesFilterBackend::~cSafesFilterBackend()
{
    // The models first, so that the nodes going with the trees do not each shorten a list.
    delete mXNodes;
    delete mYNodes;
    mXNodes = nullptr;
    mYNodes = nullptr;
}

int cSafesFilterBackend::xAxisNodesTotalVisible() const
{
    int visible = 0;
    for (const cCheckBoxGridAxisNode* node : mXList)
        visible += node->visible() ? 1 : 0;
    return visible;
}

int cSafesFilterBackend::yAxisNodesTotalVisible() const
{
    int visible = 0;
    for (const cCheckBoxGridAxisNode* node : mYList)
        visible += node->visible() ? 1 : 0;
    return visible;
}

cCheckBoxGridCell* cSafesFilterBackend::CellAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= mXList.size() || y >= mYList.size())
        return nullptr;
    return mCells.value(y * mXList.size() + x);
}

void cSafesFilterBackend::SetLeafState(int xLeaf, int yLeaf, bool state)
{
    if (xLeaf < 0 || yLeaf < 0 || xLeaf >= mXLeafMap.size() || yLeaf >= mYLeafMap.size())
        return;
    const int x = mXLeafMap[xLeaf];
    const int y = mYLeafMap[yLeaf];
    // A gap in the leaf numbering: the index is within range, but no leaf bears it.
    if (x < 0 || y < 0)
        return;
    setStatusAt(x, y, state);
}

bool cSafesFilterBackend::GetLeafState(int xLeaf, int yLeaf) const
{
    if (xLeaf < 0 || yLeaf < 0 || xLeaf >= mXLeafMap.size() || yLeaf >= mYLeafMap.size()) {
        DEBUG_ERR_TRACE("GetLeafState error, XLeafIndex %d(%d) YLeafIndex %d(%d)", xLeaf, int(mXLeafMap.size()), yLeaf,
                        int(mYLeafMap.size()));
        return false;
    }
    const int x = mXLeafMap[xLeaf];
    const int y = mYLeafMap[yLeaf];
    if (x < 0 || y < 0)
        return false;
    const cCheckBoxGridCell* cell = CellAt(x, y);
    if (!cell) {
        DEBUG_ERR_TRACE("GetLeafState error, LeafCell not found");
        return false;
    }
    return cell->Status() == cCheckBoxGridCell::CHECKED;
}

// To be called once the builders have set their leaf cells. Until then setStatusAt skips the sums,
// which spares a pass over the whole grid for each leaf loaded, and rootCellStatusChanged is not
// emitted.
void cSafesFilterBackend::LeafInitCompleted()
{
    mInitialised = true;
    RecalculateNonLeafStatuses();
}

void cSafesFilterBackend::setStatusAt(int X, int Y, bool Checked)
{
    const cCheckBoxGridAxisNode* xNode = XNode(X);
    const cCheckBoxGridAxisNode* yNode = YNode(Y);
    if (!xNode || !yNode) {
        DEBUG_ERR_TRACE("Safes filter \"%s\": no cell at %d, %d (%d by %d)", qPrintable(mLabel), X, Y,
                        int(mXList.size()), int(mYList.size()));
        return;
    }
    const auto status = Checked ? cCheckBoxGridCell::CHECKED : cCheckBoxGridCell::UNCHECKED;
    const int width = mXList.size();
    // One loop serves leaves and groups, since a leaf's list holds just its own position. With 5
    // columns, a group over columns 2 and 3 set in leaf row 3 changes cells 17 and 18. Sum cells
    // are not touched here.
    for (int j : yNode->LeafPositions())
        for (int i : xNode->LeafPositions())
            if (i >= 0 && j >= 0)
                mCells[j * width + i]->setStatus(status);
    if (!mInitialised)
        return;
    RecalculateNonLeafStatuses();
}

void cSafesFilterBackend::toggleOpenX(int X)
{
    cCheckBoxGridAxisNode* node = XNode(X);
    if (!node) {
        DEBUG_ERR_TRACE("Safes filter \"%s\": no column %d of %d", qPrintable(mLabel), X, int(mXList.size()));
        return;
    }
    node->setChildrenVisible(!node->childrenVisible());
    node->RecalculateVisibility(true);
    RecalculateCellVisibilities();
}

void cSafesFilterBackend::toggleOpenY(int Y)
{
    cCheckBoxGridAxisNode* node = YNode(Y);
    if (!node) {
        DEBUG_ERR_TRACE("Safes filter \"%s\": no row %d of %d", qPrintable(mLabel), Y, int(mYList.size()));
        return;
    }
    node->setChildrenVisible(!node->childrenVisible());
    node->RecalculateVisibility(true);
    RecalculateCellVisibilities();
}

// Sums are read from leaf cells and never from other sums, so the order of the pass doesn't
// matter. The signal goes out after the pass, even if the root's status stayed the same.
void cSafesFilterBackend::RecalculateNonLeafStatuses()
{
    for (int y = 0; y < mYList.size(); ++y)
        for (int x = 0; x < mXList.size(); ++x)
            RecalculateNonLeafStatusAt(x, y);
    emit rootCellStatusChanged();
}

void cSafesFilterBackend::RecalculateNonLeafStatusAt(int x, int y)
{
    const cCheckBoxGridAxisNode* xNode = XNode(x);
    const cCheckBoxGridAxisNode* yNode = YNode(y);
    if (!xNode || !yNode || (xNode->isLeaf() && yNode->isLeaf()))
        return;
    const int width = mXList.size();
    bool checked = false;
    bool unchecked = false;
    for (int j : yNode->LeafPositions()) {
        if (j < 0)
            continue;
        for (int i : xNode->LeafPositions()) {
            if (i < 0)
                continue;
            if (mCells[j * width + i]->Status() == cCheckBoxGridCell::CHECKED)
                checked = true;
            else
                unchecked = true;
            // One cell of each kind settles the result, so the remaining leaves need not be read.
            if (checked && unchecked) {
                mCells[y * width + x]->setStatus(cCheckBoxGridCell::PARTIAL);
                return;
            }
        }
    }
    // Reached only without a mix. If no leaf cell lies beneath the pair, neither flag is set and
    // the sum counts as checked.
    mCells[y * width + x]->setStatus(unchecked ? cCheckBoxGridCell::UNCHECKED : cCheckBoxGridCell::CHECKED);
}

void cSafesFilterBackend::RecalculateCellVisibilities()
{
    // The list is rebuilt in row order from the nodes' current visibility, so those must be up to
    // date. Both signals wait until it is complete, so that listeners read matching counts and
    // cells.
    mVisibleCells.clear();
    const int width = mXList.size();
    for (int y = 0; y < mYList.size(); ++y) {
        const bool rowVisible = mYList[y]->visible();
        for (int x = 0; x < width; ++x) {
            cCheckBoxGridCell* cell = mCells[y * width + x];
            const bool visible = rowVisible && mXList[x]->visible();
            cell->setVisible(visible);
            if (visible)
                mVisibleCells.append(cell);
        }
    }
    emit axisNodesTotalVisibleChanged();
    emit cellsChanged();
}

// ---------------------------------------------------------------------------------------------
// The grids of a screen

cCombinedSafesFiltersBackend::cCombinedSafesFiltersBackend(QObject* parent, QList<cSafesFilterBackend*>& grids)
    : cQObjectCppOwned(parent)
    , mGrids(new cQmlObjectListModel<cSafesFilterBackend>(this))
{
    mGrids->append(grids);
    // The overall status is not stored but computed on each read, so a grid's signal is simply
    // passed on as a change.
    for (cSafesFilterBackend* grid : grids)
        connect(grid, &cSafesFilterBackend::rootCellStatusChanged, this,
                &cCombinedSafesFiltersBackend::statusAllChanged);
}

cCombinedSafesFiltersBackend::~cCombinedSafesFiltersBackend()
{
    // Deletion waits for the event loop, while the list model goes at once.
    for (cSafesFilterBackend* grid : mGrids->toList())
        grid->deleteLater();
    delete mGrids;
}

int cCombinedSafesFiltersBackend::statusAll() const
{
    const QList<cSafesFilterBackend*> grids = mGrids->toList();
    if (grids.isEmpty())
        return cCheckBoxGridCell::CHECKED;
    bool checked = false;
    bool unchecked = false;
    for (const cSafesFilterBackend* grid : grids) {
        const cCheckBoxGridCell* root = grid->rootCell();
        if (!root)
            continue;
        switch (root->Status()) {
        // A single partial grid makes the whole screen partial, whatever the others hold.
        case cCheckBoxGridCell::PARTIAL: return cCheckBoxGridCell::PARTIAL;
        case cCheckBoxGridCell::CHECKED: checked = true; break;
        case cCheckBoxGridCell::UNCHECKED: unchecked = true; break;
        }
    }
    // Grids that are uniform in themselves can still differ: one checked and one unchecked give
    // PARTIAL.
    if (checked && unchecked)
        return cCheckBoxGridCell::PARTIAL;
    return unchecked ? cCheckBoxGridCell::UNCHECKED : cCheckBoxGridCell::CHECKED;
}

void cCombinedSafesFiltersBackend::statusAllClick()
{
    // Decided once, before the loop, because setting the first grid may already change the overall
    // status. From PARTIAL everything becomes checked; only a fully checked screen is cleared.
    const bool check = statusAll() != cCheckBoxGridCell::CHECKED;
    for (cSafesFilterBackend* grid : mGrids->toList())
        grid->setStatusAt(0, 0, check);
}
