#pragma once

#include <QtWidgets/QWidget>

class QCloseEvent;
class QPushButton;
class QTextBrowser;

/// The help window: a rich-text browser over the help folder's pages with Contents, Back,
/// Forward, Zoom In and Zoom Out buttons. Made by the system manager on first use and kept for
/// the run; closing only hides it, so page, history and zoom survive. GUI thread.
class cHelpViewer : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kTitle = "VDX HELP";
    static constexpr const char* kFirstPage = "Contents.htm";
    static constexpr int kMinimumPointSize = 8;
    static constexpr int kMaximumPointSize = 20;
    static constexpr int kStartPointSize = 11;

    /// Opens the first page; the window is not shown.
    explicit cHelpViewer(QWidget* parent = nullptr);
    ~cHelpViewer() override;

    /// Shows the window (restored when minimised) and raises it.
    void showHelp();
    /// Opens page (relative to the help folder, with an optional "#anchor") unless it is empty,
    /// then shows the window.
    void showHelpContext(const QString& page);

    QTextBrowser* Browser() const { return mBrowser; }
    QPushButton* ContentsButton() const { return mContentsButton; }
    QPushButton* BackButton() const { return mBackButton; }
    QPushButton* ForwardButton() const { return mForwardButton; }
    QPushButton* ZoomInButton() const { return mZoomInButton; }
    QPushButton* ZoomOutButton() const { return mZoomOutButton; }
    int PointSize() const;

public slots:
    void homeButton();
    void backButton();
    void forwardButton();
    void zoomInButton();
    void zoomOutButton();
    void backwardAvailableSlot(bool available);
    void forwardAvailableSlot(bool available);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTextBrowser* mBrowser;
    QPushButton* mContentsButton;
    QPushButton* mBackButton;
    QPushButton* mForwardButton;
    QPushButton* mZoomInButton;
    QPushButton* mZoomOutButton;
};
