/*
 * Builds a help window around one QTextBrowser, which holds the page, the history and the font, so
 * the buttons only pass clicks on to it. The browser's signals come back to set whether Back and
 * Forward can be pressed, while the two zoom slots enable or disable their own buttons from the
 * font size. The constructor wires the signals before it opens the first page, and showHelpContext
 * loads a page before the window comes up.
 */
#include "SystemManager/App/HelpViewer.h"

#include "Common/Misc/FileLocations.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

namespace {
// The parent owns the button and deletes it; the row only places it.
QPushButton* MakeButton(const char* text, QWidget* parent, QHBoxLayout* row)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setFixedSize(70, 25);
    QFont font = button->font();
    font.setPointSize(10);
    button->setFont(font);
    row->addWidget(button);
    return button;
}
} // namespace

cHelpViewer::cHelpViewer(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    resize(600, 500);

    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->setSizeConstraint(QLayout::SetFixedSize);
    column->addLayout(row);
    column->setAlignment(row, Qt::AlignHCenter);
    mContentsButton = MakeButton("Contents", this, row);
    mBackButton = MakeButton("Back", this, row);
    mForwardButton = MakeButton("Forward", this, row);
    mZoomInButton = MakeButton("Zoom In", this, row);
    mZoomOutButton = MakeButton("Zoom Out", this, row);

    mBrowser = new QTextBrowser(this);
    QFont font = mBrowser->font();
    font.setPointSize(kStartPointSize);
    mBrowser->setFont(font);
    mBrowser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mBrowser->setStyleSheet(
        QStringLiteral("QTextEdit { border: #cccccc; color: rgb(0, 0, 0); background-color: rgb(255, 255, 255) }"));
    // Needed before setSource below: the page names are relative and are looked up in this folder.
    mBrowser->setSearchPaths({cFileLocations::HelpFilePath()});
    column->addWidget(mBrowser);

    connect(mContentsButton, &QPushButton::clicked, this, &cHelpViewer::homeButton);
    connect(mBackButton, &QPushButton::clicked, this, &cHelpViewer::backButton);
    connect(mForwardButton, &QPushButton::clicked, this, &cHelpViewer::forwardButton);
    connect(mZoomInButton, &QPushButton::clicked, this, &cHelpViewer::zoomInButton);
    connect(mZoomOutButton, &QPushButton::clicked, this, &cHelpViewer::zoomOutButton);
    // History changes made by links inside a page also arrive here, so the buttons follow them as
    // well as their own clicks.
    connect(mBrowser, &QTextBrowser::backwardAvailable, this, &cHelpViewer::backwardAvailableSlot);
    connect(mBrowser, &QTextBrowser::forwardAvailable, this, &cHelpViewer::forwardAvailableSlot);

    mBackButton->setEnabled(false);
    mForwardButton->setEnabled(false);
    mBrowser->setSource(QUrl(QString::fromLatin1(kFirstPage)));
}

cHelpViewer::~cHelpViewer() = default;

void cHelpViewer::showHelp()
{
    // Clears only the minimised flag; showNormal then also ends a maximised or full-screen state.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    show();
    raise();
}

// An empty page keeps the one on view, with its history.
void cHelpViewer::showHelpContext(const QString& page)
{
    if (!page.isEmpty())
        mBrowser->setSource(QUrl(page));
    showHelp();
}

int cHelpViewer::PointSize() const
{
    // The browser's font is the only record of the zoom level.
    return mBrowser->font().pointSize();
}

void cHelpViewer::homeButton()
{
    // Qt's home is the first page the browser displayed, which is kFirstPage from the constructor.
    mBrowser->home();
}

void cHelpViewer::backButton()
{
    mBrowser->backward();
}

void cHelpViewer::forwardButton()
{
    mBrowser->forward();
}

void cHelpViewer::zoomInButton()
{
    // Steps are one point: from 11, nine clicks reach 20, where the button goes grey and a further
    // call returns here.
    if (PointSize() > kMaximumPointSize - 1)
        return;
    mBrowser->zoomIn();
    const int size = PointSize();
    if (size >= kMinimumPointSize + 1)
        mZoomOutButton->setEnabled(true);
    if (size >= kMaximumPointSize)
        mZoomInButton->setEnabled(false);
}

void cHelpViewer::zoomOutButton()
{
    if (PointSize() < kMinimumPointSize + 1)
        return;
    mBrowser->zoomOut();
    const int size = PointSize();
    // At 8 only Zoom In stays usable; a step from 20 to 19 takes the other branch and gives Zoom
    // In back.
    if (size <= kMinimumPointSize) {
        mZoomOutButton->setEnabled(false);
        mZoomInButton->setEnabled(true);
    } else if (size <= kMaximumPointSize - 1) {
        mZoomInButton->setEnabled(true);
    }
}

void cHelpViewer::backwardAvailableSlot(bool available)
{
    mBackButton->setEnabled(available);
}

void cHelpViewer::forwardAvailableSlot(bool available)
{
    mForwardButton->setEnabled(available);
}

void cHelpViewer::closeEvent(QCloseEvent* event)
{
    // One window for the whole run: closing hides it with its page and history.
    event->ignore();
    // The ignored event leaves the window visible, so it has to be hidden by hand.
    hide();
}
