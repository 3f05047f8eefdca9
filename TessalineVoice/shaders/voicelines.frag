#version 440

// A surface's line strokes: coverage across the stroke is that of a one-pixel box, and the stroke is
// cut where it runs below the line of a nearer row.

layout(location = 0) in vec2 position;
layout(location = 1) in vec4 vColour;
layout(location = 2) in vec4 vEdge;

layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    vec4 area;
    float qt_Opacity;
};

float roundedClip(vec2 p) {
    vec2 halfSize = area.xy * 0.5;
    float r = min(area.z, min(halfSize.x, halfSize.y));
    vec2 q = abs(p - halfSize) - (halfSize - vec2(r));
    float d = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
    return clamp(0.5 - d * area.w, 0.0, 1.0);
}

void main() {
    float across = vEdge.x;
    float half_ = vEdge.y;
    float covered = max(min(across + 0.5, half_) - max(across - 0.5, -half_), 0.0);
    float kept = clamp(vEdge.z + 0.5, 0.0, 1.0);
    fragColor = vColour * (min(covered, 1.0) * kept * roundedClip(position) * qt_Opacity);
}
