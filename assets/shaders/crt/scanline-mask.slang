#version 450
// One beam per source row: full brightness at the row's centre, falling off
// towards the rows between, then the aperture mask from the LUT across the
// output's pixels.
#include "common.inc"

layout(set = 0, binding = 2) uniform sampler2D Sharp;
layout(set = 0, binding = 3) uniform sampler2D MaskLut;

void main() {
  vec2 size = params.OriginalSize.xy;
  float row = vTexCoord.y * size.y;
  float centre = floor(row) + 0.5;
  vec3 colour = texture(Sharp, vec2(vTexCoord.x, centre / size.y)).rgb;
  float distance = abs(row - centre) / params.BEAM_WIDTH;
  float beam = 1.0 - params.SCANLINE_DEPTH * clamp(distance * distance, 0.0, 1.0);
  vec2 mask_uv = gl_FragCoord.xy / vec2(textureSize(MaskLut, 0));
  vec3 mask = mix(vec3(1.0), texture(MaskLut, mask_uv).rgb, params.MASK_STRENGTH);
  FragColor = vec4(clamp(colour * beam * mask * params.BRIGHTNESS, 0.0, 1.0), 1.0);
}
