// glslang and SPIRV-Cross behind one call.
#include "platform/librashader/libra_compile.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/librashader_abi.h"

namespace {

// Guards glslang's process-wide setup. Concurrent first callers wait in call_once until one of
// them has finished it, so no parse starts on a half-initialised library.
std::once_flag g_glslang_once;

// "ERROR: 0:12: 'x' : undeclared identifier" -> "file:line: 'x' : undeclared identifier".
std::string describe_glslang_log(const LibraSource& source, const std::string& log) {
  // Walks the log line by line and returns at the first one that starts with "ERROR: ", so
  // warnings before it and errors after it are dropped.
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    // The last line may lack a newline. The end is then the log's size, and at = end + 1 lands
    // past it, which ends the loop.
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    if (line.rfind("ERROR: ", 0) != 0) continue;
    // 7 is the length of "ERROR: ". For the sample above, rest is "0:12: 'x' : undeclared
    // identifier", with colon1 at 1, colon2 at 4 and number "12".
    const std::string rest = line.substr(7);
    const size_t colon1 = rest.find(':');
    const size_t colon2 = colon1 == std::string::npos ? colon1 : rest.find(':', colon1 + 1);
    if (colon2 != std::string::npos) {
      const std::string number = rest.substr(colon1 + 1, colon2 - colon1 - 1);
      char* stop = nullptr;
      const long n = std::strtol(number.c_str(), &stop, 10);
      // The whole field between the colons has to be a number. Otherwise, as with a link error
      // whose text merely contains colons, the line goes out unsplit below.
      if (!number.empty() && stop && *stop == '\0') {
        size_t msg = colon2 + 1;
        while (msg < rest.size() && rest[msg] == ' ') ++msg;
        return libra_source_where(source, static_cast<int>(n)) + ": " + rest.substr(msg);
      }
    }
    return libra_source_where(source, 0) + ": " + rest;
  }
  // Reached when no line starts with "ERROR: ". The whole log then serves as the message, or a
  // fixed text if it is empty, so the caller's error is filled in either way.
  return libra_source_where(source, 0) + ": " + (log.empty() ? std::string("compile failed") : log);
}

// Takes one stage from source text to SPIR-V: parse, link, then generate. On failure spirv is
// untouched and error already carries its file and line.
bool to_spirv(const LibraSource& source, EShLanguage stage, std::vector<unsigned>& spirv, std::string& error) {
  // Has to outlive parse(): setStrings keeps the pointers it is given and does not copy the text.
  const std::string text = libra_source_stage_text(source, stage == EShLangVertex ? kLibraStageVertex
                                                                                   : kLibraStageFragment);
  const char* strings[] = {text.c_str()};
  glslang::TShader shader(stage);
  shader.setStrings(strings, 1);
  shader.setEnvInput(glslang::EShSourceGlsl, stage, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
  // 450 is the GLSL version assumed when the text has no #version line of its own.
  if (!shader.parse(GetDefaultResources(), 450, false, messages)) {
    error = describe_glslang_log(source, shader.getInfoLog());
    return false;
  }
  // Declared after shader so that it is destroyed first; the program holds a pointer to the
  // shader, not a copy.
  glslang::TProgram program;
  program.addShader(&shader);
  // Each program holds a single stage, so this link does not compare the vertex outputs with the
  // fragment inputs. It is still required, because getIntermediate returns the linked result.
  if (!program.link(messages)) {
    error = describe_glslang_log(source, program.getInfoLog());
    return false;
  }
  glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);
  return true;
}

// Owns the SPIRV-Cross context. The parsed IR, compiler, options, resource lists and result
// strings all live inside it and go with it, so whatever must survive has to be copied out before
// the scope ends.
struct SpvcContext {
  spvc_context ctx = nullptr;
  ~SpvcContext() {
    if (ctx) spvc_context_destroy(ctx);
  }
};

// Renames every resource of one type, either all to fixed or, when fixed is null, to by_location
// plus the location number. It has to run before spvc_compiler_compile, which writes the names
// into the text.
void rename(spvc_compiler compiler, spvc_resources resources, spvc_resource_type type, const char* fixed,
            const char* by_location) {
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  if (spvc_resources_get_resource_list_for_type(resources, type, &list, &count) != SPVC_SUCCESS) return;
  for (size_t i = 0; i < count; ++i) {
    if (fixed) {
      spvc_compiler_set_name(compiler, list[i].id, fixed);
    } else {
      // A varying at location 2 becomes libra_io_2 in both stages, whatever the two sources called
      // it. GLSL ES 3.00 and GLSL 3.30 match varyings by name, so this is what joins the stages.
      const unsigned location = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation);
      spvc_compiler_set_name(compiler, list[i].id, (std::string(by_location) + std::to_string(location)).c_str());
    }
  }
}

bool to_glsl(const std::vector<unsigned>& spirv, bool vertex, bool es, std::string& glsl, std::string& error) {
  SpvcContext c;
  if (spvc_context_create(&c.ctx) != SPVC_SUCCESS) {
    error = "SPIRV-Cross: no context";
    return false;
  }
  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  spvc_compiler_options options = nullptr;
  spvc_resources resources = nullptr;
  const char* result = nullptr;
  // The steps depend on each other, and || stops at the first failure. With TAKE_OWNERSHIP the
  // compiler consumes ir, so ir can't be used for a second compiler.
  if (spvc_context_parse_spirv(c.ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(c.ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
          SPVC_SUCCESS ||
      spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS ||
      spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) {
    // The error string belongs to the context; building a std::string copies it before c is
    // destroyed.
    error = std::string("SPIRV-Cross: ") + spvc_context_get_last_error_string(c.ctx);
    return false;
  }
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, es ? 300 : 330);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, es);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
  // With this on, a uniform block is written as a plain struct uniform that is set member by
  // member with glUniform calls. The next option keeps push constants in the same form.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_PUSH_CONSTANT_AS_UNIFORM_BUFFER, SPVC_FALSE);
  // Uniforms shared by both stages must agree in precision to link on ES.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES_DEFAULT_FLOAT_PRECISION_HIGHP, SPVC_TRUE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES_DEFAULT_INT_PRECISION_HIGHP, SPVC_TRUE);
  // The options have no effect on the compiler until they are installed, so every set call has to
  // come before this.
  spvc_compiler_install_compiler_options(compiler, options);
  // The fixed names give both stages the same prefix, so a member X is reflected as libra_ubo.X or
  // libra_push.X.
  rename(compiler, resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, "libra_ubo", nullptr);
  rename(compiler, resources, SPVC_RESOURCE_TYPE_PUSH_CONSTANT, "libra_push", nullptr);
  rename(compiler, resources, vertex ? SPVC_RESOURCE_TYPE_STAGE_OUTPUT : SPVC_RESOURCE_TYPE_STAGE_INPUT, nullptr,
         "libra_io_");
  if (spvc_compiler_compile(compiler, &result) != SPVC_SUCCESS || !result) {
    error = std::string("SPIRV-Cross: ") + spvc_context_get_last_error_string(c.ctx);
    return false;
  }
  // Copies the text, since result points into memory the context frees on return.
  glsl = result;
  return true;
}

}  // namespace

// Both stages go to SPIR-V before either is turned into GLSL, so a source error leaves out
// untouched. If the fragment stage fails in to_glsl, out.vertex is already filled, so out counts
// only when this returns true.
bool libra_compile_glsl(const LibraSource& source, bool es, LibraGlsl& out, int32_t& number, std::string& error) {
  std::call_once(g_glslang_once, [] { glslang::InitializeProcess(); });
  // Set before any step can fail and left in place on success; the return value tells whether it
  // applies.
  number = LIBRA_ERRNO_COMPILE;
  std::vector<unsigned> vs, fs;
  if (!to_spirv(source, EShLangVertex, vs, error) || !to_spirv(source, EShLangFragment, fs, error)) return false;
  std::string why;
  // SPIRV-Cross messages carry no source position, so they are collected in why and prefixed
  // below. Errors from to_spirv already have theirs.
  if (!to_glsl(vs, true, es, out.vertex, why) || !to_glsl(fs, false, es, out.fragment, why)) {
    error = libra_source_where(source, 0) + ": " + why;
    return false;
  }
  return true;
}
