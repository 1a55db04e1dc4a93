/*
 * Paints the picture unscaled from the widget's top-left corner, or nothing when it is null.
 */
#include "graph/TImage.h"

#include <QPainter>

void TImage::paintEvent(QPaintEvent*)
{
    if (Picture.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, Picture);
}
