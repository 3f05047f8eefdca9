#include "TessalineVoice/VoiceSurfaceNode.h"

#include <QFile>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <algorithm>
#include <cstring>

namespace tessaline::voice {

namespace {
const char* const kSurfaceShaderFiles[] = {
    ":/tessaline/voice/shaders/voicedots.vert.qsb",
    ":/tessaline/voice/shaders/voicedots.frag.qsb",
    ":/tessaline/voice/shaders/voicelines.vert.qsb",
    ":/tessaline/voice/shaders/voicelines.frag.qsb",
};

// The shaders' uniform block, laid out as std140 places it.
struct SurfaceUniforms {
    float matrix[16];
    float area[4];  // width, height, corner radius, pixels per point
    float opacity;
};

const QSGGeometry::AttributeSet& surfaceDotAttributes() {
    static const QSGGeometry::Attribute attributes[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType, QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 4, QSGGeometry::FloatType, QSGGeometry::UnknownAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 4, QSGGeometry::UnsignedByteType,
                                                        QSGGeometry::ColorAttribute),
        QSGGeometry::Attribute::createWithAttributeType(3, 4, QSGGeometry::FloatType, QSGGeometry::UnknownAttribute),
        QSGGeometry::Attribute::createWithAttributeType(4, 4, QSGGeometry::FloatType, QSGGeometry::UnknownAttribute),
        QSGGeometry::Attribute::createWithAttributeType(5, 4, QSGGeometry::FloatType, QSGGeometry::UnknownAttribute),
    };
    static const QSGGeometry::AttributeSet set = {6, int(sizeof(VoiceDotVertex)), attributes};
    return set;
}

const QSGGeometry::AttributeSet& surfaceLineAttributes() {
    static const QSGGeometry::Attribute attributes[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType, QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 4, QSGGeometry::UnsignedByteType,
                                                        QSGGeometry::ColorAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 4, QSGGeometry::FloatType, QSGGeometry::UnknownAttribute),
    };
    static const QSGGeometry::AttributeSet set = {3, int(sizeof(VoiceLineVertex)), attributes};
    return set;
}

class SurfaceMaterial : public QSGMaterial {
public:
    // The shaders clip in item coordinates, so the renderer must not merge the node into world
    // coordinates.
    explicit SurfaceMaterial(bool lines) : lines(lines) { setFlag(Blending | RequiresFullMatrix); }
    QSGMaterialType* type() const override {
        static QSGMaterialType dotsType, linesType;
        return lines ? &linesType : &dotsType;
    }
    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial* other) const override { return this == other ? 0 : (this < other ? -1 : 1); }

    const bool lines;
    float area[4] = {0, 0, 0, 1};
};

class SurfaceShader : public QSGMaterialShader {
public:
    explicit SurfaceShader(bool lines) {
        setShaderFileName(VertexStage, QString::fromLatin1(kSurfaceShaderFiles[lines ? 2 : 0]));
        setShaderFileName(FragmentStage, QString::fromLatin1(kSurfaceShaderFiles[lines ? 3 : 1]));
    }
    bool updateUniformData(RenderState& state, QSGMaterial* material, QSGMaterial*) override {
        QByteArray* buffer = state.uniformData();
        SurfaceUniforms values{};
        Q_ASSERT(buffer->size() >= int(sizeof(values)));
        std::memcpy(values.matrix, state.combinedMatrix().constData(), sizeof(values.matrix));
        std::memcpy(values.area, static_cast<SurfaceMaterial*>(material)->area, sizeof(values.area));
        values.opacity = state.opacity();
        std::memcpy(buffer->data(), &values, sizeof(values));
        return true;
    }
};

QSGMaterialShader* SurfaceMaterial::createShader(QSGRendererInterface::RenderMode) const {
    return new SurfaceShader(lines);
}
}  // namespace

VoiceSurfaceNode::VoiceSurfaceNode() = default;
VoiceSurfaceNode::~VoiceSurfaceNode() = default;

void VoiceSurfaceNode::update(const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
                              const VoiceSurfaceDrawing& options, QSizeF size, double cornerRadius,
                              double pixelsPerPoint) {
    if (!geometry_ || lines_ != options.lines) {
        lines_ = options.lines;
        geometry_ = std::make_unique<QSGGeometry>(lines_ ? surfaceLineAttributes() : surfaceDotAttributes(), 0, 0,
                                                  QSGGeometry::UnsignedIntType);
        geometry_->setDrawingMode(QSGGeometry::DrawTriangles);
        // The vertices change every frame.
        geometry_->setVertexDataPattern(QSGGeometry::StreamPattern);
        geometry_->setIndexDataPattern(QSGGeometry::StreamPattern);
        setGeometry(geometry_.get());
        setMaterial(new SurfaceMaterial(lines_));
        setFlag(OwnsMaterial);
    }
    mesh_.build(state, inks, options, pixelsPerPoint);
    const int vertices = int(lines_ ? mesh_.lines.size() : mesh_.dots.size());
    const int indices = int(mesh_.indices.size());
    if (geometry_->vertexCount() != vertices || geometry_->indexCount() != indices)
        geometry_->allocate(vertices, indices);
    if (vertices > 0)
        std::memcpy(geometry_->vertexData(),
                    lines_ ? static_cast<const void*>(mesh_.lines.data()) : static_cast<const void*>(mesh_.dots.data()),
                    std::size_t(vertices) * std::size_t(geometry_->sizeOfVertex()));
    if (indices > 0)
        std::memcpy(geometry_->indexData(), mesh_.indices.data(), std::size_t(indices) * sizeof(std::uint32_t));
    auto* material = static_cast<SurfaceMaterial*>(this->material());
    material->area[0] = float(size.width());
    material->area[1] = float(size.height());
    material->area[2] = float(cornerRadius);
    material->area[3] = float(pixelsPerPoint > 0 ? pixelsPerPoint : 1);
    markDirty(DirtyGeometry | DirtyMaterial);
}

bool VoiceSurfaceNode::shadersAvailable() {
    static const bool available =
        std::all_of(std::begin(kSurfaceShaderFiles), std::end(kSurfaceShaderFiles),
                    [](const char* file) { return QFile::exists(QString::fromLatin1(file)); });
    return available;
}

}  // namespace tessaline::voice
