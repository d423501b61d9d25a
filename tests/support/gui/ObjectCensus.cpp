#include "tests/support/gui/ObjectCensus.h"

#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/private/qhooks_p.h>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vntest {

namespace {

// The hooks run in every thread, inside QObject's constructor and destructor: nothing here may
// make or destroy an object (a nested call would take the lock again).
std::mutex gCensusMutex;
std::unordered_map<QObject*, std::thread::id>* gLive = nullptr;
quintptr gPreviousAdd = 0;
quintptr gPreviousRemove = 0;

void Added(QObject* object)
{
    std::lock_guard<std::mutex> lock(gCensusMutex);
    if (gLive)
        (*gLive)[object] = std::this_thread::get_id();
}

void Removed(QObject* object)
{
    std::lock_guard<std::mutex> lock(gCensusMutex);
    if (gLive)
        gLive->erase(object);
}

QString Key(QObject* object)
{
    static const QRegularExpression serial(QStringLiteral("_QML(TYPE)?_\\d+$"));
    QString key = QString::fromLatin1(object->metaObject()->className()).remove(serial);
    if (const QQmlContext* context = qmlContext(object))
        key += QStringLiteral(" in ") + context->baseUrl().fileName();
    return key;
}

} // namespace

cObjectCensus::cObjectCensus()
{
    std::lock_guard<std::mutex> lock(gCensusMutex);
    Q_ASSERT(!gLive);
    gLive = new std::unordered_map<QObject*, std::thread::id>;
    gPreviousAdd = qtHookData[QHooks::AddQObject];
    gPreviousRemove = qtHookData[QHooks::RemoveQObject];
    qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(&Added);
    qtHookData[QHooks::RemoveQObject] = reinterpret_cast<quintptr>(&Removed);
}

cObjectCensus::~cObjectCensus()
{
    std::lock_guard<std::mutex> lock(gCensusMutex);
    qtHookData[QHooks::AddQObject] = gPreviousAdd;
    qtHookData[QHooks::RemoveQObject] = gPreviousRemove;
    delete gLive;
    gLive = nullptr;
}

QMap<QString, int> cObjectCensus::Count() const
{
    // Taken first and read after: reading an object (its QML context) may make objects.
    std::vector<QObject*> mine;
    {
        std::lock_guard<std::mutex> lock(gCensusMutex);
        const std::thread::id here = std::this_thread::get_id();
        for (const auto& [object, thread] : *gLive)
            if (thread == here)
                mine.push_back(object);
    }
    QMap<QString, int> count;
    for (QObject* object : mine) {
        // The census's own reading makes the engine's wrappers of the contexts it reads.
        if (qstrcmp(object->metaObject()->className(), "QQmlContext") != 0)
            ++count[Key(object)];
    }
    return count;
}

QMap<QString, int> cObjectCensus::SettledCount(QQmlEngine& engine, QQuickWindow* window) const
{
    // What a collection frees may ask for deletes, and what those delete may free more.
    for (int pass = 0; pass < 2; ++pass) {
        engine.collectGarbage();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (window && !WaitForFrame(window))
        qWarning("the census's window drew no frame");
    return Count();
}

QStringList cObjectCensus::Growth(const QMap<QString, int>& before, const QMap<QString, int>& after)
{
    QStringList growth;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const int more = it.value() - before.value(it.key());
        if (more > 0)
            growth << QStringLiteral("%1 more %2").arg(more).arg(it.key());
    }
    return growth;
}

} // namespace vntest
