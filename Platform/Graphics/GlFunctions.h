// OpenGL entry points beyond 1.1, loaded from the current context.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace Gfx::gl
{

extern PFNGLACTIVETEXTUREPROC ActiveTexture;
extern PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTexture;
extern PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
extern PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
extern PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
extern PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
extern PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
extern PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
extern PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
extern PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
extern PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
extern PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
extern PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
extern PFNGLFOGCOORDPOINTERPROC FogCoordPointer;
extern PFNGLGENBUFFERSPROC GenBuffers;
extern PFNGLDELETEBUFFERSPROC DeleteBuffers;
extern PFNGLBINDBUFFERPROC BindBuffer;
extern PFNGLBUFFERDATAPROC BufferData;
extern PFNGLBUFFERSUBDATAPROC BufferSubData;
// Null when the context lacks them (nothing of the device uses them; other
// GL users may leave them bound).
extern PFNGLUSEPROGRAMPROC UseProgram;
extern PFNGLBINDVERTEXARRAYPROC BindVertexArray;
extern PFNGLBINDSAMPLERPROC BindSampler;

// Loads every entry point; false (with the missing name) when one is absent.
bool Load(const char** missing);

} // namespace Gfx::gl
