// The grid-selection popup (GridSelectionTabs.qml with its pages) headless, from the program's
// resources, driven by mouse clicks against a builder that is also the result object, as the
// editor's backends are. The model goes to the QML engine, which deletes it once the popup has
// dropped it. Any QML warning fails.
#include "QtGUIComponents/Common/ThemeColours.h"
#include "SystemManager/Core/GridSelectionBackend.h"

#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace GridSelectionPageTest {
namespace {

/// Builds a source-selection popup ("Inputs" with a stereo pair's hidden right half, and "Zones")
/// and records what the popup reports, as an editor backend does.
class cSourceGridBuilder : public QObject
{
    Q_OBJECT

public:
    // Passed to the model when it is built and expected back in each report and refresh, so a
    // popup that mixed up or dropped the grid type fails in Record or updateGridItem.
    static constexpr int kGridType = 5;

    // For a single choice, params holds that item's two parameters. Only gridItemsChanged fills
    // states, with one entry per changed item and not per parameter.
    struct sCall
    {
        QString call;
        QList<int> params;
        QList<bool> states;
    };

    // Read once by createSourceGrid, so it has to be set before the popup is opened. Open does
    // that from its argument.
    int mode = 0;
    // A text that is not empty does two jobs: it makes createSourceGrid tell the model to ask for
    // confirmation, and it is the answer given when the popup asks. The first job is done while
    // building, so a test sets it before Open.
    QString confirmText;
    // Works like confirmText, for validation. Clearing it after Open leaves the model asking, but
    // the empty answer then lets the selection through.
    QString validateText;
    std::vector<sCall> calls;
    // A guarded pointer because the engine owns the model and deletes it in its own time. It turns
    // null at that moment instead of dangling.
    QPointer<cGridSelectionTabsBackend> lastBuilt;

    // The model has no parent and is returned from an invokable method to QML, which is what makes
    // the engine take it over as a JavaScript-owned object. Giving it a parent would keep it out
    // of the garbage collector's reach. The pages and items hang below the model.
    Q_INVOKABLE cGridSelectionTabsBackend* createSourceGrid()
    {
        // "Self" is the top-level choice, off at the start, with -1 and -1 as its parameters. The
        // 400 is the minimum width: it wins in a single selection, where the widest page needs 4 *
        // 90 = 360.
        auto* tabs = new cGridSelectionTabsBackend(nullptr, kGridType, mode, QStringLiteral("Side-chain source"), this,
                                                   0, QStringLiteral("Self"), false, -1, -1, 400, 0);
        tabs->SetMayNeedConfirm(!confirmText.isEmpty());
        tabs->SetHasValidation(!validateText.isEmpty());
        // Eight items in 4 columns give two rows of 44, and this taller page sets the popup's
        // height.
        auto* inputs = new cGridSelectionBackend(tabs, QStringLiteral("Inputs"), 4, 90, 44);
        QList<cGridSelectionBackendItem*> inputItems;
        for (int i = 0; i < 8; ++i) {
            // Inputs share 0 as first parameter and differ in the second, while zones have 1
            // there. Input 3 therefore reports as 0, 2 and is the one item selected at the start.
            auto* item = new cGridSelectionBackendItem(inputs, QStringLiteral("In %1").arg(i + 1), 0, i, i == 2);
            item->SetVisible(i != 5); // inputs 5 and 6 are a pair: the right half is hidden
            item->SetHighlighted(i == 2);
            item->setHoveredInfo(QStringLiteral("Input %1").arg(i + 1));
            if (i == 0)
                item->SetBorderColour(QColor(QStringLiteral("#ff9800")));
            inputItems.append(item);
        }
        inputs->SetItems(inputItems);
        auto* zones = new cGridSelectionBackend(tabs, QStringLiteral("Zones"), 4, 90, 44);
        QList<cGridSelectionBackendItem*> zoneItems;
        for (int z = 0; z < 3; ++z)
            zoneItems.append(new cGridSelectionBackendItem(zones, QStringLiteral("Zone %1").arg(z + 1), 1, z));
        zones->SetItems(zoneItems);
        tabs->SetGrids({inputs, zones});
        lastBuilt = tabs;
        return tabs;
    }

    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2)
    {
        Record("gridItemChosen", gridType, {param1, param2}, {});
    }
    Q_INVOKABLE void gridItemsChosen(int gridType, QList<int> params)
    {
        Record("gridItemsChosen", gridType, params, {});
    }
    Q_INVOKABLE void gridItemsChanged(int gridType, QList<int> params, QList<bool> states)
    {
        Record("gridItemsChanged", gridType, params, states);
    }
    // Changing the text makes a refresh visible in the model, and the counter shows how many items
    // were asked for. The counter also rises for an object of another type, so the text has to be
    // checked as well.
    Q_INVOKABLE void updateGridItem(QObject* item, int gridType)
    {
        EXPECT_EQ(gridType, kGridType);
        if (auto* gridItem = qobject_cast<cGridSelectionBackendItem*>(item))
            gridItem->setText(gridItem->text() + QStringLiteral(" (patched)"));
        ++updates;
    }
    int updates = 0;
    Q_INVOKABLE QString shouldConfirmGridItemsChanged(int, QList<int>, QList<bool>) { return confirmText; }
    Q_INVOKABLE QString validateGridItemsChosen(int, QList<int>) { return validateText; }

private:
    // The grid type is checked here for the three reports at once and is therefore not stored in
    // sCall.
    void Record(const char* call, int gridType, const QList<int>& params, const QList<bool>& states)
    {
        EXPECT_EQ(gridType, kGridType);
        calls.push_back({QString::fromLatin1(call), params, states});
    }
};

// openGrid fetches the model from inside QML, so that it crosses to the engine as the return value
// of an invokable call. Fetching it in C++ and setting it as a property would not hand over its
// ownership. The popup is exposed as an alias because an id cannot be reached from C++.
const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "Window {\n"
                         "  width: 560; height: 420; visible: true; color: \"#263238\"\n"
                         "  property alias popup: popup\n"
                         "  function openGrid() { popup.show(builder.createSourceGrid()) }\n"
                         "  GridSelectionTabs { id: popup; x: 20; y: 20 }\n"
                         "}\n";

// Opening is not part of SetUp, because a test must first choose the mode and the texts from which
// the builder makes its model.
class GridSelectionPage : public ::testing::Test
{
protected:
    // The cells take their colours from the theme, as the program makes it before its pages.
    void SetUp() override { cThemeColours::CreateInstance(); }
    // Brings the popup up in a new engine and returns once it is fully open, with mWindow, mPopup
    // and mModel set. The builder has to be in the root context before openGrid runs, as that
    // function looks it up by name.
    void Open(int mode)
    {
        mBuilder.mode = mode;
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("builder"), &mBuilder);
        // The URL names no file that has to exist. It sets the base from which the host's types
        // are resolved, here the root of the resources.
        mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        mPopup = mRoot->property("popup").value<QObject*>();
        ASSERT_NE(mPopup, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
        ASSERT_TRUE(QMetaObject::invokeMethod(mRoot.get(), "openGrid"));
        ASSERT_TRUE(vntest::WaitUntil([&] { return mPopup->property("opened").toBool(); }));
        mModel = mBuilder.lastBuilt;
        ASSERT_FALSE(mModel.isNull());
        ASSERT_EQ(mPopup->property("model").value<QObject*>(), mModel.data());
    }
    // The order matters: the warnings are read while the engine still exists, the objects go
    // before their engine, and the theme goes after the bindings that take colours from it.
    // Deferred deletions are sent by hand at the end, since no event loop runs here to carry them
    // out.
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        cThemeColours::ReleaseInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A name that is not found fails the test but still returns null, which Click then refuses.
    QQuickItem* Item(const char* name) const
    {
        QQuickItem* item =
            vntest::FindItem(mPopup->property("contentItem").value<QQuickItem*>(), QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // Waiting for a frame first lets the layout settle, so that the position worked out below is
    // the one on screen. An item that is 90 wide and 44 high is hit 45 to the right of and 22
    // below its corner.
    void Click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(vntest::WaitForFrame(mWindow));
        ASSERT_TRUE(item->isVisible()) << item->objectName().toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }
    void Click(const char* name) { Click(Item(name)); }
    // Reads the model itself and not the cell drawn for it, so it needs mModel to be alive.
    cGridSelectionBackendItem* ModelItem(int page, int index) const
    {
        return mModel->Grids().at(page)->Items().at(index);
    }

    // Declared first and so destroyed last, because the engine's context holds its plain address.
    cSourceGridBuilder mBuilder;
    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
    QObject* mPopup = nullptr;
    QPointer<cGridSelectionTabsBackend> mModel;
};

TEST_F(GridSelectionPage, AClickChoosesTheItemAndTheEngineDeletesTheModel)
{
    Open(nGridSelectionMode::eSingleSelection);
    EXPECT_EQ(QQmlEngine::objectOwnership(mModel.data()), QQmlEngine::JavaScriptOwnership);
    EXPECT_EQ(mModel->parent(), nullptr);
    // Two pages: a tab bar, 120 for title and tabs, and the popup's extra 30 for the hover line.
    EXPECT_TRUE(Item("gridTabs")->isVisible());
    // Inputs has two rows and Zones one, so Inputs decides: 88 + 120 = 208, and 238 with the hover
    // line.
    EXPECT_EQ(mModel->height(), 2 * 44 + 120);
    EXPECT_EQ(mPopup->property("contentHeight").toInt(), mModel->height() + 30);
    EXPECT_EQ(mPopup->property("contentWidth").toInt(), 400);
    EXPECT_FALSE(Item("okButton")->isVisible()) << "a single selection needs no OK";
    EXPECT_FALSE(Item("gridItem_0_5")->isVisible()) << "the right half of a pair keeps its cell, hidden";
    EXPECT_FALSE(vntest::SaveScreenshot(mWindow, QStringLiteral("GridSelectionTabsSingle")).isEmpty());

    // A change of the builder's data while the popup is open refreshes every item it shows.
    emit mModel->updateGridItems();
    // The hidden right half, input 6, is refreshed too, which makes eight inputs and not seven.
    EXPECT_EQ(mBuilder.updates, 8 + 3);
    EXPECT_EQ(ModelItem(1, 2)->text(), QStringLiteral("Zone 3 (patched)"));

    // The tab has to be opened first, as Click insists that the cell it is given is visible.
    Click("gridTab1");
    Click("gridItem_1_2");
    ASSERT_EQ(mBuilder.calls.size(), 1u);
    EXPECT_EQ(mBuilder.calls[0].call, QStringLiteral("gridItemChosen"));
    EXPECT_EQ(mBuilder.calls[0].params, (QList<int>{1, 2}));
    EXPECT_FALSE(mModel->itemUpdatesActive());
    ASSERT_TRUE(vntest::WaitUntil([&] { return !mPopup->property("visible").toBool(); }));
    EXPECT_EQ(mPopup->property("model").value<QObject*>(), nullptr) << "the popup drops its model";
    emit mModel->updateGridItems();
    EXPECT_EQ(mBuilder.updates, 8 + 3) << "no refresh once the choice is made";

    // Nothing but the engine holds the model now: it goes with the next collection.
    EXPECT_TRUE(vntest::WaitUntil([&] {
        // Collecting only schedules the deletion of an object the engine owns, so the deferred
        // deletions must be sent as well. Both are repeated because a reference may still be held
        // on the first try.
        mQml->Engine()->collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return mModel.isNull();
    }));
}

TEST_F(GridSelectionPage, ChangedOnlyReportsTogglesAfterConfirmation)
{
    // Set before Open, or the model would be built without the need to confirm.
    mBuilder.confirmText = QStringLiteral("Change the side-chain sources?");
    Open(nGridSelectionMode::eChangedOnly);
    EXPECT_TRUE(Item("okButton")->isVisible());
    Click("gridItem_0_0");
    Click("gridItem_0_2"); // selected at the start: now off
    Click("gridItem_0_7");
    Click("gridItem_0_7"); // and back: no change
    Click("topLevelChoice");
    EXPECT_TRUE(ModelItem(0, 0)->selected());
    EXPECT_FALSE(ModelItem(0, 2)->selected());

    Click("okButton");
    QObject* message = mRoot->findChild<QObject*>(QStringLiteral("gridMessage"));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(vntest::WaitUntil([&] { return message->property("opened").toBool(); }));
    EXPECT_TRUE(mBuilder.calls.empty()) << "nothing is applied before the user confirms";
    EXPECT_FALSE(vntest::SaveScreenshot(mWindow, QStringLiteral("GridSelectionTabsConfirm")).isEmpty());

    ASSERT_TRUE(QMetaObject::invokeMethod(message, "accept"));
    ASSERT_EQ(mBuilder.calls.size(), 1u);
    EXPECT_EQ(mBuilder.calls[0].call, QStringLiteral("gridItemsChanged"));
    // The top-level choice comes first with -1, -1, then input 1 with 0, 0 and input 3 with 0, 2.
    // Input 8 was toggled twice and is absent. Six parameters go with three states, as each item
    // brings two parameters and one state.
    EXPECT_EQ(mBuilder.calls[0].params, (QList<int>{-1, -1, 0, 0, 0, 2}));
    EXPECT_EQ(mBuilder.calls[0].states, (QList<bool>{true, true, false}));
    EXPECT_TRUE(vntest::WaitUntil([&] { return !mPopup->property("visible").toBool(); }));
}

TEST_F(GridSelectionPage, RowChecksSelectVisibleItemsAndValidationCanRefuse)
{
    mBuilder.validateText = QStringLiteral("Choose at most four sources");
    Open(nGridSelectionMode::eMultipleSelectionSingleParam);
    Click("rowCheck1"); // inputs 5 to 8; input 6 is hidden and stays out
    EXPECT_TRUE(ModelItem(0, 4)->selected());
    EXPECT_FALSE(ModelItem(0, 5)->selected());
    EXPECT_TRUE(ModelItem(0, 7)->selected());
    // The row counts as checked although hidden input 6 is not selected.
    EXPECT_TRUE(Item("rowCheck1")->property("checked").toBool());
    EXPECT_FALSE(vntest::SaveScreenshot(mWindow, QStringLiteral("GridSelectionTabsMultiple")).isEmpty());

    Click("okButton");
    QObject* message = mRoot->findChild<QObject*>(QStringLiteral("gridMessage"));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(vntest::WaitUntil([&] { return message->property("opened").toBool(); }));
    ASSERT_TRUE(QMetaObject::invokeMethod(message, "reject"));
    EXPECT_TRUE(mBuilder.calls.empty()) << "a refused selection is not applied";
    EXPECT_TRUE(mPopup->property("visible").toBool()) << "and the popup stays open";

    // The model still asks for validation, since that was settled when it was built, but it now
    // gets an empty answer.
    mBuilder.validateText.clear();
    Click("rowCheck1"); // all off again
    Click("okButton");
    // Exactly one call also shows that the refused attempt left nothing behind to be sent later.
    ASSERT_EQ(mBuilder.calls.size(), 1u);
    EXPECT_EQ(mBuilder.calls[0].call, QStringLiteral("gridItemsChosen"));
    EXPECT_EQ(mBuilder.calls[0].params, (QList<int>{0})) << "one parameter per item: input 3's param1";
}

} // namespace

} // namespace GridSelectionPageTest

#include "GridSelectionPageTest.moc"
