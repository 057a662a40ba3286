#version 450
#include "common.inc"
layout(set = 0, binding = 2) uniform sampler2D PassFeedback0;
void main() { FragColor = vec4(texture(PassFeedback0, vTexCoord).r + 10.0 / 255.0, 0.0, 0.0, 1.0); }
