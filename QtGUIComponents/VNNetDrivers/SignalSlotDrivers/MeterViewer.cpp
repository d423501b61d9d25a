/*
 * Keeps one viewer count on at most one meter: the setters record what is wanted, then Follow
 * takes the count off the old meter and puts it on the new one before the change signal goes out.
 */
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterViewer.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"

cMeterViewer::cMeterViewer(QObject* parent)
    : QObject(parent)
{
}

cMeterViewer::~cMeterViewer()
{
    mShown = false;
    Follow();
}

QObject* cMeterViewer::meter() const
{
    return mMeter.data();
}

void cMeterViewer::setMeter(QObject* meter)
{
    auto* driver = qobject_cast<cQtSignalSlotMeterDriver*>(meter);
    if (driver == mMeter.data())
        return;
    mMeter = driver;
    Follow();
    emit meterChanged();
}

void cMeterViewer::setShown(bool shown)
{
    if (shown == mShown)
        return;
    mShown = shown;
    Follow();
    emit shownChanged();
}

void cMeterViewer::Follow()
{
    cQtSignalSlotMeterDriver* wanted = mShown ? mMeter.data() : nullptr;
    if (wanted == mCountedOn.data())
        return;
    // A meter deleted meanwhile reads as null here, so nothing is called on it.
    if (cQtSignalSlotMeterDriver* old = mCountedOn.data())
        old->RemoveViewer();
    mCountedOn = wanted;
    if (wanted)
        wanted->AddViewer();
}
