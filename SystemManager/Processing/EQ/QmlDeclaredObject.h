#pragma once

#include <QtCore/QObject>
#include <QtQml/QQmlParserStatus>

/// Base of the PEQ graph's objects that QML pages declare (the graph backend and its bands):
/// owned by native code like every backend, but marked so only once QML's own bookkeeping for
/// the object exists. Marked in the constructor, as cQObjectCppOwned does, the engine's object
/// creator would replace that mark's bookkeeping and leak it for every object a page declares.
/// GUI thread.
class cQmlDeclaredObject : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit cQmlDeclaredObject(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    void classBegin() override;
    void componentComplete() override { }
};
