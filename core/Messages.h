#pragma once
// What the harvest tells its user: a message with its kind. The harvest only emits it
// (THarvest::Message); the view decides how it shows: a box where someone sees the
// windows, a line on standard error where nobody does.

#include <QDateTime>
#include <QString>
#include <QStringList>

enum class EMessageKind {
    kInformation, // to read and dismiss: a box that waits for its OK
    kWarning,     // an error the harvest goes on past: a box that does not wait
    kQuestion,    // to answer with one of lsAnswers, the first of them the default
};

struct THarvestMessage {
    EMessageKind eKind = EMessageKind::kInformation;
    QString sText;
    QStringList lsAnswers; // a question's answers
};

// A message as one line of a log or a service's journal: the local time, then the text
// with each line break shown as " / ".
QString sMessageLogLine(const QDateTime& dt, QString sText);

// The message as one line on standard error (sMessageLogLine at this moment), where
// nobody would see a box; a question takes its default answer.
void WriteMessageLine(const THarvestMessage& msg);
