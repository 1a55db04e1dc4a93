// The real dialogs' error box: it never waits, and a repeated error does not pile up boxes.

#include "app/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

// Collects the message boxes now visible from Qt's list of top-level widgets, so a test can see
// what ShowError left on screen without a handle from the dialogs object. One test calls ShowError
// several times and looks at the boxes; the other checks how a log line is built from a fixed time
// and a text.
QList<QMessageBox*> VisibleBoxes()
{
    QList<QMessageBox*> ls;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            ls << box;
    return ls;
}

TEST(ErrorBox, RepeatsCountUpInOneBoxAndANewErrorReplacesIt)
{
    TQtDialogs dialogs;
    dialogs.ShowError(
        QStringLiteral("Cannot open \"DtLgGX512.txt\" for appending: <Operation not permitted>"));
    dialogs.ShowError(
        QStringLiteral("Cannot open \"DtLgGX512.txt\" for appending: <Operation not permitted>"));
    dialogs.ShowError(
        QStringLiteral("Cannot open \"DtLgGX512.txt\" for appending: <Operation not permitted>"));
    ASSERT_EQ(VisibleBoxes().size(), 1); // and we got here: nothing waited for a click
    QMessageBox* box = VisibleBoxes().first();
    // As rich text, "<Operation not permitted>" would be taken for a tag and vanish from the box.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->text().startsWith(
        QStringLiteral("Cannot open \"DtLgGX512.txt\" for appending: <Operation not permitted>")));
    EXPECT_TRUE(box->text().contains(QStringLiteral("(3 times so far"))) << box->text().toStdString();

    dialogs.ShowError(QStringLiteral("Another fault"));
    QApplication::processEvents();
    ASSERT_EQ(VisibleBoxes().size(), 1);
    EXPECT_EQ(VisibleBoxes().first()->text(), QStringLiteral("Another fault"));
    // Left open, this box would be counted by a later call of VisibleBoxes, which looks at the
    // whole application.
    VisibleBoxes().first()->close();
}

TEST(MessageLogLine, EachMessageIsOneLineWithItsTime)
{
    const QDateTime dt(QDate(2026, 12, 16), QTime(4, 5, 6));
    // A "\r\n" counts as one break and gives one " / ", not two; an empty text still gets the full
    // prefix with its trailing space.
    const struct {
        const char* sText;
        const char* sLine;
    } aCases[] = {
        {"Plain", "2026-12-16 04:05:06 GX512: Plain"},
        {"One\r\nTwo\rThree\nFour", "2026-12-16 04:05:06 GX512: One / Two / Three / Four"},
        {"", "2026-12-16 04:05:06 GX512: "},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(sMessageLogLine(dt, QString::fromUtf8(c.sText)), QString::fromUtf8(c.sLine));
}

} // namespace
