#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>

class QImage;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace vntest {

/// A QML engine for tests that records every warning the engine or QML code reports, so a test
/// can fail on any of them. Console messages from QML (console.warn/error, binding and type
/// errors) reach the list as well.
class cQmlTestEngine
{
public:
    cQmlTestEngine();
    ~cQmlTestEngine();
    cQmlTestEngine(const cQmlTestEngine&) = delete;
    cQmlTestEngine& operator=(const cQmlTestEngine&) = delete;

    QQmlEngine* Engine() const;
    /// Creates the document's root object (owned by the caller through the returned pointer's
    /// parent-less QObject: delete it before the engine). Null when it does not load.
    std::unique_ptr<QObject> Load(const QUrl& url);
    /// Creates a root object from QML text given inline; baseUrl resolves relative imports.
    std::unique_ptr<QObject> LoadData(const QByteArray& qml, const QUrl& baseUrl = QUrl());
    /// Every warning so far, engine and message-handler ones alike.
    QStringList Warnings() const;

private:
    struct sImpl;
    std::unique_ptr<sImpl> d;
};

/// A document of a visible window of that size around content (QML lines inside the window), for
/// a page shown on its own.
QByteArray HostWindow(int width, int height, const QByteArray& content);

/// The warnings less the offscreen platform's notes when a platform file dialog shows, which are
/// not the pages' own.
QStringList PageWarnings(QStringList warnings);

/// Chooses path in the platform file dialog being shown, as a user does: typed into its name field
/// (a full path goes to its folder), then Enter. Setting the dialog's currentFile is no stand-in:
/// the platform's dialog leaves its name field alone while the field has the keyboard focus, which
/// a dialog's field takes as soon as its window is active. False when no file dialog shows.
bool ChooseInFileDialog(const QString& path);

/// The items named name in the visual tree under root, root included, depth first. Views'
/// and repeaters' delegates are found only in this tree, not among QObject children.
QList<QQuickItem*> FindItems(QQuickItem* root, const QString& name);
/// The first of them; null when there is none.
QQuickItem* FindItem(QQuickItem* root, const QString& name);

/// Has the window draw a frame and waits until it has been drawn: its items are polished (layouts
/// have placed their children) by then. False when no frame came within timeoutMs.
bool WaitForFrame(QQuickWindow* window, int timeoutMs = 5000);

/// Types text (Latin-1) into a spin box or text field as a user does: a click into its text, the
/// old text selected whole, the keys of text, then Return. False when the box has no text item to click.
bool TypeInto(QQuickWindow* window, QQuickItem* box, const QString& text);
/// The text a spin box or text field shows now (a spin box's text item's, which typing changes).
QString ShownText(QQuickItem* box);

/// What a window shows once it has drawn a frame; null when it cannot be read.
QImage GrabWindow(QQuickWindow* window);

/// Renders a window (or the window of an item) to build/screenshots/<name>.png for review.
/// Returns the file written, or an empty string when nothing could be grabbed.
QString SaveScreenshot(QQuickWindow* window, const QString& name);

} // namespace vntest
