/*
 * Holds a font's attributes and tells subscribers, by attribute name, about each setter call.
 * Setters store first and notify afterwards, so a handler reads the new value.
 */
#include "platform/stdfont.h"

namespace vm {

StdFont::StdFont() : m_name{kDefaultFontName}, m_size{kDefaultFontSizeScaled} {}

// The copy fills the fields directly rather than through the setters, and subscribers stay with
// the original.
std::shared_ptr<StdFont> StdFont::clone() const
{
    auto copy = std::make_shared<StdFont>();
    copy->m_name = m_name;
    copy->m_size = m_size;
    copy->m_italic = m_italic;
    copy->m_underline = m_underline;
    copy->m_strikethrough = m_strikethrough;
    copy->m_weight = m_weight;
    copy->m_charset = m_charset;
    return copy;
}

void StdFont::setName(std::u16string name)
{
    m_name = std::move(name);
    notify(u"Name");
}
void StdFont::setSize(Currency points)
{
    m_size = points;
    notify(u"Size");
}
void StdFont::setBold(bool on)
{
    // Replaces any finer weight: turning bold off at 300 gives 400. Only "Bold" is announced, not
    // "Weight".
    m_weight = on ? kWeightBold : kWeightNormal;
    notify(u"Bold");
}
void StdFont::setItalic(bool on)
{
    m_italic = on;
    notify(u"Italic");
}
void StdFont::setUnderline(bool on)
{
    m_underline = on;
    notify(u"Underline");
}
void StdFont::setStrikethrough(bool on)
{
    m_strikethrough = on;
    notify(u"Strikethrough");
}
void StdFont::setWeight(int16_t weight)
{
    m_weight = weight;
    notify(u"Weight");
}
void StdFont::setCharset(int16_t charset)
{
    m_charset = charset;
    notify(u"Charset");
}

int StdFont::subscribe(ChangedHandler handler)
{
    const int token = m_nextToken++;
    // Held by shared pointer, so the snapshot in notify keeps a handler alive even if it
    // unsubscribes itself while running.
    m_handlers.emplace_back(token, std::make_shared<ChangedHandler>(std::move(handler)));
    return token;
}

void StdFont::unsubscribe(int token)
{
    std::erase_if(m_handlers, [token](const auto& h) { return h.first == token; });
}

bool StdFont::sameAttributes(const StdFont& o) const
{
    return m_name == o.m_name && m_size == o.m_size && m_italic == o.m_italic && m_underline == o.m_underline &&
           m_strikethrough == o.m_strikethrough && m_weight == o.m_weight && m_charset == o.m_charset;
}

void StdFont::notify(std::u16string_view attribute)
{
    // A handler may subscribe or unsubscribe while it runs; work on a snapshot.
    const auto handlers = m_handlers;
    // A handler removed during this loop is still called this time; one added waits for the next
    // change.
    for (const auto& [token, handler] : handlers)
        (*handler)(attribute);
}

}  // namespace vm
