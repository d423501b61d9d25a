/*
 * Names a faceless switch, announces its deletion and registers UBYTE for queued signals.
 */
#include "QtGUIComponents/VNNetDrivers/SwitchControl.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>

cSwitchControlObject::cSwitchControlObject(QObject* parent)
    : QObject(parent)
{
}

cSwitchControlObject::~cSwitchControlObject()
{
    // Receivers must tolerate a repeat: a derived destructor's SignalDeletion has already emitted
    // this.
    emit AboutToBeDeleted();
}

void cSwitchControlObject::SetName(const char* name)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
}

void cSwitchControlObject::SignalDeletion()
{
    emit AboutToBeDeleted();
}

void RegisterSwitchControlMetaTypes()
{
    static const int kUbyte = qRegisterMetaType<UBYTE>("UBYTE");
    (void)kUbyte;
}
