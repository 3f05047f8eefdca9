#version 440

// One dot of a surface, antialiased over one pixel. Dots of one colour that overlap take the colour
// once: this dot adds only what the earlier dots listed with it left uncovered.

layout(location = 0) in vec2 position;
layout(location = 1) in vec4 vDot;
layout(location = 2) in vec4 vInk;
layout(location = 3) in vec4 vOverlapX;
layout(location = 4) in vec4 vOverlapY;
layout(location = 5) in vec4 vOverlapRadius;

layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    vec4 area;
    float qt_Opacity;
};

const float squareHalfSide = 0.8862269254527579;

float roundedClip(vec2 p) {
    vec2 halfSize = area.xy * 0.5;
    float r = min(area.z, min(halfSize.x, halfSize.y));
    vec2 q = abs(p - halfSize) - (halfSize - vec2(r));
    float d = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
    return clamp(0.5 - d * area.w, 0.0, 1.0);
}

void main() {
    float ppp = area.w;
    vec4 dx = position.x - vOverlapX;
    vec4 dy = position.y - vOverlapY;
    vec2 d = position - vDot.xy;
    float own;
    vec4 others;
    if (vDot.w > 0.5) {
        vec2 c = clamp((vec2(vDot.z * squareHalfSide) - abs(d)) * ppp + 0.5, 0.0, 1.0);
        own = c.x * c.y;
        vec4 h = vOverlapRadius * squareHalfSide;
        others = clamp((h - abs(dx)) * ppp + 0.5, 0.0, 1.0) * clamp((h - abs(dy)) * ppp + 0.5, 0.0, 1.0);
    } else {
        own = clamp((vDot.z - length(d)) * ppp + 0.5, 0.0, 1.0);
        others = clamp((vOverlapRadius - sqrt(dx * dx + dy * dy)) * ppp + 0.5, 0.0, 1.0);
    }
    others *= step(0.0, vOverlapRadius);
    vec4 open = vec4(1.0) - others;
    float before = 1.0 - open.x * open.y * open.z * open.w;
    float after = 1.0 - (1.0 - before) * (1.0 - own);
    // Laid over what the earlier dots left, this dot's alpha brings the pixel to the bucket's colour
    // laid once with the coverage of all of them.
    float a = vInk.a;
    float left = 1.0 - a * before;
    float alpha = left > 0.0001 ? 1.0 - (1.0 - a * after) / left : 0.0;
    alpha *= roundedClip(position) * qt_Opacity;
    fragColor = vec4(vInk.rgb * alpha, alpha);
}
