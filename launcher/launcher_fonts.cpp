/*
 * Assembles the Dear ImGui font atlas and style from font files, emoji bitmaps and a theme. Each
 * file is read and its table directory checked before the atlas receives it; the main font goes
 * first because the others merge into it. Emoji get reserved rectangles before the atlas is built,
 * and their pixels are copied in afterwards, when the positions are known. Only then is the
 * renderer's texture made again, so it uploads the finished picture.
 */
#include "launcher/launcher_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imgui_impl_opengl3.h"
#include "launcher/launcher_emoji.h"
#include "launcher/launcher_flags.h"
#include "launcher/launcher_theme.h"
#include "platform/file_read.h"
#include "platform/imgui_compat.h"

// Entries 0 to 3 line up with the four path parameters of fonts_build.
const char* const kLauncherFontFiles[4] = {"assets/fonts/LatoLatin-Regular.ttf", "assets/fonts/NotoSansJP-Subset.ttf",
                                           "assets/fonts/NotoSansSymbols2-Regular.ttf",
                                           "assets/fonts/OpenMoji-black-glyf.ttf"};

namespace {

// Inclusive first and last pairs, closed by 0. The atlas keeps the pointer until it is built, so
// range tables must outlive the call that passes them.
const ImWchar kMainRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
// Where these overlap the main font's ranges, the glyph already loaded from the earlier font
// stays.
const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};

constexpr size_t kMaxFontBytes = size_t(64) << 20;

// Font files store numbers high byte first; reading byte by byte also avoids any alignment need.
uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }

// The font rasteriser trusts the file's table directory and stops the
// program on a file it cannot open, so the first face's directory is checked
// here: every table inside the file, and the tables it needs present.
bool font_data_sane(const unsigned char* d, size_t n) {
  if (n < 12) return false;
  size_t off = 0;
  if (be32(d) == 0x74746366u) {  // "ttcf": a collection, face 0
    // The first face's offset occupies bytes 12 to 15, hence the minimum of 16.
    if (n < 16 || be32(d + 8) < 1) return false;
    off = be32(d + 12);
    // n is at least 12 here, so the subtraction cannot wrap, and the face's 12-byte header fits
    // after the offset.
    if (off > n - 12) return false;
  }
  const uint32_t version = be32(d + off);
  if (version != 0x00010000u && version != 0x4F54544Fu && version != 0x74727565u) return false;
  const size_t tables = be16(d + off + 4);
  // A directory record takes 16 bytes: with 100 bytes and offset 0, at most (100 - 12) / 16 = 5
  // records fit. The loop below relies on this bound.
  if (tables > (n - off - 12) / 16) return false;
  unsigned need = 0;  // cmap, head, hhea, hmtx, then glyf + loca or CFF
  for (size_t i = 0; i < tables; ++i) {
    const unsigned char* rec = d + off + 12 + 16 * i;
    const uint32_t at = be32(rec + 8), len = be32(rec + 12);
    // Comparing with n - at, rather than adding at and len, keeps two large 32-bit values from
    // wrapping to a small sum.
    if (at > n || len > n - at) return false;
    const uint32_t tag = be32(rec);
    const uint32_t known[] = {0x636D6170u, 0x68656164u, 0x68686561u, 0x686D7478u,
                              0x676C7966u, 0x6C6F6361u, 0x43464620u};
    for (unsigned k = 0; k < 7; ++k)
      if (tag == known[k]) need |= 1u << k;
  }
  // Bits 0 to 3 are the tables every font needs; bits 4 and 5 together, or bit 6 alone, supply the
  // outlines. So 0x3F passes, while 0x1F fails for want of loca.
  return (need & 0xF) == 0xF && ((need & 0x30) == 0x30 || (need & 0x40));
}

// The whole font file in the atlas's allocator (the atlas frees it), or null
// when it is missing, unreadable or not a usable font.
void* load_font(const char* path, int* size) {
  if (!path || !*path) return nullptr;
  FILE* f = file_open_read(path, kMaxFontBytes, "font", kFileReadQuietMissing);
  if (!f) return nullptr;
  std::fseek(f, 0, SEEK_END);
  const long len = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // A length of 0, or -1 from a failed ftell, leaves data null and takes the refusal path below.
  void* data = len > 0 ? IM_ALLOC(size_t(len)) : nullptr;
  const bool read = data && std::fread(data, 1, size_t(len), f) == size_t(len);
  std::fclose(f);
  if (!read || !font_data_sane(static_cast<const unsigned char*>(data), size_t(len))) {
    if (data) IM_FREE(data);
    std::fprintf(stderr, "[kui] %s is not a usable font file; left out\n", path);
    return nullptr;
  }
  *size = int(len);
  return data;
}

ImFont* add_font(const char* path, const ImFontConfig& cfg, const ImWchar* ranges) {
  int size = 0;
  void* data = load_font(path, &size);
  if (!data) return nullptr;
  return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(data, size, cfg.SizePixels, &cfg, ranges);
}

// Glyphs are rasterised at the scaled size: 16 at density 2 becomes 32 pixels, which the global
// scale of 0.5 draws as 16 again.
ImFontConfig font_config(float size, float density) {
  ImFontConfig cfg;
  cfg.OversampleH = 2;
  cfg.OversampleV = 2;
  cfg.SizePixels = size * density;
  return cfg;
}

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Keeps the backend line to one print, although the atlas may be rebuilt many times.
bool g_logged = false;

}  // namespace

ImFont* font_load_file(const char* path, float size, float density, const ImWchar* ranges) {
  if (density <= 0.0f) density = 1.0f;
  ImFontConfig cfg = font_config(size, density);
  // Merging adds to the font before it, so the atlas must already hold one when this is called.
  cfg.MergeMode = true;
  cfg.PixelSnapH = true;
  return add_font(path, cfg, ranges);
}

void fonts_apply_theme(const LauncherTheme& t) {
  ImGuiStyle style;
  // Starting from the dark set gives every colour not assigned below a defined value.
  ImGui::StyleColorsDark(&style);
  style.WindowRounding = t.radius_l;
  style.ChildRounding = t.radius_l;
  style.FrameRounding = t.radius_s;
  style.GrabRounding = t.radius_s;
  style.WindowPadding = ImVec2(t.space_l, t.space_l);
  style.FramePadding = ImVec2(t.space_m, t.space_s);
  style.ItemSpacing = ImVec2(t.space_m, t.space_s);
  style.ChildBorderSize = 1.0f;
  style.FrameBorderSize = 1.0f;
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = vec(t.text);
  c[ImGuiCol_TextDisabled] = vec(t.text_dim);
  c[ImGuiCol_WindowBg] = vec(t.bg);
  c[ImGuiCol_ChildBg] = vec(t.panel);
  c[ImGuiCol_PopupBg] = vec(t.panel);
  c[ImGuiCol_ScrollbarBg] = vec(t.panel);
  c[ImGuiCol_FrameBg] = vec(t.control);
  c[ImGuiCol_Button] = vec(t.control);
  // A pressed frame keeps the hover colour, while a pressed button takes the accent below.
  for (ImGuiCol i : {ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_ButtonHovered, ImGuiCol_Header,
                     ImGuiCol_HeaderHovered, ImGuiCol_ScrollbarGrabHovered})
    c[i] = vec(t.control_hover);
  for (ImGuiCol i : {ImGuiCol_Border, ImGuiCol_Separator, ImGuiCol_ScrollbarGrab}) c[i] = vec(t.border);
  for (ImGuiCol i : {ImGuiCol_CheckMark, ImGuiCol_ButtonActive, ImGuiCol_HeaderActive}) c[i] = vec(t.accent);
  // This Dear ImGui has no link colour: links are drawn in `highlight` where they occur.
  c[ImGuiCol_NavCursor] = vec(t.nav_cursor);
  ImGui::GetStyle() = style;
}

void fonts_build(const LauncherTheme* theme, float density, const char* main_path, const char* japanese_path,
                 const char* symbols_path, const char* outline_emoji_path) {
  if (!theme) return;
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas* atlas = io.Fonts;
  if (density <= 0.0f) density = 1.0f;
  const float size = theme->font_size;
  // The renderer made a texture from the previous atlas: it must follow.
  const bool had_texture = atlas->TexID != nullptr && io.BackendRendererUserData != nullptr;

  // A new size draws every emoji again; a new scale alone keeps the bitmaps.
  emoji_set_size(int(std::floor(size + 0.5f)));
  // Read after the size change, and used by both emoji loops so they cover the same glyphs.
  const int count = emoji_glyph_count();
  io.FontGlobalScale = 1.0f / density;

  // The fonts and the emoji rectangles; with_files false: the built-in font alone.
  auto assemble = [&](bool with_files) {
    // Clearing frees the old fonts, so ImFont pointers kept from an earlier build are no longer
    // valid.
    atlas->Clear();
    ImFont* font = with_files ? add_font(main_path, font_config(size, density), kMainRanges) : nullptr;
    // The built-in font stands in for a missing main font, which also gives the merges below a
    // target.
    if (!font) {
      ImFontConfig cfg = font_config(size, density);
      font = atlas->AddFontDefault(&cfg);
    }
    if (with_files) {
      font_load_file(japanese_path, size, density, atlas->GetGlyphRangesJapanese());
      font_load_file(symbols_path, size, density, kSymbolRanges);
      // The outline emoji lie above U+FFFF, which 16-bit glyph code points cannot name.
      if (sizeof(ImWchar) > 2) {
        // Static because the atlas reads this table in Build, after the lambda has returned.
        static const ImWchar kOutlineRanges[] = {ImWchar(0x1F300), ImWchar(0x1F5FF), ImWchar(0x1F600),
                                                 ImWchar(0x1F64F), ImWchar(0x1F680), ImWchar(0x1F6FF),
                                                 ImWchar(0x1F900), ImWchar(0x1F9FF), 0};
        font_load_file(outline_emoji_path, size, density, kOutlineRanges);
      }
    }
    for (int i = 0; i < count; ++i) {
      EmojiGlyph* g = emoji_glyph_at(i);
      // An index from the previous atlas means nothing in this one; -1 makes the copy loop skip
      // the glyph.
      g->atlas_rect = -1;
      // The bitmap is centred on the line with one pixel of space after it: 16 x 16 in an 18-pixel
      // font gets an offset of 1 and an advance of 17.
      if (g->ready && font)
        g->atlas_rect = atlas->AddCustomRectFontGlyph(font, ImWchar(g->codepoint), g->width, g->height,
                                                      float(g->width + 1), ImVec2(0, (size - float(g->height)) * 0.5f));
    }
    return font;
  };
  ImFont* main = assemble(true);
  if (!atlas->Build()) {
    std::fprintf(stderr, "[kui] the launcher's fonts could not be built; using the built-in font\n");
    main = assemble(false);
    atlas->Build();
  }
  // This buffer belongs to the atlas, and the renderer uploads the same one, so edits made here
  // reach the screen.
  unsigned char* tex = nullptr;
  int tw = 0, th = 0;
  atlas->GetTexDataAsRGBA32(&tex, &tw, &th);
  bool placed = false;
  for (int i = 0; i < count; ++i) {
    EmojiGlyph* g = emoji_glyph_at(i);
    if (g->atlas_rect < 0) continue;
    const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(g->atlas_rect);
    if (!r || !r->IsPacked()) continue;
    // The copy is clipped to the packed rectangle and to the texture's edges.
    const int w = std::min<int>(g->width, r->Width), h = std::min<int>(g->height, r->Height);
    for (int y = 0; y < h && r->Y + y < th; ++y)
      std::memcpy(tex + (size_t(r->Y + y) * size_t(tw) + r->X) * 4, g->pixels + size_t(y) * size_t(g->width) * 4,
                  size_t(std::min(w, tw - int(r->X))) * 4);
    // Built at size x density and drawn at 1/density: the glyph's quad and
    // advance grow by the density so the bitmap keeps its logical size.
    if (auto* fg = const_cast<ImFontGlyph*>(main->FindGlyphNoFallback(ImWchar(g->codepoint)))) {
      // At density 2 a bitmap 20 wide gets a quad 40 wide, which the 0.5 scale draws as 20.
      fg->X0 *= density;
      fg->Y0 *= density;
      fg->X1 *= density;
      fg->Y1 *= density;
      fg->AdvanceX *= density;
      // Draws the bitmap in its own colours instead of the text colour.
      fg->Colored = 1;
      placed = true;
    }
  }
  // The lookup table holds its own copy of the advances, so it must be refilled after they change.
  if (placed) main->BuildLookupTable();

  emoji_clear_dirty();
  if (!g_logged) {
    g_logged = true;
    std::fprintf(stderr, "[kui] color emoji backend: %s; flags: %s\n", emoji_backend_name(),
                 flag_sheet_loaded() ? "bundled sheet" : "provider");
  }
  if (had_texture) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
  fonts_apply_theme(*theme);
}
