#pragma once
// The dialogs as boxes on the screen.

#include "app/Dialogs.h"

#include <QPointer>

#include <memory>

class QMessageBox;
class QWidget;

class TQtDialogs : public TDialogs {
public:
    explicit TQtDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    void ShowMessage(const QString& sText) override;
    std::optional<QString> InputBox(const QString& sCaption, const QString& sPrompt,
                                    const QString& sDefault) override;
    // Shown without waiting, so that the cycles go on while nobody is there to click;
    // the same error again while its box is open only counts up in that box.
    void ShowError(const QString& sText) override;

private:
    QWidget* m_parent;
    QPointer<QMessageBox> m_errorBox;
    QString m_sErrorText;
    int m_iErrorRepeats = 0;
};

// True on the offscreen and minimal platforms, where a box shows to nobody and would wait
// for ever.
bool boNobodyCanAnswerBoxes();

// The real dialogs where someone can answer them, standard error where nobody can.
std::shared_ptr<TDialogs> udrDialogsForThisDisplay(QWidget* parent);
