#pragma once

#include "TessalineVoice/VoiceBand.h"

class QPainter;

namespace tessaline::voice {

// Draws one frame of the glow look with QPainter: the lobes' glow (soft radial gradients standing
// in for the glow shader) and the band with its fringes and core light.
namespace VoicePainter {
void paintGlow(QPainter& painter, const VoiceResolved& look, const VoiceFrame& frame, QSizeF size, double fadeIn);
void paintBand(QPainter& painter, const VoiceResolved& look, const VoiceFrame& frame, QSizeF size, double cornerRadius,
               double fadeIn);
// The whole frame: drawn at half a pixel per point and scaled up smoothly, which also gives the
// soft, blurred edges of the glow and band at a fraction of the cost of drawing them sharp.
void paintFrame(QPainter& painter, const VoiceResolved& look, const VoiceFrame& frame, QSizeF size, double cornerRadius,
                double fadeIn, bool glow);
}  // namespace VoicePainter

}  // namespace tessaline::voice
