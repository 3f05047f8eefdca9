#pragma once

#include "TessalineVoice/VoiceGlow.h"

#include <QSGGeometryNode>

namespace tessaline::voice {

// One glow layer in the scene graph: a rectangle over the beam's area whose pixels the glow shader
// computes from the layer's call.
class VoiceGlowNode : public QSGGeometryNode {
public:
    VoiceGlowNode();
    // `mask` is read by the bloom only; `viewOpacity` and `blur` are the layer's own.
    void update(QSizeF size, const VoiceGlowCall& call, const VoiceGlowCall* mask = nullptr, double viewOpacity = 1,
                double blur = 0);

    // Whether the compiled shaders are among the resources; without them the glow is left out.
    static bool shadersAvailable();

private:
    QSGGeometry geometry_;
};

}  // namespace tessaline::voice
