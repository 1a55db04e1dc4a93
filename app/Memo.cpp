#include "app/Memo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The program's own additions and removals would pile up in the undo history for as
    // long as the program runs.
    setUndoRedoEnabled(false);
}

void TMemo::KeepNewestLines(int nLines)
{
    setMaximumBlockCount(nLines + 1); // every line ends in a break: an empty block follows the last
}

int TMemo::count() const
{
    const QTextDocument* doc = document();
    int n = doc->blockCount();
    if (doc->lastBlock().text().isEmpty())
        --n;
    return n;
}

QString TMemo::line(int i) const
{
    if (i < 0 || i >= count())
        return {};
    return document()->findBlockByNumber(i).text();
}

QStringList TMemo::lines() const
{
    QStringList ls;
    const int n = count();
    ls.reserve(n);
    QTextBlock b = document()->begin();
    for (int i = 0; i < n; ++i, b = b.next())
        ls << b.text();
    return ls;
}

void TMemo::add(const QString& sLine)
{
    // Every line ends in a line break, as in the file the memo stands for; text that
    // the user typed after the last break is a line of its own and gets one first.
    const bool boAtBottom = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    if (!document()->lastBlock().text().isEmpty())
        c.insertBlock();
    c.insertText(sLine);
    c.insertBlock();
    if (boAtBottom)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TMemo::addLines(const QStringList& lsLines)
{
    for (const QString& s : lsLines)
        add(s);
}

void TMemo::deleteLine(int i)
{
    if (i < 0 || i >= count())
        return;
    QTextBlock b = document()->findBlockByNumber(i);
    QTextCursor c(b);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    if (b.next().isValid())
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor); // its line break
    c.removeSelectedText();
}

namespace {

bool boHoldsABreak(const QString& s)
{
    for (const QChar c : s)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
            c == QChar::LineSeparator)
            return true;
    return false;
}

} // namespace

void TMemo::setLines(const QStringList& lsLines)
{
    // The page of each read is mostly the page of the last: when the memo holds as many
    // lines, each ending in its break, only the lines that differ are replaced, so that the
    // rest is neither laid out again nor repainted, and the view stays where it was.
    QTextDocument* doc = document();
    bool boLineByLine = count() == lsLines.size() && doc->lastBlock().text().isEmpty();
    for (qsizetype i = 0; boLineByLine && i < lsLines.size(); ++i)
        boLineByLine = !boHoldsABreak(lsLines[i]);
    if (!boLineByLine) {
        setPlainText(lsLines.isEmpty() ? QString() : lsLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        return;
    }
    QTextCursor c(doc);
    c.beginEditBlock();
    QTextBlock b = doc->begin();
    for (const QString& s : lsLines) {
        const QTextBlock next = b.next();
        if (b.text() != s) {
            c.setPosition(b.position());
            c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            c.insertText(s);
        }
        b = next;
    }
    c.endEditBlock();
}

void TMemo::addBytesLines(const std::vector<std::string>& lsBytes)
{
    for (const std::string& s : lsBytes)
        addBytes(s);
}

void TMemo::setBytesLines(const std::vector<std::string>& lsBytes)
{
    QStringList ls;
    ls.reserve(qsizetype(lsBytes.size()));
    for (const std::string& s : lsBytes)
        ls << QString::fromLatin1(s.data(), qsizetype(s.size()));
    setLines(ls);
}
