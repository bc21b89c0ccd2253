// The classic 3-D edge, painted into an image.
#pragma once

#include <QImage>
#include <QRect>

#include "platform/edge.h"

namespace vm::platform {

// Paint the edge rings (kBdr* bits of `edge`) on the sides named in `flags` (kBf*) inside
// `rect`, clipped to the image.
//
// The rings present are stacked from the outside in: with both an outer and an inner bit the
// outer ring is the outermost pixel ring and the inner ring the one just inside it; a single
// ring, outer or inner, is the outermost ring. So every edge bit is one pixel wide and one
// ring never covers the other's place, which lets a border be painted in two calls (top and
// left, then bottom and right) exactly like one call for all sides.
//
// Each ring is the rectangle inset by its depth on all four sides, whichever sides are
// painted. Top and left lines span their whole side of the ring; bottom and right lines are
// painted after them and own the top-right and bottom-left corners.
//
// Colours: raised outer light / dark shadow, raised inner highlight / shadow, sunken outer
// shadow / highlight, sunken inner dark shadow / light (top-left / bottom-right). kBfMono paints
// every ring in the window-frame colour. A ring with both its raised and its sunken bit set has
// no colour: it keeps its place but is not painted.
//
// At a device scale the rectangle is logical (in the image's logical coordinates, whose (0, 0)
// is the image's device pixel `imageOrigin` away from the surface's) and every ring is the
// device pixels of its logical pixel: F a ring, each line's sides through devicePixel().
void paintEdge(QImage& target, QRect rect, unsigned edge, unsigned flags, qreal scale = 1, QPoint imageOrigin = {});

}  // namespace vm::platform
