/*
 * Turns the text of settings boxes into values through shared text parsers, and pairs each hour
 * with the text its box shows next.
 */
#include "settings/SettingsChecks.h"

#include "cycle/Schedule.h"

std::optional<std::uint16_t> oHowOftenFromBox(const QString& sText)
{
    return oHowOftenFromText(sText.toStdString());
}

THourBox StartHrFromBox(const QString& sText)
{
    if (sText.isEmpty())
        return {0, sText};
    if (const auto o = oHourFromText(sText.toStdString()))
        return {*o, sText};
    return {0, QString()};
}

THourBox LastHrFromBox(const QString& sText)
{
    if (sText.isEmpty())
        return {0, sText};
    const std::uint8_t bHour = oHourFromText(sText.toStdString()).value_or(23);
    // Refused text is replaced by 23 here, where the first hour's box is cleared.
    return {bHour, QString::number(bHour)};
}
