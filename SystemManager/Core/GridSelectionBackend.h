#pragma once

#include "QtGUIComponents/QmlObjectListModel.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QColor>

/// How a grid-selection popup lets the user choose and what it reports.
namespace nGridSelectionMode {
enum eGridSelectionMode
{
    eSingleSelection = 0,
    eMultipleSelectionSingleParam = 1,
    eMultipleSelection = 2,
    eChangedOnlySingleParam = 3,
    eChangedOnly = 4,
};
}
using eGridSelectionMode = nGridSelectionMode::eGridSelectionMode;

/// One button of a grid-selection page: its label and state, and the two integers that say what it
/// stands for (the popup never interprets them). A Qt child of its page; GUI thread.
class cGridSelectionBackendItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool initialSelected READ initialSelected CONSTANT)
    Q_PROPERTY(bool selectable READ selectable CONSTANT)
    Q_PROPERTY(bool highlighted READ highlighted CONSTANT)
    Q_PROPERTY(bool visible READ visible CONSTANT)
    Q_PROPERTY(int param1 READ param1 CONSTANT)
    Q_PROPERTY(int param2 READ param2 CONSTANT)
    Q_PROPERTY(int minimumPixelSize READ minimumPixelSize CONSTANT)
    Q_PROPERTY(bool dimmedText READ dimmedText NOTIFY dimmedTextChanged)
    Q_PROPERTY(QString hoveredInfoString READ hoveredInfoString NOTIFY hoveredInfoStringChanged)
    Q_PROPERTY(bool hasBorderColour READ hasBorderColour NOTIFY borderColourChanged)
    Q_PROPERTY(QColor borderColour READ borderColour NOTIFY borderColourChanged)

public:
    /// An item at its start: selectable, visible, not highlighted, selected as given (which is
    /// also the state the changed-only modes compare against).
    cGridSelectionBackendItem(QObject* parent, const QString& text, int param1, int param2,
                              bool initialSelected = false);

    QString text() const { return mText; }
    bool selected() const { return mSelected; }
    bool initialSelected() const { return mInitialSelected; }
    bool selectable() const { return mSelectable; }
    bool highlighted() const { return mHighlighted; }
    bool visible() const { return mVisible; }
    int param1() const { return mParam1; }
    int param2() const { return mParam2; }
    int minimumPixelSize() const { return mMinimumPixelSize; }
    bool dimmedText() const { return mDimmedText; }
    QString hoveredInfoString() const { return mHoveredInfoString; }
    bool hasBorderColour() const { return mHasBorderColour; }
    QColor borderColour() const { return mBorderColour; }

    // Each setter emits its notify signal only on a change.
    void setSelected(bool selected);
    void setText(const QString& text);
    void setHoveredInfo(const QString& info);
    void SetDimmedText(bool dimmed);
    /// Gives the item a border in colour (hasBorderColour becomes true).
    void SetBorderColour(const QColor& colour);

    // Set by the builder before the popup shows the item.
    void SetSelectable(bool selectable) { mSelectable = selectable; }
    void SetHighlighted(bool highlighted) { mHighlighted = highlighted; }
    void SetVisible(bool visible) { mVisible = visible; }
    void SetMinimumPixelSize(int size) { mMinimumPixelSize = size; }

signals:
    void selectedChanged();
    void textChanged();
    void dimmedTextChanged();
    void hoveredInfoStringChanged();
    void borderColourChanged();

private:
    QString mText;
    bool mInitialSelected;
    bool mSelected;
    bool mSelectable = true;
    bool mHighlighted = false;
    bool mVisible = true;
    int mParam1;
    int mParam2;
    int mMinimumPixelSize = 10;
    bool mDimmedText = false;
    QString mHoveredInfoString;
    bool mHasBorderColour = false;
    QColor mBorderColour;
};

/// One page (tab) of a grid-selection popup: a row-major grid of items of one size. A Qt child of
/// its tabs object, owning its items; GUI thread.
class cGridSelectionBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString emptyInfoString READ emptyInfoString CONSTANT)
    Q_PROPERTY(int columns READ columns CONSTANT)
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int itemWidth READ itemWidth CONSTANT)
    Q_PROPERTY(int itemHeight READ itemHeight CONSTANT)
    Q_PROPERTY(cQmlObjectListModelBase* items READ items CONSTANT)
    Q_PROPERTY(bool elideLabels READ elideLabels CONSTANT)

public:
    cGridSelectionBackend(QObject* parent, const QString& title, int columns, int itemWidth, int itemHeight,
                          const QString& emptyInfoString = QString(), bool elideLabels = false);
    ~cGridSelectionBackend() override;

    QString title() const { return mTitle; }
    QString emptyInfoString() const { return mEmptyInfoString; }
    int columns() const { return mColumns; }
    /// Items / columns, rounded up; 0 without items (or without columns).
    int rows() const;
    int itemWidth() const { return mItemWidth; }
    int itemHeight() const { return mItemHeight; }
    cQmlObjectListModelBase* items() const { return mItems; }
    bool elideLabels() const { return mElideLabels; }

    /// Replaces the page's items; the page takes them as Qt children.
    void SetItems(const QList<cGridSelectionBackendItem*>& items);
    QList<cGridSelectionBackendItem*> Items() const { return mItems->toList(); }

signals:
    void rowsChanged();

private:
    QString mTitle;
    QString mEmptyInfoString;
    int mColumns;
    int mItemWidth;
    int mItemHeight;
    cQmlObjectListModel<cGridSelectionBackendItem>* mItems;
    bool mElideLabels;
};

/// The model of one grid-selection popup: its pages, mode, title and the optional top-level choice,
/// with the calls the popup makes on its result object. Made without a parent by a builder's
/// invokable, so the QML engine owns it and deletes it once the popup drops it; GUI thread.
class cGridSelectionTabsBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(cQmlObjectListModelBase* grids READ grids CONSTANT)
    Q_PROPERTY(int mode READ mode CONSTANT)
    Q_PROPERTY(bool isSingleSelectionMode READ isSingleSelectionMode CONSTANT)
    Q_PROPERTY(bool isChangedOnlyMode READ isChangedOnlyMode CONSTANT)
    Q_PROPERTY(bool isSingleParamMode READ isSingleParamMode CONSTANT)
    Q_PROPERTY(bool hasTopLevelChoice READ hasTopLevelChoice CONSTANT)
    Q_PROPERTY(bool topLevelChoiceActive READ topLevelChoiceActive CONSTANT)
    Q_PROPERTY(int topLevelChoiceParam1 READ topLevelChoiceParam1 CONSTANT)
    Q_PROPERTY(int topLevelChoiceParam2 READ topLevelChoiceParam2 CONSTANT)
    Q_PROPERTY(QString topLevelChoice READ topLevelChoice CONSTANT)
    Q_PROPERTY(int width READ width NOTIFY sizeChanged)
    Q_PROPERTY(int height READ height NOTIFY sizeChanged)
    Q_PROPERTY(int tabWidth READ tabWidth NOTIFY sizeChanged)
    Q_PROPERTY(int initialTab READ initialTab NOTIFY initialTabChanged)
    Q_PROPERTY(int gridType READ gridType CONSTANT)
    Q_PROPERTY(bool mayNeedConfirm READ mayNeedConfirm CONSTANT)
    Q_PROPERTY(bool hasValidation READ hasValidation CONSTANT)
    Q_PROPERTY(bool itemUpdatesActive READ itemUpdatesActive WRITE setItemUpdatesActive NOTIFY itemUpdatesActiveChanged)

public:
    /// Tab width of a popup with few pages; from eight pages on they share 900 pixels.
    static constexpr int kTabWidth = 120;
    static constexpr int kTabsWidthLimit = 900;

    /// selectionMode is an eGridSelectionMode; an unknown value is reported and taken as single
    /// selection.
    cGridSelectionTabsBackend(QObject* parent, int gridType, int selectionMode, const QString& title,
                              QObject* resultObject, int initialTab = 0, const QString& topLevelChoice = QString(),
                              bool topLevelChoiceActive = false, int topLevelChoiceParam1 = 0,
                              int topLevelChoiceParam2 = 0, int minimumWidth = 0, int minimumHeight = 0);
    ~cGridSelectionTabsBackend() override;

    QString title() const { return mTitle; }
    cQmlObjectListModelBase* grids() const { return mGrids; }
    int mode() const { return mMode; }
    eGridSelectionMode Mode() const { return mMode; }
    bool isSingleSelectionMode() const { return mMode == nGridSelectionMode::eSingleSelection; }
    bool isChangedOnlyMode() const;
    bool isSingleParamMode() const;
    bool hasTopLevelChoice() const { return !mTopLevelChoice.isEmpty(); }
    bool topLevelChoiceActive() const { return mTopLevelChoiceActive; }
    int topLevelChoiceParam1() const { return mTopLevelChoiceParam1; }
    int topLevelChoiceParam2() const { return mTopLevelChoiceParam2; }
    QString topLevelChoice() const { return mTopLevelChoice; }
    int width() const;
    int height() const;
    int initialTab() const { return mInitialTab; }
    /// Emits initialTabChanged when it differs.
    void SetInitialTab(int tab);
    int gridType() const { return mGridType; }
    bool mayNeedConfirm() const { return mMayNeedConfirm; }
    bool hasValidation() const { return mHasValidation; }
    bool itemUpdatesActive() const { return mItemUpdatesActive; }
    void setItemUpdatesActive(bool active);

    /// The width of each tab for pages pages.
    static int TabWidth(int pages);
    int tabWidth() const { return TabWidth(mGrids->count()); }

    void SetMayNeedConfirm(bool needed) { mMayNeedConfirm = needed; }
    void SetHasValidation(bool validation) { mHasValidation = validation; }
    /// Replaces the pages; the tabs object takes them as Qt children.
    void SetGrids(const QList<cGridSelectionBackend*>& grids);
    QList<cGridSelectionBackend*> Grids() const { return mGrids->toList(); }

    /// The receiver of the results; null once it is gone.
    Q_INVOKABLE QObject* resultObject() const { return mResultObject; }

    // The popup's calls. Each returns what the result object answered; a result object without
    // the call it needs is reported, and the selection then goes through unconfirmed (or, for
    // the result call itself, the call returns false).

    /// Single selection: the confirmation text for a click on the item (or the top-level button)
    /// with these parameters; empty unless mayNeedConfirm.
    Q_INVOKABLE QString confirmationForItem(int param1, int param2);
    /// Single selection: stops item updates and reports the click.
    Q_INVOKABLE bool chooseItem(int param1, int param2);
    /// Multiple selection: the validation text of the current selection, topLevelOn being the
    /// state of the top-level toggle; empty unless hasValidation.
    Q_INVOKABLE QString validationForSelection(bool topLevelOn);
    /// Multiple selection: the confirmation text of the current selection; empty unless
    /// mayNeedConfirm.
    Q_INVOKABLE QString confirmationForSelection(bool topLevelOn);
    /// Multiple selection: stops item updates and reports the selection (modes 1 and 2) or the
    /// changes (modes 3 and 4).
    Q_INVOKABLE bool applySelection(bool topLevelOn);
    /// Asks the result object to refresh every item, while item updates are active.
    Q_INVOKABLE void refreshItems();

signals:
    /// A builder connects its own change signals here while the popup is open.
    void updateGridItems();
    void initialTabChanged();
    void itemUpdatesActiveChanged();
    void sizeChanged();

private:
    bool CallResult(const char* call, const QList<int>& params, const QList<bool>* states, bool single, QString* text);

    int mGridType;
    eGridSelectionMode mMode;
    QString mTitle;
    int mInitialTab;
    QString mTopLevelChoice;
    bool mTopLevelChoiceActive;
    int mTopLevelChoiceParam1;
    int mTopLevelChoiceParam2;
    cQmlObjectListModel<cGridSelectionBackend>* mGrids;
    QPointer<QObject> mResultObject;
    int mMinimumWidth;
    int mMinimumHeight;
    bool mMayNeedConfirm = false;
    bool mHasValidation = false;
    bool mItemUpdatesActive = true;
};
