#include "QtGUIComponents/VNNetDrivers/SecondsFrames.h"

#include "QtGUIComponents/VNNetDrivers/TypedNumber.h"

#include <QtCore/QMetaProperty>

#include <algorithm>

cSecondsFramesValue::cSecondsFramesValue(QObject* parent)
    : QObject(parent)
{
}

QString cSecondsFramesValue::Text(int frames)
{
    frames = std::max(frames, 0);
    return QStringLiteral("%1s %2f").arg(frames / kFramesPerSecond).arg(frames % kFramesPerSecond);
}

int cSecondsFramesValue::Typed(const QString& text, const QString& unit, int current)
{
    cTypedNumber typed;
    if (!cTypedNumber::Parse(text, typed) || !typed.IsWhole() ||
        (!typed.Unit().isEmpty() && typed.Unit().compare(unit, Qt::CaseInsensitive) != 0))
        return current;
    // A field keeps the count inside its range; only the int must hold it.
    return int(std::clamp(typed.Number(), -1e9, 1e9));
}

int cSecondsFramesValue::DriverInt(const char* name, int fallback) const
{
    if (!mDriver)
        return fallback;
    bool ok = false;
    const int value = mDriver->property(name).toInt(&ok);
    return ok ? value : fallback;
}

void cSecondsFramesValue::Follow(const char* property, const char* slot, QMetaObject::Connection& connection)
{
    const QMetaObject* meta = mDriver->metaObject();
    const int index = meta->indexOfProperty(property);
    if (index < 0 || !meta->property(index).hasNotifySignal())
        return;
    const int slotIndex = metaObject()->indexOfSlot(slot);
    connection = connect(mDriver.data(), meta->property(index).notifySignal(), this, metaObject()->method(slotIndex));
}

void cSecondsFramesValue::setDriver(QObject* driver)
{
    if (driver == mDriver.data())
        return;
    disconnect(mValueConnection);
    disconnect(mRangeConnection);
    disconnect(mDestroyedConnection);
    mDriver = driver;
    if (driver) {
        Follow("valueUWORD", "DriverValueChanged()", mValueConnection);
        Follow("max", "DriverRangeChanged()", mRangeConnection);
        mDestroyedConnection = connect(driver, &QObject::destroyed, this, &cSecondsFramesValue::DriverDestroyed);
    }
    emit driverChanged();
    emit rangeChanged();
    emit framesChanged();
}

void cSecondsFramesValue::DriverValueChanged()
{
    emit framesChanged();
}

void cSecondsFramesValue::DriverRangeChanged()
{
    emit rangeChanged();
    emit framesChanged();
}

void cSecondsFramesValue::DriverDestroyed()
{
    // The pointer is already null; the editor falls back to its own count and range.
    emit driverChanged();
    emit rangeChanged();
    emit framesChanged();
}

int cSecondsFramesValue::minimum() const
{
    return DriverInt("min", mMinimum);
}

void cSecondsFramesValue::setMinimum(int minimum)
{
    if (minimum == mMinimum)
        return;
    mMinimum = minimum;
    emit rangeChanged();
    if (!mDriver && mFrames < mMinimum)
        setFrames(mMinimum);
}

int cSecondsFramesValue::maximum() const
{
    return DriverInt("max", mMaximum);
}

void cSecondsFramesValue::setMaximum(int maximum)
{
    if (maximum == mMaximum)
        return;
    mMaximum = maximum;
    emit rangeChanged();
    if (!mDriver && mFrames > mMaximum)
        setFrames(mMaximum);
}

int cSecondsFramesValue::frames() const
{
    return DriverInt("valueUWORD", mFrames);
}

void cSecondsFramesValue::setFrames(int frames)
{
    const int low = minimum();
    const int high = std::max(low, maximum());
    const int kept = std::clamp(frames, low, high);
    if (mDriver) {
        // The driver announces its own change; the editor still announces, so that a field showing
        // an out-of-range entry returns to the kept count even when the driver's value stays.
        mDriver->setProperty("valueUWORD", kept);
        emit framesChanged();
        return;
    }
    if (kept == mFrames && kept == frames)
        return;
    mFrames = kept;
    emit framesChanged();
}

void cSecondsFramesValue::setSecondsAndFrames(int seconds, int frames)
{
    // In 64 bits so that a huge entry cannot overflow before it is kept inside the range.
    const long long count = static_cast<long long>(seconds) * kFramesPerSecond + frames;
    setFrames(static_cast<int>(std::clamp<long long>(count, -1, 1 << 30)));
}
