// The shader preset runtime on a real GL ES 3 context, through the loader's
// table: pictures stay upright, passes size and sample as their presets say,
// the frame semantics (count, history, feedback) and LUTs and parameters
// reach the shaders, and failures come back as texts naming their cause.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/png.h"
#include "platform/librashader/libra_source.h"
#include "shader_gl_fixture.h"
#include "shaders/shader_chain.h"

namespace {

// Builds the picture row by row with row 0 as the top. The split is at h / 2, rounded down: 4 rows
// give two red and two blue, 2 rows one of each, and an odd height puts its middle row in the blue
// half.
std::vector<Rgba> top_red_bottom_blue(int w, int h) {
  std::vector<Rgba> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = y < h / 2 ? kRed : kBlue;
  return p;
}

// Both one and two passes are needed: if every pass flipped the picture, two passes would cancel
// out and look right, and only the single pass would show it. In the two-pass preset, pass 0
// doubles the 4x4 input to 8x8 and pass 1 copies that to the 8x8 output.
TEST_F(ShaderGl, PictureStaysUprightThroughOneAndTwoPasses) {
  put("pass.slang", kPassthrough);
  const std::string one = asset("test/passthrough.slangp");
  const std::string two = put("two.slangp", "shaders = 2\nshader0 = pass.slang\nshader1 = pass.slang\n"
                                            "scale_type0 = source\nscale0 = 2.0\n");
  for (const std::string& preset : {one, two}) {
    SCOPED_TRACE(preset);
    libra_gl_filter_chain_t chain = chain_of(preset);
    ASSERT_NE(chain, nullptr);
    const GLuint input = texture(4, 4, top_red_bottom_blue(4, 4));
    // The exact colours at rows 3 and 4 also depend on nearest sampling. Row 3's centre falls at
    // 3.5 / 8 * 4 = 1.75 in source rows: inside red row 1 but off its centre at 1.5, so linear
    // filtering would mix in a quarter of blue.
    const std::vector<Rgba> out = frame(chain, input, 4, 4, 8, 8);
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(out[0], kRed);        // row 0: the top
    EXPECT_EQ(out[3 * 8 + 7], kRed);
    EXPECT_EQ(out[4 * 8], kBlue);
    EXPECT_EQ(out[63], kBlue);
  }
}

TEST_F(ShaderGl, ViewportPlacesTheLastPassInsideTheOutput) {
  libra_gl_filter_chain_t chain = chain_of(asset("test/passthrough.slangp"));
  ASSERT_NE(chain, nullptr);
  const GLuint input = texture(2, 2, top_red_bottom_blue(2, 2));
  // The 8x4 output starts out green, a colour the red and blue input can't produce, so any pixel
  // still green afterwards was not drawn.
  const GLuint out = texture(8, 4, std::vector<Rgba>(32, kGreen));
  libra_frame_opt_t options{};
  options.version = 5;
  options.frame_direction = 1;
  // The fields are x, y, width and height: columns 2 to 5 and rows 1 to 2 of the output. The
  // checks below sit on both sides of each edge, for example columns 5 and 6 of row 2.
  const libra_viewport_t viewport{2.0f, 1.0f, 4, 2};
  // Called on the API table directly because this test passes its own viewport. The GL state is
  // reset before the assertion, so a failed frame does not leave its state behind for what runs
  // next.
  libra_error_t e = api().gl_filter_chain_frame(&chain, 0, {input, GL_RGBA8, 2, 2}, {out, GL_RGBA8, 8, 4}, &viewport,
                                                nullptr, &options);
  shader_reset_gl_state();
  ASSERT_EQ(e, nullptr) << shader_error_text("frame", e);
  const std::vector<Rgba> p = read(out, 8, 4);
  EXPECT_EQ(p[0 * 8 + 3], kGreen);  // above the viewport: untouched
  EXPECT_EQ(p[1 * 8 + 1], kGreen);  // left of it
  EXPECT_EQ(p[1 * 8 + 2], kRed);    // its top row
  EXPECT_EQ(p[2 * 8 + 5], kBlue);   // its bottom row
  EXPECT_EQ(p[2 * 8 + 6], kGreen);  // right of it
  EXPECT_EQ(p[3 * 8 + 3], kGreen);  // below it
}

// Pass 2 adds two things it can only get through the alias: pass 0's colour and pass 0's width.
// Pass 1 paints blue in between, so an alias that wrongly resolved to the previous pass would show
// up as blue instead of green.
TEST_F(ShaderGl, LaterPassReadsAnEarlierOneByAlias) {
  // The alias comes from the preset, or from the shader's own #pragma name.
  put("green.slang", slang_shader("", "", "FragColor = vec4(0.0, 1.0, 0.0, 1.0);"));
  put("named_green.slang", "#version 450\n#pragma name First\n" +
                               slang_shader("", "", "FragColor = vec4(0.0, 1.0, 0.0, 1.0);").substr(13));
  put("blue.slang", slang_shader("", "", "FragColor = vec4(0.0, 0.0, 1.0, 1.0);"));
  // The width is divided by 255 so that an 8-bit channel reads back as the number itself. Pass 0
  // has no scale and so takes the 2x2 input's size, which gives red 2; the 4x4 output's width
  // would have given 4.
  put("read.slang", slang_shader("vec4 FirstSize;", "layout(set = 0, binding = 2) uniform sampler2D First;",
                                 "FragColor = texture(First, vTexCoord) + vec4(global.FirstSize.x / 255.0, 0, 0, 0);"));
  const std::string by_preset = put("alias.slangp", "shaders = 3\nshader0 = green.slang\nalias0 = First\n"
                                                    "shader1 = blue.slang\nshader2 = read.slang\n");
  const std::string by_pragma = put("named.slangp", "shaders = 3\nshader0 = named_green.slang\n"
                                                    "shader1 = blue.slang\nshader2 = read.slang\n");
  for (const std::string& preset : {by_preset, by_pragma}) {
    SCOPED_TRACE(preset);
    libra_gl_filter_chain_t chain = chain_of(preset);
    ASSERT_NE(chain, nullptr);
    const std::vector<Rgba> out = frame(chain, texture(2, 2, top_red_bottom_blue(2, 2)), 2, 2, 4, 4);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[5], (Rgba{2, 255, 0, 255}));  // pass 0's colour and size, not pass 1's (Source)
  }
}

// A size can't be read from outside the chain, so the last pass paints it as a colour: a width of
// 40 is written as 40 / 255 and read back as 40. This works only for sizes up to 255, which all
// the cases keep to.
TEST_F(ShaderGl, ScaleTypesGiveThePassSizes) {
  // Pass 1 writes pass 0's size into red and green.
  put("pass.slang", kPassthrough);
  put("size.slang", slang_shader("vec4 PassOutput0Size;", "",
                                 "FragColor = vec4(global.PassOutput0Size.x / 255.0, "
                                 "global.PassOutput0Size.y / 255.0, 0.0, 1.0);"));
  struct Case {
    const char* options;
    int in_w, in_h, out_w, out_h, want_w, want_h;
  };
  // The sides are worked out separately, from the 20x10 source or the 64x48 output. Source times 2
  // gives 40x20 and viewport times 0.5 gives 32x24. The mixed case takes its width from the
  // source, 3 * 20 = 60, and its height from the viewport, 1.0 * 48 = 48. The absolute case
  // ignores both pictures.
  const Case cases[] = {
      {"scale_type0 = source\nscale0 = 2.0\n", 20, 10, 64, 48, 40, 20},
      {"scale_type0 = viewport\nscale0 = 0.5\n", 20, 10, 64, 48, 32, 24},
      {"scale_type0 = absolute\nscale_x0 = 37\nscale_y0 = 21\n", 20, 10, 64, 48, 37, 21},
      {"scale_type_x0 = source\nscale_x0 = 3\nscale_type_y0 = viewport\nscale_y0 = 1.0\n", 20, 10, 64, 48, 60, 48},
      {"", 20, 10, 64, 48, 20, 10},  // no scale: the source's size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Each round overwrites the same preset file, so the preset has to be written and its chain
    // created anew before the frame is drawn.
    const std::string preset =
        put("scale.slangp", std::string("shaders = 2\nshader0 = pass.slang\nshader1 = size.slang\n") + c.options);
    libra_gl_filter_chain_t chain = chain_of(preset);
    ASSERT_NE(chain, nullptr);
    const std::vector<Rgba> out = frame(chain, texture(c.in_w, c.in_h), c.in_w, c.in_h, c.out_w, c.out_h);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].r, c.want_w);
    EXPECT_EQ(out[0].g, c.want_h);
  }
}

// No chain is created for the table of cases: reading the preset alone must accept or refuse it.
// Since the last pass is exempt, a case needs at least two passes for pass 0's scale to be tested.
TEST_F(ShaderGl, PassSizesAreBoundedAtLoad) {
  // Targets are planned for a 512 x 480 picture in a 3840 x 2160 window: no
  // side past 16384 (this context's largest texture too), all targets
  // together at most 256 MiB. The last pass draws into the caller's picture
  // and is never refused for its scale.
  put("pass.slang", kPassthrough);
  struct Case {
    int passes;
    const char* options;
    const char* error;  // "" when the preset loads
  };
  // The refused scales pass the bound by at least a whole pixel, so fractions don't decide: 512 *
  // 32 = 16384 loads, 512 * 32.002 = 16385.02 does not, and 2048 * 8.0005 is again 16385.02.
  // Heights are kept tiny, 480 * 0.01 = 4.8, so that the memory budget plays no part there. For
  // the budget, 7680 * 4320 * 4 bytes is 126.6 MiB: two make 253 and three 380. One half-float
  // target is also 253, and a third more for mipmaps gives 338.
  const Case cases[] = {
      // A source scale: 512 x 32 is the bound itself.
      {2, "scale_type0 = source\nscale_x0 = 2\nscale_y0 = 0.01\n", ""},
      {2, "scale_type0 = source\nscale_x0 = 32\nscale_y0 = 0.01\n", ""},
      {2, "scale_type0 = source\nscale_x0 = 32.002\nscale_y0 = 0.01\n", "preset: pass 0: scale out of range"},
      {2, "scale_type0 = source\nscale0 = 1000\n", "preset: pass 0: scale out of range"},
      // The source of pass 1 is pass 0's output (2048 wide).
      {3, "scale_type0 = source\nscale0 = 4\nscale_type1 = source\nscale_x1 = 8\nscale_y1 = 0.01\n", ""},
      {3, "scale_type0 = source\nscale0 = 4\nscale_type1 = source\nscale_x1 = 8.0005\nscale_y1 = 0.01\n",
       "preset: pass 1: scale out of range"},
      // A viewport scale: 3840 x 4.2666667 is the bound.
      {2, "scale_type_x0 = viewport\nscale_x0 = 2\nscale_type_y0 = absolute\nscale_y0 = 4\n", ""},
      {2, "scale_type_x0 = viewport\nscale_x0 = 4.2666667\nscale_type_y0 = absolute\nscale_y0 = 4\n", ""},
      {2, "scale_type_x0 = viewport\nscale_x0 = 4.267\nscale_type_y0 = absolute\nscale_y0 = 4\n",
       "preset: pass 0: scale out of range"},
      // An absolute size.
      {2, "scale_type0 = absolute\nscale_x0 = 100\nscale_y0 = 4\n", ""},
      {2, "scale_type0 = absolute\nscale_x0 = 16384\nscale_y0 = 4\n", ""},
      {2, "scale_type0 = absolute\nscale_x0 = 16385\nscale_y0 = 4\n", "preset: pass 0: scale out of range"},
      // The memory budget: two 7680 x 4320 RGBA8 targets fit (253 MiB), a
      // third does not; half floats take twice as much, mipmaps a third more.
      {3, "scale_type0 = viewport\nscale0 = 2\nscale_type1 = viewport\nscale1 = 2\n", ""},
      {4, "scale_type0 = viewport\nscale0 = 2\nscale_type1 = viewport\nscale1 = 2\n"
          "scale_type2 = viewport\nscale2 = 2\n",
       "preset: pass 2: scale out of range (its target would take the textures to 380 MiB, past the 256 MiB a "
       "preset may use)"},
      {2, "scale_type0 = viewport\nscale0 = 2\nfloat_framebuffer0 = true\n", ""},
      {2, "scale_type0 = viewport\nscale0 = 2\nfloat_framebuffer0 = true\nmipmap_input1 = true\n",
       "preset: pass 0: scale out of range (its target would take the textures to 338 MiB, past the 256 MiB a "
       "preset may use)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string text = "shaders = " + std::to_string(c.passes) + "\n";
    // All passes share one shader file, because only the number of passes and their scale options
    // matter here.
    for (int i = 0; i < c.passes; ++i) text += "shader" + std::to_string(i) + " = pass.slang\n";
    libra_shader_preset_t p = nullptr;
    // The whole text is compared, so the empty string means that the preset loaded and a refusal
    // may carry no extra words.
    EXPECT_EQ(read_preset(put("bound.slangp", text + c.options), p), c.error);
    // A refused preset leaves the handle null, and there is then nothing to free.
    if (p) api().preset_free(&p);
  }
  // The last pass takes the output's size whatever its scale says.
  const std::string last = put("last.slangp", "shaders = 1\nshader0 = pass.slang\nscale_type0 = source\nscale0 = 1000\n");
  libra_gl_filter_chain_t chain = chain_of(last);
  ASSERT_NE(chain, nullptr);
  // In an earlier pass this scale would mean 512 * 1000 pixels on a side and be refused. Here the
  // frame has to come out at the 4x4 output's size.
  EXPECT_EQ(frame(chain, texture(2, 2, {kRed, kRed, kRed, kRed}), 2, 2, 4, 4)[0], kRed);
}

// A GL whose largest texture is 2048: every call goes to the real context
// except that one answer.
PFNGLGETINTEGERVPROC g_real_get_integerv = nullptr;
// Stands in for glGetIntegerv. A plain GL function pointer carries no context, so the real
// function is kept in a global, which must be set before this one is called. The real call comes
// first and is then overridden, so other queries keep their true answers.
void GL_APIENTRY small_get_integerv(GLenum name, GLint* out) {
  g_real_get_integerv(name, out);
  if (name == GL_MAX_TEXTURE_SIZE) *out = 2048;
}
// Has the loader signature that chain creation expects. Only the exact name glGetIntegerv is
// swapped; other names resolve as they do for the rest of the tests.
const void* small_texture_loader(const char* name) {
  if (std::strcmp(name, "glGetIntegerv") == 0) return reinterpret_cast<const void*>(&small_get_integerv);
  return shader_gl_get_proc(name);
}

// The preset is first read without complaint and then refused by chain creation. This shows two
// separate checks: a fixed bound when the preset is read and the context's own limit when the
// chain is made.
TEST_F(ShaderGl, PassesMustFitTheContextsLargestTexture) {
  // Checked at chain creation, before anything is compiled: on this context
  // the window is at most 2048 wide too, so a viewport-sized pass still fits.
  g_real_get_integerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(shader_gl_get_proc("glGetIntegerv"));
  ASSERT_NE(g_real_get_integerv, nullptr);
  put("pass.slang", kPassthrough);
  struct Case {
    const char* options;
    const char* error;
  };
  // With sides capped at 2048, a source scale of 4 gives 512 * 4 = 2048 and fits, while 4.01 gives
  // 2053. The viewport counts as 2048 wide here, so a scale of 1 fits and 1.01 gives 2068. The
  // absolute case is one pixel too wide.
  const Case cases[] = {
      {"scale_type0 = source\nscale_x0 = 4\nscale_y0 = 1\n", ""},  // 2048
      {"scale_type0 = source\nscale_x0 = 4.01\nscale_y0 = 1\n", "compile: pass 0: scale out of range"},
      {"scale_type0 = viewport\nscale0 = 1\n", ""},
      {"scale_type0 = viewport\nscale0 = 1.01\n", "compile: pass 0: scale out of range"},
      {"scale_type0 = absolute\nscale_x0 = 2049\nscale_y0 = 4\n", "compile: pass 0: scale out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    libra_shader_preset_t preset = nullptr;
    ASSERT_EQ(read_preset(put("small.slangp", std::string("shaders = 2\nshader0 = pass.slang\nshader1 = pass.slang\n") +
                                                  c.options),
                          preset),
              "");  // within the runtime's own bound
    libra_gl_filter_chain_t chain = nullptr;
    const libra_gl_chain_opt_t options{5, 0, 0, {}};
    libra_error_t e = api().gl_filter_chain_create(&preset, small_texture_loader, &options, &chain);
    shader_reset_gl_state();
    // Freed only if the create call left the handle set.
    if (preset) api().preset_free(&preset);
    // The "compile" in front is the label passed in here; the rest of the text comes from the
    // error. No error gives an empty string, which is how the table marks success.
    EXPECT_EQ(e ? shader_error_text("compile", e) : std::string(), c.error);
    if (chain) api().gl_filter_chain_free(&chain);
  }
  // A window wider than the largest texture: the viewport-sized pass is cut
  // to 2048 (pass 1 shows pass 0's width / 16) rather than failing.
  put("width.slang", slang_shader("vec4 PassOutput0Size;", "",
                                  "FragColor = vec4(global.PassOutput0Size.x / 16.0 / 255.0, 0.0, 0.0, 1.0);"));
  libra_shader_preset_t preset = nullptr;
  ASSERT_EQ(read_preset(put("wide.slangp", "shaders = 2\nshader0 = pass.slang\nshader1 = width.slang\n"
                                           "scale_type0 = viewport\nscale0 = 1\n"),
                        preset),
            "");
  libra_gl_filter_chain_t chain = nullptr;
  const libra_gl_chain_opt_t options{5, 0, 0, {}};
  ASSERT_EQ(api().gl_filter_chain_create(&preset, small_texture_loader, &options, &chain), nullptr);
  shader_reset_gl_state();
  // This chain goes into the fixture's list, while the ones in the loop above are freed by hand in
  // each round.
  chains_.push_back(chain);
  const std::vector<Rgba> out = frame(chain, texture(2, 2), 2, 2, 3000, 1);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].r, 2048 / 16);
}

// Two texels, black and white, are stretched over eight pixels. Pixel 3's centre is at 3.5 / 8 * 2
// = 0.875 in texels. Nearest picks texel 0 and gives 0; linear lies 0.375 of the way from centre
// 0.5 to centre 1.5 and gives about 96, well inside the accepted range.
TEST_F(ShaderGl, NearestAndLinearFilteringDiffer) {
  put("pass.slang", kPassthrough);
  const std::vector<Rgba> input = {{0, 0, 0, 255}, {255, 255, 255, 255}};
  for (const bool linear : {false, true}) {
    SCOPED_TRACE(linear);
    // Clamping to the edge keeps the outer pixels pure under linear filtering. Pixel 0 samples at
    // 0.125, outside the first texel's centre, so another wrap mode could blend in the border or
    // the opposite side.
    const std::string preset = put("filter.slangp", std::string("shaders = 1\nshader0 = pass.slang\nwrap_mode0 = clamp_to_edge\n"
                                                                    "filter_linear0 = ") +
                                                        (linear ? "true" : "false") + "\n");
    libra_gl_filter_chain_t chain = chain_of(preset);
    ASSERT_NE(chain, nullptr);
    const std::vector<Rgba> out = frame(chain, texture(2, 1, input), 2, 1, 8, 1);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[0].r, 0);  // at the texel centres both agree
    EXPECT_EQ(out[7].r, 255);
    if (linear) {
      EXPECT_GT(out[3].r, 40);
      EXPECT_LT(out[3].r, 215);
    } else {
      EXPECT_EQ(out[3].r, 0);
      EXPECT_EQ(out[4].r, 255);
    }
  }
}

// Each mode must give its own pair of colours at the two outside points. With red on the left and
// green on the right, the four pairs differ, so no mode can pass for another.
TEST_F(ShaderGl, EachWrapModeReadsAsNamed) {
  // Reads Source from -1 to 2 across the output: the outer thirds are outside.
  put("wrap.slang", slang_shader("", "layout(set = 0, binding = 2) uniform sampler2D Source;",
                                 "FragColor = texture(Source, vec2(vTexCoord.x * 3.0 - 1.0, 0.5));"));
  struct Case {
    const char* mode;
    Rgba left, right;  // at -0.875 and 1.125
  };
  // Pixel 0 of 12 reads at 0.5 / 12 * 3 - 1 = -0.875 and pixel 8 at 1.125. Clamping gives the
  // nearest edge, red and green. Repeating maps both to 0.125, which is red. Mirroring maps both
  // to 0.875, which is green. The border is transparent black, so its alpha is 0 as well.
  const Case cases[] = {
      {"clamp_to_edge", kRed, kGreen},
      {"clamp_to_border", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"repeat", kRed, kRed},
      {"mirrored_repeat", kGreen, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string preset =
        put("wrap.slangp", std::string("shaders = 1\nshader0 = wrap.slang\nwrap_mode0 = ") + c.mode + "\n");
    libra_gl_filter_chain_t chain = chain_of(preset);
    ASSERT_NE(chain, nullptr);
    const std::vector<Rgba> out = frame(chain, texture(2, 1, {kRed, kGreen}), 2, 1, 12, 1);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[0], c.left);
    EXPECT_EQ(out[8], c.right);
    // Pixels 5 and 6 read at 0.375 and 0.625, on either side of the picture's middle, so they show
    // the two texels whatever the wrap mode.
    EXPECT_EQ(out[5], kRed);  // inside: the picture itself
    EXPECT_EQ(out[6], kGreen);
  }
}

TEST_F(ShaderGl, FramebufferFormatsKeepWhatTheirPassWrites) {
  // Pass 0 writes a value, pass 1 scales what it reads back by `factor`:
  // an 8-bit target clamps and rounds, a float one keeps the value, an sRGB
  // one keeps dark values finer.
  struct Case {
    const char* options;
    const char* pragma;
    // Pass 0 writes the value and pass 1 multiplies it by the factor, which brings the result into
    // the range an 8-bit output can show.
    float value, factor;
    int want, tolerance;
  };
  // 1.5 kept and halved is 0.75, or 191 of 255; clamped to 1.0 first it is 128. In 8 bits, 0.002 *
  // 255 = 0.51 rounds up to 1, and times 100 shows 100 instead of the true 51. The sRGB target
  // stores 0.002 as about 7 of 255, which reads back as 0.0021 and shows about 54, hence the
  // tolerance of 6.
  const Case cases[] = {
      {"", "", 1.5f, 0.5f, 128, 1},                                      // clamped to 1.0
      {"float_framebuffer0 = true\n", "", 1.5f, 0.5f, 191, 1},           // kept
      {"", "#pragma format R16G16B16A16_SFLOAT\n", 1.5f, 0.5f, 191, 1},  // kept
      {"", "", 0.002f, 100.0f, 100, 2},                                  // 0.002 rounds to 1/255
      {"srgb_framebuffer0 = true\n", "", 0.002f, 100.0f, 51, 6},         // about 0.002 again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + c.pragma + std::to_string(c.value));
    // std::to_string writes a float with six decimals, such as 1.500000, so the text is a valid
    // GLSL float literal even for whole numbers.
    put("write.slang", slang_shader("", c.pragma, "FragColor = vec4(" + std::to_string(c.value) + ");"));
    put("scale.slang", slang_shader("", "layout(set = 0, binding = 2) uniform sampler2D Source;",
                                    "FragColor = vec4(texture(Source, vTexCoord).r * " + std::to_string(c.factor) +
                                        ", 0.0, 0.0, 1.0);"));
    const std::string preset = put("format.slangp", std::string("shaders = 2\nshader0 = write.slang\n"
                                                                "shader1 = scale.slang\n") + c.options);
    libra_gl_filter_chain_t chain = chain_of(preset);
    ASSERT_NE(chain, nullptr);
    const std::vector<Rgba> out = frame(chain, texture(1, 1, {kBlack}), 1, 1, 1, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].r, c.want, c.tolerance);
  }
  put("write.slang", slang_shader("", "#pragma format R9G9B9E5_WEIRD\n", "FragColor = vec4(1.0);"));
  libra_gl_filter_chain_t chain = nullptr;
  // load is used here in place of chain_of because the test needs the error text. An unknown
  // format name has to fail the load and be quoted in the message, not fall back to a default
  // format.
  const std::string err = load(put("format.slangp", "shaders = 1\nshader0 = write.slang\n"), chain);
  EXPECT_NE(err.find("#pragma format R9G9B9E5_WEIRD is not supported"), std::string::npos) << err;
}

// Pass 0 draws the checkerboard into its own target at the source's 8x8 size, and pass 1 shrinks
// it to the 3x3 output. The mipmap option belongs to pass 1, the pass that reads the texture.
TEST_F(ShaderGl, MipmapInputAveragesWhatItShrinks) {
  // An 8x8 one-pixel checkerboard shrunk to 3x3: linear filtering alone
  // lands between uneven texel weights; with mipmaps every pixel is grey.
  put("checker.slang", slang_shader("", "",
                                    "float v = mod(floor(gl_FragCoord.x) + floor(gl_FragCoord.y), 2.0);\n"
                                    "FragColor = vec4(v, v, v, 1.0);"));
  put("pass.slang", kPassthrough);
  for (const bool mip : {false, true}) {
    SCOPED_TRACE(mip);
    const std::string preset =
        put("mip.slangp", std::string("shaders = 2\nshader0 = checker.slang\nshader1 = pass.slang\n"
                                      "filter_linear1 = true\nwrap_mode1 = clamp_to_edge\nmipmap_input1 = ") +
                              (mip ? "true" : "false") + "\n");
    libra_gl_filter_chain_t chain = chain_of(preset);
    ASSERT_NE(chain, nullptr);
    const std::vector<Rgba> out = frame(chain, texture(8, 8), 8, 8, 3, 3);
    ASSERT_EQ(out.size(), 9u);
    // Holds the largest distance of any pixel from mid grey. Without mipmaps one bad pixel is
    // enough: the corner samples at 1.33 texels, weighs its neighbours 1 to 5 on each axis and
    // comes out near 71, 57 away from grey. The middle pixel falls halfway between texels and is
    // grey either way, so a single sample would not do.
    int worst = 0;
    for (const Rgba& p : out) worst = std::max(worst, std::abs(int(p.r) - 128));
    if (mip) {
      // From level 1 down, each mipmap texel averages equal numbers of black and white, so
      // whichever level is picked gives about 128.
      EXPECT_LE(worst, 8);
    }
    else EXPECT_GE(worst, 30);
  }
}

// Pass 0 reads the caller's texture rather than a target the chain made itself, so mipmaps for it
// must not change that texture.
TEST_F(ShaderGl, MipmapInputOfTheFirstPassMipmapsTheOriginal) {
  // Pass 0 reads the 8x8 checkerboard at its 1x1 level: the average with
  // mipmaps, a single texel of level 0 without them. The caller's texture
  // itself is left as it was.
  put("lod.slang", slang_shader("", "layout(set = 0, binding = 2) uniform sampler2D Source;",
                                "FragColor = textureLod(Source, vTexCoord, 3.0);"));
  // Filled row by row, the same layout read returns, so the two vectors can be compared directly
  // at the end.
  std::vector<Rgba> checker;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) checker.push_back((x + y) % 2 ? Rgba{255, 255, 255, 255} : kBlack);
  for (const bool mip : {false, true}) {
    SCOPED_TRACE(mip);
    const std::string preset = put("lod.slangp", std::string("shaders = 1\nshader0 = lod.slang\nmipmap_input0 = ") +
                                                     (mip ? "true" : "false") + "\n");
    libra_gl_filter_chain_t chain = chain_of(preset);
    ASSERT_NE(chain, nullptr);
    const GLuint input = texture(8, 8, checker);
    const std::vector<Rgba> out = frame(chain, input, 8, 8, 4, 4);
    ASSERT_EQ(out.size(), 16u);
    for (const Rgba& p : out) {
      if (mip) EXPECT_NEAR(int(p.r), 128, 8) << p;
      else EXPECT_TRUE(p.r == 0 || p.r == 255) << p;
    }
    // Checks that the input still holds its sharp checkerboard once the frame is drawn.
    EXPECT_EQ(read(input, 8, 8), checker);
  }
}

// The shader shows the frame count as a grey level, so counts up to 255 can be read directly.
// Modulo 3, frame 3 is back at 0, frame 10 shows 1 and frame 200 shows 2.
TEST_F(ShaderGl, FrameCountWrapsAtFrameCountMod) {
  put("count.slang", slang_shader("uint FrameCount;", "", "FragColor = vec4(float(global.FrameCount) / 255.0);"));
  const std::string preset = put("count.slangp", "shaders = 1\nshader0 = count.slang\nframe_count_mod0 = 3\n");
  libra_gl_filter_chain_t chain = chain_of(preset);
  ASSERT_NE(chain, nullptr);
  const GLuint input = texture(1, 1, {kBlack});
  const size_t counts[] = {0, 1, 2, 3, 4, 10, 200};
  for (size_t n : counts) {
    const std::vector<Rgba> out = frame(chain, input, 1, 1, 1, 1, n);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].r, n % 3) << "frame " << n;
  }
  const std::string plain = put("plain.slangp", "shaders = 1\nshader0 = count.slang\n");
  libra_gl_filter_chain_t unwrapped = chain_of(plain);
  ASSERT_NE(unwrapped, nullptr);
  // The same shader without the modulo shows the full 200, so the wrapping above comes from the
  // preset's option and is not applied to every pass.
  EXPECT_EQ(frame(unwrapped, input, 1, 1, 1, 1, 200)[0].r, 200);
}

// Each channel carries one option, turned into a number from 0 to 255. The direction gets 2 added
// because a colour can't be negative: -1 shows as 1 and 1 as 3. The aspect is multiplied by 100
// and sits in alpha.
TEST_F(ShaderGl, FrameOptionsReachTheShaders) {
  put("options.slang", slang_shader("int FrameDirection; uint FrameTimeDelta; float OriginalFPS; float OriginalAspect;",
                                    "",
                                    "FragColor = vec4(float(global.FrameDirection + 2) / 255.0,\n"
                                    "  float(global.FrameTimeDelta) / 255.0, global.OriginalFPS / 255.0,\n"
                                    "  global.OriginalAspect * 100.0 / 255.0);"));
  libra_gl_filter_chain_t chain = chain_of(put("options.slangp", "shaders = 1\nshader0 = options.slang\n"));
  ASSERT_NE(chain, nullptr);
  const GLuint input = texture(4, 3);
  const GLuint out = texture(1, 1);
  struct Case {
    int32_t direction;
    uint32_t delta;
    float aspect;
    Rgba want;
  };
  // Aspect 0 means "not given": the picture's 4:3.
  for (const Case& c : {Case{-1, 17, 0.0f, {1, 17, 60, 133}}, Case{1, 33, 0.5f, {3, 33, 60, 50}}}) {
    libra_frame_opt_t options{};
    options.version = 5;
    options.frame_direction = c.direction;
    options.frametime_delta_ms = c.delta;
    options.aspect_ratio = c.aspect;
    // Shows as 60, because 59.92 is rounded when it is stored in 8 bits.
    options.frames_per_second = 59.922745f;
    libra_error_t e = api().gl_filter_chain_frame(&chain, 0, {input, GL_RGBA8, 4, 3}, {out, GL_RGBA8, 1, 1}, nullptr,
                                                  nullptr, &options);
    shader_reset_gl_state();
    ASSERT_EQ(e, nullptr) << shader_error_text("frame", e);
    EXPECT_EQ(read(out, 1, 1)[0], c.want);
  }
}

// Each frame has to show the input of the frame before it, so every input differs from its
// predecessor up to the clear, and a history that lagged by two or stood still would give another
// colour.
TEST_F(ShaderGl, OriginalHistoryShowsThePreviousFrameUntilCleared) {
  libra_gl_filter_chain_t chain = chain_of(asset("test/history.slangp"));
  ASSERT_NE(chain, nullptr);
  const GLuint red = texture(2, 2, std::vector<Rgba>(4, kRed));
  const GLuint blue = texture(2, 2, std::vector<Rgba>(4, kBlue));
  const GLuint green = texture(2, 2, std::vector<Rgba>(4, kGreen));
  EXPECT_EQ(frame(chain, red, 2, 2, 2, 2, 0)[0], kBlack);  // no earlier frame yet
  EXPECT_EQ(frame(chain, blue, 2, 2, 2, 2, 1)[0], kRed);
  EXPECT_EQ(frame(chain, green, 2, 2, 2, 2, 2)[0], kBlue);
  // Green was the previous input, so black proves that the clear took effect before this frame was
  // drawn. The red of this frame is still recorded, which is why the next one shows red.
  EXPECT_EQ(frame(chain, red, 2, 2, 2, 2, 3, /*clear_history=*/true)[0], kBlack);
  EXPECT_EQ(frame(chain, red, 2, 2, 2, 2, 4)[0], kRed);
}

// A counter kept in a colour: the history starts black, so frames 1 to 3 show 10, 20 and 30. Steps
// of 10 / 255 are exact in 8 bits, so no rounding error builds up. The last pass is tested too
// because it draws into the caller's texture, yet its output must still be there for the next
// frame.
TEST_F(ShaderGl, FeedbackCarriesThePassesLastOutput) {
  // The pass adds 10 to its own last output each frame, as a middle pass
  // and as the last pass.
  put("acc.slang", slang_shader("", "layout(set = 0, binding = 2) uniform sampler2D PassFeedback0;",
                                "FragColor = vec4(texture(PassFeedback0, vTexCoord).r + 10.0 / 255.0, 0.0, 0.0, 1.0);"));
  const std::string middle = asset("test/feedback.slangp");
  const std::string last = put("last.slangp", "shaders = 1\nshader0 = acc.slang\n");
  for (const std::string& preset : {middle, last}) {
    SCOPED_TRACE(preset);
    libra_gl_filter_chain_t chain = chain_of(preset);
    ASSERT_NE(chain, nullptr);
    const GLuint input = texture(2, 2, std::vector<Rgba>(4, kBlack));
    const GLuint out = texture(2, 2);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(frame_into(chain, input, 2, 2, out, 2, 2, n)[0].r, 10 * n);
    // Clearing the history has to empty the feedback as well: the result is 10, as on a first
    // frame, and not 40.
    EXPECT_EQ(frame_into(chain, input, 2, 2, out, 2, 2, 4, /*clear_history=*/true)[0].r, 10);
  }
}

TEST_F(ShaderGl, LutColoursAsItsPngWithItsOwnOptions) {
  // The third colour has three different channels, 0x12, 0x34 and 0x56, so any swap of red, green
  // and blue on the way from the PNG to the shader would show.
  const uint32_t lut[] = {0xFFFF00FFu, 0xFF00FFFFu, 0xFF123456u, 0xFFFFFFFFu};  // 0xAARRGGBB
  ASSERT_EQ(png_write_pixels((root_ / "lut.png").c_str(), lut, 4, 1, 4), 1);
  put("lut.slang", slang_shader("", "layout(set = 0, binding = 2) uniform sampler2D Mask;",
                                "FragColor = texture(Mask, vTexCoord);"));
  // Filtering is off for this texture and the output is 4 pixels wide like the image, so each
  // pixel shows exactly one texel. The image is named relative to the preset, which lies in the
  // same directory.
  const std::string plain = put("lut.slangp", "shaders = 1\nshader0 = lut.slang\n"
                                              "textures = Mask\nMask = lut.png\nMask_linear = false\n");
  libra_gl_filter_chain_t chain = chain_of(plain);
  ASSERT_NE(chain, nullptr);
  std::vector<Rgba> out = frame(chain, texture(1, 1, {kBlack}), 1, 1, 4, 1);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], (Rgba{255, 0, 255, 255}));
  EXPECT_EQ(out[1], (Rgba{0, 255, 255, 255}));
  EXPECT_EQ(out[2], (Rgba{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(out[3], (Rgba{255, 255, 255, 255}));

  // Linear, repeating: sampled at twice the width the picture repeats, and
  // between texel centres it blends (the pass's own options say nearest).
  put("lut2.slang", slang_shader("", "layout(set = 0, binding = 2) uniform sampler2D Mask;",
                                 "FragColor = texture(Mask, vec2(vTexCoord.x * 2.0, 0.5));"));
  const std::string options = put("lut2.slangp", "shaders = 1\nshader0 = lut2.slang\nfilter_linear0 = false\n"
                                                 "textures = Mask\nMask = lut.png\nMask_linear = true\n"
                                                 "Mask_wrap_mode = repeat\n");
  chain = chain_of(options);
  ASSERT_NE(chain, nullptr);
  // Sixteen pixels cover the image twice, so each is half a texel wide. Pixel 8 reads at 1.0625,
  // which wraps to pixel 0's 0.0625. Pixel 1 is at 0.75 texels, a quarter of the way from texel 0
  // (green 0) to texel 1 (green 255), so about 64 is expected.
  out = frame(chain, texture(1, 1, {kBlack}), 1, 1, 16, 1);
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[8], out[0]);  // repeated
  // Pixel 1 sits a quarter of a texel past texel 0's centre, towards texel 1.
  EXPECT_GT(out[1].g, 30);
  EXPECT_LT(out[1].g, 128);
}

// A one-pass shader with parameters: the pragma lines, the push block's
// members and the colour every pixel gets.
std::string param_shader(const std::string& pragmas, const std::string& members, const std::string& colour) {
  return "#version 450\n" + pragmas + "layout(push_constant) uniform Push { " + members + " } params;\n" +
         "layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n"
         "#pragma stage vertex\n"
         "layout(location = 0) in vec4 Position;\n"
         "void main() { gl_Position = global.MVP * Position; }\n"
         "#pragma stage fragment\n"
         "layout(location = 0) out vec4 FragColor;\n"
         "void main() { FragColor = " + colour + "; }\n";
}

// The preset overrides BRIGHTNESS, whose shader default is 0.5, with 0.25, so the listed start
// value tells which of the two won. UNUSED is declared but missing from the push block and must
// still be listed, in the order of declaration.
TEST_F(ShaderGl, ParametersAreListedAndSettingOneChangesThePixels) {
  put("param.slang", param_shader("#pragma parameter BRIGHTNESS \"Brightness\" 0.5 0.0 1.0 0.05\n"
                                  "#pragma parameter UNUSED \"Not read\" 3.0 1.0 4.0\n",
                                  "float BRIGHTNESS;", "vec4(params.BRIGHTNESS, 0.0, 0.0, 1.0)"));
  const std::string preset = put("param.slangp", "shaders = 1\nshader0 = param.slang\n"
                                                 "parameters = BRIGHTNESS\nBRIGHTNESS = 0.25\n");
  libra_shader_preset_t p = nullptr;
  ASSERT_EQ(read_preset(preset, p), "");
  libra_preset_param_list_t list{};
  ASSERT_EQ(api().preset_get_runtime_params(&p, &list), nullptr);
  ASSERT_EQ(list.length, 2u);
  EXPECT_STREQ(list.parameters[0].name, "BRIGHTNESS");
  EXPECT_STREQ(list.parameters[0].description, "Brightness");
  EXPECT_FLOAT_EQ(list.parameters[0].initial, 0.25f);  // the preset's value
  EXPECT_FLOAT_EQ(list.parameters[0].maximum, 1.0f);
  EXPECT_FLOAT_EQ(list.parameters[0].step, 0.05f);
  EXPECT_STREQ(list.parameters[1].name, "UNUSED");
  EXPECT_FLOAT_EQ(list.parameters[1].step, 0.0f);  // no step given
  // The list has its own release call and is given back before the preset it was read from.
  api().preset_free_runtime_params(list);
  api().preset_free(&p);

  // The test's preset and the shipped one behave alike.
  for (const std::string& path : {preset, asset("test/brightness.slangp")}) {
    SCOPED_TRACE(path);
    libra_gl_filter_chain_t chain = chain_of(path);
    ASSERT_NE(chain, nullptr);
    const GLuint input = texture(1, 1, {kBlack});
    // 0.25 * 255 = 63.75, so the preset's value reaches the first frame without any call to set
    // it.
    EXPECT_NEAR(frame(chain, input, 1, 1, 1, 1)[0].r, 64, 1);
    // The new value has to show in the next frame of the same chain, without loading the preset
    // again.
    EXPECT_EQ(api().gl_filter_chain_set_param(&chain, "BRIGHTNESS", 1.0f), nullptr);
    float value = 0;
    EXPECT_EQ(api().gl_filter_chain_get_param(&chain, "BRIGHTNESS", &value), nullptr);
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_EQ(frame(chain, input, 1, 1, 1, 1)[0].r, 255);
    libra_error_t e = api().gl_filter_chain_set_param(&chain, "brightness", 1.0f);  // names are case-sensitive
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(shader_error_text("param", e), "param: no parameter \"brightness\"");
  }
}

// Goes through the runtime's own load, parameter and render functions, which work on one loaded
// preset and not on a chain handle. FREE has equal limits, 2.0 and 2.0, which counts as no range,
// so its 7 is kept and shows up in blue.
TEST_F(ShaderGl, PresetValuesOutsideTheirRangeAreClampedAndLogged) {
  // Red shows DARK / 2, green 0.5 + SHIFT / 4: as given (5.0 and -7) both
  // would saturate; clamped to 1.0 and -1.0 they give 128 and 64.
  put("range.slang", param_shader("#pragma parameter DARK \"Dark\" 0.5 0.0 1.0 0.1\n"
                                  "#pragma parameter SHIFT \"Shift\" 0.0 -1.0 1.0 0.1\n"
                                  "#pragma parameter FREE \"Free\" 9.0 2.0 2.0\n",
                                  "float DARK; float SHIFT; float FREE;",
                                  "vec4(params.DARK * 0.5, 0.5 + params.SHIFT * 0.25, params.FREE / 255.0, 1.0)"));
  const std::string preset = put("range.slangp", "shaders = 1\nshader0 = range.slang\n"
                                                 "DARK = 5.0\nSHIFT = -7\nFREE = 7\n");
  testing::internal::CaptureStderr();
  const bool loaded = shader_preset_load(preset.c_str(), false);
  // The captured text is fetched before the first assertion, so a failed load can't leave the test
  // with stderr still redirected.
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(loaded) << shader_notice();
  EXPECT_NE(log.find("parameter DARK = 5 is outside 0..1; using 1"), std::string::npos) << log;
  EXPECT_NE(log.find("parameter SHIFT = -7 is outside -1..1; using -1"), std::string::npos) << log;
  EXPECT_EQ(log.find("parameter FREE"), std::string::npos) << log;  // an empty range clamps nothing
  const struct {
    const char* name;
    float value;
  } expected[] = {{"DARK", 1.0f}, {"SHIFT", -1.0f}, {"FREE", 7.0f}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    // The lookup by name yields a position, which the second call turns into the parameter's view.
    const ShaderParamView* p = shader_param_at(shader_param_find(e.name));
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->value, e.value);
    EXPECT_FLOAT_EQ(p->initial, e.value);  // a reset goes back to the clamped value
  }
  const GLuint input = texture(1, 1, {kBlack});
  const uint32_t out = shader_chain_render(input, 1, 1, 1, 1);
  ASSERT_NE(out, 0u);
  const Rgba px = read(out, 1, 1)[0];
  EXPECT_NEAR(px.r, 128, 1);
  EXPECT_NEAR(px.g, 64, 1);
  EXPECT_EQ(px.b, 7);
  // The preset loaded above is held by the runtime and not by the fixture's list of chains, so it
  // is released by hand.
  shader_unload();
}

// The flat grey input has no structure of its own, so any difference between output rows comes
// from the shader.
TEST_F(ShaderGl, RealWorldPresetDarkensTheRowsBetweenScanlines) {
  libra_gl_filter_chain_t chain = chain_of(asset("crt/crt-lines.slangp"));
  ASSERT_NE(chain, nullptr);
  const int w = 64, h = 48, ow = 192, oh = 144;  // 3x
  const GLuint input = texture(w, h, std::vector<Rgba>(size_t(w) * h, Rgba{200, 200, 200, 255}));
  const GLuint out = texture(ow, oh);
  std::vector<Rgba> pixels;
  for (int n = 0; n < 3; ++n) pixels = frame_into(chain, input, w, h, out, ow, oh, n);
  ASSERT_EQ(pixels.size(), size_t(ow) * oh);
  // Each source row covers three output rows: the middle one is the beam,
  // the outer ones fall between scanlines.
  auto row_level = [&](int y) {
    double sum = 0;
    for (int x = 0; x < ow; ++x) {
      const Rgba& p = pixels[size_t(y) * ow + x];
      sum += p.r + p.g + p.b;
    }
    return sum / ow;
  };
  // Samples source rows 4, 11, 18 and so on, leaving out the four at the top and the bottom, where
  // the picture's border could affect the result. Row 4 covers output rows 12 to 14: row 13 is the
  // beam and row 12 the gap.
  for (int src = 4; src < h - 4; src += 7) {
    const double beam = row_level(src * 3 + 1), gap = row_level(src * 3);
    EXPECT_GT(beam, 100.0) << "row " << src;
    EXPECT_LT(gap, beam * 0.8) << "row " << src;
  }
}

// The word in front tells the stage: "preset" for files that can't be read or included, "compile"
// for sources that were read but don't work as shaders.
TEST_F(ShaderGl, FailuresComeBackAsTheirOwnTexts) {
  put("pass.slang", kPassthrough);
  put("bad.slang", "#version 450\n"
                   "#pragma stage vertex\n"
                   "layout(location = 0) in vec4 Position;\n"
                   "void main() { gl_Position = Position; }\n"
                   "#pragma stage fragment\n"
                   "layout(location = 0) out vec4 FragColor;\n"
                   "void main() { FragColor = vec4(1.0) +* 2; }\n");
  // The include path is relative to the including file's directory, inc/, so "../bad.slang" leads
  // back to the root. The expected text names the file by its resolved path, without the "inc/..".
  put("inc/helper.inc", "#include \"../bad.slang\"\n");
  put("uses_inc.slang", "#version 450\n#include \"inc/helper.inc\"\n");
  put("missing_inc.slang", "#version 450\n\n#include \"nowhere.inc\"\n");
  put("cycle_a.inc", "#include \"cycle_b.inc\"\n");
  put("cycle_b.inc", "#include \"cycle_a.inc\"\n");
  put("cycle.slang", "#version 450\n#include \"cycle_a.inc\"\n");
  put("deep_history.slang", slang_shader("", "layout(set = 0, binding = 2) uniform sampler2D OriginalHistory65;",
                                         "FragColor = texture(OriginalHistory65, vTexCoord);"));
  struct Case {
    const char* shader;     // "" for a missing preset
    std::string want;       // the text starts with this
    std::string contains;
  };
  const std::string r = root_.string();
  const Case cases[] = {
      {"bad.slang", "compile: " + r + "/bad.slang:7: ", "syntax error"},
      {"uses_inc.slang", "compile: " + r + "/bad.slang:7: ", "syntax error"},  // reported where it is
      {"missing_inc.slang", "preset: " + r + "/missing_inc.slang:3: could not read #include \"nowhere.inc\"", ""},
      {"cycle.slang", "preset: " + r + "/cycle_b.inc:1: #include cycle through " + r + "/cycle_a.inc", ""},
      {"absent.slang", "preset: could not read shader " + r + "/absent.slang", ""},
      {"deep_history.slang", "compile: " + r + "/deep_history.slang: no texture \"OriginalHistory65\"", ""},
      {"", "preset: could not read", "nothing.slangp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shader);
    // An empty shader name stands for a preset path at which no file was written.
    const std::string preset = *c.shader ? put("case.slangp", std::string("shaders = 1\nshader0 = ") + c.shader + "\n")
                                         : (root_ / "nothing.slangp").string();
    libra_gl_filter_chain_t chain = nullptr;
    const std::string err = load(preset, chain);
    EXPECT_EQ(chain, nullptr);
    // Only the start is compared, because the compiler adds its own wording after the position.
    // substr stops at the end of a shorter text, so an empty error simply fails the comparison.
    EXPECT_EQ(err.substr(0, c.want.size()), c.want) << err;
    // An empty search text is found in every string, so cases without one pass this check.
    EXPECT_NE(err.find(c.contains), std::string::npos) << err;
  }
}

// The shader itself doesn't count as a level: it includes d1.inc, which is depth 1, and the chain
// goes on to d16.inc or d17.inc.
TEST_F(ShaderGl, IncludesNestAtMostSixteenDeep) {
  for (int depth : {16, 17}) {
    SCOPED_TRACE(depth);
    // The include goes between the version line and the rest of the passthrough shader, whose own
    // first line is cut off. At depth 16 the result is thus a complete shader that has to compile.
    std::string top = "#version 450\n#include \"d1.inc\"\n" + kPassthrough.substr(kPassthrough.find('\n') + 1);
    put("deep.slang", top);
    for (int i = 1; i <= depth; ++i) {
      char name[32], line[48];
      std::snprintf(name, sizeof name, "d%d.inc", i);
      std::snprintf(line, sizeof line, "#include \"d%d.inc\"\n", i + 1);
      // The last file holds only a newline and ends the chain. In the second round d16.inc is
      // overwritten and now includes d17.inc.
      put(name, i < depth ? line : "\n");
    }
    const std::string preset = put("deep.slangp", "shaders = 1\nshader0 = deep.slang\n");
    libra_gl_filter_chain_t chain = nullptr;
    const std::string err = load(preset, chain);
    if (depth == 16) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find("#include nested deeper than 16"), std::string::npos) << err;
    }
  }
}

// A PNG of the given size that is only its signature and header: enough for
// the size to be read, nothing to decode. A preset refused for its size
// with such images was refused before any decoding.
std::string header_only_png(uint32_t w, uint32_t h) {
  std::string out = "\x89PNG\r\n\x1a\n";
  // Width and height are written with the highest byte first, as PNG requires: 8192 becomes 0, 0,
  // 0x20, 0. The rest declares 8 bits per channel and RGBA, so a decoded pixel takes 4 bytes.
  const uint8_t ihdr[13] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                            uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                            8, 6, 0, 0, 0};
  // The length is given explicitly because the header contains zero bytes, at which a plain C
  // string would end.
  std::string chunk = "IHDR" + std::string(reinterpret_cast<const char*>(ihdr), 13);
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : chunk) {
    crc ^= c;
    // Eight steps of the bitwise CRC-32 that PNG uses. 0u - (crc & 1u) is all ones when the low
    // bit is set and 0 otherwise, so the polynomial is applied only for set bits.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  // The length field counts the 13 data bytes alone, without the chunk's name, while the checksum
  // covers both name and data. The explicit 4 keeps the leading zero bytes of the literal.
  out += std::string("\0\0\0\x0d", 4) + chunk;
  for (int k = 3; k >= 0; --k) out += char(crc >> (8 * k));
  return out;
}

// LUT images count against the same 256 MiB as the pass targets, and a
// shader that reads a pass's last output adds a copy of that pass's target:
// a preset past the bound is refused, naming the texture or the pass, from
// the image headers alone and at once.
TEST_F(ShaderGl, LutsAndFeedbackCopiesCountInTheMemoryBound) {
  put("pass.slang", kPassthrough);
  put("lut.slang", slang_shader("", "layout(set = 0, binding = 2) uniform sampler2D L0;",
                                "FragColor = texture(L0, vTexCoord);"));
  put("fb.slang", slang_shader("", "layout(set = 0, binding = 2) uniform sampler2D PassFeedback0;",
                               "FragColor = texture(PassFeedback0, vTexCoord);"));
  // 8192 * 8192 * 4 bytes is exactly 256 MiB, so one such image just meets the bound and the
  // second, L1, takes the total to 512. The single pass draws into the caller's picture and adds
  // nothing.
  put("big.png", header_only_png(8192, 8192));
  // At 8193x1 this would need only about 32 KiB, so it can be refused for its side length but not
  // for its memory.
  put("wide.png", header_only_png(8193, 1));
  const std::string r = root_.string();
  // Opening a FIFO for reading normally waits until someone writes to it, and nobody does here.
  // Loading must recognise the kind of file and report it instead of waiting.
  ASSERT_EQ(::mkfifo((root_ / "pipe.png").c_str(), 0600), 0);
  // Writes the preset lines for n textures that share one file. For n = 2 the result is "textures
  // = L0;L1", then "L0 = file" and "L1 = file".
  auto luts = [](int n, const std::string& file) {
    std::string t = "textures = ";
    for (int i = 0; i < n; ++i) t += (i ? ";L" : "L") + std::to_string(i);
    t += "\n";
    for (int i = 0; i < n; ++i) t += "L" + std::to_string(i) + " = " + file + "\n";
    return t;
  };
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // the whole text
  } cases[] = {
      {"four 8192x8192 LUTs", "shaders = 1\nshader0 = lut.slang\n" + luts(4, "big.png"),
       "preset: texture L1 (" + r + "/big.png, 8192x8192) would take the textures to 512 MiB, past the 256 MiB a "
       "preset may use"},
      // One fits the bound; only then is it decoded, and this one has no pixels.
      {"one 8192x8192 LUT", "shaders = 1\nshader0 = lut.slang\n" + luts(1, "big.png"),
       "preset: could not read image " + r + "/big.png (texture L0): the image does not decode"},
      {"a LUT past 8192 on a side", "shaders = 1\nshader0 = lut.slang\n" + luts(1, "wide.png"),
       "preset: could not read image " + r + "/wide.png (texture L0): 8193x1 pixels, more than 8192 on a side"},
      {"a FIFO as a LUT", "shaders = 1\nshader0 = lut.slang\n" + luts(1, "pipe.png"),
       "preset: could not read image " + r + "/pipe.png (texture L0): not a regular file"},
      {"a missing LUT", "shaders = 1\nshader0 = lut.slang\n" + luts(1, "gone.png"),
       "preset: could not read image " + r + "/gone.png (texture L0): No such file or directory"},
      // Two 7680 x 4320 targets fit (253 MiB); a copy of the first for
      // feedback does not.
      {"feedback copy", "shaders = 3\nshader0 = pass.slang\nshader1 = pass.slang\nshader2 = fb.slang\n"
                        "scale_type0 = viewport\nscale0 = 2\nscale_type1 = viewport\nscale1 = 2\n",
       "preset: pass 1: scale out of range (its target would take the textures to 380 MiB, past the 256 MiB a "
       "preset may use)"},
      {"no feedback", "shaders = 3\nshader0 = pass.slang\nshader1 = pass.slang\nshader2 = pass.slang\n"
                      "scale_type0 = viewport\nscale0 = 2\nscale_type1 = viewport\nscale1 = 2\n",
       ""},
  };
  // In the feedback case pass 2 reads pass 0's last output, so pass 0 counts twice, 2 * 126.6 =
  // 253 MiB. Pass 1 then takes the total to 380 and is the one named. The same sizes without
  // feedback must load, which shows that the copy alone makes the difference.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    libra_shader_preset_t p = nullptr;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read_preset(put("luts.slangp", c.text), p), c.error);
    // A hang guard with room for a loaded machine; nothing here is decoded.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    if (p) api().preset_free(&p);
  }
}

// An unreadable shader file's message says why.
TEST_F(ShaderGl, UnreadableShaderFilesSayWhy) {
  // The version line comes on top of the full limit, so the file is 13 bytes too large.
  put("huge.slang", "#version 450\n" + std::string(kLibraMaxSourceBytes, '/'));
  // A directory whose name looks like a shader's: it exists, so the message has to say what it is
  // and not that it is missing.
  std::filesystem::create_directories(root_ / "dir.slang");
  const std::string r = root_.string();
  const std::pair<const char*, std::string> cases[] = {
      {"huge.slang", "preset: could not read shader " + r + "/huge.slang: larger than 4 MiB"},
      {"dir.slang", "preset: could not read shader " + r + "/dir.slang: a directory, not a file"},
  };
  for (const auto& [shader, want] : cases) {
    SCOPED_TRACE(shader);
    libra_shader_preset_t p = nullptr;
    EXPECT_EQ(read_preset(put("one.slangp", std::string("shaders = 1\nshader0 = ") + shader + "\n"), p), want);
    if (p) api().preset_free(&p);
  }
}

}  // namespace
