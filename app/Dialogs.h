#pragma once
// The view's modal dialogs behind one small interface, so that tests can record the texts
// and script the answers, and a close started by a signal can report on standard error
// instead of waiting for a click that will never come.

#include "core/Messages.h"

#include <QString>

#include <optional>

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A modal message box with an OK button; returns when it is dismissed.
    virtual void ShowMessage(const QString& sText) = 0;
    // A modal input box starting with sDefault; the text confirmed, or nothing when cancelled.
    virtual std::optional<QString> InputBox(const QString& sCaption, const QString& sPrompt,
                                            const QString& sDefault) = 0;
    // An error that ended an event handler, or one the harvest goes on past. By default a
    // message box like any other.
    virtual void ShowError(const QString& sText) { ShowMessage(sText); }
};

// Shows one of the harvest's messages (THarvest::Message) as its kind asks: information
// in a box that waits, a warning in one that does not, a question as an input box that
// starts with its default answer.
void ShowHarvestMessage(TDialogs& dialogs, const THarvestMessage& msg);

// Writes messages to standard error, one line each (sMessageLogLine), and answers every
// input box with its default, as if OK was pressed.
class TStderrDialogs : public TDialogs {
public:
    void ShowMessage(const QString& sText) override;
    std::optional<QString> InputBox(const QString& sCaption, const QString& sPrompt,
                                    const QString& sDefault) override;
};
