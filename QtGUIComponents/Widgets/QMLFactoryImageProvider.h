#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtQuick/QQuickImageProvider>

class QQmlEngine;

/// The image provider "graphicsfactory": turns a style id into the graphics factory's image class
/// that draws it and fetches the image through the process-wide image cache. Owned by the QML
/// engine it is added to; called on the engine's image-loading thread, keeps no state.
class cQMLFactoryImageProvider : public QQuickImageProvider
{
public:
    /// The name under which QML reaches the provider: "image://graphicsfactory/<id>".
    static constexpr const char* kProviderName = "graphicsfactory";

    /// Where an id goes: an image class of the graphics factory (fetched through the image cache),
    /// the analyser's flat bar, a null image, or nowhere.
    struct sRoute
    {
        enum eKind
        {
            IMAGE_CLASS,
            FLAT_BAR,
            NULL_IMAGE,
            UNHANDLED
        };
        eKind kind = UNHANDLED;
        const char* imageClass = nullptr; // the class's name, for IMAGE_CLASS
        QImage (*fetch)(QSize, const QString&) = nullptr;
        QString id;      // the id the class receives
        QSize fixedSize; // valid when the class is always drawn at one size
    };

    cQMLFactoryImageProvider();

    /// The route of a style id (after any "BI_" prefix has gone): the first row of the dispatch
    /// whose test holds, longer prefixes before the shorter ones they start with.
    static sRoute Route(const QString& styleId);

    /// The image for the id at the requested size; *size gets the size of what is returned, except
    /// for a null answer to an empty requested size, which leaves it alone. Any thread.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

/// Adds a new provider to the engine under kProviderName; the engine owns it. Call before the
/// first page that shows factory images is loaded.
void AddGraphicsFactoryImageProvider(QQmlEngine& engine);
