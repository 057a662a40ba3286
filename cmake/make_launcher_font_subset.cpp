// Build-time subsetter of the launcher's Japanese font: one face of a font
// collection cut down to the glyph ranges Dear ImGui gives for Japanese, so
// the launcher reads a few megabytes instead of the whole collection.
//   make_launcher_font_subset <font file> <face index> <output>
#include <hb-subset.h>
#include <hb.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_launcher_font_subset <font> <face index> <output>\n");
    return 2;
  }
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(argv[1]);
  if (!blob) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  hb_face_t* face = hb_face_create(blob, unsigned(std::atoi(argv[2])));
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return 1;
  ImFontAtlas atlas;
  hb_set_t* unicodes = hb_subset_input_unicode_set(input);
  for (const ImWchar* r = atlas.GetGlyphRangesJapanese(); r[0]; r += 2) hb_set_add_range(unicodes, r[0], r[1]);
  hb_face_t* subset = hb_subset_or_fail(face, input);
  if (!subset) {
    std::fprintf(stderr, "cannot subset %s\n", argv[1]);
    return 1;
  }
  hb_blob_t* out = hb_face_reference_blob(subset);
  unsigned length = 0;
  const char* data = hb_blob_get_data(out, &length);
  FILE* f = std::fopen(argv[3], "wb");
  const bool ok = f && length > 0 && std::fwrite(data, 1, length, f) == length;
  if (f && std::fclose(f) != 0) return 1;
  hb_blob_destroy(out);
  hb_face_destroy(subset);
  hb_subset_input_destroy(input);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  if (!ok) std::fprintf(stderr, "cannot write %s\n", argv[3]);
  return ok ? 0 : 1;
}
