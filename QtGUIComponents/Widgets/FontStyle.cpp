#include "QtGUIComponents/Widgets/FontStyle.h"

sFontStyle sFontStyle::TextStyle(int style)
{
    // Every text style uses the scaled 12-point font; only the colour differs.
    return sFontStyle(cFontManager::FONT_12, cFontManager::Instance()->TextStyleColour(style));
}

QFont sFontStyle::Font() const
{
    return cFontManager::Instance()->ScaledFont(mFontIndex);
}

cFontManager::sFontMetrics sFontStyle::Metrics() const
{
    return cFontManager::Instance()->StoreMetrics(mFontIndex);
}
