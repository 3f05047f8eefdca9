#version 440

layout(location = 0) in vec2 vertexPosition;
layout(location = 1) in vec4 dotGeometry;  // centre, radius, square
layout(location = 2) in vec4 ink;
layout(location = 3) in vec4 overlapX;
layout(location = 4) in vec4 overlapY;
layout(location = 5) in vec4 overlapRadius;

layout(location = 0) out vec2 position;
layout(location = 1) out vec4 vDot;
layout(location = 2) out vec4 vInk;
layout(location = 3) out vec4 vOverlapX;
layout(location = 4) out vec4 vOverlapY;
layout(location = 5) out vec4 vOverlapRadius;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    vec4 area;  // width, height, corner radius, pixels per point
    float qt_Opacity;
};

void main() {
    position = vertexPosition;
    vDot = dotGeometry;
    vInk = ink;
    vOverlapX = overlapX;
    vOverlapY = overlapY;
    vOverlapRadius = overlapRadius;
    gl_Position = qt_Matrix * vec4(vertexPosition, 0.0, 1.0);
}
