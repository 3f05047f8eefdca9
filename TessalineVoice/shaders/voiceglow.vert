#version 440

layout(location = 0) in vec4 qt_VertexPosition;
layout(location = 0) out vec2 position;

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

void main() {
    position = qt_VertexPosition.xy;
    gl_Position = qt_Matrix * qt_VertexPosition;
}
