#pragma once

#include "QtGUIComponents/VNNetDrivers/QtSwitchDriverBase.h"

#include <QtCore/QList>

#include <mutex>
#include <vector>

/// A one-byte choice among a fixed list of values, seen as the byte and as its index in the list;
/// encoder deltas step through the list. Owned by the list-box backend that made it; lives on the
/// GUI thread, while its switch object reads, writes and steps it on the Syscall thread.
class cQtSignalSlotListBoxDriver : public cQtSwitchDriverBase
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ GetCurrentIndex WRITE SetCurrentIndex NOTIFY CurrentIndexChanged)
    Q_PROPERTY(int Value READ GetValueByte WRITE SetValue NOTIFY ValueChanged)

public:
    /// The position of a value that the list does not hold.
    static constexpr int kNotInList = 0xFF00;
    /// Index steps are counted in 1/256 of an index.
    static constexpr int kPositionPerIndex = 256;

    /// Selects index 0, then makes the object when a name is given.
    cQtSignalSlotListBoxDriver(QObject* parent, const char* name, const QList<UBYTE>& values, UBYTE readDivider);
    ~cQtSignalSlotListBoxDriver() override;

    /// Always polled on every tick.
    void setNetObjectName(const QString& name) { cQtSwitchDriverBase::setNetObjectName(name, true); }

    /// Appends value under the index one above the last.
    void AddValue(UBYTE value);
    /// Empties the list; value and position stay.
    void ClearValues();
    /// The index of the first entry holding the value, or -1.
    int GetCurrentIndex() const;
    int GetValueByte() const { return Value(); }
    /// 256 times the current index, with the fraction that encoder steps have not yet completed.
    int GetPosition() const { return mPosition; }

    /// Syscall thread: a value from the network, kept also when the list does not hold it (but
    /// not in place of a choice that has not gone out yet).
    void WriteSwitch(UBYTE value) override;
    /// Syscall thread: steps delta detents through the list, held inside it; the choice it makes
    /// goes out on the next tick as a QML choice does.
    void WriteSwitchDelta(SWORD delta) override;

public slots:
    /// Selects the value at Index (0 for an index not in the list); announces only the index.
    void SetCurrentIndex(int Index);
    /// Selects Value when the list holds it; announces only the value.
    void SetValue(int Value);

signals:
    void ValueChanged(int Value);
    void CurrentIndexChanged();

private:
    int IndexOf(int value) const;
    void UpdatePosition(UBYTE value);

    // Lock order: the poll lock before mValuesMutex; nothing is emitted or locked while it is held.
    mutable std::mutex mValuesMutex;
    std::vector<UBYTE> mValues;
    std::atomic<int> mPosition{kNotInList};
};
