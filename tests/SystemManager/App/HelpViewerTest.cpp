// The help window offscreen over the program's own help pages: its look, zoom steps, history
// buttons, contextual pages with anchors, hiding on close, and the system manager keeping one.
#include "SystemManager/App/HelpViewer.h"
#include "SystemManager/App/SystemManager.h"

#include "Common/Misc/FileLocations.h"

#include "tests/SystemManager/Core/MixerConfigurationSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextBrowser>

#include <gtest/gtest.h>

namespace {

// Gives the page alone, so a test can compare pages without caring about the anchor:
// "Configure.htm#Configure.External.Control" becomes "Configure.htm".
QString Fragmentless(const QUrl& url)
{
    return url.toString(QUrl::RemoveFragment);
}

// Shared steps for the tests below. Each test builds its own viewer or system manager, so zoom and
// history start fresh and the tests can run in any order.
class HelpViewer : public ::testing::Test
{
protected:
    // Checks that the help pages are installed before a test starts. A fatal failure here makes
    // gtest skip the test body, so missing pages show up as one clear message with the folder
    // searched.
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(cFileLocations::HelpFilePath() + "/Contents.htm"))
            << cFileLocations::HelpFilePath().toStdString();
    }
    // Lets pending show, layout and scroll events take effect before a test looks at the window.
    // Handling one event may post another, hence several passes; the count is fixed, so it cannot
    // hang.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // Saves the widget's picture as name + ".png". The ASSERT inside returns from this helper
    // alone, so a folder that cannot be made is reported as a failure while the calling test
    // carries on.
    static void Screenshot(QWidget& widget, const char* name)
    {
        QDir dir(QStringLiteral(VN_SCREENSHOT_DIR));
        // The path "." makes the folder itself with any missing parents, and succeeds when it is
        // already there.
        ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
        EXPECT_TRUE(widget.grab().save(dir.filePath(QString::fromLatin1(name) + ".png")));
    }
};

TEST_F(HelpViewer, OpensItsContentsHiddenAtElevenPoints)
{
    cHelpViewer viewer;
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("VDX HELP"));
    EXPECT_EQ(viewer.size(), QSize(600, 500));
    EXPECT_FALSE(viewer.isVisible());
    // The source is expected as the bare page name, not a full path; the history checks further
    // down compare against the same form.
    EXPECT_EQ(viewer.Browser()->source(), QUrl(QStringLiteral("Contents.htm")));
    EXPECT_EQ(viewer.Browser()->documentTitle(), QStringLiteral("Help Contents"));
    EXPECT_EQ(viewer.PointSize(), 11);
    EXPECT_FALSE(viewer.BackButton()->isEnabled());
    EXPECT_FALSE(viewer.ForwardButton()->isEnabled());
    for (QPushButton* button : {viewer.ContentsButton(), viewer.BackButton(), viewer.ForwardButton(),
                                viewer.ZoomInButton(), viewer.ZoomOutButton()}) {
        EXPECT_EQ(button->size(), QSize(70, 25)) << button->text().toStdString();
        EXPECT_EQ(button->font().pointSize(), 10);
    }
    viewer.showHelp();
    Settle();
    EXPECT_TRUE(viewer.isVisible());
    Screenshot(viewer, "HelpViewer");
}

TEST_F(HelpViewer, ZoomStepsStayWithinEightAndTwentyPoints)
{
    cHelpViewer viewer;
    viewer.showHelp();
    // Nine steps of one point from the starting 11 land exactly on the upper limit, 20.
    for (int click = 0; click < 9; ++click)
        viewer.ZoomInButton()->click();
    EXPECT_EQ(viewer.PointSize(), 20);
    EXPECT_FALSE(viewer.ZoomInButton()->isEnabled());
    // Calls the slot directly, because click() on a disabled button does nothing and would leave
    // the slot's own limit untested.
    viewer.zoomInButton(); // a call past the top does nothing
    EXPECT_EQ(viewer.PointSize(), 20);

    viewer.ZoomOutButton()->click();
    EXPECT_EQ(viewer.PointSize(), 19);
    EXPECT_TRUE(viewer.ZoomInButton()->isEnabled());
    // Eleven steps down from 19 land exactly on the lower limit, 8.
    for (int click = 0; click < 11; ++click)
        viewer.ZoomOutButton()->click();
    EXPECT_EQ(viewer.PointSize(), 8);
    EXPECT_FALSE(viewer.ZoomOutButton()->isEnabled());
    viewer.zoomOutButton();
    EXPECT_EQ(viewer.PointSize(), 8);
    viewer.ZoomInButton()->click();
    EXPECT_EQ(viewer.PointSize(), 9);
    EXPECT_TRUE(viewer.ZoomOutButton()->isEnabled());
}

TEST_F(HelpViewer, ContextPagesOpenAtTheirAnchorsWithHistory)
{
    cHelpViewer viewer;
    viewer.resize(600, 160); // short enough that an anchor low on a page needs scrolling
    viewer.showHelpContext(QStringLiteral("Configure.htm#Configure.External.Control"));
    Settle();
    EXPECT_TRUE(viewer.isVisible());
    // Compares the page only; the scroll position below shows that the anchor was followed.
    EXPECT_EQ(Fragmentless(viewer.Browser()->source()), QStringLiteral("Configure.htm"));
    EXPECT_GT(viewer.Browser()->verticalScrollBar()->value(), 0) << "scrolled to the anchor";
    EXPECT_TRUE(viewer.BackButton()->isEnabled());
    EXPECT_FALSE(viewer.ForwardButton()->isEnabled());

    // The contents page loaded at construction is the first history entry, so a single step back
    // reaches it and leaves nothing further behind.
    viewer.BackButton()->click();
    EXPECT_EQ(viewer.Browser()->source(), QUrl(QStringLiteral("Contents.htm")));
    EXPECT_FALSE(viewer.BackButton()->isEnabled());
    EXPECT_TRUE(viewer.ForwardButton()->isEnabled());
    viewer.ForwardButton()->click();
    EXPECT_EQ(Fragmentless(viewer.Browser()->source()), QStringLiteral("Configure.htm"));

    viewer.ContentsButton()->click();
    EXPECT_EQ(viewer.Browser()->source(), QUrl(QStringLiteral("Contents.htm")));

    // An empty page shows the window on the page it last showed.
    viewer.showHelpContext(QStringLiteral("System.htm#System.Libraries"));
    viewer.showHelpContext(QString());
    EXPECT_EQ(viewer.Browser()->source().fragment(), QStringLiteral("System.Libraries"));
}

TEST_F(HelpViewer, ClosingHidesAndKeepsPageAndZoom)
{
    cHelpViewer viewer;
    viewer.showHelpContext(QStringLiteral("Manage.htm#Manage.Events"));
    viewer.zoomInButton();
    Settle();
    // close() returns false when the close event is ignored, even if the window hid itself while
    // handling it, so either outcome passes here. The visibility check after settling is the one
    // that counts.
    EXPECT_TRUE(viewer.close() || !viewer.isVisible());
    Settle();
    EXPECT_FALSE(viewer.isVisible());
    viewer.showHelp();
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(viewer.Browser()->source().fragment(), QStringLiteral("Manage.Events"));
    // One step up from 11, kept through the close and the reopening.
    EXPECT_EQ(viewer.PointSize(), 12);

    // A minimised window still counts as visible, so showHelp() has to clear that state too, or
    // the user would see nothing happen.
    viewer.showMinimized();
    Settle();
    viewer.showHelp();
    EXPECT_FALSE(viewer.windowState() & Qt::WindowMinimized);
}

// Every page the interface asks for by name is there, with its anchor.
TEST_F(HelpViewer, ShipsEveryPageAndAnchorTheInterfaceNames)
{
    // Kept by hand: a page or anchor newly used by the interface is checked only once it is added
    // here.
    const char* const pages[] = {
        "Contents.htm",
        "System.htm#System",
        "System.htm#System.Status",
        "System.htm#System.Logs",
        "System.htm#System.Libraries",
        "Channels.htm#Channels.Zones.PEQ",
        "Assign.htm#Assign",
        "Configure.htm#Configure.Unit",
        "Configure.htm#Configure.Controllers",
        "Configure.htm#Configure.Profiles",
        "Configure.htm#Configure.IO.Port",
        "Configure.htm#Configure.Tether",
        "Configure.htm#Configure.External.Control",
        "Manage.htm#Manage.Presets",
        "Manage.htm#Manage.Crossfades",
        "Manage.htm#Manage.Playback",
        "Manage.htm#Manage.Events",
    };
    cHelpViewer viewer;
    for (const char* page : pages) {
        const QUrl url(QString::fromLatin1(page));
        // path() leaves out the fragment, so "System.htm#System.Status" opens the file
        // "System.htm".
        QFile file(cFileLocations::HelpFilePath() + "/" + url.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page;
        const QByteArray html = file.readAll();
        if (url.hasFragment()) {
            // The match is on the raw bytes, so an anchor has to be written exactly as <a
            // name="System.Status">, with double quotes and no other attribute.
            EXPECT_TRUE(html.contains("<a name=\"" + url.fragment().toLatin1() + "\">")) << page;
        }
        viewer.showHelpContext(QString::fromLatin1(page));
        EXPECT_FALSE(viewer.Browser()->documentTitle().isEmpty()) << page;
    }
}

// The Channels page tells what the strips do: the input strip's PEQ and Dly open their pages and
// its In buttons switch the blocks; no strip opens a "detailed view", and the equaliser's values
// are stepped, not typed, with no bypass per band.
TEST_F(HelpViewer, TheChannelsPageDescribesTheStripsAsTheyAre)
{
    cHelpViewer viewer;
    viewer.showHelpContext(QStringLiteral("Channels.htm#Channels.Inputs"));
    Settle();
    // The plain text has no markup, so a phrase is found even where tags split it in the HTML. The
    // comparison is case-sensitive, so rewording the page means updating these phrases.
    const QString shown = viewer.Browser()->toPlainText();
    for (const char* said : {"PEQ opens the input's equaliser and Dly its delay",
                             "the In button beside each switches that block in and out",
                             "Direct Out the direct outputs' settings", "set with the arrows of their boxes"})
        EXPECT_TRUE(shown.contains(QLatin1String(said))) << said;
    for (const char* promised : {"detailed view", "type the values", "bypassed on its own"})
        EXPECT_FALSE(shown.contains(QLatin1String(promised))) << promised;
}

// Covers the window's lifetime in the manager: none until help is first asked for, then the same
// one reused after it is closed.
TEST_F(HelpViewer, TheSystemManagerKeepsOneWindow)
{
    vntest::cMixerConfigurationFixture framework;
    framework.mManager = std::make_unique<cSystemManager>();
    cSystemManager& manager = *framework.mManager;
    EXPECT_EQ(manager.HelpViewer(), nullptr);
    manager.showHelpContext(QStringLiteral("System.htm#System.Status"));
    cHelpViewer* first = manager.HelpViewer();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // The pointer is used again below, so closing must only hide the window; deleting it on close
    // would leave the pointer dangling.
    first->close();
    manager.showHelp();
    EXPECT_EQ(manager.HelpViewer(), first);
    EXPECT_TRUE(first->isVisible());
    // showHelp() names no page, so the one opened before the close is still there.
    EXPECT_EQ(first->Browser()->source().fragment(), QStringLiteral("System.Status"));
}

} // namespace
