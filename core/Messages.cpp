/*
 * Turns a harvest message into a single time-stamped line, then writes and flushes it to standard
 * error.
 */
#include "core/Messages.h"

#include <cstdio>

QString sMessageLogLine(const QDateTime& dt, QString sText)
{
    // The pair goes first: replaced singly, "a\r\nb" would give two separators, not "a / b".
    sText.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    sText.replace(QLatin1Char('\r'), QStringLiteral(" / "));
    sText.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" GX512: ") + sText;
}

void WriteMessageLine(const THarvestMessage& msg)
{
    std::fprintf(stderr, "%s\n",
                 sMessageLogLine(QDateTime::currentDateTime(), msg.sText).toLocal8Bit().constData());
    std::fflush(stderr);
}
