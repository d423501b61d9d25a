/*
 * Maps style ids from QML to the image classes of the graphics factory and fetches the pictures.
 * requestImage strips a "BI_" prefix, asks Route where the id goes, and then calls the route's
 * fetch function, fills a flat bar, or answers with a null or a magenta image. Route tries its
 * tests from top to bottom and the first that holds wins, so a new test must be placed with regard
 * to those above and below it. Calls share no state here: each works on its own copy of the id and
 * the route.
 */
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"

#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/Widgets/GraphicsFactoryInterface.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QColor>
#include <QtQml/QQmlEngine>

namespace {

using GF = cBasicGraphicsFactory;

// The list slider is drawn at one size whatever the item asks for.
const QSize kSliderSize(40, 20);

// Gives each image class a plain function of one signature, so that a route can hold a pointer to
// it and requestImage needs no knowledge of the class.
template <class tImageClass>
QImage Fetch(QSize size, const QString& id)
{
    return cGraphicsFactoryInterface<cBasicGraphicsFactory>::Instance()->GetImage<tImageClass>(size, id);
}

bool StartsWithAny(const QString& id, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes) {
        if (id.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

bool ContainsAny(const QString& id, std::initializer_list<const char*> tokens)
{
    for (const char* token : tokens) {
        if (id.contains(QLatin1String(token)))
            return true;
    }
    return false;
}

bool Starts(const QString& id, const char* prefix)
{
    return id.startsWith(QLatin1String(prefix));
}

/// The GEQ analyser's plain bars: cheap to fill, so never cached.
QImage FlatBar(const QString& id, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // INACTIVE is looked for before PEAK, so an id holding both words gets the inactive bar.
    if (id.contains(QLatin1String("INACTIVE")))
        image.fill(Qt::transparent);
    else if (id.contains(QLatin1String("PEAK")))
        image.fill(QColor(255, 0, 0));
    else
        image.fill(QColor(0, 255, 0));
    return image;
}

using sRoute = cQMLFactoryImageProvider::sRoute;

// The name is plain text beside the template argument and nothing ties the two together, so each
// call must spell the same class twice.
template <class tImageClass>
sRoute Row(const char* name, QString id)
{
    sRoute route;
    route.kind = sRoute::IMAGE_CLASS;
    route.imageClass = name;
    route.fetch = &Fetch<tImageClass>;
    route.id = std::move(id);
    return route;
}

// Leaves fetch null, so requestImage must not call it for these kinds.
sRoute Other(sRoute::eKind kind)
{
    sRoute route;
    route.kind = kind;
    return route;
}

} // namespace

// The flag has the engine load on its own thread even for items that ask for synchronous loading,
// so requestImage must not touch GUI-thread objects.
cQMLFactoryImageProvider::cQMLFactoryImageProvider()
    : QQuickImageProvider(QQmlImageProviderBase::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

// Tests for a prefix and tests for a word anywhere in the id are mixed, so moving one can change
// where an id of a quite different family ends up.
cQMLFactoryImageProvider::sRoute cQMLFactoryImageProvider::Route(const QString& id)
{
    if (Starts(id, "ICON"))
        return Row<GF::Icon>("Icon", id);
    if (Starts(id, "CELL_STEREO") || Starts(id, "CELL"))
        return Row<GF::Cell>("Cell", id);
    if (Starts(id, "SLIDER")) {
        sRoute route = Row<GF::ListboxSlider>("ListboxSlider", id);
        route.fixedSize = kSliderSize;
        return route;
    }
    // Must precede the meter tests: "METER_BORDERED_BACKGROUNDGR_METER" also contains "GR_METER"
    // and would go to ScaledMeter. The class receives what follows the prefix, here "GR_METER";
    // the -1 leaves out the literal's closing zero.
    if (Starts(id, "METER_BORDERED_BACKGROUND"))
        return Row<GF::MeterBorderedBackground>("MeterBorderedBackground",
                                                id.mid(int(sizeof("METER_BORDERED_BACKGROUND") - 1)));
    // Matches anywhere in the id, so it also takes ids that a later prefix test would have
    // claimed.
    if (id.contains(QLatin1String("GEQ_RTA")))
        return Other(sRoute::FLAT_BAR);
    // These words have to be tried before "GR_METER" below, which is contained in "TINY_GR_METER"
    // and would send a tiny meter to the class with a scale.
    if (ContainsAny(
            id, {"TINY_GR_METER", "TINY_GREY_GR_METER", "TINY_METER", "PEAK_HOLD_PEAK_BAND_METER", "PEAK_HOLD_METER"}))
        return Row<GF::MeterGradient>("MeterGradient", id);
    if (id.contains(QLatin1String("GR_METER")) || StartsWithAny(id, {"METER_STYLE_", "HISTOGRAM", "GREY_HISTOGRAM"}))
        return Row<GF::ScaledMeter>("ScaledMeter", id);
    if (Starts(id, "METER_STEREO_STYLE_"))
        return Row<GF::ScaledStereoMeter>("ScaledStereoMeter", id);
    if (Starts(id, "METER_SCALE"))
        return Row<GF::SeparateMeterScale>("SeparateMeterScale", id);
    // Every id that starts with "BUTTON" loses the length of "BUTTON_", whatever its seventh character.
    if (Starts(id, "BUTTON"))
        return Row<GF::ButtonPixmap>("ButtonPixmap", id.mid(int(sizeof("BUTTON_") - 1)));
    if (Starts(id, "TAB"))
        return Row<GF::TabBackground>("TabBackground", id);
    // Longer than the next prefix and so tested first; after "ROTARY" it could not be reached.
    if (Starts(id, "ROTARY_DIAL"))
        return Row<GF::RotaryDial>("RotaryDial", id);
    if (Starts(id, "ROTARY"))
        return Row<GF::Rotary>("Rotary", id);
    if (Starts(id, "VALUE"))
        return Row<GF::ValueWidgetBase>("ValueWidgetBase", id);
    // "PANEL" begins with "PAN", so the other order would hand panels to the pan widget's class.
    if (Starts(id, "PANEL"))
        return Row<GF::Panel>("Panel", id);
    if (Starts(id, "PAN"))
        return Row<GF::PanWidgetBase>("PanWidgetBase", id);
    if (Starts(id, "LIST_SELECTION_HANDLE"))
        return Row<GF::ListSelectionWidgetHandle>("ListSelectionWidgetHandle", id);
    if (Starts(id, "LIST_SELECTION"))
        return Row<GF::ListSelectionWidgetBase>("ListSelectionWidgetBase", id);
    if (Starts(id, "LIST_ITEM"))
        return Row<GF::ListboxItemBackground>("ListboxItemBackground", id);
    if (Starts(id, "LIST_BOX_BACKGROUND"))
        return Row<GF::ListboxBackground>("ListboxBackground", id);
    // Pictures of the icon class whose ids lack the "ICON" prefix tested at the top.
    if (StartsWithAny(id, {"FX_BUTTON_LOGO_OFF", "COPY_INDICATOR_ICON", "PASTE_INDICATOR_ICON", "RESET_INDICATOR_ICON",
                           "WHITE_LOCK", "LISTEN_INDICATOR_ICON"}))
        return Row<GF::Icon>("Icon", id);
    if (Starts(id, "FADER_STYLE_")) {
        if (id.contains(QLatin1String("KNOB")))
            return Row<GF::FaderKnob>("FaderKnob", id);
        if (id.contains(QLatin1String("BACKGROUND")))
            return Row<GF::FaderBackground>("FaderBackground", id);
        // A fader id with neither word gives a null image without a trace, unlike an unknown id,
        // which is reported and painted magenta.
        return Other(sRoute::NULL_IMAGE);
    }
    if (Starts(id, "EDITOR_ARROW"))
        return Row<GF::EditorArrow>("EditorArrow", id);
    if (Starts(id, "GLOW_EFFECT"))
        return Row<GF::SelectionGlow>("SelectionGlow", id);
    if (Starts(id, "LED"))
        return Row<GF::LED>("LED", id);
    if (Starts(id, "RADIO_BUTTON"))
        return Row<GF::RadioButton>("RadioButton", id);
    if (Starts(id, "PROGRESS_BAR")) {
        // An id without the word BACKGROUND is taken as the bar itself, whatever else it says.
        if (id.contains(QLatin1String("BACKGROUND")))
            return Row<GF::ProgressBarBackground>("ProgressBarBackground", id);
        return Row<GF::ProgressBar>("ProgressBar", id);
    }
    if (Starts(id, "PAGER_DOT"))
        return Row<GF::FlickablePagerDot>("FlickablePagerDot", id);
    return Other(sRoute::UNHANDLED);
}

QImage cQMLFactoryImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QString styleId = id;
    // "BI_" ids are drawn even without a source size (the classes decide what an unset size gives).
    if (styleId.startsWith(QLatin1String("BI_"))) {
        // Cuts the three characters of the prefix, so "BI_LED" is routed as "LED".
        styleId.remove(0, 3);
    } else if (requestedSize.width() <= 0 || requestedSize.height() <= 0) {
        return QImage();
    }
    const sRoute route = Route(styleId);
    QImage image;
    switch (route.kind) {
    case sRoute::IMAGE_CLASS:
        // A default-constructed QSize is invalid, so a route without a fixed size draws at the
        // requested one.
        image = route.fetch(route.fixedSize.isValid() ? route.fixedSize : requestedSize, route.id);
        break;
    case sRoute::FLAT_BAR: image = FlatBar(styleId, requestedSize); break;
    case sRoute::NULL_IMAGE: break;
    case sRoute::UNHANDLED:
        DEBUG_ERR_TRACE("Unhandled style in cQMLFactoryImageProvider: %s", styleId.toLocal8Bit().constData());
        image = QImage(requestedSize, QImage::Format_RGB32);
        // Magenta makes a misspelt id visible on the page, besides the trace.
        image.fill(QColor(255, 0, 255));
        if (size)
            *size = requestedSize;
        return image;
    }
    // Reports the size of the picture rather than of the request, and the two may differ: a slider
    // asked for at 200 by 30 comes back as 40 by 20.
    if (size)
        *size = image.size();
    return image;
}

void AddGraphicsFactoryImageProvider(QQmlEngine& engine)
{
    engine.addImageProvider(QLatin1String(cQMLFactoryImageProvider::kProviderName), new cQMLFactoryImageProvider());
}
