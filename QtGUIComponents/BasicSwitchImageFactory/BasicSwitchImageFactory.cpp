/*
 * Builds the image sets of the basic coloured switches by asking the graphics factory's cache for
 * one button image per state and display mode. The request is a style string, made by adding state
 * and mode tokens to the switch's own style. Installation publishes one long-lived factory through
 * a global pointer.
 */
#include "QtGUIComponents/BasicSwitchImageFactory/BasicSwitchImageFactory.h"

#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/Widgets/GraphicsFactoryInterface.h"
#include "QtGUIComponents/Widgets/SwitchImages.h"
#include "VNNet/Core/DebugTrace.h"

namespace {

constexpr UBYTE kBasicStates = 2;

bool IsBasicStyle(const QString& style)
{
    // Only the start is compared, so a style may carry further tokens after the name.
    for (const char* name : {"BASIC_GREEN_RECT_BUTTON", "BASIC_GREY_RECT_BUTTON", "BASIC_YELLOW_RECT_BUTTON",
                             "BASIC_RED_RECT_BUTTON", "BASIC_BLUE_RECT_BUTTON"}) {
        if (style.startsWith(QLatin1String(name)))
            return true;
    }
    return false;
}

} // namespace

UBYTE cBasicSwitchImageFactory::GetDefaultNumberOfSwitchStates(QString style) const
{
    if (!IsBasicStyle(style))
        DEBUG_ERR_TRACE("Unhandled Style: %s", style.toLocal8Bit().constData());
    return kBasicStates;
}

cSwitchImages* cBasicSwitchImageFactory::GetSwitchImages(QSize size, QString style)
{
    const UBYTE states = GetDefaultNumberOfSwitchStates(style);
    auto* images = new cSwitchImages(states);
    auto* cache = cGraphicsFactoryInterface<cBasicGraphicsFactory>::Instance();
    for (int state = 0; state < states; ++state) {
        // State 0 asks for "<style> *OFF*" and state 1 for "<style> *State:1*", with *DOWN* or
        // *DISABLED* added behind. Here arg() works on the literal alone, so a percent sign in the
        // style is left as it is.
        const QString stem =
            state == 0 ? style + QLatin1String(" *OFF*") : style + QStringLiteral(" *State:%1*").arg(state);
        const UBYTE index = UBYTE(state);
        images->SetPixmap(index, cSwitchImages::DISPLAY_UP,
                          cache->GetImage<cBasicGraphicsFactory::ButtonPixmap>(size, stem));
        images->SetPixmap(index, cSwitchImages::DISPLAY_DOWN,
                          cache->GetImage<cBasicGraphicsFactory::ButtonPixmap>(size, stem + QLatin1String("*DOWN*")));
        images->SetPixmap(
            index, cSwitchImages::DISPLAY_DISABLED,
            cache->GetImage<cBasicGraphicsFactory::ButtonPixmap>(size, stem + QLatin1String("*DISABLED*")));
    }
    return images;
}

void InstallBasicSwitchImageFactory()
{
    // A function static is built on the first call and keeps its address, so the global pointer
    // stays valid after this returns. A repeated call finds its own address and changes nothing.
    static cBasicSwitchImageFactory factory;
    if (gProjectSwitchImageFactory && gProjectSwitchImageFactory != &factory) {
        DEBUG_ERR_TRACE("InstallBasicSwitchImageFactory: a switch-image factory is already installed; kept");
        return;
    }
    gProjectSwitchImageFactory = &factory;
}
