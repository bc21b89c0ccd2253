// What tests observe of a label beyond its interface: how often it rendered and painted, its
// scratch surfaces.
#pragma once

#include "control/vellumark.h"

namespace vm {

struct VellumarkAccess {
    // Rendering passes run so far (every Redraw, deferred render and effect pass).
    static int renderPassCount(const Vellumark& c) { return c.m_renderPasses; }
    // Pixels of the drawing the last pass drew its lines on: what its cost grows with.
    static int64_t drawnPixelCount(const Vellumark& c) { return c.m_drawnPixels; }
    static int paintCount(const Vellumark& c) { return c.m_paints; }
    static const PictureBox& textSurface(const Vellumark& c) { return c.picText; }
    static const PictureBox& croppedSurface(const Vellumark& c) { return c.picCropped; }
    static const clsFont& rotatedFont(const Vellumark& c) { return *c.mRotatedFont; }
};

}  // namespace vm
