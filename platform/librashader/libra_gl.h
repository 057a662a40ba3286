// The GL functions a chain uses, resolved through the caller's loader at
// chain creation: the runtime links no GL library of its own.
#pragma once

// Has to stand before the include. It hides the gl* prototypes and leaves the constants and the
// PFNGL... types, so a direct call such as glClear() doesn't compile and calls go through LibraGl.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl32.h>

#include <string>

#include "platform/librashader_abi.h"

// One list, expanded with different macros for X: LibraGl turns each entry into a member and
// libra_gl_load turns it into a lookup, so the two can't drift apart. To use another GL function,
// add its pointer type and its name without the "gl" prefix. Every entry is mandatory: a single
// function the loader can't find makes the load fail, so optional functions don't belong here.
// Each line but the last needs its trailing backslash.
#define LIBRA_GL_FUNCTIONS(X)                                       \
  X(PFNGLGETSTRINGPROC, GetString)                                  \
  X(PFNGLGETSTRINGIPROC, GetStringi)                                \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                              \
  X(PFNGLISENABLEDPROC, IsEnabled)                                  \
  X(PFNGLENABLEPROC, Enable)                                        \
  X(PFNGLDISABLEPROC, Disable)                                      \
  X(PFNGLCOLORMASKPROC, ColorMask)                                  \
  X(PFNGLGENTEXTURESPROC, GenTextures)                              \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                        \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                              \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                          \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                              \
  X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                        \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                          \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                      \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                      \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)            \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)        \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                      \
  X(PFNGLVIEWPORTPROC, Viewport)                                    \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                \
  X(PFNGLCLEARPROC, Clear)                                          \
  X(PFNGLCREATESHADERPROC, CreateShader)                            \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                            \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                          \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                              \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                    \
  X(PFNGLDELETESHADERPROC, DeleteShader)                            \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                          \
  X(PFNGLATTACHSHADERPROC, AttachShader)                            \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                              \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                            \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                  \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                          \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                \
  X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform)                    \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                  \
  X(PFNGLUNIFORM1UIPROC, Uniform1ui)                                \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                  \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                    \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                              \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                        \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                              \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                  \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                          \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                \
  X(PFNGLBUFFERDATAPROC, BufferData)                                \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                      \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                      \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)              \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)      \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)

// A plain table of function pointers plus what the context offers. The pointers start null and the
// flags hold defaults until libra_gl_load succeeds, so neither means anything before that. The
// pointers come from the caller's loader and are not owned here.
struct LibraGl {
// The entry for GetString, for instance, becomes "PFNGLGETSTRINGPROC GetString = nullptr;", which
// is called as gl.GetString(...).
#define LIBRA_GL_MEMBER(type, name) type name = nullptr;
  LIBRA_GL_FUNCTIONS(LIBRA_GL_MEMBER)
#undef LIBRA_GL_MEMBER
  bool es = true;             // an ES context (else desktop GL)
  // True on desktop GL. On ES it takes version 3.2 or a border clamp extension under its EXT or
  // OES name.
  bool border_clamp = false;  // GL_CLAMP_TO_BORDER is available
  // True on desktop GL. On ES it takes version 3.2 or GL_EXT_color_buffer_float.
  bool float_targets = false;  // float textures can be rendered to
};

// A target format a pass may ask for ("#pragma format", or the preset's
// float and sRGB framebuffer options).
struct LibraFormat {
  // Compared in full by libra_format_find, so the spelling has to match exactly. It points to a
  // string literal and needs no freeing.
  const char* name;  // as "#pragma format" spells it
  // The three values glTexImage2D takes to describe a texture: the sized internal format, then the
  // layout and the component type of the pixel data. They have to be a combination GL accepts,
  // such as GL_RGBA16F with GL_RGBA and GL_HALF_FLOAT.
  GLenum internal, format, type;
  // True for the half and full float formats, whose use as a render target depends on
  // LibraGl::float_targets on ES.
  bool needs_float;
  // Four half floats make 8; the packed 10-10-10-2 format has 32 bits and so makes 4.
  int bytes;  // per pixel
};
const LibraFormat* libra_format_find(const std::string& name);  // null when unknown
// The default target format. It returns a reference to a static table entry, so unlike the lookup
// by name there is no null to check.
const LibraFormat& libra_format_rgba8();
// The format of a pass's target; null for a "#pragma format" we don't know.
struct LibraPassConfig;
// A forward declaration is enough for the reference parameter and keeps the preset header out of
// this one. Check the result for null before reading it: an unknown format name in the source is
// not replaced by RGBA8, which is used only when no format is given.
const LibraFormat* libra_pass_format(const LibraPassConfig& config);

// Resolves every function; false with the name of the first missing one.
bool libra_gl_load(LibraGl& gl, libra_gl_loader_t loader, std::string& missing);
