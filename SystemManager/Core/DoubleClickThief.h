#pragma once

#include <QtQuick/QQuickItem>

/// A QML item ("DoubleClickThief") that takes double clicks, and right clicks when asked, away
/// from the items inside it before they see them, so that a page can open an editor or a menu
/// over a control that would otherwise take the click. Made by QML; GUI thread.
class cDoubleClickThief : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool stealDoubleClick READ stealDoubleClick WRITE setStealDoubleClick NOTIFY stealDoubleClickChanged)
    Q_PROPERTY(bool stealRightClick READ stealRightClick WRITE setStealRightClick NOTIFY stealRightClickChanged)

public:
    explicit cDoubleClickThief(QQuickItem* parent = nullptr);
    ~cDoubleClickThief() override;

    bool stealDoubleClick() const { return mStealDoubleClick; }
    void setStealDoubleClick(bool steal);
    bool stealRightClick() const { return mStealRightClick; }
    void setStealRightClick(bool steal);

signals:
    void stealDoubleClickChanged();
    void stealRightClickChanged();
    void doubleClicked();
    void rightMouseClicked();

protected:
    /// True when the event is consumed here.
    bool childMouseEventFilter(QQuickItem* child, QEvent* event) override;

private:
    bool mStealDoubleClick = true;
    bool mStealRightClick = false;
};
