#include "app/Dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include <cstdio>

void TQtDialogs::ShowMessage(const QString& sText)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), sText, QMessageBox::Ok, m_parent);
    box.exec();
}

QString TQtDialogs::InputBox(const QString& sCaption, const QString& sPrompt, const QString& sDefault)
{
    bool boOk = false;
    QString sAnswer = QInputDialog::getText(m_parent, sCaption, sPrompt, QLineEdit::Normal, sDefault, &boOk);
    return boOk ? sAnswer : sDefault;
}

void TStderrDialogs::ShowMessage(const QString& sText)
{
    std::fprintf(stderr, "GX512: %s\n", sText.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString TStderrDialogs::InputBox(const QString&, const QString&, const QString& sDefault)
{
    return sDefault;
}
