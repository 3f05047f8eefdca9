#pragma once

#include "TessalineVoice/VoiceBand.h"

#include <QImage>
#include <functional>
#include <new>

class QPainter;

namespace tessaline::voice {

// Draws the glow look's band with QPainter: the curve with its coloured fringes and the core light.
namespace VoicePainter {
void paintBand(QPainter& painter, const VoiceResolved& look, const VoiceFrame& frame, QSizeF size, double cornerRadius,
               double fadeIn);
// `make()`, or a null image when memory ran out on the way: a frame's picture grows with the beam's size
// on the screen, and half a picture is never shown.
template <typename Make>
QImage unlessOutOfMemory(Make make) noexcept {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}
// A transparent image of `size` points at `scale` pixels per point, clipped to the beam's rounded
// area, painted in points; a null image when memory ran out (also below).
QImage canvas(QSizeF size, double scale, double cornerRadius, const std::function<void(QPainter&)>& paint);
// The band at half a pixel per point, clipped to the beam's rounded area; scaled up smoothly it
// is as soft as the band should be, at a fraction of the cost of drawing it sharp.
QImage bandCanvas(const VoiceResolved& look, const VoiceFrame& frame, QSizeF size, double cornerRadius, double fadeIn);
}  // namespace VoicePainter

}  // namespace tessaline::voice
