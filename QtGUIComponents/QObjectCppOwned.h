#pragma once

#include <QtCore/QObject>

/// Base of the QObjects that native code hands to QML (backends, their items, drivers made in
/// C++): a garbage collection never deletes one; its Qt parent or its owner does. The engine never
/// collects an object that has a parent, so only one made without a parent is marked as owned by
/// native code (marking gives each object the engine's per-object data, which tens of thousands
/// of parented drivers and crosspoints need not carry). GUI thread.
class cQObjectCppOwned : public QObject
{
    Q_OBJECT

public:
    explicit cQObjectCppOwned(QObject* parent = nullptr);
    ~cQObjectCppOwned() override;

    /// Leaves the parent, marked as owned by native code first, so that QML cannot collect it
    /// before its owner deletes it.
    void LeaveParent();
};
