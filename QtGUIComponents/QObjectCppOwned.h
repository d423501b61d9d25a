#pragma once

#include <QtCore/QObject>

/// Base of the QObjects that native code hands to QML (backends, their items, drivers made in
/// C++): the QML engine is told the object is owned by native code, so a garbage collection
/// never deletes it; its Qt parent or its owner does. GUI thread.
class cQObjectCppOwned : public QObject
{
    Q_OBJECT

public:
    explicit cQObjectCppOwned(QObject* parent = nullptr);
    ~cQObjectCppOwned() override;
};
