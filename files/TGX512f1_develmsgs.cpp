// Developer messages: the message box sm and the entries of the developer memo.

#include "app/Memo.h"
#include "app/TGX512_readings_f1.h"
#include "app/TGX512f1.h"
#include "files/DevelMsgs.h"

void TGX512f1::sm(const QString& sTmpL)
{
    Dialogs().ShowMessage(QString::fromLatin1(ksDevelMsgPrefix) + sTmpL);
}

void TGX512f1::DoLogItemHeaderInMeTmpMemoForDevelMsgs()
{
    AddDevelLines(DevelItemHeaderLines());
}

void TGX512f1::AddDevelLines(const std::vector<std::string>& lsLines)
{
    for (const std::string& s : lsLines)
        GX512_readings_f1->meTmpMemoForDevelMsgs->add(QString::fromStdString(s));
}
