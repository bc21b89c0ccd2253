// clsFont: turns a font object plus an angle into a platform font whose baseline is
// rotated by that angle. It owns the handle it creates.
#pragma once

#include <memory>

#include "platform/gdi.h"

namespace vm {

class StdFont;

class clsFont {
public:
    clsFont() = default;
    ~clsFont();
    clsFont(const clsFont&) = delete;
    clsFont& operator=(const clsFont&) = delete;

    // Stores an independent copy of the font (or none) and recreates the handle.
    void setRegisteredFont(const std::shared_ptr<StdFont>& font);
    // The stored copy, not the object that was passed in.
    std::shared_ptr<StdFont> RegisteredFont() const { return m_font; }

    // Degrees, positive counterclockwise on the screen. A different value recreates the handle.
    void setRotation(float degrees);
    float Rotation() const { return m_rotation; }

    // The current font, 0 when there is none (or the platform refused it).
    FontHandle Handle() const { return m_handle; }

private:
    FontHandle CreateRotatedFont() const;
    void deleteHandle();

    std::shared_ptr<StdFont> m_font;
    FontHandle m_handle{0};
    float m_rotation{0};
};

}  // namespace vm
