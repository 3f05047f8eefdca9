#version 440

layout(location = 0) in vec2 vertexPosition;
layout(location = 1) in vec4 colour;  // premultiplied
layout(location = 2) in vec4 edge;    // across, half width, margin (pixels)

layout(location = 0) out vec2 position;
layout(location = 1) out vec4 vColour;
layout(location = 2) out vec4 vEdge;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    vec4 area;
    float qt_Opacity;
};

void main() {
    position = vertexPosition;
    vColour = colour;
    vEdge = edge;
    gl_Position = qt_Matrix * vec4(vertexPosition, 0.0, 1.0);
}
