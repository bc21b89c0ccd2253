// An image box: shows a picture (or nothing) at its natural size at the top left of its area,
// on a control's window. Geometry is in pixels of the parent.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gdi.h"
#include "platform/usercontrol.h"

namespace vm {

class Picture;

class ImageBox {
public:
    // A parent that is no live window raises object required (424).
    explicit ImageBox(WindowHandle parent);
    ~ImageBox();
    ImageBox(const ImageBox&) = delete;
    ImageBox& operator=(const ImageBox&) = delete;

    const std::shared_ptr<Picture>& picture() const { return m_picture; }
    void setPicture(std::shared_ptr<Picture> picture);

    void move(int32_t left, int32_t top, int32_t width, int32_t height);
    Rect geometry() const;

    WindowHandle hWnd() const;

    struct Impl;

private:
    std::unique_ptr<Impl> const d;
    std::shared_ptr<Picture> m_picture;
};

}  // namespace vm
