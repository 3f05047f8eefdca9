#version 440

// One layer of the voice beam's glow. Mode 1 is the inner glow, 0 the stroke, 2 the bloom (seen
// through its mask) and 3 the mask alone. Colours come out premultiplied.

layout(location = 0) in vec2 position;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float radius;
    float one;
    float mode;
    vec2 origin;
    vec2 areaSize;
    float parameter;
    float layerOpacity;
    float blur;
    float viewOpacity;
    float shapeCount;
    float lobeCount;
    float shadowCount;
    float unused;
    vec4 shape[3];
    vec4 maskShape[3];
    vec4 matrix[3];
    vec4 shadow[2];
    vec4 lobes[26];
};

// GLSL 1.20 has no integer remainder, so lists are read through their vec4s by hand.
float component(vec4 v, int c) {
    return c == 0 ? v.x : (c == 1 ? v.y : (c == 2 ? v.z : v.w));
}
float shapeAt(int i) {
    int q = i / 4;
    return component(shape[q], i - q * 4);
}
float maskAt(int i) {
    int q = i / 4;
    return component(maskShape[q], i - q * 4);
}
float lobeAt(int i) {
    int q = i / 4;
    return component(lobes[q], i - q * 4);
}

// Linear between (position, value) stops; flat before the first and after the last.
float between(float d, float p0, float v0, float p1, float v1) {
    return p1 > p0 ? mix(v0, v1, clamp((d - p0) / (p1 - p0), 0.0, 1.0)) : (d < p1 ? v0 : v1);
}

// The ceiling: an ellipse around the voice's centre with its own stops from the centre out.
float ceilingOf(bool mask) {
    int count = int(shapeCount);
    float cx = mask ? maskAt(0) : shapeAt(0);
    float cy = mask ? maskAt(1) : shapeAt(1);
    float a = max(mask ? maskAt(2) : shapeAt(2), 0.001);
    float b = max(mask ? maskAt(3) : shapeAt(3), 0.001);
    float d = length(vec2((position.x - cx) / a, (position.y - cy) / b));
    float p = mask ? maskAt(4) : shapeAt(4);
    float v = mask ? maskAt(5) : shapeAt(5);
    if (d <= p) return v;
    for (int i = 6; i < 12; i += 2) {
        if (i + 1 >= count) break;
        float np = mask ? maskAt(i) : shapeAt(i);
        float nv = mask ? maskAt(i + 1) : shapeAt(i + 1);
        if (d <= np) return between(d, p, v, np, nv);
        p = np;
        v = nv;
    }
    return v;
}

vec3 recolour(vec3 c) {
    return clamp(vec3(dot(matrix[0].xyz, c), dot(matrix[1].xyz, c), dot(matrix[2].xyz, c)), 0.0, 1.0);
}

// Each lobe record: x, y, width, height, r, g, b and three (position, value) stops; later lobes
// lie over earlier ones.
vec4 lobeLight(float widen) {
    vec4 light = vec4(0.0);
    int records = int(lobeCount) / 13;
    for (int r = 0; r < 8; ++r) {
        if (r >= records) break;
        int o = r * 13;
        float w = lobeAt(o + 2);
        float h = lobeAt(o + 3);
        if (w <= 0.0 || h <= 0.0) continue;
        float ww = sqrt(w * w + widen * widen);
        float hh = sqrt(h * h + widen * widen);
        float spread = sqrt((w * h) / (ww * hh));
        float d = length(vec2((position.x - lobeAt(o)) / ww, (position.y - lobeAt(o + 1)) / hh));
        float a = between(d, lobeAt(o + 7), lobeAt(o + 8), lobeAt(o + 9), lobeAt(o + 10));
        if (d > lobeAt(o + 9)) a = between(d, lobeAt(o + 9), lobeAt(o + 10), lobeAt(o + 11), lobeAt(o + 12));
        a = clamp(a * spread, 0.0, 1.0);
        a = a * a * (3.0 - 2.0 * a);
        vec3 c = recolour(vec3(lobeAt(o + 4), lobeAt(o + 5), lobeAt(o + 6)) / 255.0);
        light = vec4(c * a, a) + light * (1.0 - a);
    }
    return light;
}

// Signed distance to the rounded rectangle of the area: negative inside.
float edgeDistance() {
    vec2 halfSize = areaSize * 0.5;
    float r = min(radius, min(halfSize.x, halfSize.y));
    vec2 q = abs(position - origin - halfSize) - halfSize + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

vec4 voiceGlowLayer(vec2 pos, vec4 colour) {
    float inside = -edgeDistance();
    float coverage = clamp(inside + 0.5, 0.0, 1.0);
    vec4 c;
    if (mode > 2.5) {
        c = vec4(ceilingOf(false));
    } else if (mode > 1.5) {
        c = lobeLight(blur * 2.0) * ceilingOf(false) * ceilingOf(true);
    } else if (mode > 0.5) {
        // Brightest along the rim, where the glow follows the corners.
        float rim = 1.0 - smoothstep(0.0, max(parameter, 0.001), inside);
        c = lobeLight(0.0) * ceilingOf(false) * mix(0.35, 1.0, rim);
        if (shadowCount >= 5.0) {
            float sa = shadow[0].w * (1.0 - smoothstep(0.0, max(shadow[1].x, 0.001), inside));
            c = c + vec4(shadow[0].rgb * sa, sa) * (1.0 - c.a);
        }
    } else {
        c = lobeLight(0.0) * ceilingOf(false);
    }
    return c * colour.a * coverage * layerOpacity * viewOpacity;
}

void main() {
    fragColor = voiceGlowLayer(position, vec4(1.0)) * qt_Opacity;
}
