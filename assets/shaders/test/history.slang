#version 450
#include "common.inc"
layout(set = 0, binding = 2) uniform sampler2D OriginalHistory1;
void main() { FragColor = vec4(texture(OriginalHistory1, vTexCoord).rgb, 1.0); }
