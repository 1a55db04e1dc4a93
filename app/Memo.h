#pragma once
// A memo: a list of text lines that the user sees, selects and copies. The program reads
// and writes memos only through these operations.
//
// A memo that only shows its lines (the default) draws them itself: the lines sit in a
// bounded list, a new line at the bottom scrolls the view by copying its pixels and only
// the rows that changed are drawn, so that a memo that grows by a line a read costs one
// line's drawing, not the whole view's layout. A memo that the user may edit
// (setReadOnly(false)) is the same view, with a caret while it has the focus, until the user
// edits it: then a plain-text editor takes its place, and what the user edits there is the
// truth. Once the editor has lost the focus, the program's next change puts the view back
// in its place, with the user's lines.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QHash>
#include <QList>
#include <QStaticText>
#include <QStringList>

#include <string>
#include <vector>

class QPlainTextEdit;
class QScrollBar;

// The display memos keep this many of their newest lines; the data are safe in the data
// log. The buffer memo holds records not yet on disk and is never trimmed.
inline constexpr int kiDisplayMemoLines = 1000;

class TMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // Number of lines; a final empty line after the last line break does not count.
    int count() const;
    QString line(int i) const; // i from 0; empty outside the memo
    QStringList lines() const;
    void add(const QString& sLine); // appends as the new last line
    void addLines(const QStringList& lsLines);
    void deleteLine(int i); // removes line i and its line break
    void setLines(const QStringList& lsLines);
    void clear();
    // From now on the oldest lines go as new ones come, so that no more than nLines stay.
    void KeepNewestLines(int nLines);

    // The memo's text, each line ended by a line break; setPlainText cuts a text into lines.
    QString toPlainText() const;
    void setPlainText(const QString& sText);

    // A memo is read-only until this is set false: then the user may edit its lines.
    void setReadOnly(bool boReadOnly);
    bool isReadOnly() const { return !m_boEditable; }
    bool isUndoRedoEnabled() const;

    // The text the user selected, its lines joined by line breaks; copy() puts it on the
    // clipboard.
    QString selectedText() const;
    void copy() const;
    void selectAll();

    // Device bytes are kept one character per byte (Latin-1), so that the text of a
    // line gives back the bytes that came from the device, position for position.
    void addBytes(const std::string& sBytes)
    {
        add(QString::fromLatin1(sBytes.data(), qsizetype(sBytes.size())));
    }
    std::string lineBytes(int i) const { return line(i).toLatin1().toStdString(); }
    void addBytesLines(const std::vector<std::string>& lsBytes);
    void setBytesLines(const std::vector<std::string>& lsBytes);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool boNext) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A place in the text: the line, counted from the first line the memo ever held (so
    // that a place stays on its line while the oldest lines go), and the character.
    struct TPlace {
        qint64 liLine = 0;
        int iChar = 0;
        auto operator<=>(const TPlace&) const = default;
    };

    int iLineHeight() const;
    int iRowsShown() const;       // whole rows that the viewport holds
    int iRowTop(int iLine) const; // viewport y of line iLine's row
    QRect rRow(int iLine) const;
    void SetWidths();
    void SetScrollBars();
    void SetRange(QScrollBar* sb, int iMax);
    void DropFirst(); // the oldest line goes
    TPlace placeAt(const QPoint& pt) const;
    bool boHasSelection() const { return m_plAnchor != m_plCursor; }
    void ClearSelection();
    void SelectionToX11() const;

    // The editor comes at the user's first edit, with the lines, the caret, the selection
    // and the scroll position of the view; the view comes back at the program's next change
    // once the editor has lost the focus.
    void MakeEditor();
    void ToView(); // the editor's lines, caret, selection and scroll position to the view
    void ViewBackIfLeft();
    // An event for the editor, made from one that came to the memo; Forward hands on a copy
    // of it, and the memo's parents have heard of it if the editor left it.
    void Send(QObject* target, QEvent* event);
    void Forward(QObject* target, QEvent* event);
    qsizetype iPosOf(const TPlace& pl) const;      // the place as a position in the text
    QPoint ptInEditor(const QPoint& ptView) const; // a point of the view, in the editor's viewport
    // The caret of an editable view that has the focus.
    QRect rCaret() const;
    void StartCaret();
    void StopCaret();

    QPlainTextEdit* m_pEdit = nullptr; // the editor of a memo that the user edits
    bool m_boEditable = false;
    bool m_boEditorLeft = false; // the editor lost the focus, not to a popup
    bool m_boForwarding = false;
    int m_iFrameStyle = 0; // the view's frame, while the editor shows its own
    QBasicTimer m_tmCaret;
    bool m_boCaretOn = false;
    QStringList m_ls;                     // the lines of the view
    QHash<qint64, QStaticText> m_stShown; // the layouts of the lines in view, by number
    QList<int> m_viWidth;                 // their widths in pixels, -1 until drawn
    int m_iMaxWidth = 0;
    int m_nMaxLines = 0;           // 0: no bound
    qint64 m_liFirst = 0;          // the number of the first line held
    TPlace m_plAnchor, m_plCursor; // the selection runs between the two
    bool m_boSelecting = false;
    bool m_boNoScroll = false; // the view follows the lines: the pixels stay
};
