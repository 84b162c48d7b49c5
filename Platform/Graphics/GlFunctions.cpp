/*
 * Holds the pointers through which OpenGL functions beyond 1.1 are called and fills them from the
 * current context. Load has to succeed, with a context current, before the required pointers are
 * used. Three optional pointers may stay null without making it fail, so their callers must test
 * them.
 */
#include "Platform/Graphics/GlFunctions.h"

#include <SDL.h>

namespace Gfx::gl
{

PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTexture = nullptr;
PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
PFNGLFOGCOORDPOINTERPROC FogCoordPointer = nullptr;
PFNGLGENBUFFERSPROC GenBuffers = nullptr;
PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
PFNGLBINDBUFFERPROC BindBuffer = nullptr;
PFNGLBUFFERDATAPROC BufferData = nullptr;
PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;
PFNGLUSEPROGRAMPROC UseProgram = nullptr;
PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
PFNGLBINDSAMPLERPROC BindSampler = nullptr;

namespace
{
// The slot is overwritten even when the lookup fails, so a stale pointer becomes null. Passing
// null for missing marks a function as optional, since its name is then not reported.
template <class T>
bool LoadOne(T& slot, const char* name, const char** missing)
{
    slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    if (!slot && missing)
        *missing = name;
    return slot != nullptr;
}
} // namespace

bool Load(const char** missing)
{
    // The results are ignored on purpose: a context without these functions is still accepted.
    LoadOne(UseProgram, "glUseProgram", nullptr);
    LoadOne(BindVertexArray, "glBindVertexArray", nullptr);
    LoadOne(BindSampler, "glBindSampler", nullptr);
    // The chain stops at the first failure, so the reported name is the first absent function in
    // this order, and later slots keep what they held. If glGenBuffers is absent, glDeleteBuffers
    // and those after it are not looked up. On success *missing is not written.
    return LoadOne(ActiveTexture, "glActiveTexture", missing) &&
           LoadOne(ClientActiveTexture, "glClientActiveTexture", missing) &&
           LoadOne(GenFramebuffers, "glGenFramebuffers", missing) &&
           LoadOne(DeleteFramebuffers, "glDeleteFramebuffers", missing) &&
           LoadOne(BindFramebuffer, "glBindFramebuffer", missing) &&
           LoadOne(FramebufferTexture2D, "glFramebufferTexture2D", missing) &&
           LoadOne(FramebufferRenderbuffer, "glFramebufferRenderbuffer", missing) &&
           LoadOne(CheckFramebufferStatus, "glCheckFramebufferStatus", missing) &&
           LoadOne(GenRenderbuffers, "glGenRenderbuffers", missing) &&
           LoadOne(DeleteRenderbuffers, "glDeleteRenderbuffers", missing) &&
           LoadOne(BindRenderbuffer, "glBindRenderbuffer", missing) &&
           LoadOne(RenderbufferStorage, "glRenderbufferStorage", missing) &&
           LoadOne(BlitFramebuffer, "glBlitFramebuffer", missing) &&
           LoadOne(FogCoordPointer, "glFogCoordPointer", missing) &&
           LoadOne(GenBuffers, "glGenBuffers", missing) &&
           LoadOne(DeleteBuffers, "glDeleteBuffers", missing) &&
           LoadOne(BindBuffer, "glBindBuffer", missing) &&
           LoadOne(BufferData, "glBufferData", missing) &&
           LoadOne(BufferSubData, "glBufferSubData", missing);
}

} // namespace Gfx::gl
