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

void TMemo::setLines(const QStringList& lsLines)
{
    setPlainText(lsLines.isEmpty() ? QString() : lsLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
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
