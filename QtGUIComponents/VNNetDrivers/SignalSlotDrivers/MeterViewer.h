#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class cQtSignalSlotMeterDriver;

/// What a QML item that shows a meter declares (QML type "MeterViewer" of "VNDrivers" 1.0): while
/// shown is true, it counts as a viewer of its meter, whose link a backend made with
/// LinkWhileShown; when it hides, changes meter or goes, it no longer does. Bind shown to the
/// item's visible: a meter on a page or strip not shown then gets no values from the unit at all.
/// GUI thread only.
class cMeterViewer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* meter READ meter WRITE setMeter NOTIFY meterChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    explicit cMeterViewer(QObject* parent = nullptr);
    ~cMeterViewer() override;

    QObject* meter() const;
    /// Not a meter driver (or null): views nothing.
    void setMeter(QObject* meter);
    bool shown() const { return mShown; }
    void setShown(bool shown);

signals:
    void meterChanged();
    void shownChanged();

private:
    /// Counts this viewer on the meter when it is to, and off the one it counted on otherwise.
    void Follow();

    QPointer<cQtSignalSlotMeterDriver> mMeter;
    QPointer<cQtSignalSlotMeterDriver> mCountedOn;
    bool mShown = false;
};
