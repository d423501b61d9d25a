#pragma once

#include "QtGUIComponents/Widgets/SwitchImageFactory.h"

/// The program's switch-image factory: the basic coloured rectangular buttons, every image fetched
/// through the graphics factory's image cache so that a switch and a QML button of one style and
/// size share their images. Holds no data; GUI thread.
class cBasicSwitchImageFactory : public cSwitchImageFactoryInterface
{
public:
    /// 2 for the five basic button styles; any other style is reported and also gets 2.
    UBYTE GetDefaultNumberOfSwitchStates(QString style) const override;
    /// A new set (the caller owns it): state 0 the off button, states 1 and up the on button,
    /// each up, pressed and disabled.
    cSwitchImages* GetSwitchImages(QSize size, QString style) override;
};

/// Makes the program-wide basic factory and installs it in gProjectSwitchImageFactory, where it
/// stays until the process ends. Start-up calls it once, on the GUI thread, before any switch
/// widget exists; later calls keep the factory already installed.
void InstallBasicSwitchImageFactory();
