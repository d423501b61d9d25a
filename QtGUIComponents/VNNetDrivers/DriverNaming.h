#pragma once

#include <QtCore/QString>

#include <functional>

class cNetObject;

namespace nDriverNaming {

/// Makes a GUI driver's networked object under name, holding the poll lock while it is made and
/// while it replaces the driver's current object. An empty name, or the name the current object
/// already has, changes nothing. A driver that has an object under another name gets the new one
/// in its place, so that no object is left calling it ("Driver already has a net object" is still
/// reported). make(name) makes the object and keeps it unless the registry refuses the name, in
/// which case the current object stays. Returns whether a new object was kept. Any thread.
bool NameNetObject(const QString& name, const std::function<cNetObject*()>& current,
                   const std::function<bool(const char* registryName)>& make);

/// The object's registry name as QML sees it; empty for no object or an unregistered one.
QString NetObjectName(const cNetObject* object);

} // namespace nDriverNaming
