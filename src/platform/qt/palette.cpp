#include "platform/qt/palette_qt.h"

#include <QGuiApplication>

#include <optional>

#include "platform/color_p.h"

namespace vm::platform {

namespace {

using G = QPalette;
constexpr std::array<PaletteSlot, syscolor::kCount> kSlots{{
    {G::Active, G::Button},             // scroll bar
    {G::Active, G::Dark},               // desktop
    {G::Active, G::Highlight},          // active caption
    {G::Inactive, G::Highlight},        // inactive caption
    {G::Active, G::Window},             // menu
    {G::Active, G::Base},               // window
    {G::Active, G::WindowText},         // window frame
    {G::Active, G::WindowText},         // menu text
    {G::Active, G::Text},               // window text
    {G::Active, G::HighlightedText},    // caption text
    {G::Active, G::Window},             // active border
    {G::Inactive, G::Window},           // inactive border
    {G::Active, G::Dark},               // application workspace
    {G::Active, G::Highlight},          // highlight
    {G::Active, G::HighlightedText},    // highlight text
    {G::Active, G::Button},             // button face
    {G::Active, G::Dark},               // button shadow
    {G::Disabled, G::WindowText},       // grey text
    {G::Active, G::ButtonText},         // button text
    {G::Inactive, G::HighlightedText},  // inactive caption text
    {G::Active, G::Light},              // button highlight
    {G::Active, G::Shadow},             // 3-D dark shadow
    {G::Active, G::Midlight},           // 3-D light
    {G::Active, G::ToolTipText},        // tooltip text
    {G::Active, G::ToolTipBase},        // tooltip background
}};

// The palette of the surface drawing now; none outside of a surface's work.
thread_local const QPalette* t_current{nullptr};

bool displayPlatform()
{
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

}  // namespace

const std::array<PaletteSlot, syscolor::kCount>& systemColorSlots() { return kSlots; }

OleColor desktopSystemColor(int index)
{
    if (index < 0 || index >= syscolor::kCount)
        return rgb(0, 0, 0);
    if (!t_current && !qGuiApp)
        return classicSystemColor(index);
    const PaletteSlot& slot = kSlots[static_cast<std::size_t>(index)];
    const QRgb c = (t_current ? *t_current : QGuiApplication::palette()).color(slot.group, slot.role).rgb();
    return rgb(qRed(c), qGreen(c), qBlue(c));
}

bool desktopPaletteByDefault()
{
    // Decided once there is an application to ask; the platform does not change afterwards.
    static std::optional<bool> decided;
    if (decided)
        return *decided;
    const QByteArray chosen = qgetenv(kPaletteVariable);
    if (chosen == "classic")
        decided = false;
    else if (chosen == "desktop")
        decided = true;
    else if (qGuiApp)
        decided = displayPlatform();
    else
        return false;
    return *decided;
}

SystemColorTable resolvedSystemColors()
{
    SystemColorTable t{};
    for (int i = 0; i < syscolor::kCount; ++i)
        t[static_cast<std::size_t>(i)] = resolveColor(systemColor(i));
    return t;
}

PaletteScope::PaletteScope(const QPalette& palette) : m_palette(palette), m_outer(t_current) { t_current = &m_palette; }
PaletteScope::~PaletteScope() { t_current = m_outer; }

}  // namespace vm::platform
