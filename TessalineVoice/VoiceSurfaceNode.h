#pragma once

#include "TessalineVoice/VoiceSurfaceMesh.h"

#include <QSGGeometryNode>
#include <memory>

namespace tessaline::voice {

// The dots or lines look in the scene graph: one geometry node whose shaders antialias each mark,
// clip to the beam's rounded corners and lay overlapping marks as the painted look does.
class VoiceSurfaceNode : public QSGGeometryNode {
public:
    VoiceSurfaceNode();
    ~VoiceSurfaceNode() override;
    void update(const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
                const VoiceSurfaceDrawing& options, QSizeF size, double cornerRadius, double pixelsPerPoint);
    const VoiceSurfaceMesh& mesh() const { return mesh_; }

    // Whether the compiled shaders are among the resources; without them the look is painted.
    static bool shadersAvailable();

private:
    VoiceSurfaceMesh mesh_;
    std::unique_ptr<QSGGeometry> geometry_;
    bool lines_ = false;
};

}  // namespace tessaline::voice
