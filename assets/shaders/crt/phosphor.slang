#version 450
// Afterglow: where the previous frame was brighter than this one, the
// phosphor still glows a little, on the same scanline structure.
#include "common.inc"

layout(set = 0, binding = 2) uniform sampler2D Source;
layout(set = 0, binding = 3) uniform sampler2D Original;
layout(set = 0, binding = 4) uniform sampler2D OriginalHistory1;

void main() {
  vec3 lit = texture(Source, vTexCoord).rgb;
  vec3 now = texture(Original, vTexCoord).rgb;
  vec3 before = texture(OriginalHistory1, vTexCoord).rgb;
  vec3 glow = max(before - now, vec3(0.0)) * params.PHOSPHOR_DECAY;
  FragColor = vec4(clamp(lit + lit * glow / max(now, vec3(0.05)), 0.0, 1.0), 1.0);
}
