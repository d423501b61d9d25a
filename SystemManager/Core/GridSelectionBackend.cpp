/*
 * Holds the state behind a popup of button grids and passes the user's choice to a result object.
 * Items sit in pages and pages in a tabs object, with Qt parenting for ownership and a list model
 * at each level for QML. A change in a page's row count travels up as sizeChanged, so the popup's
 * width and height follow. Choices and questions go out through CallResult, which looks the
 * receiver's method up by name at run time.
 */
#include "SystemManager/Core/GridSelectionBackend.h"

#include "SystemManager/Core/GridSelectionResult.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QMetaObject>

#include <algorithm>

cGridSelectionBackendItem::cGridSelectionBackendItem(QObject* parent, const QString& text, int param1, int param2,
                                                     bool initialSelected)
    : QObject(parent)
    , mText(text)
    , mInitialSelected(initialSelected)
    , mSelected(initialSelected)
    , mParam1(param1)
    , mParam2(param2)
{
}

void cGridSelectionBackendItem::setSelected(bool selected)
{
    if (mSelected == selected)
        return;
    mSelected = selected;
    emit selectedChanged();
}

void cGridSelectionBackendItem::setText(const QString& text)
{
    if (mText == text)
        return;
    mText = text;
    emit textChanged();
}

void cGridSelectionBackendItem::setHoveredInfo(const QString& info)
{
    if (mHoveredInfoString == info)
        return;
    mHoveredInfoString = info;
    emit hoveredInfoStringChanged();
}

void cGridSelectionBackendItem::SetDimmedText(bool dimmed)
{
    if (mDimmedText == dimmed)
        return;
    mDimmedText = dimmed;
    emit dimmedTextChanged();
}

void cGridSelectionBackendItem::SetBorderColour(const QColor& colour)
{
    // The flag is tested as well, so that a first call takes effect even if colour equals the
    // default-constructed mBorderColour.
    if (mHasBorderColour && mBorderColour == colour)
        return;
    mHasBorderColour = true;
    mBorderColour = colour;
    emit borderColourChanged();
}

cGridSelectionBackend::cGridSelectionBackend(QObject* parent, const QString& title, int columns, int itemWidth,
                                             int itemHeight, const QString& emptyInfoString, bool elideLabels)
    : QObject(parent)
    , mTitle(title)
    , mEmptyInfoString(emptyInfoString)
    , mColumns(columns)
    , mItemWidth(itemWidth)
    , mItemHeight(itemHeight)
    , mItems(new cQmlObjectListModel<cGridSelectionBackendItem>(this))
    , mElideLabels(elideLabels)
{
    // rows() is worked out from the item count on each read, so the model's count signal serves as
    // its change signal.
    connect(mItems, &cQmlObjectListModelBase::countChanged, this, &cGridSelectionBackend::rowsChanged);
}

cGridSelectionBackend::~cGridSelectionBackend()
{
    // The list first, so that it does not follow each item's destruction.
    delete mItems;
    // Items still parented to the page are deleted after this body, by ~QObject.
    mItems = nullptr;
}

int cGridSelectionBackend::rows() const
{
    if (mColumns <= 0)
        return 0;
    const int count = mItems->count();
    // Rounds up: 7 items in 3 columns give 2 full rows plus 1 for the remainder, so 3; 6 items
    // give exactly 2.
    return count / mColumns + (count % mColumns ? 1 : 0);
}

void cGridSelectionBackend::SetItems(const QList<cGridSelectionBackendItem*>& items)
{
    // Parenting comes first, so that the items already belong to the page when they enter the
    // model.
    for (cGridSelectionBackendItem* item : items)
        if (item)
            item->setParent(this);
    mItems->clear();
    mItems->append(items);
}

namespace {

// The enum runs from 0 to 4 without gaps, so a range check is enough: 3 is cast, while 5 or -1 is
// traced and becomes single selection. A mode added after the last one needs the upper bound
// moved.
eGridSelectionMode CheckedMode(int selectionMode, const QString& title)
{
    if (selectionMode >= nGridSelectionMode::eSingleSelection && selectionMode <= nGridSelectionMode::eChangedOnly)
        return eGridSelectionMode(selectionMode);
    DEBUG_ERR_TRACE("Grid selection \"%s\": unknown selection mode %d, single selection used", qPrintable(title),
                    selectionMode);
    return nGridSelectionMode::eSingleSelection;
}

} // namespace

// The mode is settled here and not changed later, which lets the mode properties be CONSTANT. The
// result object is not owned; its QPointer turns null when the object is destroyed.
cGridSelectionTabsBackend::cGridSelectionTabsBackend(QObject* parent, int gridType, int selectionMode,
                                                     const QString& title, QObject* resultObject, int initialTab,
                                                     const QString& topLevelChoice, bool topLevelChoiceActive,
                                                     int topLevelChoiceParam1, int topLevelChoiceParam2,
                                                     int minimumWidth, int minimumHeight)
    : QObject(parent)
    , mGridType(gridType)
    , mMode(CheckedMode(selectionMode, title))
    , mTitle(title)
    , mInitialTab(initialTab)
    , mTopLevelChoice(topLevelChoice)
    , mTopLevelChoiceActive(topLevelChoiceActive)
    , mTopLevelChoiceParam1(topLevelChoiceParam1)
    , mTopLevelChoiceParam2(topLevelChoiceParam2)
    , mGrids(new cQmlObjectListModel<cGridSelectionBackend>(this))
    , mResultObject(resultObject)
    , mMinimumWidth(minimumWidth)
    , mMinimumHeight(minimumHeight)
{
}

cGridSelectionTabsBackend::~cGridSelectionTabsBackend()
{
    // The model goes before the pages, which ~QObject deletes as children of this object.
    delete mGrids;
    mGrids = nullptr;
}

bool cGridSelectionTabsBackend::isChangedOnlyMode() const
{
    // In these two modes CallResult sends a list of states beside the parameters; in the other
    // multiple modes the parameters go alone.
    return mMode == nGridSelectionMode::eChangedOnlySingleParam || mMode == nGridSelectionMode::eChangedOnly;
}

bool cGridSelectionTabsBackend::isSingleParamMode() const
{
    return mMode == nGridSelectionMode::eMultipleSelectionSingleParam ||
           mMode == nGridSelectionMode::eChangedOnlySingleParam;
}

int cGridSelectionTabsBackend::TabWidth(int pages)
{
    // Seven pages keep 120 each (840 in all); eight would need 960, so each gets 900 / 8 = 112.
    // Zero pages give 120 without reaching the division.
    return pages > 0 && kTabWidth * pages > kTabsWidthLimit ? kTabsWidthLimit / pages : kTabWidth;
}

int cGridSelectionTabsBackend::width() const
{
    const QList<cGridSelectionBackend*> pages = Grids();
    const int n = int(pages.size());
    // Starts from the larger of the minimum and the tab bar, then grows to the widest page. Two
    // pages of 5 columns, items 100 by 40, in a multiple mode: tabs 240, page 500 + 40, so 540 if
    // the minimum is no larger.
    int result = std::max(mMinimumWidth, n * TabWidth(n));
    for (const cGridSelectionBackend* page : pages) {
        // Beside the grid, the column of row check boxes of the multiple modes.
        int pageWidth = page->columns() * page->itemWidth();
        // A height is added to a width on purpose: the check box column is reserved as wide as an
        // item is tall.
        if (!isSingleSelectionMode())
            pageWidth += page->itemHeight();
        result = std::max(result, pageWidth);
    }
    return result;
}

int cGridSelectionTabsBackend::height() const
{
    const QList<cGridSelectionBackend*> pages = Grids();
    int tallest = 0;
    for (const cGridSelectionBackend* page : pages) {
        // Above the grid, the row of column check boxes of the multiple modes.
        int pageHeight = page->itemHeight() * page->rows();
        if (!isSingleSelectionMode())
            pageHeight += page->itemHeight();
        tallest = std::max(tallest, pageHeight);
    }
    // The title, and the tab bar when there are tabs.
    tallest += pages.size() <= 1 ? 80 : 120;
    // Compared after the title space is added, so the minimum bounds the total and not the grid
    // alone.
    return std::max(tallest, mMinimumHeight);
}

// While this is false, refreshItems does nothing. chooseItem and applySelection switch it off, and
// neither turns it back on.
void cGridSelectionTabsBackend::setItemUpdatesActive(bool active)
{
    if (mItemUpdatesActive == active)
        return;
    mItemUpdatesActive = active;
    emit itemUpdatesActiveChanged();
}

void cGridSelectionTabsBackend::SetGrids(const QList<cGridSelectionBackend*>& grids)
{
    for (cGridSelectionBackend* page : grids) {
        if (!page)
            continue;
        page->setParent(this);
        // UniqueConnection keeps a page that is handed in again from sending sizeChanged twice for
        // one change.
        connect(page, &cGridSelectionBackend::rowsChanged, this, &cGridSelectionTabsBackend::sizeChanged,
                Qt::UniqueConnection);
    }
    mGrids->clear();
    mGrids->append(grids);
    // Sent once the model is filled, because width, height and tabWidth read the pages from it.
    // New pages need not emit rowsChanged themselves, so the signal is sent explicitly.
    emit sizeChanged();
}

// Returns whether the call took place, not what was answered; an answer is written to text when
// that is given. The grid type goes first, followed by two ints (single), by both lists (states
// given) or by params alone. The receiver's invokable method must match that shape, and return
// QString where text is asked for.
bool cGridSelectionTabsBackend::CallResult(const char* call, const QList<int>& params, const QList<bool>* states,
                                           bool single, QString* text)
{
    QObject* receiver = mResultObject.data();
    if (!receiver) {
        DEBUG_ERR_TRACE("Grid selection \"%s\": no result object for %s", qPrintable(mTitle), call);
        return false;
    }
    bool called = false;
    if (single) {
        // value() yields 0 for an absent entry, so a short list stays within bounds.
        const int param1 = params.value(0);
        const int param2 = params.value(1);
        // The direct connection runs the method before invokeMethod returns. The argument macros
        // carry only addresses, and the answer must be in text by then.
        called = text ? QMetaObject::invokeMethod(receiver, call, Qt::DirectConnection, Q_RETURN_ARG(QString, *text),
                                                  Q_ARG(int, mGridType), Q_ARG(int, param1), Q_ARG(int, param2))
                      : QMetaObject::invokeMethod(receiver, call, Qt::DirectConnection, Q_ARG(int, mGridType),
                                                  Q_ARG(int, param1), Q_ARG(int, param2));
    } else if (states) {
        called = text ? QMetaObject::invokeMethod(receiver, call, Qt::DirectConnection, Q_RETURN_ARG(QString, *text),
                                                  Q_ARG(int, mGridType), Q_ARG(QList<int>, params),
                                                  Q_ARG(QList<bool>, *states))
                      : QMetaObject::invokeMethod(receiver, call, Qt::DirectConnection, Q_ARG(int, mGridType),
                                                  Q_ARG(QList<int>, params), Q_ARG(QList<bool>, *states));
    } else {
        called = text ? QMetaObject::invokeMethod(receiver, call, Qt::DirectConnection, Q_RETURN_ARG(QString, *text),
                                                  Q_ARG(int, mGridType), Q_ARG(QList<int>, params))
                      : QMetaObject::invokeMethod(receiver, call, Qt::DirectConnection, Q_ARG(int, mGridType),
                                                  Q_ARG(QList<int>, params));
    }
    // invokeMethod also fails when the name exists but its argument or return types do not match.
    if (!called)
        DEBUG_ERR_TRACE("Grid selection \"%s\": the result object %s has no %s", qPrintable(mTitle),
                        receiver->metaObject()->className(), call);
    return called;
}

QString cGridSelectionTabsBackend::confirmationForItem(int param1, int param2)
{
    QString text;
    // The flag is tested first, so a receiver without this method is neither called nor traced
    // when no confirmation is wanted. A failed call leaves an empty text.
    if (mMayNeedConfirm && !CallResult("shouldConfirmGridItemChosen", {param1, param2}, nullptr, true, &text))
        text.clear();
    return text;
}

bool cGridSelectionTabsBackend::chooseItem(int param1, int param2)
{
    // Switched off before the synchronous call, so that a refreshItems triggered from within
    // gridItemChosen returns at once.
    setItemUpdatesActive(false);
    return CallResult("gridItemChosen", {param1, param2}, nullptr, true, nullptr);
}

QString cGridSelectionTabsBackend::validationForSelection(bool topLevelOn)
{
    QString text;
    if (!mHasValidation || isSingleSelectionMode())
        return text;
    // Assembled anew on each call, so validation, confirmation and applySelection each work on the
    // selection as it stands at that moment.
    const sGridSelectionResult result = AssembleGridSelection(*this, topLevelOn);
    const bool changedOnly = isChangedOnlyMode();
    // Name and argument shape switch together: the Changed method receives the states, the Chosen
    // method does not.
    if (!CallResult(changedOnly ? "validateGridItemsChanged" : "validateGridItemsChosen", result.params,
                    changedOnly ? &result.states : nullptr, false, &text))
        text.clear();
    return text;
}

QString cGridSelectionTabsBackend::confirmationForSelection(bool topLevelOn)
{
    QString text;
    // Single selection asks through confirmationForItem instead.
    if (!mMayNeedConfirm || isSingleSelectionMode())
        return text;
    const sGridSelectionResult result = AssembleGridSelection(*this, topLevelOn);
    const bool changedOnly = isChangedOnlyMode();
    if (!CallResult(changedOnly ? "shouldConfirmGridItemsChanged" : "shouldConfirmGridItemsChosen", result.params,
                    changedOnly ? &result.states : nullptr, false, &text))
        text.clear();
    return text;
}

bool cGridSelectionTabsBackend::applySelection(bool topLevelOn)
{
    // The two queries above quietly return an empty text in this mode; here it is reported as an
    // error, since chooseItem is the call for a single selection.
    if (isSingleSelectionMode()) {
        DEBUG_ERR_TRACE("Grid selection \"%s\": a single selection has no selection to apply", qPrintable(mTitle));
        return false;
    }
    // Taken before updates are switched off, so handlers of itemUpdatesActiveChanged cannot alter
    // what is reported.
    const sGridSelectionResult result = AssembleGridSelection(*this, topLevelOn);
    setItemUpdatesActive(false);
    const bool changedOnly = isChangedOnlyMode();
    return CallResult(changedOnly ? "gridItemsChanged" : "gridItemsChosen", result.params,
                      changedOnly ? &result.states : nullptr, false, nullptr);
}

void cGridSelectionTabsBackend::refreshItems()
{
    QObject* receiver = mResultObject.data();
    if (!mItemUpdatesActive || !receiver)
        return;
    // Grids() and Items() return lists by value, so the loops are not disturbed if updateGridItem
    // alters a model's list.
    for (const cGridSelectionBackend* page : Grids()) {
        for (cGridSelectionBackendItem* item : page->Items()) {
            // The item travels as a plain QObject*, so the receiver's method must declare that
            // type and cast it to reach the item's setters.
            if (!QMetaObject::invokeMethod(receiver, "updateGridItem", Qt::DirectConnection, Q_ARG(QObject*, item),
                                           Q_ARG(int, mGridType))) {
                DEBUG_ERR_TRACE("Grid selection \"%s\": the result object %s has no updateGridItem", qPrintable(mTitle),
                                receiver->metaObject()->className());
                // One failure ends the whole refresh; otherwise a receiver lacking the method
                // would be traced once per item.
                return;
            }
        }
    }
}

void cGridSelectionTabsBackend::SetInitialTab(int tab)
{
    if (tab == mInitialTab)
        return;
    mInitialTab = tab;
    emit initialTabChanged();
}
