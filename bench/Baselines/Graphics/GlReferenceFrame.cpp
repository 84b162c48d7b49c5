/*
 * Sets up the common GL state for hand-written reference drawing. BeginReferenceFrame has to come
 * before BeginReferenceLighting, because the light is placed through the view matrix it loads.
 */
#include "bench/Baselines/Graphics/GlReferenceFrame.h"

#include <GL/gl.h>

#include "Platform/Graphics/GlFunctions.h"

namespace Platform
{

void BeginReferenceFrame(int width, int height, const float view[16], const float projection[16])
{
    if (Gfx::gl::BindFramebuffer)
        Gfx::gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (Gfx::gl::UseProgram)
        Gfx::gl::UseProgram(0);
    if (Gfx::gl::BindVertexArray)
        Gfx::gl::BindVertexArray(0);
    glViewport(0, 0, width, height);
    // Scissor and depth mask also limit glClear, so callers can clear the whole window right after
    // this.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    // Row-vector matrices are column-major ones transposed: loaded as they
    // are, GL applies them to column vectors the same way.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view);
}

void BeginReferenceLighting()
{
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat direction[4] = {0.3f, 0.4f, 0.85f, 0.0f};
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    // A w of 0 makes this a direction, which GL turns by the current modelview.
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // By default the colour drives both ambient and diffuse material.
    glEnable(GL_COLOR_MATERIAL);
}

} // namespace Platform
