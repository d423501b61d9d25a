#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"

#include <QtGui/QPen>

const QColor cBasicGraphicsFactory::UNSELECTABLE_CELL_BORDER(0xbd, 0xbd, 0xbd);
const QColor cBasicGraphicsFactory::UNSELECTABLE_CELL_FILL(0, 0, 0, 0);
const QColor cBasicGraphicsFactory::SELECTABLE_CELL_BORDER(0xbd, 0xbd, 0xbd);
const QColor cBasicGraphicsFactory::SELECTABLE_CELL_FILL(0x5a, 0x5a, 0x5a);
const QColor cBasicGraphicsFactory::SELECTED_CELL_BORDER(0x4e, 0xcd, 0xc4);
const QColor cBasicGraphicsFactory::SELECTED_CELL_FILL(0x00, 0xae, 0xef);

QImage cBasicGraphicsFactory::CreateBasicButtonPixmap(QSize, QString, QColor)
{
    return QImage();
}

QImage cBasicGraphicsFactory::CreateDownFromUp(QImage, float)
{
    return QImage();
}

QImage cBasicGraphicsFactory::CreateDisabledFromUp(QImage)
{
    return QImage();
}

QImage cBasicGraphicsFactory::ButtonPixmap::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::LED::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::RadioButton::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::Cell::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::CalendarCell::GetPixmap(QSize, QString)
{
    return QImage();
}
