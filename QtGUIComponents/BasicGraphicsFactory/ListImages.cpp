#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"

#include <QtGui/QPen>


QImage cBasicGraphicsFactory::ListboxBackground::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::ListboxSlider::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::ListboxSliderGroove::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::ListboxItemBackground::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::ListboxItemOverlay::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::ListSelectionWidgetBase::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::ListSelectionWidgetHandle::GetPixmap(QSize, QString)
{
    return QImage();
}
