#version 450
// Unsharp mask against the four neighbours: crisp pixel edges survive the
// soft beam of the next pass.
#pragma name Sharp
#include "common.inc"

layout(set = 0, binding = 2) uniform sampler2D Source;

void main() {
  vec2 d = params.SourceSize.zw;
  vec3 c = texture(Source, vTexCoord).rgb;
  vec3 n = texture(Source, vTexCoord + vec2(0.0, -d.y)).rgb + texture(Source, vTexCoord + vec2(0.0, d.y)).rgb +
           texture(Source, vTexCoord + vec2(-d.x, 0.0)).rgb + texture(Source, vTexCoord + vec2(d.x, 0.0)).rgb;
  vec3 sharp = c + params.SHARPNESS * (c - 0.25 * n);
  FragColor = vec4(clamp(sharp, 0.0, 1.0), 1.0);
}
