#include "app/Memo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStaticText>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kiMargin = 4; // around the text, as a text document has it

bool boIsBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator;
}

// Keys that edit nothing and move nothing: they leave an editable memo's view in place.
bool boEditsNothing(int iKey)
{
    switch (iKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Escape:
    case Qt::Key_Menu:
    case Qt::Key_unknown:
        return true;
    default:
        return iKey >= Qt::Key_F1 && iKey <= Qt::Key_F35;
    }
}

// The keys that an editor takes before the window's shortcuts see them.
bool boEditorTakes(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mod = event->modifiers() & ~Qt::KeypadModifier;
    if (mod == Qt::NoModifier || mod == Qt::ShiftModifier) {
        if (event->key() < Qt::Key_Escape)
            return true; // a character
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Delete:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Backspace:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Tab:
            return true;
        default:
            break;
        }
    }
    for (const QKeySequence::StandardKey k :
         {QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::SelectAll, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
          QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord, QKeySequence::MoveToStartOfDocument,
          QKeySequence::MoveToEndOfDocument})
        if (event->matches(k))
            return true;
    return false;
}

bool boHoldsABreak(const QString& s)
{
    return std::any_of(s.begin(), s.end(), boIsBreak);
}

// The lines of a text: CR LF, LF, CR and the paragraph separators end a line; a final
// empty line after the last break is no line.
QStringList lsLinesOf(const QString& s)
{
    QStringList ls;
    qsizetype iStart = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!boIsBreak(s[i]))
            continue;
        ls << s.mid(iStart, i - iStart);
        if (s[i] == QLatin1Char('\r') && i + 1 < s.size() && s[i + 1] == QLatin1Char('\n'))
            ++i;
        iStart = i + 1;
    }
    if (iStart < s.size())
        ls << s.mid(iStart);
    return ls;
}

// A scroll bar that draws itself again only when what it shows changes: a line added to a
// long memo moves its handle by less than a pixel. While the memo sets its range and value
// together the bar is held, so that a step between does not count.
class TMemoScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    void Hold() { ++m_nHeld; }
    void Release()
    {
        if (--m_nHeld == 0 && lookNow() != m_look)
            QScrollBar::sliderChange(SliderValueChange);
    }

protected:
    void sliderChange(SliderChange change) override
    {
        if (m_nHeld > 0 || (change != SliderOrientationChange && lookNow() == m_look))
            return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override
    {
        m_look = lookNow();
        QScrollBar::paintEvent(event);
    }

private:
    struct TLook {
        QRect rHandle;
        bool boAtMin = false, boAtMax = false, boNoRange = false;
        bool operator==(const TLook&) const = default;
    };
    TLook lookNow() const
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum(), minimum() == maximum()};
    }
    TLook m_look{QRect(-1, -1, 0, 0)};
    int m_nHeld = 0;
};

// The editor of a memo that the user edits. A drag's later events go to the widget that took
// its first, which is the memo's view when the editor came with that first one: the view
// hands them on to these.
class TMemoEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    void Enter(QDragEnterEvent* event) { dragEnterEvent(event); }
    void Move(QDragMoveEvent* event) { dragMoveEvent(event); }
    void Leave(QDragLeaveEvent* event) { dragLeaveEvent(event); }
    void Drop(QDropEvent* event) { dropEvent(event); }
};

// Hands the editor a copy of a drag's event at the editor's place of its point, and the
// editor's answer back to the event.
template <class TEvent, class TPass> void PassDragOn(TEvent* event, const QPoint& ptInEditor, TPass pass)
{
    TEvent e(ptInEditor, event->possibleActions(), event->mimeData(), event->buttons(), event->modifiers());
    pass(&e);
    event->setDropAction(e.dropAction());
    event->setAccepted(e.isAccepted());
}

// Holds a memo's scroll bars while they are set.
class THeldBars {
public:
    explicit THeldBars(QAbstractScrollArea* sa)
        : m_sbV(static_cast<TMemoScrollBar*>(sa->verticalScrollBar())),
          m_sbH(static_cast<TMemoScrollBar*>(sa->horizontalScrollBar()))
    {
        m_sbV->Hold();
        m_sbH->Hold();
    }
    ~THeldBars()
    {
        m_sbV->Release();
        m_sbH->Release();
    }
    THeldBars(const THeldBars&) = delete;
    THeldBars& operator=(const THeldBars&) = delete;

private:
    TMemoScrollBar *m_sbV, *m_sbH;
};

} // namespace

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent)
{
    setVerticalScrollBar(new TMemoScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new TMemoScrollBar(Qt::Horizontal, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    SetScrollBars();
}

void TMemo::setReadOnly(bool boReadOnly)
{
    if (boReadOnly == isReadOnly())
        return;
    m_boEditable = !boReadOnly;
    if (boReadOnly && m_pEdit)
        ToView();
    // An editable view takes what an editor takes: input methods and drops.
    setAttribute(Qt::WA_InputMethodEnabled, m_boEditable);
    viewport()->setAcceptDrops(m_boEditable);
    if (m_boEditable && hasFocus())
        StartCaret();
    else
        StopCaret();
}

qsizetype TMemo::iPosOf(const TPlace& pl) const
{
    const qsizetype iLine = std::clamp<qsizetype>(pl.liLine - m_liFirst, 0, m_ls.size());
    qsizetype iPos = 0;
    for (qsizetype i = 0; i < iLine; ++i)
        iPos += m_ls[i].size() + 1;
    return iPos + (iLine < m_ls.size() ? std::min<qsizetype>(pl.iChar, m_ls[iLine].size()) : 0);
}

void TMemo::MakeEditor()
{
    const qsizetype iAnchor = iPosOf(m_plAnchor), iCursor = iPosOf(m_plCursor);
    const int iV = verticalScrollBar()->value(), iH = horizontalScrollBar()->value();
    const QString sText = toPlainText();
    StopCaret();
    m_pEdit = new TMemoEditor(this);
    m_pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The program's own additions and removals would pile up in the undo history for
    // as long as the program runs.
    m_pEdit->setUndoRedoEnabled(false);
    if (m_nMaxLines > 0)
        m_pEdit->setMaximumBlockCount(m_nMaxLines + 1);
    m_pEdit->installEventFilter(this);
    m_iFrameStyle = frameStyle();
    setFrameShape(QFrame::NoFrame); // the editor has its own
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pEdit->setGeometry(rect());
    m_pEdit->setPlainText(sText);
    QTextCursor c(m_pEdit->document());
    c.setPosition(int(iAnchor));
    c.setPosition(int(iCursor), QTextCursor::KeepAnchor);
    m_pEdit->setTextCursor(c);
    viewport()->hide();
    setFocusProxy(m_pEdit);
    m_pEdit->show();
    m_pEdit->verticalScrollBar()->setValue(iV);
    m_pEdit->horizontalScrollBar()->setValue(iH);
    // The lines are the editor's now.
    m_liFirst += m_ls.size();
    m_ls.clear();
    m_viWidth.clear();
    m_iMaxWidth = 0;
    m_stShown.clear();
    m_plAnchor = m_plCursor = {m_liFirst, 0};
    m_pEdit->setFocus(Qt::OtherFocusReason);
    m_boEditorLeft = !m_pEdit->hasFocus(); // in a window in the background
}

void TMemo::ToView()
{
    QPlainTextEdit* const pEdit = m_pEdit;
    const QStringList ls = lines();
    const QTextCursor c = pEdit->textCursor();
    const auto placeOf = [&](int iPos) {
        const QTextBlock b = pEdit->document()->findBlock(iPos);
        return TPlace{m_liFirst + b.blockNumber(), iPos - b.position()};
    };
    const TPlace plAnchor = placeOf(c.anchor()), plCursor = placeOf(c.position());
    const int iV = pEdit->verticalScrollBar()->value(), iH = pEdit->horizontalScrollBar()->value();
    const bool boFocus = window()->focusWidget() == pEdit;
    m_pEdit = nullptr;
    setFocusProxy(nullptr);
    if (boFocus)
        setFocus(Qt::OtherFocusReason);
    pEdit->removeEventFilter(this);
    pEdit->hide();
    pEdit->deleteLater(); // this may run within one of the editor's own handlers
    setFrameStyle(m_iFrameStyle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->show();
    m_ls = ls;
    SetWidths();
    // The lines are measured now, so that the scroll bars are set at once, and the view
    // stays where it was to the side too.
    const QFontMetrics fm = fontMetrics();
    for (qsizetype i = 0; i < m_ls.size(); ++i)
        m_iMaxWidth = std::max(m_iMaxWidth, m_viWidth[i] = fm.horizontalAdvance(m_ls[i]));
    m_plAnchor = plAnchor;
    m_plCursor = plCursor;
    SetScrollBars();
    verticalScrollBar()->setValue(iV);
    horizontalScrollBar()->setValue(iH);
    viewport()->update();
}

void TMemo::ViewBackIfLeft()
{
    if (m_pEdit && m_boEditorLeft && !m_pEdit->hasFocus() && !QApplication::activePopupWidget())
        ToView();
}

void TMemo::Send(QObject* target, QEvent* event)
{
    m_boForwarding = true;
    QCoreApplication::sendEvent(target, event);
    m_boForwarding = false;
}

void TMemo::Forward(QObject* target, QEvent* event)
{
    const std::unique_ptr<QEvent> e(event->clone());
    Send(target, e.get());
    event->accept(); // went on to the memo's parents if the editor left it
}

bool TMemo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pEdit) {
        if (event->type() == QEvent::FocusIn)
            m_boEditorLeft = false;
        else if (event->type() == QEvent::FocusOut &&
                 static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            m_boEditorLeft = true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool TMemo::isUndoRedoEnabled() const
{
    return m_pEdit && m_pEdit->isUndoRedoEnabled();
}

void TMemo::KeepNewestLines(int nLines)
{
    ViewBackIfLeft();
    m_nMaxLines = std::max(0, nLines);
    if (m_pEdit) {
        m_pEdit->setMaximumBlockCount(nLines +
                                      1); // every line ends in a break: an empty block follows the last
        return;
    }
    if (m_nMaxLines > 0 && m_ls.size() > m_nMaxLines) {
        while (m_ls.size() > m_nMaxLines)
            DropFirst();
        SetScrollBars();
        viewport()->update();
    }
}

int TMemo::count() const
{
    if (!m_pEdit)
        return int(m_ls.size());
    const QTextDocument* doc = m_pEdit->document();
    int n = doc->blockCount();
    if (doc->lastBlock().text().isEmpty())
        --n;
    return n;
}

QString TMemo::line(int i) const
{
    if (i < 0 || i >= count())
        return {};
    if (!m_pEdit)
        return m_ls[i];
    return m_pEdit->document()->findBlockByNumber(i).text();
}

QStringList TMemo::lines() const
{
    if (!m_pEdit)
        return m_ls;
    QStringList ls;
    const int n = count();
    ls.reserve(n);
    QTextBlock b = m_pEdit->document()->begin();
    for (int i = 0; i < n; ++i, b = b.next())
        ls << b.text();
    return ls;
}

QString TMemo::toPlainText() const
{
    if (m_pEdit)
        return m_pEdit->toPlainText();
    QString s;
    for (const QString& sLine : m_ls)
        s += sLine + QLatin1Char('\n');
    return s;
}

void TMemo::setPlainText(const QString& sText)
{
    ViewBackIfLeft();
    if (m_pEdit)
        m_pEdit->setPlainText(sText);
    else
        setLines(lsLinesOf(sText));
}

void TMemo::add(const QString& sLine)
{
    ViewBackIfLeft();
    if (m_pEdit) {
        // Every line ends in a line break, as in the file the memo stands for; text that
        // the user typed after the last break is a line of its own and gets one first.
        QScrollBar* sb = m_pEdit->verticalScrollBar();
        const bool boAtBottom = sb->value() == sb->maximum();
        QTextCursor c(m_pEdit->document());
        c.movePosition(QTextCursor::End);
        if (!m_pEdit->document()->lastBlock().text().isEmpty())
            c.insertBlock();
        c.insertText(sLine);
        c.insertBlock();
        if (boAtBottom)
            sb->setValue(sb->maximum());
        return;
    }
    if (boHoldsABreak(sLine)) {
        addLines(lsLinesOf(sLine));
        return;
    }
    // A view at the bottom follows the new line: the rows move up by the copy of their
    // pixels, and only the new line and the empty row below it are drawn.
    const THeldBars held(this);
    QScrollBar* sb = verticalScrollBar();
    const bool boAtBottom = sb->value() == sb->maximum();
    m_ls << sLine;
    m_viWidth << -1; // measured when first drawn
    if (m_nMaxLines > 0 && m_ls.size() > m_nMaxLines + 1) {
        // the user's lines from the editor went beyond the bound
        while (m_ls.size() > m_nMaxLines)
            DropFirst();
        SetScrollBars();
        if (boAtBottom)
            sb->setValue(sb->maximum());
        viewport()->update();
        return;
    }
    if (m_nMaxLines > 0 && m_ls.size() > m_nMaxLines) {
        DropFirst(); // every line moves up a row under the view
        if (!boAtBottom && sb->value() > 0) {
            // the view keeps to its lines: the screen does not change
            m_boNoScroll = true;
            sb->setValue(sb->value() - 1);
            m_boNoScroll = false;
            SetScrollBars();
        } else {
            SetScrollBars();
            viewport()->scroll(0, -iLineHeight());
        }
    } else {
        SetScrollBars();
        if (boAtBottom)
            sb->setValue(sb->maximum());
    }
    const int iLast = int(m_ls.size()) - 1;
    viewport()->update(rRow(iLast).united(rRow(iLast + 1)));
    if (m_boCaretOn)
        viewport()->update(rCaret());
}

void TMemo::addLines(const QStringList& lsLines)
{
    for (const QString& s : lsLines)
        add(s);
}

void TMemo::deleteLine(int i)
{
    ViewBackIfLeft();
    if (i < 0 || i >= count())
        return;
    if (m_pEdit) {
        QTextBlock b = m_pEdit->document()->findBlockByNumber(i);
        QTextCursor c(b);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        if (b.next().isValid())
            c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor); // its line break
        c.removeSelectedText();
        return;
    }
    if (i == 0) {
        DropFirst();
    } else {
        ClearSelection();
        m_stShown.clear(); // the lines after it are numbered anew
        m_ls.removeAt(i);
        const int iWidth = m_viWidth.takeAt(i);
        if (iWidth == m_iMaxWidth)
            m_iMaxWidth = m_viWidth.isEmpty() ? 0 : *std::max_element(m_viWidth.begin(), m_viWidth.end());
    }
    SetScrollBars();
    viewport()->update();
}

void TMemo::clear()
{
    ViewBackIfLeft();
    if (m_pEdit) {
        m_pEdit->clear();
        return;
    }
    m_liFirst += m_ls.size();
    m_ls.clear();
    m_viWidth.clear();
    m_iMaxWidth = 0;
    ClearSelection();
    m_plAnchor = m_plCursor = {m_liFirst, 0};
    SetScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void TMemo::setLines(const QStringList& lsLines)
{
    // The page of each read is mostly the page of the last: when the memo holds as many
    // lines, each ending in its break, only the lines that differ are replaced, so that the
    // rest is neither laid out again nor repainted, and the view stays where it was.
    ViewBackIfLeft();
    bool boLineByLine = count() == lsLines.size();
    for (qsizetype i = 0; boLineByLine && i < lsLines.size(); ++i)
        boLineByLine = !boHoldsABreak(lsLines[i]);
    if (m_pEdit) {
        QTextDocument* doc = m_pEdit->document();
        if (!boLineByLine || !doc->lastBlock().text().isEmpty()) {
            m_pEdit->setPlainText(lsLines.isEmpty() ? QString()
                                                    : lsLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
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
        return;
    }
    if (!boLineByLine) {
        clear();
        QStringList ls;
        for (const QString& s : lsLines)
            ls << (boHoldsABreak(s) ? lsLinesOf(s) : QStringList{s});
        if (m_nMaxLines > 0 && ls.size() > m_nMaxLines)
            ls.remove(0, ls.size() - m_nMaxLines);
        m_ls = ls;
        SetWidths();
        SetScrollBars();
        return;
    }
    bool boWidthsChange = false;
    for (int i = 0; i < int(lsLines.size()); ++i) {
        if (m_ls[i] == lsLines[i])
            continue;
        const qint64 liLine = m_liFirst + i;
        if (std::min(m_plAnchor, m_plCursor).liLine <= liLine &&
            liLine <= std::max(m_plAnchor, m_plCursor).liLine)
            ClearSelection();
        m_ls[i] = lsLines[i];
        m_stShown.remove(liLine);
        boWidthsChange = boWidthsChange || m_viWidth[i] == m_iMaxWidth;
        m_viWidth[i] = -1;
        viewport()->update(rRow(i));
    }
    if (boWidthsChange) {
        m_iMaxWidth = m_viWidth.isEmpty() ? 0 : *std::max_element(m_viWidth.begin(), m_viWidth.end());
        SetScrollBars();
    }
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

// The view of a read-only memo.

int TMemo::iLineHeight() const
{
    return std::max(1, fontMetrics().height());
}

int TMemo::iRowsShown() const
{
    return std::max(1, (viewport()->height() - kiMargin) / iLineHeight());
}

int TMemo::iRowTop(int iLine) const
{
    return kiMargin + (iLine - verticalScrollBar()->value()) * iLineHeight();
}

QRect TMemo::rRow(int iLine) const
{
    return {0, iRowTop(iLine), viewport()->width(), iLineHeight()};
}

void TMemo::SetWidths()
{
    // Each line is measured when it is first drawn, as a text document lays out its lines.
    m_viWidth = QList<int>(m_ls.size(), -1);
    m_iMaxWidth = 0;
    m_stShown.clear();
}

void TMemo::SetScrollBars()
{
    if (m_pEdit)
        return;
    // A final empty row follows the last line, where the next one will come.
    const THeldBars held(this);
    const int nRows = int(m_ls.size()) + 1;
    const int nShown = iRowsShown();
    QScrollBar* sbV = verticalScrollBar();
    const bool boAtBottom = sbV->value() == sbV->maximum(); // a view at the end stays there
    sbV->setPageStep(nShown);
    sbV->setSingleStep(1);
    SetRange(sbV, std::max(0, nRows - nShown));
    if (boAtBottom)
        sbV->setValue(sbV->maximum());
    QScrollBar* sbH = horizontalScrollBar();
    sbH->setPageStep(viewport()->width());
    sbH->setSingleStep(20);
    SetRange(sbH, std::max(0, m_iMaxWidth + 2 * kiMargin - viewport()->width()));
}

void TMemo::SetRange(QScrollBar* sb, int iMax)
{
    // A new range makes the scroll area lay out its bars again, and draw both of them whole;
    // that is needed only when a bar comes or goes. The value stays within the range, so
    // nothing else hears of the change.
    if ((sb->maximum() > 0) == (iMax > 0) && sb->value() <= iMax) {
        const QSignalBlocker block(sb);
        sb->setRange(0, iMax);
    } else {
        sb->setRange(0, iMax);
    }
}

void TMemo::DropFirst()
{
    m_ls.removeFirst();
    const int iWidth = m_viWidth.takeFirst();
    if (iWidth == m_iMaxWidth)
        m_iMaxWidth = m_viWidth.isEmpty() ? 0 : *std::max_element(m_viWidth.begin(), m_viWidth.end());
    ++m_liFirst;
    for (TPlace* p : {&m_plAnchor, &m_plCursor})
        if (p->liLine < m_liFirst)
            *p = {m_liFirst, 0};
}

void TMemo::scrollContentsBy(int dx, int dy)
{
    if (!m_boNoScroll)
        viewport()->scroll(dx, dy * iLineHeight());
}

// A scroll area hands its own resize to its children and its viewport; resizeEvent() sees
// only the viewport's, and the viewport of an editing memo is hidden. The editor follows
// the memo here.
bool TMemo::event(QEvent* event)
{
    // An editable view takes the keys that its editor would take, before the shortcuts.
    if (event->type() == QEvent::ShortcutOverride && m_boEditable && !m_pEdit &&
        boEditorTakes(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    const bool boTaken = QAbstractScrollArea::event(event);
    if (event->type() == QEvent::Resize && m_pEdit)
        m_pEdit->setGeometry(rect());
    return boTaken;
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    SetScrollBars();
}

void TMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange && !m_pEdit) {
        SetWidths();
        SetScrollBars();
        viewport()->update();
    }
}

void TMemo::paintEvent(QPaintEvent* event)
{
    if (m_pEdit)
        return;
    QPainter p(viewport());
    const QFontMetrics fm = fontMetrics();
    const int iHeight = iLineHeight();
    const int iTop = verticalScrollBar()->value();
    const int x0 = kiMargin - horizontalScrollBar()->value();
    const QRect r = event->rect();
    const int iFirst = std::max(0, iTop + (r.top() - kiMargin) / iHeight);
    const int iLast = std::min(int(m_ls.size()) - 1, iTop + (r.bottom() - kiMargin) / iHeight);
    const TPlace plFrom = std::min(m_plAnchor, m_plCursor), plTo = std::max(m_plAnchor, m_plCursor);
    const QPalette& pal = palette();
    bool boWider = false;
    for (int i = iFirst; i <= iLast; ++i) {
        const QString& s = m_ls[i];
        const int y = iRowTop(i);
        const int yBase = y + fm.ascent();
        const qint64 liLine = m_liFirst + i;
        if (!boHasSelection() || liLine < plFrom.liLine || liLine > plTo.liLine) {
            // A line is laid out once while it is in view, and measured then.
            auto it = m_stShown.find(liLine);
            if (it == m_stShown.end()) {
                it = m_stShown.insert(liLine, QStaticText(s));
                it->setTextFormat(Qt::PlainText);
                it->prepare(QTransform(), font());
            }
            const int iWidth = int(std::ceil(it->size().width()));
            if (m_viWidth[i] != iWidth) {
                m_viWidth[i] = iWidth;
                if (iWidth > m_iMaxWidth) {
                    m_iMaxWidth = iWidth;
                    boWider = true;
                }
            }
            p.setPen(pal.color(QPalette::Text));
            p.drawStaticText(x0, yBase - fm.ascent(), *it);
            continue;
        }
        const int iFrom = liLine == plFrom.liLine ? std::min(plFrom.iChar, int(s.size())) : 0;
        const int iTo = liLine == plTo.liLine ? std::min(plTo.iChar, int(s.size())) : int(s.size());
        const QString sBefore = s.left(iFrom), sIn = s.mid(iFrom, iTo - iFrom), sAfter = s.mid(iTo);
        const int xIn = x0 + fm.horizontalAdvance(sBefore);
        int iInWidth = fm.horizontalAdvance(sIn);
        if (liLine < plTo.liLine)
            iInWidth += fm.horizontalAdvance(QLatin1Char(' ')); // the line break is selected too
        p.setPen(pal.color(QPalette::Text));
        p.drawText(x0, yBase, sBefore);
        p.fillRect(QRect(xIn, y, iInWidth, iHeight), pal.brush(QPalette::Highlight));
        p.setPen(pal.color(QPalette::HighlightedText));
        p.drawText(xIn, yBase, sIn);
        p.setPen(pal.color(QPalette::Text));
        p.drawText(xIn + fm.horizontalAdvance(sIn), yBase, sAfter);
    }
    // Only the lines in view keep their layout.
    const qint64 liTop = m_liFirst + iTop, liBottom = liTop + iRowsShown() + 1;
    for (auto it = m_stShown.begin(); it != m_stShown.end();)
        it = it.key() < liTop || it.key() > liBottom ? m_stShown.erase(it) : std::next(it);
    if (m_boCaretOn) {
        const QRect rC = rCaret();
        p.fillRect(QRect(rC.x() + 1, rC.y(), 1, rC.height()), pal.color(QPalette::Text));
    }
    if (boWider) // the scroll bar is set once the drawing is done
        QMetaObject::invokeMethod(
            this, [this] { SetScrollBars(); }, Qt::QueuedConnection);
}

TMemo::TPlace TMemo::placeAt(const QPoint& pt) const
{
    if (m_ls.isEmpty())
        return {m_liFirst, 0};
    const int iRow =
        verticalScrollBar()->value() + (pt.y() - kiMargin) / iLineHeight() - (pt.y() < kiMargin ? 1 : 0);
    if (iRow < 0)
        return {m_liFirst, 0};
    if (iRow >= int(m_ls.size()))
        return {m_liFirst + m_ls.size(), 0}; // the empty row after the last line break
    // The character boundary nearest to the point, by halves of the line.
    const QString& s = m_ls[iRow];
    const int x = pt.x() - kiMargin + horizontalScrollBar()->value();
    const QFontMetrics fm = fontMetrics();
    int iLo = 0, iHi = int(s.size());
    while (iLo < iHi) {
        const int iMid = (iLo + iHi + 1) / 2;
        const int xMid = fm.horizontalAdvance(s.left(iMid)) - fm.horizontalAdvance(s.at(iMid - 1)) / 2;
        if (xMid <= x)
            iLo = iMid;
        else
            iHi = iMid - 1;
    }
    return {m_liFirst + iRow, iLo};
}

void TMemo::ClearSelection()
{
    if (boHasSelection())
        viewport()->update();
    m_plAnchor = m_plCursor; // the caret stays
}

QString TMemo::selectedText() const
{
    if (m_pEdit)
        return m_pEdit->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (!boHasSelection())
        return {};
    const TPlace plFrom = std::min(m_plAnchor, m_plCursor), plTo = std::max(m_plAnchor, m_plCursor);
    QString s;
    for (qint64 li = std::max(plFrom.liLine, m_liFirst); li <= plTo.liLine && li - m_liFirst < m_ls.size();
         ++li) {
        const QString& sLine = m_ls[li - m_liFirst];
        const int iFrom = li == plFrom.liLine ? std::min(plFrom.iChar, int(sLine.size())) : 0;
        const int iTo = li == plTo.liLine ? std::min(plTo.iChar, int(sLine.size())) : int(sLine.size());
        s += sLine.mid(iFrom, iTo - iFrom);
        if (li < plTo.liLine)
            s += QLatin1Char('\n');
    }
    return s;
}

void TMemo::copy() const
{
    if (m_pEdit) {
        m_pEdit->copy();
        return;
    }
    if (boHasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void TMemo::selectAll()
{
    if (m_pEdit) {
        m_pEdit->selectAll();
        return;
    }
    if (m_ls.isEmpty())
        return;
    m_plAnchor = {m_liFirst, 0};
    m_plCursor = {m_liFirst + m_ls.size(), 0}; // the last line break too
    viewport()->update();
    SelectionToX11();
}

void TMemo::SelectionToX11() const
{
    QClipboard* cb = QApplication::clipboard();
    if (boHasSelection() && cb->supportsSelection())
        cb->setText(selectedText(), QClipboard::Selection);
}

void TMemo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && m_boEditable) {
        event->accept(); // the release pastes
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const TPlace pl = placeAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_plAnchor = pl;
    m_plCursor = pl;
    m_boSelecting = true;
    viewport()->update();
    if (hasFocus())
        StartCaret(); // shown at once where it went
}

void TMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_boSelecting || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pt = event->position().toPoint();
    // Dragging beyond the view scrolls it.
    if (pt.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (pt.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const TPlace pl = placeAt(pt);
    if (pl != m_plCursor) {
        m_plCursor = pl;
        viewport()->update();
    }
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    // A middle click pastes the X11 selection into an editable memo, as in an editor.
    if (event->button() == Qt::MiddleButton && m_boEditable && !m_pEdit &&
        QApplication::clipboard()->supportsSelection()) {
        const QPoint pt = event->position().toPoint();
        MakeEditor();
        QMouseEvent e(event->type(), ptInEditor(pt), event->globalPosition(), event->button(),
                      event->buttons(), event->modifiers());
        Send(m_pEdit->viewport(), &e);
        return;
    }
    if (event->button() == Qt::LeftButton && m_boSelecting) {
        m_boSelecting = false;
        SelectionToX11();
    }
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click selects the word under the pointer.
    const TPlace pl = placeAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || pl.liLine < m_liFirst || pl.liLine - m_liFirst >= m_ls.size())
        return;
    const QString& s = m_ls[pl.liLine - m_liFirst];
    const auto boWord = [&](int i) {
        return i >= 0 && i < s.size() && (s[i].isLetterOrNumber() || s[i] == u'_');
    };
    int iFrom = pl.iChar, iTo = pl.iChar;
    while (boWord(iFrom - 1))
        --iFrom;
    while (boWord(iTo))
        ++iTo;
    m_plAnchor = {pl.liLine, iFrom};
    m_plCursor = {pl.liLine, iTo};
    m_boSelecting = false;
    viewport()->update();
    SelectionToX11();
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (m_pEdit) { // a key sent to the memo, or one that its editor left
        if (m_boForwarding)
            event->ignore();
        else
            Forward(m_pEdit, event);
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (m_boEditable && !boEditsNothing(event->key())) {
        MakeEditor();
        Forward(m_pEdit, event);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent* event)
{
    if (m_pEdit && m_boForwarding) {
        event->ignore();
        return;
    }
    if (!m_pEdit) {
        if (!m_boEditable || (event->commitString().isEmpty() && event->preeditString().isEmpty())) {
            QAbstractScrollArea::inputMethodEvent(event);
            return;
        }
        MakeEditor();
    }
    Forward(m_pEdit, event);
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (m_pEdit)
        return m_pEdit->inputMethodQuery(query);
    if (m_boEditable) {
        switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            return QRectF(rCaret().translated(viewport()->pos()));
        case Qt::ImHints:
            return int(Qt::ImhMultiLine);
        default:
            break;
        }
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

void TMemo::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_boEditable) {
        event->ignore();
        return;
    }
    if (!m_pEdit)
        MakeEditor();
    auto* pEdit = static_cast<TMemoEditor*>(m_pEdit);
    PassDragOn(event, ptInEditor(event->position().toPoint()),
               [pEdit](QDragEnterEvent* e) { pEdit->Enter(e); });
}

void TMemo::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_pEdit) {
        event->ignore();
        return;
    }
    auto* pEdit = static_cast<TMemoEditor*>(m_pEdit);
    PassDragOn(event, ptInEditor(event->position().toPoint()),
               [pEdit](QDragMoveEvent* e) { pEdit->Move(e); });
}

void TMemo::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_pEdit)
        static_cast<TMemoEditor*>(m_pEdit)->Leave(event);
}

void TMemo::dropEvent(QDropEvent* event)
{
    if (!m_pEdit) {
        event->ignore();
        return;
    }
    auto* pEdit = static_cast<TMemoEditor*>(m_pEdit);
    PassDragOn(event, ptInEditor(event->position().toPoint()), [pEdit](QDropEvent* e) { pEdit->Drop(e); });
}

QPoint TMemo::ptInEditor(const QPoint& ptView) const
{
    return m_pEdit->viewport()->mapFrom(this, viewport()->mapTo(this, ptView));
}

void TMemo::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    StartCaret();
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    StopCaret();
}

// Tab is a character in an editable memo, as in its editor.
bool TMemo::focusNextPrevChild(bool boNext)
{
    return m_boEditable ? false : QAbstractScrollArea::focusNextPrevChild(boNext);
}

QRect TMemo::rCaret() const
{
    const qsizetype iLine = std::clamp<qsizetype>(m_plCursor.liLine - m_liFirst, 0, m_ls.size());
    const QString sLine = iLine < m_ls.size() ? m_ls[iLine] : QString();
    const int x = kiMargin - horizontalScrollBar()->value() +
                  fontMetrics().horizontalAdvance(sLine.left(m_plCursor.iChar));
    return {x - 1, iRowTop(int(iLine)), 3, iLineHeight()}; // the bar and a pixel either side
}

void TMemo::StartCaret()
{
    if (!m_boEditable || m_pEdit || !hasFocus())
        return;
    m_boCaretOn = true;
    viewport()->update(rCaret());
    // on for half the flash time, off for the other half, as in an editor
    const int iFlash = QApplication::cursorFlashTime();
    if (iFlash >= 2)
        m_tmCaret.start(iFlash / 2, this);
    else
        m_tmCaret.stop();
}

void TMemo::StopCaret()
{
    m_tmCaret.stop();
    if (m_boCaretOn) {
        m_boCaretOn = false;
        viewport()->update(rCaret());
    }
}

void TMemo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_tmCaret.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    m_boCaretOn = !m_boCaretOn;
    viewport()->update(rCaret());
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_pEdit)
        return;
    if (m_boEditable) { // the editor's own menu, with what it edits
        const QPoint pt = event->reason() == QContextMenuEvent::Keyboard
                              ? event->pos()
                              : viewport()->mapTo(this, event->pos());
        MakeEditor();
        QContextMenuEvent e(event->reason(), m_pEdit->viewport()->mapFrom(this, pt), event->globalPos(),
                            event->modifiers());
        Send(m_pEdit->viewport(), &e);
        return;
    }
    QMenu menu(this);
    QAction* acCopy = menu.addAction(tr("&Copy") + QLatin1Char('\t') +
                                     QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
    acCopy->setEnabled(boHasSelection());
    connect(acCopy, &QAction::triggered, this, [this] { copy(); });
    QAction* acAll = menu.addAction(tr("Select All") + QLatin1Char('\t') +
                                    QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText));
    acAll->setEnabled(!m_ls.isEmpty());
    connect(acAll, &QAction::triggered, this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}
