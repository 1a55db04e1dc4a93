// The display memo as the user meets it, shown offscreen: what a new line repaints, what the
// view then shows, and selecting and copying with the mouse and the keyboard.

#include "app/Memo.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The region of every paint of a widget.
class TPaints : public QObject {
public:
    explicit TPaints(QWidget* w) { w->installEventFilter(this); }
    QRegion r;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            r += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

void Show(TMemo& me)
{
    me.resize(300, 150);
    me.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&me));
    // the lines drawn are measured, which may show the horizontal scroll bar
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

QStringList lsNumbered(int iFrom, int iTo)
{
    QStringList ls;
    for (int i = iFrom; i < iTo; ++i)
        ls << QStringLiteral("reading %1 ,0,255,0512, +215,0487, -012,1").arg(i, 5, 10, QLatin1Char('0'));
    return ls;
}

// A line added to a memo whose view follows its end paints the new line and the rows below
// it, not every line in view, and the view then shows what a memo freshly filled with the
// same lines shows.
TEST(MemoView, ANewLinePaintsOnlyItsRowsAndShowsWhatAFreshMemoShows)
{
    struct {
        const char* sCase;
        int nBefore, nBound; // lines before the new one; the memo's bound (0: none)
    } const table[] = {
        {"the view not yet full", 3, 0},
        {"the view full, the memo growing", 40, 0},
        {"the memo at its bound, the oldest line going", 40, 40},
        {"a long memo growing: its scroll bar's handle moves by less than a pixel", 3000, 0},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.sCase);
        TMemo me;
        if (c.nBound > 0)
            me.KeepNewestLines(c.nBound);
        me.addLines(lsNumbered(0, c.nBefore));
        Show(me);
        TPaints paints(me.viewport()), paintsBars(me.verticalScrollBar());
        me.add(QStringLiteral("the new line"));
        QApplication::processEvents();
        if (c.nBefore >= 3000) {
            EXPECT_TRUE(paintsBars.r.isEmpty());
        }
        const int iRow = me.fontMetrics().height();
        EXPECT_FALSE(paints.r.isEmpty());
        // the new line, the empty row below it and the part of a row at the view's foot
        EXPECT_LE(paints.r.boundingRect().height(), 3 * iRow);
        EXPECT_EQ(me.line(me.count() - 1), u"the new line"_s);

        TMemo meFresh;
        if (c.nBound > 0)
            meFresh.KeepNewestLines(c.nBound);
        meFresh.addLines(me.lines());
        Show(meFresh);
        EXPECT_EQ(me.verticalScrollBar()->value(), meFresh.verticalScrollBar()->value());
        EXPECT_TRUE(me.viewport()->grab().toImage() == meFresh.viewport()->grab().toImage());
    }
}

// The user drags over the shown text and copies it with Ctrl+C: the clipboard holds the
// characters between the press and the release, the lines joined by line breaks; Ctrl+A takes everything, a
// double click a word.
TEST(MemoView, MouseSelectionAndTheKeysCopyTheShownText)
{
    TMemo me;
    me.addLines({u"alpha one"_s, u"beta two"_s, u"gamma three"_s});
    Show(me);
    const QFontMetrics fm = me.fontMetrics();
    const auto at = [&](int iLine, const QString& sBefore) {
        return QPoint(4 + fm.horizontalAdvance(sBefore), 4 + iLine * fm.height() + fm.height() / 2);
    };
    struct {
        const char* sCase;
        QPoint ptFrom, ptTo;
        QString sCopied;
    } const table[] = {
        {"within a line", at(0, u"alpha "_s), at(0, u"alpha one"_s), u"one"_s},
        {"across lines", at(0, u"al"_s), at(1, u"beta"_s), u"pha one\nbeta"_s},
        {"upwards", at(2, u"gamma"_s), at(1, u"beta "_s), u"two\ngamma"_s},
        {"below the last line, its break too", at(1, u""_s), QPoint(10, 140), u"beta two\ngamma three\n"_s},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.sCase);
        QApplication::clipboard()->clear();
        QTest::mousePress(me.viewport(), Qt::LeftButton, Qt::NoModifier, c.ptFrom);
        QTest::mouseMove(me.viewport(), c.ptTo);
        QTest::mouseRelease(me.viewport(), Qt::LeftButton, Qt::NoModifier, c.ptTo);
        QTest::keyClick(&me, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), c.sCopied);
    }
    QTest::keyClick(&me, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&me, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"alpha one\nbeta two\ngamma three\n"_s);

    // A selection stays on its lines while new ones come and the oldest go.
    me.KeepNewestLines(3);
    QTest::mousePress(me.viewport(), Qt::LeftButton, Qt::NoModifier, at(1, u""_s));
    QTest::mouseMove(me.viewport(), at(1, u"beta"_s));
    QTest::mouseRelease(me.viewport(), Qt::LeftButton, Qt::NoModifier, at(1, u"beta"_s));
    me.add(u"delta four"_s);
    QTest::keyClick(&me, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"beta"_s);
    QTest::mouseDClick(me.viewport(), Qt::LeftButton, Qt::NoModifier, at(2, u"del"_s));
    QTest::keyClick(&me, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"delta"_s);
}

} // namespace

// The buffer memo is an editor: it fills the memo's place in the window, at its first size
// and after every resize, as the window's anchors stretch it.
TEST(MemoView, AnEditableMemoFillsItsPlace)
{
    QWidget window;
    TMemo* const me = new TMemo(&window);
    me->setReadOnly(false);
    me->setGeometry(419, 219, 378, 130);
    window.resize(800, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPlainTextEdit* const pEdit = me->findChild<QPlainTextEdit*>();
    ASSERT_NE(pEdit, nullptr);
    EXPECT_EQ(pEdit->geometry(), me->rect());
    me->resize(500, 90);
    QCoreApplication::processEvents();
    EXPECT_EQ(pEdit->geometry(), me->rect());
    EXPECT_EQ(pEdit->geometry().size(), QSize(500, 90));
}
