/*
 * Shows messages and questions as Qt boxes, or hands over to TStderrDialogs on a platform where
 * nobody sees them. ShowMessage() and InputBox() wait for the user, while ShowError() returns at
 * once and keeps its latest box, text and repeat count between calls.
 */
#include "app/QtDialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTime>

namespace {

// The program's texts break lines with CR, LF or CR LF; Qt's labels break only at LF.
QString sForDisplay(QString s)
{
    // CR LF goes first, or one break would become two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

} // namespace

void TQtDialogs::ShowMessage(const QString& sText)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), sForDisplay(sText), QMessageBox::Ok,
                    m_parent);
    box.setTextFormat(Qt::PlainText); // file names and device text are never markup
    box.exec();
}

void TQtDialogs::ShowError(const QString& sText)
{
    const QString sTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    // Closing the box deletes it, which resets the QPointer, so the same error after that opens a
    // new box and counts from 1 again.
    if (m_errorBox && sText == m_sErrorText) {
        ++m_iErrorRepeats;
        m_errorBox->setText(
            sForDisplay(sText) +
            QStringLiteral("\n\n(%1 times so far, the latest at %2.)").arg(m_iErrorRepeats).arg(sTime));
        return;
    }
    if (m_errorBox)
        m_errorBox->close(); // a different error: the newest one shows
    m_sErrorText = sText;
    m_iErrorRepeats = 1;
    m_errorBox = new QMessageBox(QMessageBox::Warning, QApplication::applicationName(), sForDisplay(sText),
                                 QMessageBox::Ok, m_parent);
    m_errorBox->setTextFormat(Qt::PlainText);
    m_errorBox->setAttribute(Qt::WA_DeleteOnClose);
    m_errorBox->setModal(false);
    m_errorBox->show();
}

std::optional<QString> TQtDialogs::InputBox(const QString& sCaption, const QString& sPrompt,
                                            const QString& sDefault)
{
    bool boOk = false;
    QString sAnswer =
        QInputDialog::getText(m_parent, sCaption, sForDisplay(sPrompt), QLineEdit::Normal, sDefault, &boOk);
    // An empty text confirmed with OK is an answer too; only boOk tells it from a cancel.
    if (!boOk)
        return std::nullopt;
    return sAnswer;
}

bool boNobodyCanAnswerBoxes()
{
    // The platform's name is known only once the QGuiApplication exists.
    const QString sPlatform = QGuiApplication::platformName();
    return sPlatform == QLatin1String("offscreen") || sPlatform == QLatin1String("minimal");
}

std::shared_ptr<TDialogs> udrDialogsForThisDisplay(QWidget* parent)
{
    if (boNobodyCanAnswerBoxes())
        return std::make_shared<TStderrDialogs>();
    return std::make_shared<TQtDialogs>(parent);
}
