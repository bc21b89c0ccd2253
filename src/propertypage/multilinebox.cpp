/*
 * Keeps a UTF-16 text beside a Qt document in which each line break is one character, and
 * translates positions between the two. setText writes the text first and then the document;
 * typing goes the other way, from the document's contentsChange signal into edited, which patches
 * just the changed range of the text. Both paths end in the change handler, and m_setting keeps
 * the first from setting off the second.
 */
#include "propertypage/multilinebox.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "platform/error.h"
#include "platform/qt/keys_qt.h"
#include "platform/qt/text_qt.h"

namespace vm {

namespace {

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
constexpr char16_t kCrLf[] = u"\r\n";

// The length of the line break at text[i]: 2 for CR LF, 1 for a lone CR or LF, 0 for none.
std::size_t breakAt(std::u16string_view text, std::size_t i)
{
    if (text[i] == kCr)
        return i + 1 < text.size() && text[i + 1] == kLf ? 2 : 1;
    return text[i] == kLf ? 1 : 0;
}

// The document shows each line break as one character.
QString displayOf(std::u16string_view text)
{
    QString out;
    out.reserve(qsizetype(text.size()));
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t br = breakAt(text, i);
        if (br) {
            out += QChar(kLf);
            i += br;
        } else {
            out += QChar(text[i++]);
        }
    }
    return out;
}

// From a document position to the text's position (a break counts its own length).
int32_t textPosOf(std::u16string_view text, int32_t docPos)
{
    // For "a", CR LF, "b", document position 2 gives 3: the letter advances one and the break two.
    // A position past the end gives the text's length.
    std::size_t i = 0;
    for (int32_t p = 0; p < docPos && i < text.size(); ++p) {
        const std::size_t br = breakAt(text, i);
        i += br ? br : 1;
    }
    return static_cast<int32_t>(i);
}

// From a text position to the document's; inside a CR LF pair counts as its start.
int32_t docPosOf(std::u16string_view text, int32_t textPos)
{
    int32_t p = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t br = breakAt(text, i);
        const std::size_t step = br ? br : 1;
        // A break counts once it ends at or before textPos: in "a", CR LF, "b", positions 1 and 2
        // both give 1, and 3 gives 2.
        if (i + step > static_cast<std::size_t>(textPos))
            break;
        i += step;
        ++p;
    }
    return p;
}

int32_t docLengthOf(std::u16string_view text) { return docPosOf(text, static_cast<int32_t>(text.size())); }

}  // namespace

MultiLineBox::MultiLineBox(QWidget* parent, ScrollBars scrollBars) : QPlainTextEdit(parent)
{
    // Tab moves on through the dialog, as in a single-line box.
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(scrollBars == ScrollBars::Both ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setLineWrapMode(scrollBars == ScrollBars::Both ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) { edited(position, removed, added); });
}

void MultiLineBox::changed()
{
    // The copy keeps the function alive if the handler replaces m_onChange while it runs.
    const std::function<void()> handler = m_onChange;
    if (handler)
        attempt(handler);
}

void MultiLineBox::edited(int position, int removed, int added)
{
    if (m_setting)
        return;
    QTextDocument* doc = document();
    const int oldLength = docLengthOf(m_text);
    const int newLength = doc->characterCount() - 1;  // without the closing separator
    // The signal's counts can include the closing separator, so the range is cut to what the old
    // text and the document really hold.
    position = std::clamp(position, 0, oldLength);
    removed = std::clamp(removed, 0, oldLength - position);
    added = std::clamp(added, 0, std::max(0, newLength - position));
    // Both ends are looked up in the text as it was before the edit, so this has to come before
    // the replace.
    const int32_t from = textPosOf(m_text, position);
    const int32_t to = textPosOf(m_text, position + removed);
    std::u16string inserted;
    for (int i = 0; i < added; ++i) {
        const QChar c = doc->characterAt(position + i);
        if (c == QChar::ParagraphSeparator || c == QChar(kLf))
            inserted += kCrLf;
        else
            inserted += static_cast<char16_t>(c.unicode());
    }
    m_text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), inserted);
    changed();
}

void MultiLineBox::keyPressEvent(QKeyEvent* e)
{
    if (platform::offerKey(m_onKeyDown, *e))
        e->accept();
    else
        QPlainTextEdit::keyPressEvent(e);
}

void MultiLineBox::setText(std::u16string_view text)
{
    // Equal text returns before the caret is moved.
    if (text == m_text)
        return;
    m_text = std::u16string(text);
    // Without the flag, edited would take setPlainText for typing and turn lone CR or LF breaks
    // into CR LF.
    m_setting = true;
    setPlainText(displayOf(m_text));
    m_setting = false;
    moveCursor(QTextCursor::End);
    changed();
}

int32_t MultiLineBox::selStart() const { return textPosOf(m_text, textCursor().selectionStart()); }

void MultiLineBox::setSelStart(int32_t position)
{
    QTextCursor c = textCursor();
    c.setPosition(docPosOf(m_text, std::max<int32_t>(position, 0)));
    setTextCursor(c);
}

int32_t MultiLineBox::selLength() const
{
    const QTextCursor c = textCursor();
    return textPosOf(m_text, c.selectionEnd()) - textPosOf(m_text, c.selectionStart());
}

void MultiLineBox::setSelLength(int32_t length)
{
    QTextCursor c = textCursor();
    const int32_t start = selStart();
    const int32_t end = start + std::clamp<int32_t>(length, 0, static_cast<int32_t>(m_text.size()) - start);
    // The first setPosition drops the old selection and the second extends from it, so the caret
    // ends up at the selection's end.
    c.setPosition(docPosOf(m_text, start));
    c.setPosition(docPosOf(m_text, end), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

}  // namespace vm
