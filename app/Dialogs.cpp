/*
 * Routes each harvest message to the dialog call for its kind, and supplies a dialog set that
 * needs no user.
 */
#include "app/Dialogs.h"

void ShowHarvestMessage(TDialogs& dialogs, const THarvestMessage& msg)
{
    // A question without answers starts with an empty text, as value(0) tolerates an empty list.
    switch (msg.eKind) {
    case EMessageKind::kInformation:
        dialogs.ShowMessage(msg.sText);
        return;
    case EMessageKind::kWarning:
        dialogs.ShowError(msg.sText);
        return;
    case EMessageKind::kQuestion:
        (void)dialogs.InputBox(QString(), msg.sText, msg.lsAnswers.value(0));
        return;
    }
}

void TStderrDialogs::ShowMessage(const QString& sText)
{
    WriteMessageLine({EMessageKind::kInformation, sText, {}});
}

std::optional<QString> TStderrDialogs::InputBox(const QString&, const QString&, const QString& sDefault)
{
    return sDefault;
}
