#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

/// The value of the seconds-and-frames value editor: a count of 20 ms frames (50 a second) between
/// a minimum and a maximum, shown as whole seconds and the frames left over. Given a driver (any
/// object with the int properties min, max and valueUWORD, such as a hub's CC driver or an adapting
/// driver), the count, min and max are the driver's and a write goes to its valueUWORD; without
/// one the count belongs to the editor, with the minimum and maximum set on it. Writes are kept
/// inside the range. GUI thread.
class cSecondsFramesValue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* driver READ driver WRITE setDriver NOTIFY driverChanged)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum NOTIFY rangeChanged)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum NOTIFY rangeChanged)
    /// The whole seconds of the minimum and of the maximum, the range of the seconds field.
    Q_PROPERTY(int minimumSeconds READ minimumSeconds NOTIFY rangeChanged)
    Q_PROPERTY(int maximumSeconds READ maximumSeconds NOTIFY rangeChanged)
    Q_PROPERTY(int frames READ frames WRITE setFrames NOTIFY framesChanged)
    Q_PROPERTY(int seconds READ seconds NOTIFY framesChanged)
    Q_PROPERTY(int framePart READ framePart NOTIFY framesChanged)
    Q_PROPERTY(QString text READ text NOTIFY framesChanged)

public:
    static constexpr int kFramesPerSecond = 50;

    explicit cSecondsFramesValue(QObject* parent = nullptr);

    /// "1s 25f" for 75 frames; "0s 0f" for none; a negative count shows as none.
    static QString Text(int frames);

    QObject* driver() const { return mDriver.data(); }
    void setDriver(QObject* driver);
    int minimum() const;
    void setMinimum(int minimum);
    int maximum() const;
    void setMaximum(int maximum);
    int minimumSeconds() const { return minimum() / kFramesPerSecond; }
    int maximumSeconds() const { return maximum() / kFramesPerSecond; }
    int frames() const;
    /// Keeps the count inside the range and writes it (to the driver's valueUWORD when there is one).
    void setFrames(int frames);
    int seconds() const { return frames() / kFramesPerSecond; }
    int framePart() const { return frames() % kFramesPerSecond; }
    QString text() const { return Text(frames()); }

    /// The count of seconds × 50 + frames, kept inside the range and written.
    Q_INVOKABLE void setSecondsAndFrames(int seconds, int frames);
    /// The text of any count, for a field that shows counts it has not written.
    Q_INVOKABLE QString textOf(int frames) const { return Text(frames); }
    /// A typed whole number of seconds ("12", "12 s") for the seconds field; the current seconds
    /// for a text that is none ("1e9", "abc", "1.5"), so that the field shows them again.
    Q_INVOKABLE int secondsOf(const QString& text) const { return Typed(text, QStringLiteral("s"), seconds()); }
    /// A typed whole number of frames ("25", "25 f") for the frames field; the current frames for
    /// a text that is none.
    Q_INVOKABLE int framesOf(const QString& text) const { return Typed(text, QStringLiteral("f"), framePart()); }

signals:
    void driverChanged();
    void rangeChanged();
    void framesChanged();

private slots:
    void DriverValueChanged();
    void DriverRangeChanged();
    void DriverDestroyed();

private:
    /// A whole number typed bare or with unit; current for anything else.
    static int Typed(const QString& text, const QString& unit, int current);
    int DriverInt(const char* name, int fallback) const;
    void Follow(const char* property, const char* slot, QMetaObject::Connection& connection);

    QPointer<QObject> mDriver;
    QMetaObject::Connection mValueConnection;
    QMetaObject::Connection mRangeConnection;
    QMetaObject::Connection mDestroyedConnection;
    int mMinimum = 0;
    int mMaximum = 1000;
    int mFrames = 0;
};
