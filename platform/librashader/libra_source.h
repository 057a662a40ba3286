// Slang shader sources as the runtime prepares them for the compiler: the
// file and its #include files expanded in place, the runtime's own pragmas
// taken out, and each line remembered with the file and line it came from so
// compiler messages can name them.
//
// Pragmas understood: "#pragma stage vertex|fragment" (lines before the first
// belong to both stages), "#pragma parameter NAME "description" initial
// minimum maximum [step]", "#pragma name ALIAS" and "#pragma format FORMAT".
// Includes resolve against the including file's folder, nest at most 16
// deep, and an include of a file already open up the chain is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : uint8_t { kLibraStageVertex = 1, kLibraStageFragment = 2 };

struct LibraParamDecl {
  std::string name;
  std::string description;
  float initial = 0, minimum = 0, maximum = 0, step = 0;
};

struct LibraSource {
  std::vector<std::string> files;  // file paths; file ids index this
  std::vector<std::string> lines;  // expanded text, pragma lines left blank
  struct Origin {
    uint32_t file;
    uint32_t line;  // 1-based
    uint8_t stages;
  };
  std::vector<Origin> origin;  // one per line
  std::vector<LibraParamDecl> params;  // first declaration of each name, in order
  std::string name;    // #pragma name
  std::string format;  // #pragma format
};

constexpr int kLibraMaxIncludeDepth = 16;
constexpr size_t kLibraMaxSourceBytes = 4u << 20;   // one file
constexpr size_t kLibraMaxExpandedBytes = 16u << 20;  // a shader with all its includes

// Reads the shader at `path`. On failure returns false with the error number
// and a message that names the file (and the line, for an #include or a
// pragma).
bool libra_source_prepare(const std::string& path, LibraSource& out, int32_t& number, std::string& error);

// The text the compiler gets for one stage: every line, with the other
// stage's lines left blank so line numbers stay those of `lines`.
std::string libra_source_stage_text(const LibraSource& source, uint8_t stage);

// "file:line" of a 1-based line of the stage text ("file" when out of range).
std::string libra_source_where(const LibraSource& source, int line);
