// A multi-line text box of the property page (the caption, the tool tip text, the mail body).
// It keeps its text exactly as given, UTF-16, with CR LF, lone CR or lone LF line breaks as
// they came: each shows as one line break, and what the user types in a line break is CR LF.
// Caret positions and selection lengths count UTF-16 characters of that text (a CR LF counts 2).
#pragma once

#include <QPlainTextEdit>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace vm {

class MultiLineBox final : public QPlainTextEdit {
public:
    enum class ScrollBars { Vertical, Both };

    MultiLineBox(QWidget* parent, ScrollBars scrollBars);

    const std::u16string& text() const { return m_text; }
    // Puts the caret at the end; runs the change handler when the text differs from the one shown.
    void setText(std::u16string_view text);
    // The caret (the start of the selection) and the selection's length.
    int32_t selStart() const;
    void setSelStart(int32_t position);
    int32_t selLength() const;
    void setSelLength(int32_t length);

    // Runs whenever the text changes, typed or set by the program.
    void setOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }
    // Sees the keys pressed while the box has the focus before the box does.
    void setOnKeyDown(KeyDownHandler handler) { m_onKeyDown = std::move(handler); }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void changed();
    // Carries an edit of the document over to the text, so that what was not edited keeps
    // its exact characters.
    void edited(int position, int removed, int added);

    std::u16string m_text;
    bool m_setting{false};
    std::function<void()> m_onChange;
    KeyDownHandler m_onKeyDown;
};

}  // namespace vm
