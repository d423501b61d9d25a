/*
 * Hosts QML in tests and drives its windows the way a user does. While a cQmlTestEngine lives,
 * messages from Qt's handler and errors from the engine's signal end up in one list, guarded by
 * gWarningMutex. That handler state is global to the process, so one such engine may live at a
 * time. The free functions find items in the visual tree, send them mouse and key events and read
 * back text or pixels, and those that need placed or drawn items wait for a frame first.
 */
#include "tests/support/gui/QmlTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlError>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <mutex>

namespace vntest {

namespace {

// Warnings may be reported from the QML engine's loader threads (and the framework's), so the
// list and the handler handed on to are locked.
std::mutex gWarningMutex;
// Points into the live engine's sImpl, and is null outside its lifetime.
QStringList* gWarnings = nullptr;
QtMessageHandler gPreviousHandler = nullptr;

// Records under the lock but calls the previous handler after releasing it, so that handler never
// runs with gWarningMutex held.
void RecordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(gWarningMutex);
        // Warnings, criticals and fatals are recorded; debug and info messages are only passed on.
        if (gWarnings && type != QtDebugMsg && type != QtInfoMsg)
            gWarnings->append(message);
        previous = gPreviousHandler;
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

struct cQmlTestEngine::sImpl
{
    QQmlEngine engine;
    QStringList warnings;
};

cQmlTestEngine::cQmlTestEngine()
    : d(std::make_unique<sImpl>())
{
    {
        // Set before the handler is installed, so that its first message already has a list to go
        // to.
        std::lock_guard<std::mutex> lock(gWarningMutex);
        gWarnings = &d->warnings;
    }
    // The previous handler is known only once this returns. A message arriving before it is stored
    // below is recorded but not passed on.
    const QtMessageHandler previous = qInstallMessageHandler(RecordingHandler);
    {
        std::lock_guard<std::mutex> lock(gWarningMutex);
        gPreviousHandler = previous;
    }
    QObject::connect(&d->engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
        std::lock_guard<std::mutex> lock(gWarningMutex);
        for (const QQmlError& error : errors)
            d->warnings.append(error.toString());
    });
    // The engine reports through the signal above; printing as well would record each twice.
    d->engine.setOutputWarningsToStandardError(false);
}

// The handler is taken out first and the globals are cleared after it. The list itself goes with
// d, after this body, so gWarnings never points at a destroyed list.
cQmlTestEngine::~cQmlTestEngine()
{
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(gWarningMutex);
        previous = gPreviousHandler;
    }
    qInstallMessageHandler(previous);
    std::lock_guard<std::mutex> lock(gWarningMutex);
    gPreviousHandler = nullptr;
    gWarnings = nullptr;
}

QQmlEngine* cQmlTestEngine::Engine() const
{
    return &d->engine;
}

// Both loaders end here. The component is the caller's local, so its errors are copied into the
// list before it goes; the created root outlives it.
static std::unique_ptr<QObject> CreateFrom(QQmlComponent& component, QStringList& warnings)
{
    if (component.isLoading()) {
        // Local and resource files load synchronously; anything else is a test mistake.
        std::lock_guard<std::mutex> lock(gWarningMutex);
        warnings.append(QStringLiteral("component still loading: %1").arg(component.url().toString()));
        return nullptr;
    }
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        std::lock_guard<std::mutex> lock(gWarningMutex);
        for (const QQmlError& error : component.errors())
            warnings.append(error.toString());
    }
    return root;
}

std::unique_ptr<QObject> cQmlTestEngine::Load(const QUrl& url)
{
    QQmlComponent component(&d->engine, url);
    return CreateFrom(component, d->warnings);
}

std::unique_ptr<QObject> cQmlTestEngine::LoadData(const QByteArray& qml, const QUrl& baseUrl)
{
    QQmlComponent component(&d->engine);
    // Relative imports resolve against this URL, and errors name it: without a baseUrl they point
    // to inline.qml.
    component.setData(qml, baseUrl.isEmpty() ? QUrl(QStringLiteral("file:///inline.qml")) : baseUrl);
    return CreateFrom(component, d->warnings);
}

QStringList cQmlTestEngine::Warnings() const
{
    // The copy is made under the lock, since loader threads may still be appending.
    std::lock_guard<std::mutex> lock(gWarningMutex);
    return d->warnings;
}

QByteArray HostWindow(int width, int height, const QByteArray& content)
{
    // The content goes in verbatim with the closing brace straight after it, so content ending in
    // a // comment needs its own line break.
    return QByteArray("import QtQuick 2.15\n"
                      "import QtQuick.Window 2.15\n"
                      "Window {\n"
                      "  width: ") +
           QByteArray::number(width) + "; height: " + QByteArray::number(height) + "; visible: true\n" + content +
           "}\n";
}

QStringList PageWarnings(QStringList warnings)
{
    warnings.erase(std::remove_if(warnings.begin(), warnings.end(),
                                  [](const QString& warning) {
                                      return warning.startsWith(QLatin1String("This plugin does not support"));
                                  }),
                   warnings.end());
    return warnings;
}

bool ChooseInFileDialog(const QString& path)
{
    QFileDialog* dialog = nullptr;
    // The search overwrites dialog for each widget, so after a failed wait it may be null or a
    // hidden dialog; it is read only when shown is true.
    const bool shown = WaitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if ((dialog = qobject_cast<QFileDialog*>(widget)) && dialog->isVisible())
                return true;
        return false;
    });
    auto* field = shown ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!field)
        return false;
    // The typed path replaces whatever name the dialog had filled in.
    field->selectAll();
    QTest::keyClicks(field, path);
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    return true;
}

// Goes on below an item that matches, so nested items of the same name are found too, each parent
// before its children.
QList<QQuickItem*> FindItems(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    if (!root)
        return found;
    if (root->objectName() == name)
        found.append(root);
    for (QQuickItem* child : root->childItems())
        found.append(FindItems(child, name));
    return found;
}

// Walks in the same order as FindItems but stops at the first match.
QQuickItem* FindItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = FindItem(child, name))
            return found;
    return nullptr;
}

bool WaitForFrame(QQuickWindow* window, int timeoutMs)
{
    if (!window)
        return false;
    // Shared: a frame drawn after a failed wait still has somewhere to write.
    auto swapped = std::make_shared<bool>(false);
    // Connected before the update is asked for, so the frame cannot be missed. With the window as
    // context, the lambda runs in the window's thread even when a render thread swaps the frame.
    const QMetaObject::Connection connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [swapped] { *swapped = true; });
    // A frame even when nothing has changed since the last one.
    window->update();
    const bool drawn = WaitUntil([&] { return *swapped; }, timeoutMs);
    QObject::disconnect(connection);
    return drawn;
}

namespace {

/// A spin box's text item, or the field itself.
QQuickItem* TextItemOf(QQuickItem* box)
{
    if (!box)
        return nullptr;
    // An item without a contentItem property gives an invalid variant, which reads as null, and
    // box itself is used. The result is therefore null only for a null box.
    auto* content = box->property("contentItem").value<QQuickItem*>();
    return content && content->property("text").isValid() ? content : box;
}

} // namespace

bool TypeInto(QQuickWindow* window, QQuickItem* box, const QString& text)
{
    QQuickItem* field = TextItemOf(box);
    if (!window || !field || !WaitForFrame(window))
        return false;
    // Clicks the middle of the text item, in window coordinates: for one of 80 by 20 the point
    // (40, 10) is mapped. The frame waited for above has put the item in its place.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
    // The first key typed replaces the selection. With an empty text nothing is typed over it, and
    // the old text stays.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    // Qt Test types into a window one Latin-1 key at a time.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    QTest::keyClick(window, Qt::Key_Return);
    // Lets events posted by the keys run before the caller reads the result.
    QCoreApplication::processEvents();
    return true;
}

QString ShownText(QQuickItem* box)
{
    QQuickItem* field = TextItemOf(box);
    return field ? field->property("text").toString() : QString();
}

QImage GrabWindow(QQuickWindow* window)
{
    if (!window)
        return {};
    // A window is drawn only once it is exposed, which happens through the event loop.
    if (!window->isVisible())
        window->show();
    bool swapped = false;
    // Disconnected before returning: the window goes on drawing after this frame.
    const QMetaObject::Connection connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { swapped = true; });
    window->update();
    // The outcome is not checked: after three seconds without a frame the grab is still tried, and
    // may give a null image.
    WaitUntil([&] { return window->isExposed() && swapped; }, 3000);
    QObject::disconnect(connection);
    // The window's own grab needs a backing store that can be read back, which the offscreen
    // platform lacks; its screen reads what was drawn.
    QImage image = window->grabWindow();
    if (image.isNull() && window->screen())
        image = window->screen()->grabWindow(window->winId()).toImage();
    return image;
}

QString SaveScreenshot(QQuickWindow* window, const QString& name)
{
    const QImage image = GrabWindow(window);
    if (image.isNull())
        return {};
    QDir dir(QStringLiteral(VN_SCREENSHOT_DIR));
    // Creates the directory itself with any missing parents, and succeeds when it already exists.
    if (!dir.mkpath(QStringLiteral(".")))
        return {};
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    // The .png suffix picks the format, and an earlier screenshot of that name is overwritten.
    return image.save(path) ? path : QString();
}

} // namespace vntest
