#include "render/clsfont.h"

#include "platform/fontattributes.h"
#include "platform/stdfont.h"

namespace vm {

void clsFont::setRegisteredFont(const std::shared_ptr<StdFont>& font)
{
    m_turned = {};
    if (!font) {
        m_font.reset();
        return;
    }
    // The copy made last time serves again while it has the same attributes (a pass registers
    // its font every time); the turned font is made afresh either way.
    if (!m_font || !m_font->sameAttributes(*font)) {
        auto copy = StdFont::create();
        font::copyAttributes(*font, *copy, font::kRotatedFontOrder);
        m_font = std::move(copy);
    }
    m_turned = CreateRotatedFont();
}

void clsFont::setRotation(float degrees)
{
    // NaN compares unordered, which counts as equal: nothing changes.
    if (!(degrees < m_rotation || degrees > m_rotation))
        return;
    m_rotation = degrees;
    m_turned = {};
    if (m_font)
        m_turned = CreateRotatedFont();
}

TextFont clsFont::CreateRotatedFont() const { return TextFont::turned(*m_font, m_rotation); }

}  // namespace vm
