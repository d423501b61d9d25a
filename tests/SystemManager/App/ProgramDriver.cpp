// Built into a test copy of the program only: plays a user on the real interface, steered by the
// environment of the test that starts it.
//   VN_DRIVE_OFFLINE=L|M|T     press "Run Offline VDX-L/M/T" once the main window shows;
//   VN_DRIVE_CONNECT=<address>:<port>
//                              connect as "Admin" to the unit at that dotted address, reached on
//                              that port instead of the unit port, once the main window shows;
//   VN_DRIVE_SCREENSHOT=<file> save the main window there when the goal is reached;
//   VN_DRIVE_HOLD=1            keep running after the goal (until a termination signal);
//   VN_DRIVE_UNTIL=connected   go on to the end of the connection and show the Channels page;
//   VN_DRIVE_TABS=<rounds>     once connected, click through every main tab and each of its
//                              enabled sub-tabs that many rounds, printing for each click
//                              "DRIVER TAB: <round> <ms> <main>/<sub>" (from the click to the first
//                              frame drawn with no grid being built), before it
//                              "DRIVER BUSY SIGN: <round> <ms> <main>/<sub>" when a busy sign was
//                              drawn first (to that frame's synchronisation), and after each round
//                              "DRIVER ROUND: <round> resident <kB> kB heap <kB> kB"; the goal follows
//                              the last round.
//   VN_DRIVE_UNTIL=firstframe  print "DRIVER FIRST FRAME" when the first window (the splash screen)
//                              has drawn its first frame and "DRIVER MAIN FRAME" when the main
//                              window has, then close it (the start-up benchmark times these).
//   VN_DRIVE_UNTIL=savedconfig once connected, save the configuration as "Save Config" on the
//                              Configure page does, into the file VN_DRIVE_CONFIG_FILE chosen in
//                              its file dialog; once saved, print "DRIVER SAVED: <file>", what is
//                              left of the dialog ("DRIVER FILE DIALOGS: <widgets> <windows>": file
//                              dialog widgets alive and windows shown besides the main window),
//                              then "DRIVER MEASURING" and the GUI thread's wake-ups over the next
//                              five seconds ("DRIVER GUI WAKE-UPS: <count> in <ms> ms").
//   VN_DRIVE_UNTIL=windows     once the main window has stood still for half a second, print its
//                              frame and the screen's free area ("DRIVER WINDOW: main <x> <y> <w>
//                              <h> area <x> <y> <w> <h>"), then press "New Window" and print the
//                              second window's the same way ("DRIVER WINDOW: child ...").
// The goal is the status bar showing the connection under way with some progress (or already
// made), the connection made with VN_DRIVE_UNTIL=connected, or the main dialog opening. The driver prints what it sees ("DRIVER STATUS: ...", "DRIVER DIALOG: ...",
// "DRIVER GOAL") and then closes the main window as a user would, so the program quits. After a
// Run Offline it prints, once the connection is made, "DRIVER TIMING: total <ms> ms, unit <ms> ms,
// connect <ms> ms, heap <kB> kB, resident <kB> kB": the times from the press to the unit built
// and on to "Connection successful", and the growth of the heap in use and of the resident size.
#include "SystemManager/App/SystemManager.h"
#include "VNNet/QT/ConnectionThreads.h"
#include "VNNet/QT/NetworkConnection.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQuick/QQuickWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace {

void Say(const char* kind, QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char('|'));
    std::fprintf(stderr, "DRIVER %s: %s\n", kind, text.toUtf8().constData());
    std::fflush(stderr);
}

/// Bytes the allocator has handed out and not had back, mapped blocks included.
long long HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return (long long)(info.uordblks + info.hblkhd);
}

/// Of those, the bytes in blocks the allocator mapped on their own (large images, buffers).
long long HeapMapped()
{
    return (long long)mallinfo2().hblkhd;
}

/// The process's resident size in kB from /proc; 0 when it cannot be read.
long long ResidentKb()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

/// The context switches of this process's GUI thread (the process's first), voluntary and not;
/// -1 when they cannot be read.
long long GuiThreadSwitches()
{
    QFile file(QStringLiteral("/proc/self/task/%1/status").arg(::getpid()));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    long long switches = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return switches;
}

QQuickWindow* MainWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->objectName() == QLatin1String("mainWindow") && window->isVisible())
            return qobject_cast<QQuickWindow*>(window);
    return nullptr;
}

/// VN_DRIVE_UNTIL=firstframe: every window is watched from the moment it is shown (the splash
/// screen is shown, and may draw, while the interface loads), and the main window is closed once
/// it has drawn its first frame.
class cStartUpWatcher : public QObject
{
public:
    cStartUpWatcher()
        : QObject(qApp)
    {
        qApp->installEventFilter(this);
    }

private:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWindowType())
            WatchFrames(static_cast<QWindow*>(watched));
        return false;
    }

    void WatchFrames(QWindow* window)
    {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || mWatched.contains(quick))
            return;
        mWatched.append(quick);
        connect(quick, &QQuickWindow::frameSwapped, this, [this, quick] {
            if (!mFirstFrameSeen) {
                mFirstFrameSeen = true;
                Say("FIRST FRAME", quick->objectName());
            }
            if (mMainFrameSeen || quick->objectName() != QLatin1String("mainWindow"))
                return;
            mMainFrameSeen = true;
            Say("MAIN FRAME", quick->objectName());
            // Closed once the frame is out, not from inside its delivery.
            QTimer::singleShot(0, quick, &QWindow::close);
        });
    }

    bool mFirstFrameSeen = false;
    bool mMainFrameSeen = false;
    QList<QPointer<QQuickWindow>> mWatched;
};

class cDriver : public QObject
{
public:
    explicit cDriver(QQmlApplicationEngine& engine)
        : QObject(&engine)
        , mManager(qobject_cast<cSystemManager*>(
              engine.rootContext()->contextProperty(QStringLiteral("systemManager")).value<QObject*>()))
        , mOffline(qEnvironmentVariable("VN_DRIVE_OFFLINE"))
        , mConnect(qEnvironmentVariable("VN_DRIVE_CONNECT"))
        , mScreenshot(qEnvironmentVariable("VN_DRIVE_SCREENSHOT"))
        , mHold(qEnvironmentVariable("VN_DRIVE_HOLD") == QLatin1String("1"))
        , mUntilConnected(qEnvironmentVariable("VN_DRIVE_UNTIL") == QLatin1String("connected"))
        , mTabRounds(qEnvironmentVariableIntValue("VN_DRIVE_TABS"))
        , mSaveConfig(qEnvironmentVariable("VN_DRIVE_UNTIL") == QLatin1String("savedconfig"))
        , mConfigFile(qEnvironmentVariable("VN_DRIVE_CONFIG_FILE"))
        , mWindows(qEnvironmentVariable("VN_DRIVE_UNTIL") == QLatin1String("windows"))
    {
        // The start-up watcher has the windows from before the interface loaded.
        if (qEnvironmentVariable("VN_DRIVE_UNTIL") == QLatin1String("firstframe"))
            return;
        connect(&mTimer, &QTimer::timeout, this, [this] { Step(); });
        mTimer.start(100);
    }

private:
    void Step()
    {
        QQuickWindow* window = MainWindow();
        if (!window || !window->isExposed())
            return;
        QObject* status = window->findChild<QObject*>(QStringLiteral("connectionStatusText"));
        QObject* dialog = window->findChild<QObject*>(QStringLiteral("MainMessageDialog"));
        if (!status || !dialog)
            return;
        const QString text = status->property("text").toString();
        if (text != mLastStatus) {
            mLastStatus = text;
            Say("STATUS", text);
        }
        if (mWindows)
            return WatchWindows(window);
        if (!mPressed) {
            mPressed = true;
            if (!mConnect.isEmpty())
                return Connect(window);
            if (mOffline.isEmpty())
                return Goal(window);
            QObject* button = window->findChild<QObject*>(QStringLiteral("runOffline") + mOffline);
            if (!button) {
                Say("ERROR", QStringLiteral("no button runOffline") + mOffline);
                return Goal(window);
            }
            StartTiming();
            QMetaObject::invokeMethod(button, "clicked");
            return;
        }
        const bool dialogOpen = dialog->property("opened").toBool();
        if (dialogOpen && !mDialogSeen) {
            mDialogSeen = true;
            Say("DIALOG", dialog->property("message").toString());
            return Goal(window);
        }
        // A connection can be made between two looks, so "Connected" is past the first goal.
        const bool connected = text.startsWith(QLatin1String("Connected to "));
        if (mTabRounds > 0) {
            if (connected && !mTouring)
                StartTour(window);
            return;
        }
        if (mSaveConfig) {
            if (connected && !mSaveStarted)
                SaveConfig(window);
            return;
        }
        if (mUntilConnected) {
            if (connected && mChannelsShownSteps == 0)
                ShowChannels(window);
            else if (mChannelsShownSteps > 0 && ++mChannelsShownSteps > 3) // a few frames to draw the strips
                Goal(window);
            return;
        }
        static const QRegularExpression progress(QStringLiteral("^Connecting to .+\\n\\(([0-9]+)%\\)$"));
        const QRegularExpressionMatch match = progress.match(text);
        if (connected || (match.hasMatch() && match.captured(1).toInt() > 0))
            Goal(window);
    }

    /// Connects as the unit page does, with the unit port of this run the one given.
    void Connect(QQuickWindow* window)
    {
        const int colon = mConnect.lastIndexOf(QLatin1Char(':'));
        const QString address = mConnect.left(colon);
        bool portOk = false;
        const quint16 port = mConnect.mid(colon + 1).toUShort(&portOk);
        cNetworkConnection* table = gNetworkConnection.load();
        if (!mManager || !table || colon < 0 || !portOk) {
            Say("ERROR", QStringLiteral("cannot connect to ") + mConnect);
            return Goal(window);
        }
        sClientConnectionSettings settings;
        settings.mPort = port;
        table->SetClientConnectionSettings(settings);
        mManager->Road().SetAddressCheckTarget(port, settings.mAttemptTimeLimitMs);
        mManager->connectToUnit(address, QStringLiteral("Admin"), QString());
    }

    /// Times the Run Offline about to be pressed: the signals come on this thread, at the moment
    /// the unit is built and the connection made, not at the next look.
    void StartTiming()
    {
        if (!mManager)
            return;
        mHeapBefore = HeapInUse();
        mMappedBefore = HeapMapped();
        mResidentBefore = ResidentKb();
        mClock.start();
        cConnectionRoad& road = mManager->Road();
        connect(&road, &cConnectionRoad::isConnectedOfflineChanged, this, [this] {
            if (mUnitBuiltMs < 0) {
                mUnitBuiltMs = mClock.elapsed();
                mHeapAtUnit = HeapInUse();
            }
        });
        connect(&road, &cConnectionRoad::connectionStatusChanged, this, [this] {
            if (mTimed || mManager->ConnectionState() != eConnectionState::Connected)
                return;
            mTimed = true;
            const qint64 total = mClock.elapsed();
            const qint64 unit = mUnitBuiltMs < 0 ? 0 : mUnitBuiltMs;
            std::fprintf(stderr,
                         "DRIVER TIMING: total %lld ms, unit %lld ms, connect %lld ms, heap %lld kB, resident %lld kB, "
                         "mapped blocks %lld kB, heap of the unit's build %lld kB\n",
                         (long long)total, (long long)unit, (long long)(total - unit),
                         (HeapInUse() - mHeapBefore) / 1024, ResidentKb() - mResidentBefore,
                         (HeapMapped() - mMappedBefore) / 1024, (mHeapAtUnit - mHeapBefore) / 1024);
            std::fflush(stderr);
        });
    }

    void ShowChannels(QQuickWindow* window)
    {
        mChannelsShownSteps = 1;
        if (QObject* tabs = window->findChild<QObject*>(QStringLiteral("mainTabBar")))
            tabs->setProperty("currentIndex", 3);
        else
            Say("ERROR", QStringLiteral("no mainTabBar"));
    }

    // ---- A configuration saved, and the GUI thread's rest after it

    void SaveConfig(QQuickWindow* window)
    {
        mSaveStarted = true;
        QObject* tabs = window->findChild<QObject*>(QStringLiteral("mainTabBar"));
        if (tabs)
            tabs->setProperty("currentIndex", 1);
        // The Configure page is built when first shown.
        QTimer::singleShot(0, this, [this, window] {
            QObject* page = window->findChild<QObject*>(QStringLiteral("UnitConfigManagement"));
            if (!page) {
                Say("ERROR", QStringLiteral("no UnitConfigManagement"));
                return Goal(window);
            }
            QMetaObject::invokeMethod(page, "clicked", Q_ARG(QVariant, QStringLiteral("saveConfigButton")));
            QObject* dialog = page->property("saveConfigDialog").value<QObject*>();
            if (!dialog) {
                Say("ERROR", QStringLiteral("no save dialog open"));
                return Goal(window);
            }
            // The name is chosen as a user types it: the dialog takes it once it has listed the
            // folder it names.
            mSaveDialog = dialog;
            connect(&mTimer, &QTimer::timeout, this, [this, window] { ChooseName(window); });
        });
    }

    void ChooseName(QQuickWindow* window)
    {
        if (!mSaveDialog || mNameChosen)
            return;
        const QUrl wanted = QUrl::fromLocalFile(mConfigFile);
        if (mSaveDialog->property("currentFile").toUrl() != wanted) {
            mSaveDialog->setProperty("currentFile", wanted);
            return;
        }
        mNameChosen = true;
        QMetaObject::invokeMethod(mSaveDialog, "accept");
        connect(&mTimer, &QTimer::timeout, this, [this, window] { WaitForSave(window); });
    }

    void WaitForSave(QQuickWindow* window)
    {
        if (mSaved || !mManager || mManager->writingConfig() || mManager->isBusy())
            return;
        mSaved = true;
        Say("SAVED", QFile::exists(mConfigFile) ? mConfigFile : QStringLiteral("no file"));
        // The driver's own looks would wake the GUI thread: from here on only the measuring timers.
        mTimer.stop();
        QTimer::singleShot(1000, this, [this, window] {
            int dialogs = 0;
            for (QWidget* widget : QApplication::allWidgets())
                if (qobject_cast<QFileDialog*>(widget))
                    ++dialogs;
            int windows = 0;
            for (QWindow* shown : QGuiApplication::topLevelWindows())
                if (shown != window && shown->isVisible())
                    ++windows;
            Say("FILE DIALOGS", QStringLiteral("%1 %2").arg(dialogs).arg(windows));
            const long long before = GuiThreadSwitches();
            mClock.start();
            Say("MEASURING", QStringLiteral("5000 ms"));
            QTimer::singleShot(5000, this, [this, window, before] {
                const long long after = GuiThreadSwitches();
                Say("GUI WAKE-UPS", QStringLiteral("%1 in %2 ms").arg(after - before).arg(mClock.elapsed()));
                Goal(window);
            });
        });
    }

    // ---- The windows' places on a screen with a window manager

    void WatchWindows(QQuickWindow* window)
    {
        QWindow* watched = mChild ? mChild.data() : window;
        if (!watched->isExposed())
            return;
        const QRect frame = watched->frameGeometry();
        if (frame != mLastFrame) {
            mLastFrame = frame;
            mStillSteps = 0;
            return;
        }
        if (++mStillSteps < 5)
            return;
        const QRect area = watched->screen() ? watched->screen()->availableGeometry() : QRect();
        // The whole screen, the window manager's frames and its panel's room included.
        if (!mScreenshot.isEmpty() && watched->screen()) {
            QString file = mScreenshot;
            if (mChild)
                file.replace(QLatin1String(".png"), QLatin1String("-second.png"));
            watched->screen()->grabWindow(0).save(file);
        }
        Say("WINDOW", QStringLiteral("%1 %2 %3 %4 %5 area %6 %7 %8 %9")
                          .arg(mChild ? QStringLiteral("child") : QStringLiteral("main"))
                          .arg(frame.x())
                          .arg(frame.y())
                          .arg(frame.width())
                          .arg(frame.height())
                          .arg(area.x())
                          .arg(area.y())
                          .arg(area.width())
                          .arg(area.height()));
        if (mChild)
            return Goal(window);
        QMetaObject::invokeMethod(window, "makeChildWindow");
        const QVariant child = window->property("childWindow");
        mChild = qobject_cast<QWindow*>(child.value<QObject*>());
        if (!mChild) {
            Say("ERROR", QStringLiteral("no second window"));
            return Goal(window);
        }
        mLastFrame = QRect();
        mStillSteps = 0;
    }

    // ---- The tab tour

    /// The enabled entries of a tab bar's model, with their texts.
    static QList<std::pair<int, QString>> EnabledTabs(QObject* bar)
    {
        QList<std::pair<int, QString>> tabs;
        const QVariantList model = bar->property("model").toList();
        for (int i = 0; i < model.size(); ++i) {
            const QVariantMap entry = model[i].toMap();
            if (entry.value(QStringLiteral("enabled"), true).toBool())
                tabs.append({i, entry.value(QStringLiteral("text")).toString()});
        }
        return tabs;
    }

    void StartTour(QQuickWindow* window)
    {
        mTouring = true;
        mTourWindow = window;
        // The pages' loaders stay for the window's life; found once, not on every frame.
        static const QRegularExpression pageLoader(QStringLiteral("PageLoader$"));
        for (QObject* loader : window->findChildren<QObject*>(pageLoader))
            mPageLoaders.append(loader);
        // The driver's looks would wake the loop between clicks: the tour runs on frames alone.
        mTimer.stop();
        connect(window, &QQuickWindow::frameSwapped, this, [this] { FrameDrawn(); });
        // What a frame shows is fixed when it is synchronised (the GUI thread waits then): a page's
        // own handler of the swap may build it before this driver hears of the swap.
        connect(
            window, &QQuickWindow::beforeSynchronizing, this,
            [this] {
                mSyncedBusy = mAwaitingFrame && Busy();
                if (mSyncedBusy && mBusySyncedMs < 0)
                    mBusySyncedMs = mClock.elapsed();
            },
            Qt::DirectConnection);
        mRound = 1;
        PlanRound();
        NextClick();
    }

    /// A round: each enabled main tab, then each enabled tab of its page's own bar.
    void PlanRound()
    {
        mClicks.clear();
        QObject* bar = mTourWindow->findChild<QObject*>(QStringLiteral("mainTabBar"));
        if (!bar)
            return;
        for (const auto& [index, text] : EnabledTabs(bar))
            mClicks.append({QStringLiteral("mainTabBar"), index, text, QString()});
    }

    /// The bar of the page a main tab shows, found once that page exists.
    static QString SubBarOf(const QString& mainText)
    {
        if (mainText == QLatin1String("System"))
            return QStringLiteral("systemTabBar");
        if (mainText == QLatin1String("Configure"))
            return QStringLiteral("configureTabBar");
        if (mainText == QLatin1String("Manage"))
            return QStringLiteral("manageTabBar");
        if (mainText == QLatin1String("Assign"))
            return QStringLiteral("assignTabBar");
        if (mainText == QLatin1String("I/O"))
            return QStringLiteral("ioModeBar");
        return QString();
    }

    void NextClick()
    {
        if (mClicks.isEmpty()) {
            std::fprintf(stderr, "DRIVER ROUND: %d resident %lld kB heap %lld kB\n", mRound, ResidentKb(),
                         HeapInUse() / 1024);
            std::fflush(stderr);
            if (++mRound > mTabRounds)
                return Goal(mTourWindow);
            PlanRound();
        }
        const sClick click = mClicks.takeFirst();
        QObject* bar = mTourWindow->findChild<QObject*>(click.mBar);
        if (!bar) {
            Say("ERROR", QStringLiteral("no ") + click.mBar);
            return QTimer::singleShot(0, this, [this] { NextClick(); });
        }
        mClickLabel = click.mMainText + QLatin1Char('/') + click.mSubText;
        mClock.start();
        mAwaitingFrame = true;
        bar->setProperty("currentIndex", click.mIndex);
        if (click.mSubText.isEmpty()) {
            // The page exists now: its own tabs follow the main tab's click.
            const QString subBar = SubBarOf(click.mMainText);
            QObject* sub = subBar.isEmpty() ? nullptr : mTourWindow->findChild<QObject*>(subBar);
            if (sub) {
                QList<sClick> subClicks;
                for (const auto& [index, text] : EnabledTabs(sub))
                    subClicks.append({subBar, index, click.mMainText, text});
                mClicks = subClicks + mClicks;
            }
        }
        // A click that changes nothing draws no frame of its own.
        mTourWindow->update();
    }

    /// A grid being built, or a page shown with its busy sign and not built yet.
    bool Busy() const
    {
        QObject* grid = mManager ? mManager->property("assignGrid").value<QObject*>() : nullptr;
        if (grid && grid->property("building").toBool())
            return true;
        for (const QPointer<QObject>& loader : mPageLoaders)
            if (loader && loader->property("pending").toBool())
                return true;
        return false;
    }

    void FrameDrawn()
    {
        if (!mAwaitingFrame)
            return;
        if (mSyncedBusy) {
            // The first frame after the click shows the busy sign: the click is answered there.
            if (!mBusyFrameSeen) {
                mBusyFrameSeen = true;
                std::fprintf(stderr, "DRIVER BUSY SIGN: %d %lld %s\n", mRound, (long long)mBusySyncedMs,
                             mClickLabel.toUtf8().constData());
                std::fflush(stderr);
            }
            mTourWindow->update();
            return;
        }
        mBusyFrameSeen = false;
        mBusySyncedMs = -1;
        mAwaitingFrame = false;
        std::fprintf(stderr, "DRIVER TAB: %d %lld %s\n", mRound, (long long)mClock.elapsed(),
                     mClickLabel.toUtf8().constData());
        std::fflush(stderr);
        QTimer::singleShot(0, this, [this] { NextClick(); });
    }

    void Goal(QQuickWindow* window)
    {
        if (mGoal)
            return;
        mGoal = true;
        // The windows' tour has taken its pictures of the whole screen.
        if (!mScreenshot.isEmpty() && !mWindows) {
            // The offscreen platform has no backing store to read back: its screen has the pixels.
            QImage image = window->grabWindow();
            if (image.isNull() && window->screen())
                image = window->screen()->grabWindow(window->winId()).toImage();
            Say("SCREENSHOT", image.save(mScreenshot) ? mScreenshot : QStringLiteral("not written"));
        }
        Say("GOAL", mLastStatus);
        // Nothing more to look at: a held program rests as the user left it.
        mTimer.stop();
        if (!mHold)
            window->close();
    }

    cSystemManager* mManager;
    QString mOffline;
    QString mConnect;
    QString mScreenshot;
    bool mHold = false;
    bool mUntilConnected = false;
    int mTabRounds = 0;
    bool mSaveConfig = false;
    QString mConfigFile;
    bool mSaveStarted = false;
    QPointer<QObject> mSaveDialog;
    bool mNameChosen = false;
    bool mSaved = false;
    bool mWindows = false;
    QPointer<QWindow> mChild;
    QRect mLastFrame;
    int mStillSteps = 0;
    struct sClick
    {
        QString mBar;
        int mIndex;
        QString mMainText;
        QString mSubText;
    };
    bool mTouring = false;
    QQuickWindow* mTourWindow = nullptr;
    QList<sClick> mClicks;
    int mRound = 0;
    QString mClickLabel;
    bool mAwaitingFrame = false;
    bool mBusyFrameSeen = false;
    bool mSyncedBusy = false;  // the last frame synchronised showed a busy sign
    qint64 mBusySyncedMs = -1; // from the click to the first frame with the busy sign synchronised
    QList<QPointer<QObject>> mPageLoaders;
    int mChannelsShownSteps = 0;
    bool mPressed = false;
    bool mDialogSeen = false;
    bool mGoal = false;
    QString mLastStatus;
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mUnitBuiltMs = -1;
    bool mTimed = false;
    long long mHeapBefore = 0;
    long long mMappedBefore = 0;
    long long mHeapAtUnit = 0;
    long long mResidentBefore = 0;
};

} // namespace

void WatchStartUp()
{
    if (qEnvironmentVariable("VN_DRIVE_UNTIL") == QLatin1String("firstframe"))
        new cStartUpWatcher(); // goes with the application
}

void DriveProgram(QQmlApplicationEngine& engine)
{
    new cDriver(engine); // goes with the engine at shut-down
}
