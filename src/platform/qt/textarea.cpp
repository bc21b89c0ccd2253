/*
 * Shows a multi-line text in a Qt plain text editor while keeping the exact text, with its own mix
 * of CR LF, CR and LF, beside it. The editor's document counts each line break as one character,
 * so positions are converted on every crossing between the two. Edits made in the widget arrive
 * through contentsChange and are spliced into the kept text; setText goes the other way, with a
 * flag that stops its own change from coming back. Both paths end in the change handler.
 */
#include "platform/textarea.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "platform/error.h"
#include "platform/qt/keys_qt.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {

namespace {

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
constexpr char16_t kCrLf[] = u"\r\n";

// The length of the line break at text[i]: 2 for CR LF, 1 for a lone CR or LF, 0 for none.
std::size_t breakAt(std::u16string_view text, std::size_t i)
{
    // The bounds check lets a CR at the very end count as a lone break. The caller must pass an
    // index inside the text.
    if (text[i] == kCr)
        return i + 1 < text.size() && text[i + 1] == kLf ? 2 : 1;
    return text[i] == kLf ? 1 : 0;
}

// The document shows each line break as one character.
QString displayOf(std::u16string_view text)
{
    // For example, the six units a CR LF b CR c become the five characters a LF b LF c.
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
    // In a CR LF b, document position 2 (before the b) gives 3: one step for a, then two for the
    // break. A position past the end stops at the text's length.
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
        // Stops before a step that would overshoot: in a CR LF b, text position 2 lies between CR
        // and LF and gives 1. The cast turns a negative position into a huge one that would land
        // at the end, so callers must pass zero or more.
        if (i + step > static_cast<std::size_t>(textPos))
            break;
        i += step;
        ++p;
    }
    return p;
}

int32_t docLengthOf(std::u16string_view text) { return docPosOf(text, static_cast<int32_t>(text.size())); }

class EditWidget final : public QPlainTextEdit {
public:
    EditWidget(TextArea& owner, QWidget* parent) : QPlainTextEdit(parent), m_owner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    TextArea& m_owner;
};

}  // namespace

struct TextArea::Impl {
    QPointer<EditWidget> widget;
    std::u16string text;
    // True while setText fills the document, so that edited ignores the signal this causes.
    bool setting{false};

    static void changed(TextArea& owner)
    {
        // A copy, so that a handler may replace m_onChange while it runs.
        const std::function<void()> handler = owner.m_onChange;
        if (handler)
            continueOnError(handler);
    }

    // Carries an edit of the document over to the text, so that what was not edited keeps
    // its exact characters.
    static void edited(TextArea& owner, int position, int removed, int added)
    {
        Impl& d = *owner.d;
        if (d.setting)
            return;
        QTextDocument* doc = d.widget->document();
        // The kept text still holds the state before the edit, so the old length and the removed
        // range are measured on it, while the added characters are read from the document, which
        // has already changed.
        const int oldLength = docLengthOf(d.text);
        const int newLength = doc->characterCount() - 1;  // without the closing separator
        // Qt's counts can take in the closing separator, so all three are held to what the old
        // text and the new document really contain.
        position = std::clamp(position, 0, oldLength);
        removed = std::clamp(removed, 0, oldLength - position);
        added = std::clamp(added, 0, std::max(0, newLength - position));
        // Deleting the break in a CR LF b reports position 1 and removed 1; that maps to 1 and 3,
        // so both units go and ab is left.
        const int32_t from = textPosOf(d.text, position);
        const int32_t to = textPosOf(d.text, position + removed);
        std::u16string inserted;
        for (int i = 0; i < added; ++i) {
            const QChar c = doc->characterAt(position + i);
            // The document gives a break back as a paragraph separator. New breaks enter the text
            // as CR LF, whatever style the rest of it uses.
            if (c == QChar::ParagraphSeparator || c == QChar(kLf))
                inserted += kCrLf;
            else
                inserted += static_cast<char16_t>(c.unicode());
        }
        d.text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), inserted);
        changed(owner);
    }

    static bool keyPress(TextArea& owner, QKeyEvent* e)
    {
        return platform::offerKey(owner.m_onKeyDown, *e);
    }
};

namespace {
// Defined down here because it needs the complete Impl. A key that keyPress reports as taken never
// reaches the editor, so it neither types nor moves the cursor.
void EditWidget::keyPressEvent(QKeyEvent* e)
{
    if (TextArea::Impl::keyPress(m_owner, e))
        e->accept();
    else
        QPlainTextEdit::keyPressEvent(e);
}
}  // namespace

TextArea::TextArea(WindowHandle parent, ScrollBars scrollBars) : d(std::make_unique<Impl>())
{
    QWidget* p = platform::liveParent(parent, "a text box");
    d->widget = new EditWidget(*this, p);
    EditWidget* w = d->widget.data();
    // Tab moves on through the dialog, as in a single-line box.
    w->setTabChangesFocus(true);
    // Only Both turns wrapping off and shows a horizontal bar; otherwise lines fold at the
    // widget's width and there is nothing to scroll sideways.
    w->setVerticalScrollBarPolicy(scrollBars == ScrollBars::None ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    w->setHorizontalScrollBarPolicy(scrollBars == ScrollBars::Both ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    w->setLineWrapMode(scrollBars == ScrollBars::Both ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    QObject::connect(w->document(), &QTextDocument::contentsChange, w,
                     [this](int position, int removed, int added) { Impl::edited(*this, position, removed, added); });
    w->show();
}

TextArea::~TextArea() { delete d->widget.data(); }

const std::u16string& TextArea::text() const { return d->text; }

void TextArea::setText(std::u16string_view text)
{
    // An equal text leaves the cursor and undo history alone and does not run the change handler.
    if (text == d->text)
        return;
    d->text = std::u16string(text);
    // Without the flag, edited would take the refill for typing, turn every break into CR LF and
    // report the change a second time.
    d->setting = true;
    d->widget->setPlainText(displayOf(d->text));
    d->setting = false;
    // setPlainText leaves the cursor at the start.
    d->widget->moveCursor(QTextCursor::End);
    Impl::changed(*this);
}

int32_t TextArea::selStart() const
{
    return textPosOf(d->text, d->widget->textCursor().selectionStart());
}

void TextArea::setSelStart(int32_t position)
{
    QTextCursor c = d->widget->textCursor();
    // Moves the anchor too, so any selection is dropped; set the start before the length. A
    // position past the end lands at the end.
    c.setPosition(docPosOf(d->text, std::max<int32_t>(position, 0)));
    d->widget->setTextCursor(c);
}

int32_t TextArea::selLength() const
{
    const QTextCursor c = d->widget->textCursor();
    // Converting both ends makes a selected CR LF count as two.
    return textPosOf(d->text, c.selectionEnd()) - textPosOf(d->text, c.selectionStart());
}

void TextArea::setSelLength(int32_t length)
{
    QTextCursor c = d->widget->textCursor();
    const int32_t start = selStart();
    // With a CR LF b and start 1, length 10 is cut to 3. Length 1 ends between CR and LF, which
    // maps back to the break's start, so nothing is selected.
    const int32_t end = start + std::clamp<int32_t>(length, 0, static_cast<int32_t>(d->text.size()) - start);
    c.setPosition(docPosOf(d->text, start));
    // The first setPosition puts down the anchor, and KeepAnchor then stretches the selection from
    // it to the end.
    c.setPosition(docPosOf(d->text, end), QTextCursor::KeepAnchor);
    d->widget->setTextCursor(c);
}

void TextArea::move(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a text box's size must not be negative");
    d->widget->setGeometry(left, top, width, height);
}

Rect TextArea::geometry() const
{
    const QRect g = d->widget->geometry();
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

bool TextArea::enabled() const { return d->widget->isEnabled(); }
void TextArea::setEnabled(bool on) { d->widget->setEnabled(on); }
void TextArea::setFocus() { d->widget->setFocus(Qt::OtherFocusReason); }
bool TextArea::hasFocus() const { return d->widget->hasFocus(); }
void TextArea::setAccessibleName(std::u16string_view name) { d->widget->setAccessibleName(platform::toQString(name)); }
WindowHandle TextArea::hWnd() const { return platform::handleOf(d->widget.data()); }

}  // namespace vm
