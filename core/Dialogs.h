#pragma once
// The program's modal dialogs behind one small interface, so that tests can record
// the texts and script the answers, and a close started by a signal can report on
// standard error instead of waiting for a click that will never come.

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A modal message box with an OK button; returns when it is dismissed.
    virtual void ShowMessage(const QString& sText) = 0;
    // A modal input box starting with sDefault; the text confirmed, or nothing when cancelled.
    virtual std::optional<QString> InputBox(const QString& sCaption, const QString& sPrompt,
                                            const QString& sDefault) = 0;
    // An error that ended an event handler. By default a message box like any other.
    virtual void ShowError(const QString& sText) { ShowMessage(sText); }
};

// A message as one line of a log or a service's journal: the local time, then the text
// with each line break shown as " / ".
QString sMessageLogLine(const QDateTime& dt, QString sText);

// Writes messages to standard error, one line each (sMessageLogLine), and answers every
// input box with its default, as if OK was pressed.
class TStderrDialogs : public TDialogs {
public:
    void ShowMessage(const QString& sText) override;
    std::optional<QString> InputBox(const QString& sCaption, const QString& sPrompt,
                                    const QString& sDefault) override;
};
