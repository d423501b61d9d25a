// The library screens headless against a library manager over real files: the popup of each
// entry type with its padlocked factory rows, the name dialog's messages, a store that selects
// its new row once the list is rebuilt, Close held while an action runs, and the System page's
// "User Libraries" tab with its rename, delete, export and import popups. Any QML warning fails
// a test; each screen is saved as a screenshot.
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/Library/LibraryEntry.h"
#include "SystemManager/Library/LibraryEntryType.h"
#include "SystemManager/Library/LibraryManager.h"

#include "Common/Misc/FileLocations.h"
#include "Common/Misc/PlatformFolders.h"
#include "QtGUIComponents/Common/ThemeColours.h"
#include "VNNet/Core/PollLock.h"

#include "tests/SystemManager/Library/LibraryTestSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtQml/QJSValue>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace libraryscreenstest {

using namespace nLibraryEntryType;
using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

/// What the screens read of the system manager: its library manager and its busy flag.
class cLibraryHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cLibraryManager* libraryManager READ libraryManager CONSTANT)
    Q_PROPERTY(bool isBusy READ isBusy WRITE setIsBusy NOTIFY isBusyChanged)
public:
    explicit cLibraryHost(cLibraryManager* library)
        : mLibrary(library)
    {
    }
    cLibraryManager* libraryManager() const { return mLibrary; }
    bool isBusy() const { return mBusy; }
    void setIsBusy(bool busy)
    {
        if (busy != mBusy) {
            mBusy = busy;
            emit isBusyChanged();
        }
    }
signals:
    void isBusyChanged();

private:
    cLibraryManager* mLibrary;
    bool mBusy = false;
};

/// The unit's busy flag is the host's, as the system manager's is.
class cHostUnit : public cLibraryRecordingUnit
{
public:
    void SetIsBusy(bool busy) override
    {
        cLibraryRecordingUnit::SetIsBusy(busy);
        if (mHost)
            mHost->setIsBusy(busy);
    }
    cLibraryHost* mHost = nullptr;
};

const char* const kTitles[] = {"Input Channel Library", "Zone Channel Library", "2-Way XOver Library",
                               "3-Way XOver Library",   "4-Way XOver Library",  "PEQ Library",
                               "GEQ Library",           "Gate Library",         "Compressor Library",
                               "Delay Library",         "Limiter Library",      "ANC Library",
                               "Selector Library"};

class LibraryScreens : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterMetaTypes(); }
    void SetUp() override
    {
        ASSERT_TRUE(mResources.isValid());
        cPlatformFolders::SetResourcesDirectoryOverride(mResources.path());
        QDir(cFileLocations::UserLibraryPath()).removeRecursively();
        QDir(cFileLocations::FactoryLibraryPath()).removeRecursively();
        cThemeColours::CreateInstance();
    }
    void TearDown() override
    {
        if (mQml) {
            const QStringList warnings = PageWarnings(mQml->Warnings());
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        mHost.reset();
        mManager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cThemeColours::ReleaseInstance();
        QDir(cFileLocations::UserLibraryPath()).removeRecursively();
        QDir(cFileLocations::FactoryLibraryPath()).removeRecursively();
        cPlatformFolders::SetResourcesDirectoryOverride(QString());
    }
    void User(int type, const QString& name)
    {
        WriteLibraryTestFile(cLibraryManager::UserFolder(type) + "/" + name + ".lbf", QByteArray::fromHex("000100"));
    }
    void Factory(int type, const QString& name)
    {
        WriteLibraryTestFile(cLibraryManager::FactoryFolder(type) + "/" + name + ".lbf", QByteArray::fromHex("000100"));
    }
    /// Shows content (QML lines) in a window of the program's least size; null when it does not load.
    QQuickWindow* Show(const QByteArray& content)
    {
        {
            cPollLockGuard lock;
            mManager.reset(new cLibraryManager(mUnit));
        }
        mHost = std::make_unique<cLibraryHost>(mManager.get());
        mUnit.mHost = mHost.get();
        mQml = std::make_unique<cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mHost.get());
        mRoot = mQml->LoadData(HostWindow(1024, 768, content), QUrl(QStringLiteral("qrc:/Host.qml")));
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        if (!mWindow || !QTest::qWaitForWindowExposed(mWindow)) {
            ADD_FAILURE() << (mQml ? mQml->Warnings().join('\n').toStdString() : std::string());
            return nullptr;
        }
        return mWindow;
    }
    QObject* Root(const char* name) { return mRoot->property(name).value<QObject*>(); }
    QQuickItem* Item(const char* name) { return FindItem(mWindow->contentItem(), QString::fromLatin1(name)); }
    /// A real click in the middle of a shown item.
    void Click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible() && item->isEnabled()) << item->objectName().toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }
    void Click(const char* name) { Click(Item(name)); }
    /// An item of a popup's content.
    static QQuickItem* In(QObject* popup, const char* name)
    {
        return FindItem(popup->property("contentItem").value<QQuickItem*>(), QString::fromLatin1(name));
    }
    bool Enabled(const char* name)
    {
        QQuickItem* item = Item(name);
        return item && item->isEnabled();
    }
    bool Opened(QObject* popup)
    {
        return WaitUntil([&] { return popup->property("opened").toBool(); });
    }
    /// Idle as the popup's buttons show it: the manager's state falls on the Syscall thread and
    /// reaches QML only with its notify, queued to this thread after it.
    static bool Idle(QObject* popup) { return !popup->property("busy").toBool(); }
    bool Closed(QObject* popup)
    {
        return WaitUntil([&] { return !popup->property("visible").toBool(); });
    }
    /// The rows a list shows, in order (the delegates' names).
    QStringList Rows(QObject* list)
    {
        QStringList names;
        QVariant model = list->property("model");
        if (model.userType() == qMetaTypeId<QJSValue>())
            model = model.value<QJSValue>().toVariant();
        for (const QVariant& entry : model.value<QVariantList>())
            names << entry.value<QObject*>()->property("name").toString();
        return names;
    }
    int CurrentIndex(QObject* list) { return list->property("currentIndex").toInt(); }
    void TypeName(const QString& text)
    {
        QQuickItem* field = Item("libraryNameField");
        ASSERT_NE(field, nullptr);
        field->setProperty("text", text);
        QCoreApplication::processEvents();
    }
    QString Message() { return Item("libraryNameMessage")->property("text").toString(); }

    cRunningFramework mFramework{false};
    QTemporaryDir mResources;
    cHostUnit mUnit;
    std::unique_ptr<cLibraryManager> mManager;
    std::unique_ptr<cLibraryHost> mHost;
    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
};

const QByteArray kPopupHost = "  property alias popup: popup\n"
                              "  LibraryPopup { id: popup; library: systemManager.libraryManager }\n";

TEST_F(LibraryScreens, PopupOfEachTypeTitlesItAndOffersFactoryRowsRecallOnly)
{
    for (int type = 0; type < cLibraryManager::kNumberOfTypes; ++type) {
        Factory(type, "Flat");
        User(type, "Mine");
    }
    ASSERT_TRUE(Show(kPopupHost));
    QObject* popup = Root("popup");
    QObject* list = popup->property("list").value<QObject*>();
    for (int type = 0; type < cLibraryManager::kNumberOfTypes; ++type) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(QMetaObject::invokeMethod(popup, "openFor", Q_ARG(QVariant, -1), Q_ARG(QVariant, 0),
                                              Q_ARG(QVariant, -1), Q_ARG(QVariant, type), Q_ARG(QVariant, true)));
        ASSERT_TRUE(Opened(popup));
        EXPECT_EQ(Item("libraryTitle")->property("text").toString(), kTitles[type]);
        EXPECT_EQ(mManager->selectedType(), type);
        ASSERT_EQ(Rows(list), QStringList({"Flat", "Mine"}));
        EXPECT_EQ(CurrentIndex(list), -1) << "no row selected on opening";
        EXPECT_FALSE(Enabled("libraryRecall"));
        EXPECT_TRUE(Enabled("libraryStoreNew"));
        ASSERT_TRUE(WaitForFrame(mWindow));
        const QList<QQuickItem*> rows = FindItems(mWindow->contentItem(), "libraryRow");
        ASSERT_EQ(rows.size(), 2);
        // The factory row carries the padlock and offers Recall only.
        EXPECT_TRUE(FindItem(rows[0], "libraryPadlock")->isVisible());
        EXPECT_FALSE(FindItem(rows[1], "libraryPadlock")->isVisible());
        Click(rows[0]);
        EXPECT_TRUE(Enabled("libraryRecall"));
        EXPECT_FALSE(Enabled("libraryOverwrite"));
        EXPECT_FALSE(Enabled("libraryRename"));
        EXPECT_FALSE(Enabled("libraryDelete"));
        Click(rows[1]);
        EXPECT_TRUE(Enabled("libraryOverwrite") && Enabled("libraryRename") && Enabled("libraryDelete"));
        SaveScreenshot(mWindow, QStringLiteral("LibraryPopup-%1").arg(type));
        Click("libraryClose");
        ASSERT_TRUE(Closed(popup));
    }
    EXPECT_EQ(mManager->libraryTitle(13), "Unknown");
    EXPECT_EQ(mManager->libraryTitle(-1), "Unknown");
}

TEST_F(LibraryScreens, NameDialogSaysWhatIsWrongAndTakesOnlyAValidName)
{
    Factory(LIBRARY_ENTRY_COMP, "Flat");
    User(LIBRARY_ENTRY_COMP, "Mine");
    ASSERT_TRUE(Show(kPopupHost));
    QObject* popup = Root("popup");
    QObject* dialog = popup->property("nameDialog").value<QObject*>();
    QMetaObject::invokeMethod(popup, "openFor", Q_ARG(QVariant, 0), Q_ARG(QVariant, -1), Q_ARG(QVariant, -1),
                              Q_ARG(QVariant, int(LIBRARY_ENTRY_COMP)), Q_ARG(QVariant, true));
    ASSERT_TRUE(Opened(popup));
    Click("libraryStoreNew");
    ASSERT_TRUE(Opened(dialog));
    EXPECT_EQ(dialog->property("title").toString(), "Enter name for new library entry");
    EXPECT_EQ(Item("libraryNameField")->property("maximumLength").toInt(), 18);
    struct sCase
    {
        const char* text;
        const char* message;
        bool ok;
        const char* shot;
    } cases[] = {
        {"", " ", false, "Empty"},
        {"   ", " ", false, "Blank"},
        {"Flat", "Name already in use", false, "FactoryName"},
        {"Mine", "Name already in use", false, "UserName"},
        {"a/b", "Invalid file name", false, "InvalidCharacter"},
        {"Vocal", "", true, "Valid"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        TypeName(c.text);
        EXPECT_EQ(Message(), c.message);
        EXPECT_EQ(Enabled("libraryNameOk"), c.ok);
        ASSERT_TRUE(WaitForFrame(mWindow));
        SaveScreenshot(mWindow, QStringLiteral("LibraryNameDialog-") + c.shot);
    }
    Click("libraryNameCancel");
    ASSERT_TRUE(Closed(dialog));

    // A rename shows nothing while the name is its own, and takes it not.
    QObject* list = popup->property("list").value<QObject*>();
    QMetaObject::invokeMethod(popup, "selectRow", Q_ARG(QVariant, 1));
    Click("libraryRename");
    ASSERT_TRUE(Opened(dialog));
    EXPECT_EQ(dialog->property("title").toString(), "Rename library entry");
    EXPECT_EQ(Item("libraryNameField")->property("text").toString(), "Mine");
    EXPECT_EQ(Message(), "");
    EXPECT_FALSE(Enabled("libraryNameOk"));
    TypeName("Flat");
    EXPECT_EQ(Message(), "Name already in use");
    TypeName("Renamed");
    // Enter acts as OK: the entry is renamed and its row selected in the rebuilt list.
    Item("libraryNameField")->forceActiveFocus();
    QTest::keyClick(mWindow, Qt::Key_Return);
    ASSERT_TRUE(Closed(dialog));
    EXPECT_TRUE(QFileInfo::exists(cLibraryManager::UserFolder(LIBRARY_ENTRY_COMP) + "/Renamed.lbf"));
    ASSERT_TRUE(WaitUntil([&] { return Rows(list) == QStringList({"Flat", "Renamed"}) && CurrentIndex(list) == 1; }));
}

TEST_F(LibraryScreens, AStoreSelectsItsRowOnceListedAndCloseWaitsForIt)
{
    Factory(LIBRARY_ENTRY_ZONE, "Flat");
    User(LIBRARY_ENTRY_ZONE, "Zed");
    ASSERT_TRUE(Show(kPopupHost));
    QObject* popup = Root("popup");
    QObject* list = popup->property("list").value<QObject*>();
    QMetaObject::invokeMethod(popup, "openFor", Q_ARG(QVariant, -1), Q_ARG(QVariant, 0), Q_ARG(QVariant, -1),
                              Q_ARG(QVariant, int(LIBRARY_ENTRY_ZONE)), Q_ARG(QVariant, false));
    ASSERT_TRUE(Opened(popup));
    Click("libraryStoreNew");
    TypeName("Vocal");
    {
        // The Syscall thread waits while the store is started: the store is still running.
        cPollLockGuard hold;
        Click("libraryNameOk");
        EXPECT_TRUE(mManager->busy());
        EXPECT_FALSE(Enabled("libraryClose"));
        EXPECT_FALSE(Enabled("libraryStoreNew"));
        EXPECT_EQ(Rows(list), QStringList({"Flat", "Zed"}));
    }
    // The zone stands on no object here: each one is stored empty, and the store ends.
    ASSERT_TRUE(WaitUntil([&] { return !mManager->busy() && Idle(popup) && Rows(list).contains("Vocal"); }));
    ASSERT_TRUE(WaitUntil([&] { return CurrentIndex(list) == Rows(list).indexOf("Vocal"); }));
    EXPECT_TRUE(Enabled("libraryClose"));
    ASSERT_TRUE(WaitForFrame(mWindow));
    SaveScreenshot(mWindow, QStringLiteral("LibraryPopup-Stored"));

    // Overwrite asks first, then stores again under the same name.
    QObject* question = popup->property("question").value<QObject*>();
    Click("libraryOverwrite");
    ASSERT_TRUE(Opened(question));
    EXPECT_EQ(question->property("text").toString(), "About to overwrite library entry 'Vocal'\n\nAre you sure?");
    const QString file = cLibraryManager::UserFolder(LIBRARY_ENTRY_ZONE) + "/Vocal.lbf";
    QFile::resize(file, 0);
    QMetaObject::invokeMethod(question, "accept");
    ASSERT_TRUE(WaitUntil([&] { return !mManager->busy() && Idle(popup) && QFileInfo(file).size() > 0; }));
    ASSERT_TRUE(Closed(question));
    ASSERT_TRUE(WaitUntil([&] { return CurrentIndex(list) == Rows(list).indexOf("Vocal"); }));

    // A list rebuilt for any other reason keeps the chosen row (it once fell back to the first).
    mManager->updateAll();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(CurrentIndex(list), Rows(list).indexOf("Vocal"));

    // Delete: the last row at or before the deleted name is selected.
    Click("libraryDelete");
    ASSERT_TRUE(Opened(question));
    EXPECT_EQ(question->property("text").toString(), "About to delete library entry 'Vocal'\n\nAre you sure?");
    QMetaObject::invokeMethod(question, "accept");
    ASSERT_TRUE(WaitUntil([&] { return Rows(list) == QStringList({"Flat", "Zed"}) && CurrentIndex(list) == 0; }));
}

TEST_F(LibraryScreens, CloseIsDisabledWhileARecallRuns)
{
    // An input compressor entry with one object to send.
    std::vector<sLibraryEntryObject> objects(1);
    objects[0].mType = LIBRARY_ENTRY_OBJECT_COMP;
    objects[0].mBlock = {1, 2, 3, 4};
    QDir().mkpath(cLibraryManager::UserFolder(LIBRARY_ENTRY_COMP));
    ASSERT_TRUE(cLibraryManager::WriteLibraryFile(cLibraryManager::UserFolder(LIBRARY_ENTRY_COMP) + "/Vocal.lbf",
                                                  LIBRARY_ENTRY_COMP, objects));
    ASSERT_TRUE(Show(kPopupHost));
    QObject* popup = Root("popup");
    QMetaObject::invokeMethod(popup, "openFor", Q_ARG(QVariant, 2), Q_ARG(QVariant, -1), Q_ARG(QVariant, -1),
                              Q_ARG(QVariant, int(LIBRARY_ENTRY_COMP)), Q_ARG(QVariant, true));
    ASSERT_TRUE(Opened(popup));
    QMetaObject::invokeMethod(popup, "selectRow", Q_ARG(QVariant, 0));
    {
        cPollLockGuard hold;
        Click("libraryRecall");
        EXPECT_TRUE(mManager->busy());
        EXPECT_FALSE(Enabled("libraryClose"));
        EXPECT_FALSE(Enabled("libraryRecall"));
    }
    // A recall that started closes the popup; the unfound object ends it.
    EXPECT_TRUE(Closed(popup));
    EXPECT_TRUE(WaitUntil([&] { return !mManager->busy() && Idle(popup); }));
}

// An entry copied into the library by hand is listed under whatever its file name holds, and its
// Recall sends it: the recall once refused any name with a character a typed name may not have
// ("Lead: Vox"), reporting "Unable to locate file" for an entry the popup listed.
TEST_F(LibraryScreens, AnEntryCopiedInByHandRecallsWhateverItsNameHolds)
{
    std::vector<sLibraryEntryObject> objects(1);
    objects[0].mType = LIBRARY_ENTRY_OBJECT_COMP;
    objects[0].mBlock = {1, 2, 3, 4};
    QDir().mkpath(cLibraryManager::UserFolder(LIBRARY_ENTRY_COMP));
    ASSERT_TRUE(cLibraryManager::WriteLibraryFile(cLibraryManager::UserFolder(LIBRARY_ENTRY_COMP) + "/Lead: Vox.lbf",
                                                  LIBRARY_ENTRY_COMP, objects));
    ASSERT_TRUE(Show(kPopupHost));
    QObject* popup = Root("popup");
    QObject* list = popup->property("list").value<QObject*>();
    QObject* question = popup->property("question").value<QObject*>();
    QMetaObject::invokeMethod(popup, "openFor", Q_ARG(QVariant, 2), Q_ARG(QVariant, -1), Q_ARG(QVariant, -1),
                              Q_ARG(QVariant, int(LIBRARY_ENTRY_COMP)), Q_ARG(QVariant, true));
    ASSERT_TRUE(Opened(popup));
    ASSERT_EQ(Rows(list), QStringList({"Lead: Vox"}));
    QMetaObject::invokeMethod(popup, "selectRow", Q_ARG(QVariant, 0));
    ASSERT_TRUE(WaitForFrame(mWindow));
    SaveScreenshot(mWindow, QStringLiteral("LibraryPopup-EntryCopiedIn"));
    {
        cPollLockGuard hold;
        Click("libraryRecall");
        EXPECT_TRUE(mManager->busy()) << "the recall started";
    }
    EXPECT_FALSE(question->property("visible").toBool()) << question->property("text").toString().toStdString();
    EXPECT_TRUE(Closed(popup));
    EXPECT_TRUE(WaitUntil([&] { return !mManager->busy() && Idle(popup); }));
    // A name that would lead out of its folder is still refused.
    EXPECT_EQ(mManager->recallLibraryEntry(2, -1, -1, true, LIBRARY_ENTRY_COMP, "../Comp/Lead: Vox", true),
              "Unable to locate file");
}

const QByteArray kTabHost = "  property alias tab: tab\n"
                            "  UserLibraries { id: tab; anchors.fill: parent; manager: systemManager }\n";

TEST_F(LibraryScreens, UserLibrariesTabListsRenamesAndDeletesUserEntries)
{
    User(LIBRARY_ENTRY_COMP, "Vocal");
    User(LIBRARY_ENTRY_COMP, "Drums");
    User(LIBRARY_ENTRY_ZONE, "Hall");
    Factory(LIBRARY_ENTRY_COMP, "Flat");
    ASSERT_TRUE(Show(kTabHost));
    QObject* tab = Root("tab");
    QObject* list = tab->property("list").value<QObject*>();
    ASSERT_EQ(Rows(list), QStringList({"Hall", "Drums", "Vocal"})) << "user entries only, by type then name";
    EXPECT_FALSE(Enabled("userLibraryRename"));
    ASSERT_TRUE(WaitForFrame(mWindow));
    SaveScreenshot(mWindow, QStringLiteral("UserLibraries"));

    // A file added behind the page's back is listed once the tab is shown again.
    User(LIBRARY_ENTRY_GATE, "Late");
    QMetaObject::invokeMethod(tab, "selectRow", Q_ARG(QVariant, 2)); // Vocal
    qobject_cast<QQuickItem*>(tab)->setVisible(false);
    qobject_cast<QQuickItem*>(tab)->setVisible(true);
    EXPECT_EQ(Rows(list), QStringList({"Hall", "Late", "Drums", "Vocal"}));
    // The chosen row stays chosen in the rebuilt list.
    EXPECT_TRUE(WaitUntil([&] { return CurrentIndex(list) == 3; }));

    QMetaObject::invokeMethod(tab, "selectRow", Q_ARG(QVariant, 3));
    Click("userLibraryRename");
    QObject* dialog = tab->property("nameDialog").value<QObject*>();
    ASSERT_TRUE(Opened(dialog));
    EXPECT_EQ(dialog->property("title").toString(), "Rename Comp library entry");
    TypeName("Flat");
    EXPECT_EQ(Message(), "Name already in use") << "a factory name of the type";
    TypeName("Alto");
    Click("libraryNameOk");
    ASSERT_TRUE(WaitUntil([&] {
        return Rows(list) == QStringList({"Hall", "Late", "Alto", "Drums"}) && CurrentIndex(list) == 2;
    }));

    Click("userLibraryDelete");
    QObject* question = tab->property("deleteQuestion").value<QObject*>();
    ASSERT_TRUE(Opened(question));
    EXPECT_EQ(question->property("text").toString(), "About to delete Comp library entry 'Alto'\n\nAre you sure?");
    QMetaObject::invokeMethod(question, "accept");
    // The last row before the deleted one (by type, then name).
    ASSERT_TRUE(WaitUntil([&] {
        return Rows(list) == QStringList({"Hall", "Late", "Drums"}) && CurrentIndex(list) == 1;
    }));
}

TEST_F(LibraryScreens, ExportAndImportThroughTheirPopupsAndFileDialogs)
{
    User(LIBRARY_ENTRY_COMP, "Vocal");
    User(LIBRARY_ENTRY_ZONE, "Hall");
    Factory(LIBRARY_ENTRY_ZONE, "Flat");
    ASSERT_TRUE(Show(kTabHost));
    QObject* tab = Root("tab");
    QObject* exportPopup = tab->property("exportPopup").value<QObject*>();
    // A file dialog exists only while it is open: a closed one would go on watching its folder.
    const auto dialog = [&](const char* name) { return tab->property(name).value<QObject*>(); };
    const auto gone = [&](const char* name) { return WaitUntil([&] { return dialog(name) == nullptr; }); };
    EXPECT_EQ(dialog("exportFileDialog"), nullptr);
    EXPECT_EQ(dialog("importFileDialog"), nullptr);

    for (QObject* entry : mManager->userLibraryEntries())
        entry->setProperty("selected", true);
    Click("exportLibraries");
    ASSERT_TRUE(Opened(exportPopup));
    EXPECT_FALSE(In(exportPopup, "selectionOk")->isEnabled()) << "the selection starts empty";
    Click(In(exportPopup, "selectAll"));
    EXPECT_TRUE(In(exportPopup, "selectionOk")->isEnabled());
    ASSERT_TRUE(WaitForFrame(mWindow));
    SaveScreenshot(mWindow, QStringLiteral("UserLibraries-Export"));
    Click(In(exportPopup, "deselectAll"));
    EXPECT_FALSE(In(exportPopup, "selectionOk")->isEnabled());
    ASSERT_TRUE(WaitForFrame(mWindow));
    Click(FindItems(exportPopup->property("contentItem").value<QQuickItem*>(), "selectionRow").value(1)); // Comp/Vocal
    ASSERT_TRUE(In(exportPopup, "selectionOk")->isEnabled());
    Click(In(exportPopup, "selectionOk"));
    EXPECT_TRUE(mHost->isBusy());
    ASSERT_NE(dialog("exportFileDialog"), nullptr);
    EXPECT_EQ(dialog("exportFileDialog")->property("title").toString(), "Select library archive file");
    EXPECT_EQ(dialog("exportFileDialog")->property("nameFilters").toStringList(),
              QStringList({"Library archive files (*.lba)"}));
    QMetaObject::invokeMethod(dialog("exportFileDialog"), "reject");
    EXPECT_FALSE(mHost->isBusy());
    EXPECT_TRUE(gone("exportFileDialog"));
    // A new dialog: the name typed at its first opening is the file written.
    Click(In(exportPopup, "selectionOk"));
    QTemporaryDir folder;
    ASSERT_TRUE(ChooseInFileDialog(folder.filePath("mine")));
    EXPECT_TRUE(Closed(exportPopup));
    EXPECT_TRUE(gone("exportFileDialog"));
    EXPECT_FALSE(mHost->isBusy());
    EXPECT_EQ(mUnit.mDialogs, QStringList({"Export complete"}));
    ASSERT_TRUE(QFileInfo::exists(folder.filePath("mine.lba")));

    // Import it over the entry it came from: the overwrite question first.
    QObject* importPopup = tab->property("importPopup").value<QObject*>();
    QObject* overwrite = tab->property("overwriteQuestion").value<QObject*>();
    Click("importLibraries");
    EXPECT_TRUE(mHost->isBusy());
    ASSERT_NE(dialog("importFileDialog"), nullptr);
    EXPECT_EQ(dialog("importFileDialog")->property("title").toString(), "Select library archive file");
    EXPECT_EQ(dialog("importFileDialog")->property("nameFilters").toStringList(),
              QStringList({"Library archive files (*.lba)"}));
    QMetaObject::invokeMethod(dialog("importFileDialog"), "reject");
    EXPECT_FALSE(mHost->isBusy());
    EXPECT_TRUE(gone("importFileDialog"));
    Click("importLibraries");
    ASSERT_TRUE(ChooseInFileDialog(folder.filePath("mine.lba")));
    ASSERT_TRUE(Opened(importPopup));
    EXPECT_TRUE(gone("importFileDialog"));
    EXPECT_TRUE(mHost->isBusy());
    EXPECT_EQ(Rows(importPopup), QStringList({"Vocal"}));
    Click(In(importPopup, "selectAll"));
    ASSERT_TRUE(WaitForFrame(mWindow));
    SaveScreenshot(mWindow, QStringLiteral("UserLibraries-Import"));
    Click(In(importPopup, "selectionOk"));
    ASSERT_TRUE(Opened(overwrite));
    EXPECT_EQ(overwrite->property("text").toString(),
              "Warning: imported libraries with the same name and\ntype will overwrite current versions.\n\nContinue?");
    ASSERT_TRUE(WaitForFrame(mWindow));
    SaveScreenshot(mWindow, QStringLiteral("UserLibraries-ImportOverwrite"));
    QMetaObject::invokeMethod(overwrite, "accept");
    EXPECT_TRUE(Closed(importPopup));
    EXPECT_FALSE(mHost->isBusy());
    EXPECT_EQ(mUnit.mDialogs.last(), "Library import complete");
    EXPECT_TRUE(mManager->archiveLibraryEntries().isEmpty());

    // Cancel leaves nothing unpacked and the page free.
    Click("importLibraries");
    ASSERT_TRUE(ChooseInFileDialog(folder.filePath("mine.lba")));
    ASSERT_TRUE(Opened(importPopup));
    Click(In(importPopup, "selectionCancel"));
    EXPECT_TRUE(Closed(importPopup));
    EXPECT_FALSE(mHost->isBusy());
    EXPECT_TRUE(mManager->archiveLibraryEntries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(mManager->ImportArchivePath()));
}

// An import as a user makes it: an empty archive is reported unreadable and offers nothing, and an
// entry whose name the user's library holds as a symbolic link replaces the link and leaves its
// target alone. The import once offered an empty file as an archive with no entries, and wrote an
// entry through such a link to the file it pointed at, outside the library.
TEST_F(LibraryScreens, AnImportWritesOnlyIntoTheLibrary)
{
    QTemporaryDir folder;
    ASSERT_TRUE(Show(kTabHost));
    QObject* tab = Root("tab");
    QObject* importPopup = tab->property("importPopup").value<QObject*>();

    WriteLibraryTestFile(folder.filePath("empty.lba"), QByteArray());
    // The name typed at the first opening of the page's first dialog is the file read.
    Click("importLibraries");
    EXPECT_TRUE(mHost->isBusy());
    ASSERT_TRUE(ChooseInFileDialog(folder.filePath("empty.lba")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(importPopup->property("visible").toBool()) << "an empty archive offers nothing to import";
    EXPECT_EQ(mUnit.mDialogs.value(mUnit.mDialogs.size() - 1), "Library import failed\nUnable to read archive");
    EXPECT_FALSE(mHost->isBusy());

    // An archive with Libraries/PEQ/x.lbf, over a link of that name in the user's library.
    WriteLibraryTestFile(folder.filePath("src/Libraries/PEQ/x.lbf"), "archived x");
    QProcess tar;
    tar.setWorkingDirectory(folder.filePath("src"));
    tar.start("tar", {"-czf", folder.filePath("x.lba"), "Libraries"});
    ASSERT_TRUE(tar.waitForFinished(60000) && tar.exitCode() == 0);
    WriteLibraryTestFile(folder.filePath("outside.txt"), "outside");
    QDir().mkpath(cLibraryManager::UserFolder(LIBRARY_ENTRY_PEQ));
    const QString entry = cLibraryManager::UserFolder(LIBRARY_ENTRY_PEQ) + "/x.lbf";
    ASSERT_TRUE(QFile::link(folder.filePath("outside.txt"), entry));
    mManager->updateAll();
    Click("importLibraries");
    ASSERT_TRUE(ChooseInFileDialog(folder.filePath("x.lba")));
    ASSERT_TRUE(Opened(importPopup));
    EXPECT_EQ(Rows(importPopup), QStringList({"x"}));
    Click(In(importPopup, "selectAll"));
    Click(In(importPopup, "selectionOk"));
    QObject* overwrite = tab->property("overwriteQuestion").value<QObject*>();
    ASSERT_TRUE(Opened(overwrite)) << "the link is listed as the entry x";
    QMetaObject::invokeMethod(overwrite, "accept");
    EXPECT_TRUE(Closed(importPopup));
    EXPECT_EQ(mUnit.mDialogs.last(), "Library import complete");
    const QFileInfo imported(entry);
    EXPECT_FALSE(imported.isSymLink()) << "the link is replaced";
    QFile importedFile(entry);
    ASSERT_TRUE(importedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(importedFile.readAll(), "archived x");
    QFile outside(folder.filePath("outside.txt"));
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), "outside") << "nothing is written through the link";
    EXPECT_EQ(QDir(cLibraryManager::UserFolder(LIBRARY_ENTRY_PEQ)).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({"x.lbf"}))
        << "no copy is left beside the entry";
}

} // namespace libraryscreenstest

#include "LibraryScreensTest.moc"
