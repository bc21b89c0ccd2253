// clsFont: turns a font object plus an angle into a platform font whose baseline is
// rotated by that angle.
#pragma once

#include <memory>

#include "platform/gdi.h"

namespace vm {

class StdFont;

class clsFont {
public:
    clsFont() = default;
    clsFont(const clsFont&) = delete;
    clsFont& operator=(const clsFont&) = delete;

    // Stores an independent copy of the font (or none) and makes the turned font afresh.
    void setRegisteredFont(const std::shared_ptr<StdFont>& font);
    // The stored copy, not the object that was passed in.
    std::shared_ptr<StdFont> RegisteredFont() const { return m_font; }

    // Degrees, positive counterclockwise on the screen. A different value makes the font afresh.
    void setRotation(float degrees);
    float Rotation() const { return m_rotation; }

    // The current font, empty when there is none (or the platform refused it).
    const TextFont& font() const { return m_turned; }

private:
    TextFont CreateRotatedFont() const;

    std::shared_ptr<StdFont> m_font;
    TextFont m_turned;
    float m_rotation{0};
};

}  // namespace vm
