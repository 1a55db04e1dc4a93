/*
 * Converts a colour to Qt's byte order by moving red from the low byte to bits 16-23: 0x0000FF
 * becomes 0xFFFF0000.
 */
#include "graph/Colour.h"

#include <QColor>

std::uint32_t ColorToQRgb(TColor cl)
{
    return qRgb(RedOf(cl), GreenOf(cl), BlueOf(cl));
}
