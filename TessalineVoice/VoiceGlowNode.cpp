#include "TessalineVoice/VoiceGlowNode.h"

#include <QFile>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <cstddef>
#include <cstring>

namespace tessaline::voice {

namespace {
const QString kVertexShader = QStringLiteral(":/tessaline/voice/shaders/voiceglow.vert.qsb");
const QString kFragmentShader = QStringLiteral(":/tessaline/voice/shaders/voiceglow.frag.qsb");

// The shader's uniform block, laid out as std140 places it.
struct GlowUniforms {
    float matrix[16];
    float opacity, radius, one, mode;
    float origin[2], size[2];
    float parameter, layerOpacity, blur, viewOpacity;
    float shapeCount, lobeCount, shadowCount, unused;
    float shape[12];
    float maskShape[12];
    float colourMatrix[12];  // rows, each padded to four
    float shadow[8];
    float lobes[kGlowMaxLobeRecords * kGlowLobeRecordSize];
};
static_assert(offsetof(GlowUniforms, origin) == 80);
static_assert(offsetof(GlowUniforms, shape) == 128);
static_assert(offsetof(GlowUniforms, lobes) == 304);
static_assert(sizeof(GlowUniforms) == 720);

void copyList(float* to, std::size_t capacity, const std::vector<float>& from, float& count) {
    const std::size_t n = std::min(capacity, from.size());
    std::memcpy(to, from.data(), n * sizeof(float));
    count = float(n);
}

class GlowMaterial : public QSGMaterial {
public:
    // The shader reads item coordinates, so the renderer must not merge layers into world coordinates.
    GlowMaterial() { setFlag(Blending | RequiresFullMatrix); }
    QSGMaterialType* type() const override {
        static QSGMaterialType type;
        return &type;
    }
    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial* other) const override { return this == other ? 0 : (this < other ? -1 : 1); }

    GlowUniforms values{};
};

class GlowShader : public QSGMaterialShader {
public:
    GlowShader() {
        setShaderFileName(VertexStage, kVertexShader);
        setShaderFileName(FragmentStage, kFragmentShader);
    }
    bool updateUniformData(RenderState& state, QSGMaterial* material, QSGMaterial*) override {
        QByteArray* buffer = state.uniformData();
        Q_ASSERT(buffer->size() >= int(sizeof(GlowUniforms)));
        auto values = static_cast<GlowMaterial*>(material)->values;
        std::memcpy(values.matrix, state.combinedMatrix().constData(), sizeof(values.matrix));
        values.opacity = state.opacity();
        std::memcpy(buffer->data(), &values, sizeof(values));
        return true;
    }
};

QSGMaterialShader* GlowMaterial::createShader(QSGRendererInterface::RenderMode) const {
    return new GlowShader;
}
}  // namespace

VoiceGlowNode::VoiceGlowNode() : geometry_(QSGGeometry::defaultAttributes_Point2D(), 4) {
    geometry_.setDrawingMode(QSGGeometry::DrawTriangleStrip);
    setGeometry(&geometry_);
    setMaterial(new GlowMaterial);
    setFlag(OwnsMaterial);
}

void VoiceGlowNode::update(QSizeF size, const VoiceGlowCall& call, const VoiceGlowCall* mask, double viewOpacity,
                           double blur) {
    QSGGeometry::updateRectGeometry(&geometry_, QRectF(QPointF(0, 0), size));
    auto& u = static_cast<GlowMaterial*>(material())->values;
    u.radius = call.radius;
    u.one = call.one;
    u.mode = call.mode;
    u.origin[0] = call.origin[0];
    u.origin[1] = call.origin[1];
    u.size[0] = call.size[0];
    u.size[1] = call.size[1];
    u.parameter = call.parameter;
    u.layerOpacity = call.opacity;
    u.blur = float(blur);
    u.viewOpacity = float(viewOpacity);
    copyList(u.shape, 12, call.shape, u.shapeCount);
    float maskCount = 0;
    copyList(u.maskShape, 12, mask ? mask->shape : call.shape, maskCount);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) u.colourMatrix[row * 4 + col] = call.matrix[std::size_t(row * 3 + col)];
    copyList(u.shadow, 5, call.shadow, u.shadowCount);
    copyList(u.lobes, std::size(u.lobes), call.lobes, u.lobeCount);
    markDirty(DirtyGeometry | DirtyMaterial);
}

bool VoiceGlowNode::shadersAvailable() {
    static const bool available = QFile::exists(kVertexShader) && QFile::exists(kFragmentShader);
    return available;
}

}  // namespace tessaline::voice
