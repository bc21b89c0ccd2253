#include "render/clsfont.h"

#include "platform/fontattributes.h"
#include "platform/stdfont.h"

namespace vm {

clsFont::~clsFont() { deleteHandle(); }

void clsFont::deleteHandle()
{
    if (m_handle != 0) {
        DeleteObject(m_handle);
        m_handle = 0;
    }
}

void clsFont::setRegisteredFont(const std::shared_ptr<StdFont>& font)
{
    deleteHandle();
    if (!font) {
        m_font.reset();
        return;
    }
    // The copy made last time serves again while it has the same attributes (a pass registers
    // its font every time); the handle is made afresh either way.
    if (!m_font || !m_font->sameAttributes(*font)) {
        auto copy = StdFont::create();
        font::copyAttributes(*font, *copy, font::kRotatedFontOrder);
        m_font = std::move(copy);
    }
    m_handle = CreateRotatedFont();
}

void clsFont::setRotation(float degrees)
{
    // NaN compares unordered, which counts as equal: nothing changes.
    if (!(degrees < m_rotation || degrees > m_rotation))
        return;
    m_rotation = degrees;
    deleteHandle();
    if (m_font)
        m_handle = CreateRotatedFont();
}

FontHandle clsFont::CreateRotatedFont() const
{
    return CreateFontIndirect(LogFontFor(*m_font, m_rotation, GetDeviceCaps(gdi::kLogPixelsY)));
}

}  // namespace vm
