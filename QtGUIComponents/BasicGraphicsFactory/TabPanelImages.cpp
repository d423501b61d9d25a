#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"

#include <QtGui/QPen>

QImage cBasicGraphicsFactory::CreatePanelBackground(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::CreatePanelTitleBar(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::TabBackground::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::TabPane::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::TabBar::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::Panel::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::PageControlBackground::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::PageControlPip::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::FlickablePagerDot::GetPixmap(QSize, QString)
{
    return QImage();
}
