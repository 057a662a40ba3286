#version 450
#pragma parameter BRIGHTNESS "Brightness" 0.5 0.0 1.0 0.05
layout(push_constant) uniform Push { float BRIGHTNESS; } params;
#include "common.inc"
void main() { FragColor = vec4(params.BRIGHTNESS, 0.0, 0.0, 1.0); }
