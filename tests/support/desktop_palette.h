// Tests that need the desktop's palette: chosen for the test's life, the application's palette
// put back afterwards, and a dark palette that no default resembles.
#pragma once

#include <QApplication>
#include <QPalette>

#include "platform/color.h"

namespace vm::test_support {

class DesktopPalette {
public:
    DesktopPalette() : m_saved(QApplication::palette()) { useDesktopPalette(true); }
    ~DesktopPalette()
    {
        QApplication::setPalette(m_saved);
        useDesktopPalette(false);
    }
    DesktopPalette(const DesktopPalette&) = delete;
    DesktopPalette& operator=(const DesktopPalette&) = delete;

private:
    QPalette m_saved;
};

inline QPalette darkPalette()
{
    QPalette p;
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, QColor(0x20, 0x22, 0x24));
        p.setColor(g, QPalette::WindowText, QColor(0xE0, 0xE2, 0xE4));
        p.setColor(g, QPalette::Button, QColor(0x30, 0x32, 0x34));
        p.setColor(g, QPalette::ButtonText, QColor(0xF0, 0xF2, 0xF4));
        p.setColor(g, QPalette::Base, QColor(0x10, 0x12, 0x14));
        p.setColor(g, QPalette::Text, QColor(0xD0, 0xD2, 0xD4));
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x72, 0x74));
    return p;
}

inline QRgb opaque(QRgb c) { return c | 0xFF000000u; }

}  // namespace vm::test_support
