// Another OpenGL user in the same context (the GUI library) leaves its
// objects bound: after InvalidateState the device draws as if it had the
// context alone, and its uploads never depend on foreign pixel-store state.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>

#include "DeviceFixture.h"

using namespace GfxTest;
using namespace Gfx;

namespace
{

constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, K = 0xFF000000;

// Foreign objects made by one case, deleted after it.
struct Foreign
{
    // Zero means that the case never made such an object, and the destructor then skips it.
    GLuint program = 0, buffer = 0, vertexArray = 0, framebuffer = 0, texture = 0, sampler = 0;

    ~Foreign()
    {
        // Unbinding comes first because GL only marks a program for deletion while it is still in
        // use.
        glUseProgram(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glBindVertexArray(0);
        if (program)
            glDeleteProgram(program);
        if (buffer)
            glDeleteBuffers(1, &buffer);
        if (vertexArray)
            glDeleteVertexArrays(1, &vertexArray);
        if (framebuffer)
            glDeleteFramebuffers(1, &framebuffer);
        if (texture)
            glDeleteTextures(1, &texture);
        if (sampler)
            glDeleteSamplers(1, &sampler);
        // Pixel-store values are context state, not objects, so the deletions above do not undo
        // them.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
};

// Magenta matches neither half of the test texture, so if this program stayed in use, both the red
// and the green probes would fail.
void BindMagentaProgram(Foreign& f)
{
    const char* vertex = "void main() { gl_Position = ftransform(); }";
    const char* fragment = "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }";
    f.program = glCreateProgram();
    for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}})
    {
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(f.program, shader);
        // An attached shader is only marked for deletion here and goes away with the program, so
        // Foreign need not keep its name.
        glDeleteShader(shader);
    }
    glLinkProgram(f.program);
    glUseProgram(f.program);
}

// While a buffer is bound to this target, GL takes vertex pointers as offsets into it.
// Client-memory arrays would then be read from the wrong place.
void BindArrayBuffer(Foreign& f)
{
    const float junk[64] = {};
    glGenBuffers(1, &f.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, f.buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(junk), junk, GL_STATIC_DRAW);
}

// A new vertex array object has no arrays enabled and hides the attribute set-up made in the one
// bound before.
void BindVertexArrayObject(Foreign& f)
{
    glGenVertexArrays(1, &f.vertexArray);
    glBindVertexArray(f.vertexArray);
}

// A draw that kept this framebuffer would miss the back buffer, and one that kept only the
// viewport would be squeezed into a 16 x 16 corner. The probe at (62, 63) lies far outside that
// corner.
void BindFramebufferObject(Foreign& f)
{
    glGenTextures(1, &f.texture);
    glBindTexture(GL_TEXTURE_2D, f.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &f.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, f.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.texture, 0);
    glViewport(0, 0, 16, 16);
}

// A sampler object overrides the filter and wrap settings of the texture on its unit. Linear
// filtering of two texels would make column 30 over two fifths green, which zero tolerance
// rejects.
void BindLinearSampler(Foreign& f)
{
    glGenSamplers(1, &f.sampler);
    glSamplerParameteri(f.sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(f.sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(f.sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glBindSampler(0, f.sampler);
}

// Texture binds and coordinate pointers that do not select a unit first would land on unit 3.
// Foreign's destructor does not put the units back.
void LeaveUnitThreeActive(Foreign&)
{
    glActiveTexture(GL_TEXTURE3);
    glClientActiveTexture(GL_TEXTURE3);
}

void ScaleTheTextureMatrix(Foreign&)
{
    glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // The scale applies first, then the shift, so every coordinate becomes (0.5, 0) and the whole
    // quad would read one spot of the texture. The matrix mode is left at GL_TEXTURE as well.
    glTranslatef(0.5f, 0.0f, 0.0f);
    glScalef(0.0f, 0.0f, 1.0f);
}

// With an unpack buffer bound, GL reads an upload's pointer as an offset into that buffer, here
// all zeros. Rows of four-byte texels would be 7 * 4 = 28 bytes apart, rounded up to 32.
void PadUploadRowsAndBindAnUnpackBuffer(Foreign& f)
{
    const uint8_t junk[4096] = {};
    glGenBuffers(1, &f.buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, f.buffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, sizeof(junk), junk, GL_STATIC_DRAW);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
}

class DeviceForeignGl : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // A skip inside the base SetUp returns only from that call, and dev is still null then.
        if (IsSkipped())
            return;
        SelectTextureColour();
    }

    // A red-green texture over the whole target.
    void DrawHalves(Texture* texture)
    {
        // The texture has two texels across 64 pixels, so the colours meet at column 32.
        dev->SetTexture(0, texture);
        Begin();
        dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, K, 1.0f, 0);
        DrawRect(0, 0, 64, 64, 0xFFFFFFFF);
        End();
    }
};

TEST_F(DeviceForeignGl, DrawsLandAtTheirPixelsAfterAnotherUserLeftItsObjectsBound)
{
    const struct
    {
        const char* what;
        void (*bind)(Foreign&);
    } cases[] = {
        {"program", BindMagentaProgram},
        {"array buffer", BindArrayBuffer},
        {"vertex array", BindVertexArrayObject},
        {"framebuffer and viewport", BindFramebufferObject},
        {"sampler on unit 0", BindLinearSampler},
        {"active unit 3", LeaveUnitThreeActive},
        {"texture matrix", ScaleTheTextureMatrix},
        {"unpack buffer and row length", PadUploadRowsAndBindAnUnpackBuffer},
    };
    // Drawn and checked before any foreign call, so that a later failure can be put down to the
    // case named in the trace.
    Texture* halves = MakeTexture(2, 1, {R, G});
    DrawHalves(halves);
    ASSERT_TRUE(PixelNear(Pixel(1, 10), R, 0));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Foreign foreign;
        // The order matters: FlushState before the foreign calls, InvalidateState after them and
        // before the device draws again. Foreign is declared inside the loop, so its objects stay
        // alive through the probes.
        dev->FlushState();
        c.bind(foreign);
        dev->InvalidateState();
        // A fresh texture as well: its upload comes after the foreign user.
        DrawHalves(MakeTexture(2, 1, {R, G}));
        EXPECT_TRUE(PixelNear(Pixel(1, 10), R, 0));
        // Columns 30 and 34 sit just either side of the edge at 32, so a small shift or any
        // blending shows up.
        EXPECT_TRUE(PixelNear(Pixel(30, 40), R, 0));
        EXPECT_TRUE(PixelNear(Pixel(34, 40), G, 0));
        EXPECT_TRUE(PixelNear(Pixel(62, 63), G, 0));
    }
}

// Neither FlushState nor InvalidateState is called here, so uploads and reads have to cope by
// themselves.
TEST_F(DeviceForeignGl, UploadsAndReadsIgnoreForeignPixelStoreStateWithoutAnInvalidation)
{
    Foreign foreign;
    DrawHalves(MakeTexture(2, 1, {R, G}));
    PadUploadRowsAndBindAnUnpackBuffer(foreign);
    glPixelStorei(GL_PACK_ROW_LENGTH, 5);
    // The colours are swapped from the first draw, so an image left over from it cannot pass.
    DrawHalves(MakeTexture(2, 1, {G, R}));
    EXPECT_TRUE(PixelNear(Pixel(1, 10), G, 0));
    EXPECT_TRUE(PixelNear(Pixel(62, 10), R, 0));
    // Restored by hand, because Foreign's destructor resets only the unpack values.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

// The texture is not passed to Own, since the test releases it midway and TearDown would release
// it again. The same call is refused while the texture lives and accepted once it is gone.
TEST_F(DeviceForeignGl, ResetWorksAfterTheDefaultPoolTargetsAreReleased)
{
    Texture* layer = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 64, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, &layer), Ok);
    PresentParameters p = Params();
    EXPECT_EQ(dev->Reset(&p), ErrInvalidCall);
    layer->Release();
    EXPECT_EQ(dev->Reset(&p), Ok);
}

} // namespace
