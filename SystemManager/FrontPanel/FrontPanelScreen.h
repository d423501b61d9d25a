#pragma once

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtQuick/QQuickPaintedItem>

#include <mutex>

class cFrontPanelBackend;

/// The front panel's LCD as a QML item ("FrontPanelScreen"): the backend's picture scaled once per
/// update to the item's size. Made by QML; GUI thread, paint also on the render thread. The
/// backend is borrowed.
class cFrontPanelScreen : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(cFrontPanelBackend* backend READ backend WRITE setBackend NOTIFY backendChanged)

public:
    explicit cFrontPanelScreen(QQuickItem* parent = nullptr);
    ~cFrontPanelScreen() override;

    cFrontPanelBackend* backend() const { return mBackend; }
    void setBackend(cFrontPanelBackend* backend);
    void paint(QPainter* painter) override;

    /// The picture as last scaled (for tests); takes the item's mutex.
    QImage ScaledPicture() const;

public slots:
    /// Takes the backend's picture and scales it to the item's size.
    void screenChangedSlot();

signals:
    void backendChanged();

private:
    QPointer<cFrontPanelBackend> mBackend;
    /// Guards mScaled. Lock order: this before the backend's mutex.
    mutable std::mutex mMutex;
    QImage mScaled;
};
