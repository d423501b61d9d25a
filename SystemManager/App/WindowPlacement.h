#pragma once

#include <QtCore/QMargins>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>

#include <vector>

class QWindow;

/// Fits every top-level window of the program to the free area of its screen (what a panel or
/// dock leaves) when it is first shown: a window larger than that area shrinks to it, one placed
/// partly outside it moves in, and one whose least size does not fit opens maximised, its least
/// size giving way to the area. The window manager's frame counts: it is known once a framed
/// window has been shown, and each window is looked at again once its own frame is known.
/// Installed on the application by the program's entry point; GUI thread.
class cWindowPlacement : public QObject
{
    Q_OBJECT

public:
    explicit cWindowPlacement(QObject* parent = nullptr);

    /// The outer rectangle a window of that frame size may take in area, moved in from where it
    /// would stand; empty when not even its least outer size fits (it is then maximised).
    static QRect Fitted(const QRect& outer, const QSize& leastOuter, const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Before the window is mapped: fitted with the frame the last framed window had.
    void PlaceOnShow(QWindow* window);
    /// Once mapped: fitted again with its own frame; false while its frame is not known yet.
    bool PlaceOnExpose(QWindow* window);
    void Fit(QWindow* window, const QMargins& frame, bool mapped);

    QMargins mFrame;                          // of the last framed window seen, the best guess for the next one
    std::vector<QPointer<QWindow>> mPlaced;   // shown once: never moved for their showing again
    std::vector<QPointer<QWindow>> mChecking; // shown, waiting for their frame to be known
};
