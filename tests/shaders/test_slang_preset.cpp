// Slang preset reader: text helpers, line reading, reference families and
// the document built from them.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/shaders/test_slang_preset_support.h"

namespace {

using KV = std::vector<SlangKeyValue>;

// ---- Text helpers ----------------------------------------------------------

TEST(SlangText, SplitIndex) {
  struct Case {
    const char* key;
    bool splits;
    const char* prefix;
    int32_t index;
  };
  // The digits at the end form the number and the rest is the prefix, so "shader007" is pass 7 and
  // not a name of its own. Both parts must be there: "shader" has no digits and "12" has no
  // prefix.
  const Case cases[] = {
      {"shader0", true, "shader", 0},
      {"filter_linear12", true, "filter_linear", 12},
      {"shader007", true, "shader", 7},
      {"a1", true, "a", 1},
      {"x2147483647", true, "x", 2147483647},
      {"x2147483648", false, "", 0},  // beyond a signed 32-bit pass number
      {"shader99999999999999999999", false, "", 0},
      {"shader", false, "", 0},
      {"12", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string prefix = "untouched";
    int32_t index = -1;
    EXPECT_EQ(slang_split_index(c.key, prefix, index), c.splits) << c.key;
    // The outputs are compared after a successful split; what a refused key leaves in them is not
    // pinned down here.
    if (c.splits) {
      EXPECT_EQ(prefix, c.prefix) << c.key;
      EXPECT_EQ(index, c.index) << c.key;
    }
  }
}

TEST(SlangText, IsNumber) {
  struct Case {
    const char* text;
    bool number;
  };
  // Blanks and semicolons around the number are tolerated, so " 2 ;" passes, but the number must
  // use up everything between them: "1.0f" fails on the "f" and "1,5" on the comma.
  const Case cases[] = {{"1", true},      {"-0.5", true},      {"1e3", true},    {" 2 ;", true},
                        {"+4", true},     {"1.0f", false},     {"true", false},  {"1 2", false},
                        {"", false},      {" ; ", false},      {"0x", false},    {"1,5", false}};
  for (const Case& c : cases) EXPECT_EQ(slang_is_number(c.text), c.number) << '"' << c.text << '"';
  // The literal is in two pieces because "\02" would be read as a single octal escape. The
  // explicit length 3 carries the text past the NUL, where a plain C string would end.
  EXPECT_FALSE(slang_is_number(std::string("1\0" "2", 3)));  // an embedded NUL is not consumed
}

TEST(SlangText, TrimValue) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Blanks outside the quotes go and blanks inside them stay. An opening quote is dropped even
  // when nothing closes it, while a closing quote with no opening one is kept as part of the
  // value.
  const Case cases[] = {{"abc", "abc"},       {"\"abc\"", "abc"}, {"\"abc", "abc"}, {"\"", ""},
                        {" \t\"a b\"\r\n", "a b"}, {"\"\"", ""},   {"a\"", "a\""},  {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(slang_trim_value(c.in), c.out) << c.in;
  // The second argument is a set of characters, stripped from both ends in whatever mix they come,
  // and not a string to match as a whole.
  EXPECT_EQ(slang_trim(" ;;x; ", " ;"), "x");
  EXPECT_EQ(slang_trim(";; ;", " ;"), "");
}

TEST(SlangText, KeyAlias) {
  const char* canonical[] = {"filter_linear", "wrap_mode", "frame_count_mod", "srgb_framebuffer",
                             "float_framebuffer", "mipmap_input", "alias", "scale_type", "scale_type_x",
                             "scale_type_y", "scale", "scale_x", "scale_y"};
  // A canonical name maps to itself, so callers can pass any spelling through the same lookup.
  // Unknown keys give null, and the match is case-sensitive, as the checks after the loop show.
  for (const char* k : canonical) {
    ASSERT_NE(slang_key_alias(k), nullptr) << k;
    EXPECT_STREQ(slang_key_alias(k), k);
  }
  EXPECT_STREQ(slang_key_alias("repeat_mode"), "wrap_mode");
  EXPECT_STREQ(slang_key_alias("texture_wrap_mode"), "wrap_mode");
  EXPECT_STREQ(slang_key_alias("mipmap"), "mipmap_input");
  EXPECT_EQ(slang_key_alias("shader"), nullptr);
  EXPECT_EQ(slang_key_alias("Filter_Linear"), nullptr);
  EXPECT_EQ(slang_key_alias(""), nullptr);
}

TEST(SlangText, PathText) {
  EXPECT_EQ(slang_path_text(slang_path_from_text("/a\\b/./c/../d.slang")), "/a/b/d.slang");
  // The first ".." cancels "x" and the second has nothing left to cancel, so it stays in front.
  // This works on the text alone; neither path has to exist.
  EXPECT_EQ(slang_path_text(slang_path_from_text("x/../../y")), "../y");
}

// ---- One file --------------------------------------------------------------

class SlangReadFile : public SlangTempDir {};

TEST_F(SlangReadFile, LineTable) {
  struct Case {
    const char* name;
    std::string text;
    KV lines;
  };
  // A line without "=" starts a skip that ends with the next line holding "=", and that line is
  // lost too. This explains the last byte-order mark row: the mark stops "# c" from being seen as
  // a comment, so it counts as a stray word and takes "a = 1" with it, leaving b.
  const Case cases[] = {
      {"plain and blank lines", "a = 1\n\n  b=two  \r\n", {{"a", "1"}, {"b", "two"}}},
      {"line comments", "# note\n// note\na = 1 // c\nb = 2 # c\nc = x#y//z\n", {{"a", "1"}, {"b", "2"}, {"c", "x"}}},
      {"quoted keeps # and //", "a = \"x # y // z\" trailing # c\n", {{"a", "x # y // z"}}},
      {"quoted keeps inner blanks", "a = \"  x  \"\n", {{"a", "  x  "}}},
      {"only an opening quote", "a = \"abc\n", {{"a", "abc"}}},
      {"empty quoted value", "a = \"\"\n", {{"a", ""}}},
      {"stray word drops the next line", "word\nshader0 = a.slang\nb = 2\n", {{"b", "2"}}},
      {"skip lasts through lines without =", "word\nmore\nx = 1\ny = 2\n", {{"y", "2"}}},
      {"comment lines do not start a skip", "# c\na = 1\n", {{"a", "1"}}},
      {"empty key is dropped", " = 5\na = 1\n", {{"a", "1"}}},
      {"only the first = splits", "a = b = c\n", {{"a", "b = c"}}},
      {"block comment over lines", "/* start\nignored = 1\nend */ a = 1\nb = 2\n", {{"a", "1"}, {"b", "2"}}},
      {"block comment on one line", "/* c */ a = 1\n/* x *//* y */b = 2\n", {{"a", "1"}, {"b", "2"}}},
      {"/*/ does not close itself", "/*/ a = 1\n*/ b = 2\n", {{"b", "2"}}},
      {"/* after a value is text", "a = 1 /* x */\n", {{"a", "1 /* x */"}}},
      {"reference forms", "#reference \"base.slangp\"\n#referencefoo.slangp\n#reference  x.slangp # y\n",
       {{"#reference", "base.slangp"}, {"#reference", "foo.slangp"}, {"#reference", "x.slangp # y"}}},
      {"repeated keys all kept", "a = 1\na = 2\n", {{"a", "1"}, {"a", "2"}}},
      {"no final line feed", "a = 1", {{"a", "1"}}},
      {"byte-order mark stays on the key", "\xEF\xBB\xBFshaders = 1\n", {{"\xEF\xBB\xBFshaders", "1"}}},
      {"byte-order mark before a comment", "\xEF\xBB\xBF# c\na = 1\nb = 2\n", {{"b", "2"}}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    std::string path = put("f.slangp", c.text);
    // A successful read must leave the caller's error text alone, which this marker value would
    // reveal.
    std::string error = "untouched";
    SlangFileLines file;
    ASSERT_TRUE(slang_read_file(error, path, file)) << c.name;
    EXPECT_EQ(error, "untouched") << c.name;
    EXPECT_EQ(file.lines, c.lines) << c.name;
    // The folder is kept next to the lines because relative paths in them are resolved against the
    // file they stand in.
    EXPECT_EQ(file.folder, root_) << c.name;
  }
}

TEST_F(SlangReadFile, UnreadableFiles) {
  std::string error;
  SlangFileLines file;
  EXPECT_FALSE(slang_read_file(error, root_ / "missing.slangp", file));
  // A missing file gets the bare message, while the cases below add the reason after the path.
  EXPECT_EQ(error, "could not read " + abs("missing.slangp"));

  std::filesystem::create_directories(root_ / "dir.slangp");
  EXPECT_FALSE(slang_read_file(error, root_ / "dir.slangp", file));
  EXPECT_EQ(error, "could not read " + abs("dir.slangp") + ": a directory, not a file");

  // A FIFO must not block the reader waiting for a writer.
  ASSERT_EQ(mkfifo((root_ / "fifo.slangp").c_str(), 0600), 0);
  EXPECT_FALSE(slang_read_file(error, root_ / "fifo.slangp", file));
  EXPECT_EQ(error, "could not read " + abs("fifo.slangp") + ": not a regular file");

  // One byte past the limit, the smallest size that has to be refused.
  put("big.slangp", std::string(kSlangMaxFileBytes + 1, '#'));
  EXPECT_FALSE(slang_read_file(error, root_ / "big.slangp", file));
  EXPECT_EQ(error, "could not read " + abs("big.slangp") + " (larger than 4 MiB)");

  std::string many;
  // The "<=" is deliberate: it writes kSlangMaxLines + 1 lines, one more than allowed.
  for (size_t i = 0; i <= kSlangMaxLines; ++i) many += "a=1\n";
  put("many.slangp", many);
  EXPECT_FALSE(slang_read_file(error, root_ / "many.slangp", file));
  // Searching backwards from position 0 can match just at the start, so this is a prefix test and
  // leaves the wording after the path open.
  EXPECT_EQ(error.rfind("could not read " + abs("many.slangp"), 0), 0u) << error;
}

TEST_F(SlangReadFile, ReferenceListJoinsFolder) {
  SlangFileLines file;
  file.folder = "/base/dir";
  // The lines are set by hand and nothing is on disk, as the list is built from text alone. Other
  // keys and the empty reference drop out, an absolute target ignores the folder, and a repeated
  // target stays, so five lines give three paths.
  file.lines = {{"#reference", "a.slangp"}, {"x", "1"}, {"#reference", ""}, {"#reference", "/abs/b.slangp"},
                {"#reference", "a.slangp"}};
  std::vector<std::filesystem::path> list = slang_reference_list(file);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], "/base/dir/a.slangp");
  EXPECT_EQ(list[1], "/abs/b.slangp");
  EXPECT_EQ(list[2], "/base/dir/a.slangp");
}

TEST(SlangTextureOptions, FirstUnusedMatchPerOption) {
  std::vector<SlangEntry> entries = {
      {"LUT_linear", "true ;", "/"}, {"LUT_repeat_mode", "repeat", "/"}, {"LUT_wrap_mode", "clamp", "/"},
      {"LUT_linear", "false", "/"},  {"LUTX_mipmap", "true", "/"},        {"LUT_mipmap", "1", "/"}};
  std::vector<char> used(entries.size(), 0);
  used[0] = 1;  // already taken
  std::vector<size_t> candidates = {0, 1, 2, 3, 4, 5};
  SlangTexture t{"LUT", "/lut.png", {}};
  slang_texture_options(entries, t, used, candidates);
  // Entry 0 is taken, so linear comes from entry 3, "false". For wrap_mode the alias in entry 1
  // stands before entry 2 and wins. LUTX_mipmap belongs to another name. The options come out as
  // mipmap, linear, wrap_mode, not in file order.
  EXPECT_EQ(t.options, (KV{{"mipmap", "1"}, {"linear", "false"}, {"wrap_mode", "repeat"}}));
  // Entries 1, 3 and 5 are now marked. Entry 2 stays free, since wrap_mode had already been
  // filled, and a later record of the same texture could still take it.
  EXPECT_EQ(used, (std::vector<char>{1, 1, 0, 1, 0, 1}));
}

// ---- Documents -------------------------------------------------------------

class SlangParse : public SlangTempDir {
 protected:
  // A function that returns a value cannot use the ASSERT macros, so after a failed parse the test
  // goes on with whatever doc holds. It also checks that success leaves the error text untouched.
  SlangPreset parse_ok(const std::string& rel) {
    SlangPreset doc;
    std::string error = "untouched";
    EXPECT_TRUE(slang_preset_parse((root_ / rel).string(), doc, &error)) << error;
    EXPECT_EQ(error, "untouched");
    return doc;
  }
};

TEST_F(SlangParse, FullDocument) {
  put("p.slangp",
      "shaders = 3\n"
      "shader0 = shaders/a.slang\n"
      "scale0 = 2.0\n"
      "filter_linear0 = true\n"
      "mipmap0 = true\n"
      "scale_type0 = source\n"
      "filter_linear0 = false\n"  // the first occurrence wins
      "shader01 = sub\\b.slang\n"  // leading zero, backslash separator
      "repeat_mode1 = clamp_to_edge\n"
      "texture_wrap_mode1 = repeat\n"
      "alias1 = \"Pass1\"\n"
      "shader2 = ../up/c.slang\n"
      "scale_y2 = 3;\n"
      "scale_x2 = 4\n"
      "frame_count_mod2 = 60\n"
      "feedback_pass = 0\n"
      "textures = \"LUT;Missing; ;LUT\"\n"
      "LUT = luts/lut.png\n"
      "LUT_linear = true\n"
      "LUT_repeat_mode = clamp\n"
      "LUT_mipmap = false\n"
      "Noise = noise/n.png\n"
      "Noise_linear = false\n"
      "parameters = \"GAMMA;WORD\"\n"
      "GAMMA = 2.2\n"
      "WORD = bright\n"
      "GAMMA = 2.4\n"
      "EXTRA = -1e-1\n"
      "scale_x = 1.5\n"
      "junk = not a number\n");
  SlangPreset doc = parse_ok("p.slangp");
  ASSERT_EQ(doc.passes.size(), 3u);
  EXPECT_EQ(doc.passes[0].shader, abs("shaders/a.slang"));
  // Options come out in a fixed order: scale0 stands first in the file but last here. The value
  // "true" is from the first filter_linear0 line, and mipmap0 is stored under its canonical name.
  EXPECT_EQ(doc.passes[0].options,
            (KV{{"filter_linear", "true"}, {"mipmap_input", "true"}, {"scale_type", "source"}, {"scale", "2.0"}}));
  EXPECT_EQ(doc.passes[1].shader, abs("sub/b.slang"));
  // "shader01" counts as pass 1, so the options ending in 1 belong to it. repeat_mode1 and
  // texture_wrap_mode1 both mean wrap_mode, and the earlier line wins.
  EXPECT_EQ(doc.passes[1].options, (KV{{"wrap_mode", "clamp_to_edge"}, {"alias", "Pass1"}}));
  EXPECT_EQ(doc.passes[2].shader, slang_path_text(root_.parent_path() / "up/c.slang"));
  EXPECT_EQ(doc.passes[2].options, (KV{{"frame_count_mod", "60"}, {"scale_y", "3"}, {"scale_x", "4"}}));

  // The list names LUT twice, a blank and Missing, which has no path line; just one LUT is left of
  // these. Noise is not listed but still becomes a texture, because its value is a file name with
  // an extension.
  ASSERT_EQ(doc.textures.size(), 2u);
  EXPECT_EQ(doc.textures[0],
            (SlangTexture{"LUT", abs("luts/lut.png"), {{"mipmap", "false"}, {"linear", "true"}, {"wrap_mode", "clamp"}}}));
  EXPECT_EQ(doc.textures[1], (SlangTexture{"Noise", abs("noise/n.png"), {{"linear", "false"}}}));

  // Here the last line wins, unlike pass options: GAMMA is 2.4, not 2.2. The declared WORD has a
  // value that is no number and becomes 0. EXTRA and scale_x are undeclared but numeric, so they
  // are taken, while junk is dropped. Without a pass number scale_x is no pass option.
  EXPECT_EQ(doc.parameters, (KV{{"GAMMA", "2.4"}, {"WORD", "0"}, {"EXTRA", "-1e-1"}, {"scale_x", "1.5"}}));
}

TEST_F(SlangParse, PassCounts) {
  struct Case {
    const char* name;
    std::string text;
    size_t passes;
  };
  // The count is a cap, not a promise: passes without a shader line are left out, and without a
  // count there are none. A fraction is cut off, so 2.7 with three shader lines gives two passes.
  // 1e999 is too large for a double, yet it is accepted as a very high cap.
  const Case cases[] = {
      {"no shaders line", "shader0 = a.slang\n", 0},
      {"empty file", "", 0},
      {"count above the shader lines", "shaders = 2\nshader0 = a.slang\n", 1},
      {"count below the shader lines", "shaders = 1\nshader0 = a.slang\nshader1 = b.slang\n", 1},
      {"fractional count", "shaders = 2.7\nshader0 = a\nshader1 = b\nshader2 = c\n", 2},
      {"count with a semicolon", "shaders = 2;\nshader0 = a\nshader1 = b\n", 2},
      {"quoted count", "shaders = \"3\"\nshader0 = a\nshader1 = b\nshader2 = c\n", 3},
      {"gap in pass numbers", "shaders = 3\nshader0 = a\nshader2 = c\n", 2},
      {"only the first count counts", "shaders = 1\nshaders = 5\nshader0 = a\nshader1 = b\n", 1},
      {"huge count", "shaders = 1e300\nshader0 = a\nshader5 = b\n", 2},
      {"infinite count", "shaders = 1e999\nshader0 = a\n", 1},
      {"zero", "shaders = 0\nshader0 = a\n", 0},
      {"pass number beyond int32 is no pass", "shaders = 1e300\nshader4294967296 = a.slang\n", 0},
  };
  for (const Case& c : cases) {
    put("p.slangp", c.text);
    SlangPreset doc = parse_ok("p.slangp");
    EXPECT_EQ(doc.passes.size(), c.passes) << c.name;
  }
  // The gap case keeps pass order and options by pass number.
  put("p.slangp", "shaders = 3\nshader2 = c\nshader0 = a\nfilter_linear2 = true\n");
  SlangPreset doc = parse_ok("p.slangp");
  ASSERT_EQ(doc.passes.size(), 2u);
  EXPECT_EQ(doc.passes[0].shader, abs("a"));
  EXPECT_EQ(doc.passes[1].shader, abs("c"));
  // The option names pass 2 but lands at index 1, since pass 1 does not exist. A position in
  // passes is therefore not the pass number from the file.
  EXPECT_EQ(doc.passes[1].options, (KV{{"filter_linear", "true"}}));
}

TEST_F(SlangParse, BadCountsFailAndKeepTheDocument) {
  struct Case {
    std::string line;
    std::string shown;  // the value as the reader kept it
  };
  // Text that is no number, a negative count and an empty value are refused, and so is "nan",
  // although an infinite count is accepted. Blanks inside quotes survive into the message, as " 4x
  // " shows.
  const Case cases[] = {
      {"shaders = -1", "-1"},   {"shaders = two", "two"}, {"shaders =", ""},        {"shaders = \"\"", ""},
      {"shaders = nan", "nan"}, {"shaders = 2 3", "2 3"}, {"shaders = \" 4x \"", " 4x "},
  };
  for (const Case& c : cases) {
    std::string path = put("p.slangp", c.line + "\nshader0 = a.slang\n");
    SlangPreset doc;
    // The document starts with content so that a parser that clears or half fills it before
    // failing would be caught by the comparison below.
    doc.parameters = {{"kept", "1"}};
    SlangPreset before = doc;
    std::string error;
    EXPECT_FALSE(slang_preset_parse(path, doc, &error)) << c.line;
    EXPECT_EQ(error, abs("p.slangp") + ": shaders = \"" + c.shown + "\" is not a count") << c.line;
    EXPECT_EQ(doc, before) << c.line;
    // The error pointer is optional; a failing parse must cope with null and still report failure
    // through its result.
    EXPECT_FALSE(slang_preset_parse(path, doc, nullptr));  // no error output wanted
  }
}

TEST_F(SlangParse, StrayWordEatsTheNextLine) {
  // The skip begun by "stray" swallows the shader0 line without any error, so the parse succeeds
  // and shader1 becomes the single pass, at index 0.
  put("p.slangp", "shaders = 2\nstray\nshader0 = a.slang\nshader1 = b.slang\n");
  SlangPreset doc = parse_ok("p.slangp");
  ASSERT_EQ(doc.passes.size(), 1u);
  EXPECT_EQ(doc.passes[0].shader, abs("b.slang"));
}

TEST_F(SlangParse, ByteOrderMarkHidesTheCount) {
  put("p.slangp", "\xEF\xBB\xBFshaders = 1\nshader0 = a.slang\n");
  // The mark becomes part of the key, so no "shaders" line is found and the count is missing. The
  // shader0 line alone does not make a pass.
  EXPECT_TRUE(parse_ok("p.slangp").passes.empty());
}

TEST_F(SlangParse, UndeclaredKeys) {
  // An undeclared value becomes a texture when its last path component has a dot after the first
  // character, and a parameter when it is a number. Declared and Unset are listed but have no line
  // of their own, so they yield nothing.
  put("p.slangp",
      "shaders = 0\n"
      "LUT = img/l.png\n"
      "LUT_linear = true\n"
      "LUT_wrap_mode = mirrored_repeat\n"
      "foo_linear = img/x.png\n"  // texture-option suffix: no texture
      "dir = folder.d/\n"         // last component empty: no extension
      "dots = ..\n"
      "hidden = .profile\n"       // a "." only as the first character
      "trail = a.\n"
      "num = 3\n"
      "textures = Declared\n"
      "parameters = Unset\n");
  SlangPreset doc = parse_ok("p.slangp");
  ASSERT_EQ(doc.textures.size(), 2u);
  EXPECT_EQ(doc.textures[0], (SlangTexture{"LUT", abs("img/l.png"), {{"linear", "true"}, {"wrap_mode", "mirrored_repeat"}}}));
  // "a." has nothing after its dot and still counts as having an extension.
  EXPECT_EQ(doc.textures[1], (SlangTexture{"trail", abs("a."), {}}));
  EXPECT_EQ(doc.parameters, (KV{{"num", "3"}}));
}

TEST_F(SlangParse, MissingPresetAndEmptyPath) {
  SlangPreset doc;
  std::string error;
  EXPECT_FALSE(slang_preset_parse((root_ / "none.slangp").string(), doc, &error));
  EXPECT_EQ(error, "could not read " + abs("none.slangp"));
  error.clear();
  EXPECT_FALSE(slang_preset_parse("", doc, &error));
  // Just the start of the message is fixed, leaving open how an empty path is shown.
  EXPECT_EQ(error.rfind("could not read", 0), 0u);
}

TEST_F(SlangParse, RelativePresetPathComesOutAbsolute) {
  put("p.slangp", "shaders = 1\nshader0 = a.slang\n");
  std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  SlangPreset doc;
  std::string error;
  bool ok = slang_preset_parse("./p.slangp", doc, &error);
  // The working directory belongs to the whole process. It is restored before the assertions,
  // because a failing ASSERT returns at once and would leave later tests in the temporary folder.
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(doc.passes.size(), 1u);
  EXPECT_EQ(doc.passes[0].shader, abs("a.slang"));
}

// ---- Reference families ----------------------------------------------------

class SlangReferences : public SlangParse {};

// Each file holds one "who" line with its own name, so the list of values shows the order in which
// the family is joined.
TEST_F(SlangReferences, OrderOfTheFamily) {
  put("P.slangp", "#reference a.slangp\nwho = P\n#reference sub/b.slangp\n");
  put("a.slangp", "who = a\n#reference c.slangp\n");
  put("sub/b.slangp", "#reference ../d.slangp\nwho = b\n");
  put("c.slangp", "who = c\n");
  put("d.slangp", "who = d\n");
  std::vector<SlangEntry> entries;
  std::string error;
  ASSERT_TRUE(slang_resolve_references(root_ / "P.slangp", entries, error)) << error;
  std::vector<std::string> order;
  for (const SlangEntry& e : entries) {
    EXPECT_EQ(e.key, "who");
    order.push_back(e.value);
  }
  // The lines of a referenced file come before those of the file naming it: c before a, d before
  // b, and P last. Pass settings take the first match and parameters the last, so this order lets
  // a base fix the passes while the preset on top changes parameters.
  EXPECT_EQ(order, (std::vector<std::string>{"c", "d", "b", "a", "P"}));
  // Entry 2 is the line from sub/b.slangp. An entry carries the folder of its own file, not that
  // of the top preset, so its relative paths resolve correctly after the join.
  EXPECT_EQ(entries[2].folder, root_ / "sub");
}

TEST_F(SlangReferences, BaseKeepsPassesPresetOverridesParametersAndTextures) {
  put("base/base.slangp",
      "shaders = 1\nshader0 = crt.slang\nfilter_linear0 = true\n"
      "textures = LUT;M\nLUT = lut.png\nLUT_linear = true\nM = m.png\nM_linear = true\n"
      "U = u.png\nU_mipmap = true\n"
      "parameters = A;B\nA = 1\nB = 2\n");
  put("top.slangp",
      "#reference \"base/base.slangp\"\n"
      "shaders = 3\nshader0 = other.slang\nfilter_linear0 = false\n"
      "LUT = mine.png\n"
      "M = m2.png\nM_linear = false\n"
      "U = v.png\n"
      "B = 5\nC = 7\n");
  SlangPreset doc = parse_ok("top.slangp");
  ASSERT_EQ(doc.passes.size(), 1u);  // the base's count and pass win
  EXPECT_EQ(doc.passes[0], (SlangPass{abs("base/crt.slang"), {{"filter_linear", "true"}}}));
  // The preset's texture record replaces the base's as a whole; the option
  // the base gave was taken by the base's record.
  // M: each record takes the next unused option line, so the preset's own
  // M_linear goes with its own record. U is undeclared: every record of it
  // looks at all option lines afresh and finds the base's U_mipmap.
  EXPECT_EQ(doc.textures, (std::vector<SlangTexture>{{"LUT", abs("mine.png"), {}},
                                                     {"M", abs("m2.png"), {{"linear", "false"}}},
                                                     {"U", abs("v.png"), {{"mipmap", "true"}}}}));
  // The base's B = 2 comes before the preset's B = 5, so 5 wins, but B keeps the place the base
  // gave it. A is inherited and the new C goes to the end.
  EXPECT_EQ(doc.parameters, (KV{{"A", "1"}, {"B", "5"}, {"C", "7"}}));
}

TEST_F(SlangReferences, AbsoluteAndBackslashReferences) {
  put("lib/x.slangp", "shaders = 1\nshader0 = x.slang\n");
  put("p.slangp", "#reference " + abs("lib") + "/x.slangp\n");
  put("q.slangp", "#reference lib\\x.slangp\n");
  for (const char* rel : {"p.slangp", "q.slangp"}) {
    SlangPreset doc = parse_ok(rel);
    ASSERT_EQ(doc.passes.size(), 1u) << rel;
    // The shader is found beside x.slangp in lib, not beside the preset that refers to it.
    EXPECT_EQ(doc.passes[0].shader, abs("lib/x.slang")) << rel;
  }
}

TEST_F(SlangReferences, NestingLimit) {
  // p0 references p1, ..., p(n-1) references pn.
  auto name = [](int i) {
    std::string n = "p";
    n += std::to_string(i);
    n += ".slangp";
    return n;
  };
  // Writes n + 1 files, which puts the last one n levels below p0. Only that last file has a pass,
  // so finding the pass proves the whole chain was read.
  auto chain = [&](int n) {
    for (int i = 0; i < n; ++i) put(name(i), "#reference " + name(i + 1) + "\n");
    put(name(n), "shaders = 1\nshader0 = deep.slang\n");
  };
  chain(16);
  SlangPreset doc = parse_ok("p0.slangp");
  ASSERT_EQ(doc.passes.size(), 1u);
  EXPECT_EQ(doc.passes[0].shader, abs("deep.slang"));

  // Rewrites p16, until now the end of the chain, to point on to p17, one level too many. The
  // message names the preset that was asked for, not the file where the limit was hit.
  chain(17);
  std::string error;
  doc.parameters = {{"kept", "1"}};
  SlangPreset before = doc;
  EXPECT_FALSE(slang_preset_parse((root_ / "p0.slangp").string(), doc, &error));
  EXPECT_EQ(error, "more than 16 levels of #reference in " + abs("p0.slangp"));
  EXPECT_EQ(doc, before);
}

TEST_F(SlangReferences, DepthIsCountedPerBranchNotPerExpansion) {
  // Twenty siblings, each naming one more preset: only two deep, so it
  // parses however many branches there are; one branch going 17 deep fails.
  std::string top;
  for (int i = 0; i < 20; ++i) {
    std::string s = std::to_string(i), sib = "s", leaf = "leaf";
    sib += s;
    sib += ".slangp";
    leaf += s;
    top += "#reference " + sib + "\n";
    put(sib, "#reference " + leaf + ".slangp\n");
    // The leaves share the same count and shader0 key, so they collapse into one pass, but each
    // has a parameter of its own. Twenty parameters at the end prove that all the branches were
    // read.
    put(leaf + ".slangp", "shaders = 1\nshader0 = " + leaf + ".slang\nP" + s + " = 1\n");
  }
  put("wide.slangp", top);
  SlangPreset doc = parse_ok("wide.slangp");
  ASSERT_EQ(doc.passes.size(), 1u);
  EXPECT_EQ(doc.parameters.size(), 20u);

  // Branch 5 now goes s5 -> d1 -> ... -> d16: 17 levels below wide.slangp.
  put("s5.slangp", "#reference d1.slangp\n");
  auto deep = [](int i) {
    std::string n = "d";
    n += std::to_string(i);
    n += ".slangp";
    return n;
  };
  // s5 is level 1 and d1 level 2, so d16 sits at level 17. The loop writes d1 to d15, and d16 ends
  // the branch without a reference.
  for (int i = 1; i < 16; ++i) put(deep(i), "#reference " + deep(i + 1) + "\n");
  put("d16.slangp", "shaders = 0\n");
  std::string error;
  EXPECT_FALSE(slang_preset_parse((root_ / "wide.slangp").string(), doc, &error));
  EXPECT_EQ(error, "more than 16 levels of #reference in " + abs("wide.slangp"));
  // One level less on that branch is exactly 16 deep and parses.
  put("d15.slangp", "shaders = 0\n");
  parse_ok("wide.slangp");
}

TEST_F(SlangReferences, CyclesFail) {
  put("a.slangp", "#reference b.slangp\nshaders = 0\n");
  put("b.slangp", "#reference a.slangp\n");
  put("self.slangp", "#reference self.slangp\n");
  for (const char* rel : {"a.slangp", "self.slangp"}) {
    SlangPreset doc;
    std::string error;
    EXPECT_FALSE(slang_preset_parse((root_ / rel).string(), doc, &error)) << rel;
    // A cycle has no message of its own: following it runs into the nesting limit, which is what
    // ends the parse.
    EXPECT_EQ(error, "more than 16 levels of #reference in " + abs(rel));
  }
}

TEST_F(SlangReferences, FileReferencedTwiceIsReadTwice) {
  put("base.slangp", "n = 1\n");
  put("p.slangp", "#reference base.slangp\n#reference base.slangp\n");
  std::vector<SlangEntry> entries;
  std::string error;
  ASSERT_TRUE(slang_resolve_references(root_ / "p.slangp", entries, error)) << error;
  // Repeats are not merged, so the single line of base.slangp turns up twice.
  EXPECT_EQ(entries.size(), 2u);
}

TEST_F(SlangReferences, WideFanOutIsBounded) {
  // One file naming itself thousands of times must not read without end.
  std::string text;
  // The depth limit alone would not help: 3000 references on the first level already mean 9
  // million on the second. The size of the whole family has to be bounded too, and that gives a
  // different message.
  for (int i = 0; i < 3000; ++i) text += "#reference fan.slangp\n";
  put("fan.slangp", text);
  SlangPreset doc;
  std::string error;
  EXPECT_FALSE(slang_preset_parse((root_ / "fan.slangp").string(), doc, &error));
  EXPECT_EQ(error, "#reference family of " + abs("fan.slangp") + " is too large");
}

TEST_F(SlangReferences, MissingReferencedFileFailsAndKeepsTheDocument) {
  // The folder sub does not exist. The path is reduced as text first, so the message shows
  // gone.slangp directly under the root.
  put("p.slangp", "#reference sub/../gone.slangp\nshaders = 1\nshader0 = a.slang\n");
  SlangPreset doc;
  doc.passes = {{"/x.slang", {}}};
  SlangPreset before = doc;
  // The old text must be replaced by the new message, not kept or added to.
  std::string error = "old";
  EXPECT_FALSE(slang_preset_parse((root_ / "p.slangp").string(), doc, &error));
  EXPECT_EQ(error, "could not read " + abs("gone.slangp"));
  EXPECT_EQ(doc, before);
}

// ---- Malformed text --------------------------------------------------------

TEST_F(SlangParse, MalformedTextNeverCrashes) {
  std::string binary;
  // 7919 is odd, so the low byte passes through all 256 values, NUL and quotes included, before it
  // repeats. The input is the same on each run.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xFF));
  // The case with a NUL in the shader name is built with an explicit length, because the text
  // would otherwise end at the NUL. sizeof counts the closing NUL as well, hence the - 1.
  const std::string cases[] = {
      binary,
      "=\n==\n=\"\n\"=\"\n",
      std::string("shaders = 1\nshader0 = a\0b.slang\n", sizeof("shaders = 1\nshader0 = a\0b.slang\n") - 1),
      "shaders = 1\nshader0 = \"\nfilter_linear0 = \"\"\"\"\n",
      "textures = ;;;\nparameters = ;\n;=;\n",
      "/*\n/*\n*/*/\n*/\n",
      "shaders = 1\n" + std::string(100000, 'x') + "\nshader0 = a\n",
      "#reference\n#reference \"\"\nshaders = 0\n",
      "scale0 = 1\nscale_x99999999999 = 2\nalias-1 = z\n",
      std::string(5000, '\n'),
  };
  for (const std::string& text : cases) {
    std::string path = put("m.slangp", text);
    SlangPreset doc;
    std::string error;
    // Either outcome is fine for these inputs, but a failure has to come with a message.
    if (!slang_preset_parse(path, doc, &error)) {
      EXPECT_FALSE(error.empty());
    }
  }
}

// Random token soup: every parse ends in a document or a clear error.
TEST_F(SlangParse, TokenSoupNeverCrashes) {
  const char* tokens[] = {"shaders", "shader0", "shader1", "filter_linear0", "scale1", "mipmap0", "textures",
                          "parameters", "LUT", "LUT_linear", "P", " = ", "=", "\"", "\n", "\n", ";", "2", "-1",
                          "x.png", "a.slang", "#reference soup.slangp", "#reference other.slangp", "/*", "*/",
                          "//", "#", " ", "\t", "\r", "..", "\\", "\xEF\xBB\xBF", "1e9"};
  // Gives the soup a reference that can be resolved. The other reference token names the soup file
  // itself, so rounds that use it as a real reference line end in the error branch.
  put("other.slangp", "shaders = 1\nshader0 = o.slang\nP = 3\n");
  // A fixed seed makes each run try the same 300 texts, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&]() {
    // The unsigned product wraps modulo 2^32, which is well defined. The low bits of such a
    // generator repeat after short periods, so the shift drops them before the remainder is taken.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    size_t count = next() % 60;
    for (size_t i = 0; i < count; ++i) text += tokens[next() % (sizeof tokens / sizeof tokens[0])];
    std::string path = put("soup.slangp", text);
    SlangPreset doc;
    std::string error;
    if (slang_preset_parse(path, doc, &error)) {
      // Whatever was read writes out and reads back to a fixed point.
      std::string out = (root_ / "w/out.slangp").string();
      ASSERT_TRUE(slang_preset_write(out, doc, &error)) << error;
      SlangPreset back;
      ASSERT_TRUE(slang_preset_parse(out, back, &error)) << error << "\n" << text;
      SlangPreset again;
      ASSERT_TRUE(slang_preset_write(out, back, &error)) << error;
      ASSERT_TRUE(slang_preset_parse(out, again, &error)) << error;
      // The second and third reads are compared, not the first: writing may settle the form of a
      // document once, but after that another write and read must change nothing.
      EXPECT_EQ(again, back) << text;
    } else {
      EXPECT_FALSE(error.empty()) << text;
    }
  }
}

}  // namespace
