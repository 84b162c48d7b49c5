/*
 * Turns UTF-8 strings into textured screen quads and measures them. Create must succeed before
 * anything is drawn: it renders a fixed set of characters into an atlas, copies that to a texture
 * and prepares buffers for batches of quads. DrawText then decodes one code point at a time, looks
 * up its glyph, writes a quad and hands full batches to Flush. MeasureText walks the string the
 * same way but adds up advances without touching the device. Render states changed for text are
 * recorded beforehand and set again when drawing ends.
 */
#include "Render/TextFont.h"

#include <cstring>
#include <vector>

#include "Platform/Graphics/Device.h"
#include "Render/RenderState.h"
#include "Render/ScreenVertex.h"

namespace
{

// Printable ASCII, Latin-1 and the punctuation translations use most.
std::vector<uint32_t> AtlasCodePoints()
{
    // 95 ASCII, 96 Latin-1 and 10 further codes, 201 in all. The control codes 127 to 159 are left
    // out. Glyph replaces a code that has no entry with '?', which lies in the first range.
    std::vector<uint32_t> codes;
    for (uint32_t c = 32; c < 127; ++c)
        codes.push_back(c);
    for (uint32_t c = 160; c < 256; ++c)
        codes.push_back(c);
    for (uint32_t c : {0x152u, 0x153u, 0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2026u, 0x20ACu})
        codes.push_back(c);
    return codes;
}

// The states text drawing changes, put back afterwards (where the cache
// knows what they were) so that the shaders drawn later find theirs.
struct SavedRenderState
{
    uint32_t state;
    uint32_t value;
    uint32_t setCount;
};
struct SavedStageState
{
    uint32_t stage;
    uint32_t type;
    uint32_t value;
    uint32_t setCount;
};

// Together with the stage list below, this must cover each state SetTextStates changes. A state
// added there but not here would stay changed for whatever is drawn after the text.
const uint32_t kSavedRenderStates[] = {
    Gfx::RS::ZEnable,          Gfx::RS::ZWriteEnable, Gfx::RS::AlphaBlendEnable, Gfx::RS::SrcBlend,
    Gfx::RS::DestBlend,        Gfx::RS::AlphaTestEnable, Gfx::RS::CullMode,      Gfx::RS::FillMode,
    Gfx::RS::Lighting,         Gfx::RS::Wrap0,
};
const uint32_t kSavedStageStates[][2] = {
    {0, Gfx::TSS::ColourOp},      {0, Gfx::TSS::ColourArg1}, {0, Gfx::TSS::ColourArg2},
    {0, Gfx::TSS::AlphaOp},       {0, Gfx::TSS::AlphaArg1},  {0, Gfx::TSS::AlphaArg2},
    {0, Gfx::TSS::AddressU},      {0, Gfx::TSS::AddressV},   {0, Gfx::TSS::MagFilter},
    {0, Gfx::TSS::MinFilter},     {0, Gfx::TSS::MipFilter},  {0, Gfx::TSS::TexCoordIndex},
    {0, Gfx::TSS::TextureTransformFlags}, {1, Gfx::TSS::ColourOp}, {1, Gfx::TSS::AlphaOp},
};
constexpr int kRenderStateCount = int(sizeof(kSavedRenderStates) / sizeof(kSavedRenderStates[0]));
constexpr int kStageStateCount = int(sizeof(kSavedStageStates) / sizeof(kSavedStageStates[0]));

// Records the states on construction and sets them again on destruction, so DrawText restores them
// on each way out, including the break after a failed lock.
class StateBlock
{
public:
    StateBlock()
    {
        for (int i = 0; i < kRenderStateCount; ++i)
        {
            m_Render[i].state = kSavedRenderStates[i];
            // Zero marks a state without a known value; the destructor skips it instead of setting
            // a meaningless one.
            m_Render[i].setCount = 0;
            RenderState::GetRenderStateRecord(m_Render[i].state, &m_Render[i].value, &m_Render[i].setCount);
        }
        for (int i = 0; i < kStageStateCount; ++i)
        {
            m_Stage[i].stage = kSavedStageStates[i][0];
            m_Stage[i].type = kSavedStageStates[i][1];
            m_Stage[i].setCount = 0;
            RenderState::GetStageStateRecord(m_Stage[i].stage, m_Stage[i].type, &m_Stage[i].value,
                                             &m_Stage[i].setCount);
        }
    }
    ~StateBlock()
    {
        for (const SavedRenderState& s : m_Render)
        {
            if (s.setCount > 0)
                RenderState::SetRenderState(s.state, s.value);
        }
        for (const SavedStageState& s : m_Stage)
        {
            if (s.setCount > 0)
                RenderState::SetTextureStageState(s.stage, s.type, s.value);
        }
        // The atlas is unbound, but the texture bound before the text is not put back, so later
        // drawing has to bind its own.
        RenderState::SetRawTexture(0, nullptr);
    }

private:
    SavedRenderState m_Render[kRenderStateCount];
    SavedStageState m_Stage[kStageStateCount];
};

void SetTextStates()
{
    RenderState::SetLighting(false);
    RenderState::SetRenderState(Gfx::RS::ZEnable, 0);
    RenderState::SetRenderState(Gfx::RS::ZWriteEnable, 0);
    RenderState::SetRenderState(Gfx::RS::AlphaTestEnable, 0);
    RenderState::SetRenderState(Gfx::RS::AlphaBlendEnable, 1);
    RenderState::SetRenderState(Gfx::RS::SrcBlend, Gfx::Blend::SrcAlpha);
    RenderState::SetRenderState(Gfx::RS::DestBlend, Gfx::Blend::InvSrcAlpha);
    RenderState::SetRenderState(Gfx::RS::CullMode, Gfx::Cull::None);
    RenderState::SetRenderState(Gfx::RS::FillMode, Gfx::Fill::Solid);
    // The sky leaves wrapping on for u. On a glyph wider than half the atlas, it would make the
    // interpolation run the wrong way round.
    RenderState::SetRenderState(Gfx::RS::Wrap0, 0);
    // The atlas is white, so modulating leaves the vertex colour as it is, and the alpha becomes
    // coverage times the colour's alpha. A colour word with zero alpha therefore draws nothing
    // visible.
    RenderState::SetColourOp(0, Gfx::TOP::Modulate, Gfx::TA::Texture, Gfx::TA::Diffuse);
    RenderState::SetAlphaOp(0, Gfx::TOP::Modulate, Gfx::TA::Texture, Gfx::TA::Diffuse);
    RenderState::SetTextureStageState(1, Gfx::TSS::ColourOp, Gfx::TOP::Disable);
    RenderState::SetTextureStageState(1, Gfx::TSS::AlphaOp, Gfx::TOP::Disable);
    RenderState::SetTextureStageState(0, Gfx::TSS::AddressU, Gfx::Address::Clamp);
    RenderState::SetTextureStageState(0, Gfx::TSS::AddressV, Gfx::Address::Clamp);
    // Quads are as large in pixels as their glyphs are in texels, so point sampling copies the
    // coverage unblurred.
    RenderState::SetTextureStageState(0, Gfx::TSS::MagFilter, Gfx::Filter::Point);
    RenderState::SetTextureStageState(0, Gfx::TSS::MinFilter, Gfx::Filter::Point);
    RenderState::SetTextureStageState(0, Gfx::TSS::MipFilter, Gfx::Filter::None);
    RenderState::SetTextureStageState(0, Gfx::TSS::TexCoordIndex, 0);
    RenderState::SetTextureStageState(0, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Disable);
}
} // namespace

// Decodes by the lead byte, then adds six bits per following byte: E2 82 AC becomes 2, 0x82 and
// finally 0x20AC. The caller must stop at the terminator itself, because a zero byte is returned
// as code 0 and stepped over.
uint32_t NextTextCodePoint(const char*& text)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = s[0];
    int length = 0;
    uint32_t code = 0;
    if (lead < 0x80)
    {
        ++text;
        return lead;
    }
    // C0 and C1 could only encode values below 0x80, so they are left out. They, stray
    // continuation bytes and F5 upwards keep length 0 and fall to the Latin-1 case.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        code = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        code = lead & 0x0F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        code = lead & 0x07;
    }
    for (int i = 1; i < length; ++i)
    {
        // The terminator fails this test too, so a sequence cut off by the end of the string is
        // not read beyond it.
        if ((s[i] & 0xC0) != 0x80)
        {
            length = 0;
            break;
        }
        code = (code << 6) | (s[i] & 0x3F);
    }
    // Refuses values written longer than needed, such as E0 80 80 for 0, and those past the
    // Unicode range: F4 90 80 80 would give 0x110000. The test below also refuses surrogates.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF));
    if (length == 0 || overlong || (code >= 0xD800 && code <= 0xDFFF))
    {
        // Just the lead byte is consumed, so the bytes after it are decoded afresh: E9 followed by
        // a space gives 0xE9 and then the space.
        ++text;
        return lead;
    }
    text += length;
    return code;
}

ATextFont::~ATextFont()
{
    Release();
}

bool ATextFont::Create(const Platform::Font& font)
{
    Release();
    Gfx::Device* device = RenderState::GetDevice();
    if (!device)
        return false;
    const std::vector<uint32_t> codes = AtlasCodePoints();
    if (!Platform::BuildFontAtlas(font, codes.data(), int(codes.size()), &m_Atlas))
        return false;

    if (device->CreateTexture(uint32_t(m_Atlas.width), uint32_t(m_Atlas.height), 1, 0, Gfx::Format::A8R8G8B8,
                              Gfx::Pool::Managed, &m_pTexture) != Gfx::Ok)
    {
        m_pTexture = nullptr;
        return false;
    }
    Gfx::LockedRect locked;
    if (m_pTexture->LockRect(0, &locked, nullptr, 0) == Gfx::Ok)
    {
        for (int y = 0; y < m_Atlas.height; ++y)
        {
            // Rows are found through the pitch, which is in bytes and may be larger than width *
            // 4.
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
            const uint8_t* coverage = &m_Atlas.coverage[size_t(y) * m_Atlas.width];
            // Coverage goes into the alpha byte over white, so one atlas serves text of any
            // colour.
            for (int x = 0; x < m_Atlas.width; ++x)
                row[x] = (uint32_t(coverage[x]) << 24) | 0x00FFFFFFu;
        }
        m_pTexture->UnlockRect(0);
    }

    // The vertices are rewritten for each batch, hence the dynamic buffer; the indices are written
    // once here. 256 quads need 1024 vertices, so the largest index, 1023, fits 16 bits.
    if (RenderState::CreateVertexBuffer(BATCH_QUADS * 4 * sizeof(AScreenVertex), Gfx::Usage::WriteOnly | Gfx::Usage::Dynamic,
                                        SCREEN_VERTEX_FVF, Gfx::Pool::Default, &m_pVertices) != Gfx::Ok ||
        RenderState::CreateIndexBuffer(BATCH_QUADS * 6 * sizeof(uint16_t), Gfx::Usage::WriteOnly,
                                       Gfx::Format::Index16, Gfx::Pool::Managed, &m_pIndices) != Gfx::Ok)
    {
        Release();
        return false;
    }
    uint8_t* data = nullptr;
    if (m_pIndices->Lock(0, 0, &data, 0) == Gfx::Ok)
    {
        uint16_t* indices = reinterpret_cast<uint16_t*>(data);
        for (int q = 0; q < BATCH_QUADS; ++q)
        {
            // The corners come as top left, top right, bottom left, bottom right. Quad 1 gets 4,
            // 5, 6 and 6, 5, 7, the two triangles sharing the diagonal.
            const uint16_t base = uint16_t(q * 4);
            const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2),
                                      uint16_t(base + 2), uint16_t(base + 1), uint16_t(base + 3)};
            std::memcpy(indices + q * 6, quad, sizeof(quad));
        }
        m_pIndices->Unlock();
    }
    m_pFallback = m_Atlas.Find('?');
    return true;
}

void ATextFont::Release()
{
    if (m_pTexture)
        m_pTexture->Release();
    if (m_pVertices)
        m_pVertices->Release();
    if (m_pIndices)
        m_pIndices->Release();
    m_pTexture = nullptr;
    m_pVertices = nullptr;
    m_pIndices = nullptr;
    // The fallback points into m_Atlas, so it has to go when the atlas is replaced.
    m_pFallback = nullptr;
    m_Atlas = Platform::FontAtlas();
}

// Null is possible when the atlas has no '?' either, or before Create, so callers check the
// result.
const Platform::FontAtlasEntry* ATextFont::Glyph(uint32_t codePoint) const
{
    const Platform::FontAtlasEntry* entry = m_Atlas.Find(codePoint);
    return entry ? entry : m_pFallback;
}

int ATextFont::MeasureText(const char* text) const
{
    int width = 0;
    if (!text)
        return 0;
    while (*text)
    {
        const uint32_t code = NextTextCodePoint(text);
        if (const Platform::FontAtlasEntry* glyph = Glyph(code))
            width += glyph->advance;
    }
    return width;
}

void ATextFont::Flush(int quads)
{
    // The vertex buffer must be unlocked by now. Three quads mean 12 vertices and 6 triangles.
    if (quads <= 0)
        return;
    RenderState::SetGeometry(SCREEN_VERTEX_FVF, m_pVertices, sizeof(AScreenVertex), m_pIndices);
    RenderState::DrawIndexedPrimitive(Gfx::Prim::TriangleList, 0, uint32_t(quads * 4), 0, uint32_t(quads * 2));
}

int ATextFont::DrawText(int x, int y, const char* text, uint32_t colour)
{
    if (!m_pTexture || !text || !*text)
        return 0;
    // Must come before SetTextStates, or the text's own states would be recorded and restored.
    StateBlock saved;
    SetTextStates();
    RenderState::SetRawTexture(0, m_pTexture);

    const float invW = 1.0f / float(m_Atlas.width);
    const float invH = 1.0f / float(m_Atlas.height);
    // Glyphs hang from the baseline while y is the cell's top. With y = 10, ascent 12 and bearingY
    // 9, the baseline is 22 and the quad's top edge 12.5.
    const int baseline = y + m_Atlas.ascent;
    int pen = x;
    int quads = 0;
    AScreenVertex* vertices = nullptr;
    while (*text)
    {
        const uint32_t code = NextTextCodePoint(text);
        const Platform::FontAtlasEntry* glyph = Glyph(code);
        if (!glyph)
            continue;
        if (glyph->width > 0 && glyph->height > 0)
        {
            // The buffer is locked at the first glyph with a visible box, so a string of spaces
            // moves the pen without a lock or a draw.
            if (!vertices)
            {
                uint8_t* data = nullptr;
                // Discard asks for fresh memory, so a batch the device is still drawing is not
                // overwritten. If the lock fails, the text ends here and the width so far is
                // returned.
                if (m_pVertices->Lock(0, 0, &data, Gfx::LockFlag::Discard) != Gfx::Ok)
                    break;
                vertices = reinterpret_cast<AScreenVertex*>(data);
            }
            // Pixel centres lie on whole numbers: edges half a pixel off.
            const float x0 = float(pen + glyph->bearingX) - 0.5f;
            const float y0 = float(baseline - glyph->bearingY) - 0.5f;
            const float x1 = x0 + float(glyph->width);
            const float y1 = y0 + float(glyph->height);
            const float u0 = float(glyph->x) * invW, v0 = float(glyph->y) * invH;
            const float u1 = float(glyph->x + glyph->width) * invW, v1 = float(glyph->y + glyph->height) * invH;
            AScreenVertex* q = vertices + quads * 4;
            q[0] = {x0, y0, 0.0f, 1.0f, colour, u0, v0};
            q[1] = {x1, y0, 0.0f, 1.0f, colour, u1, v0};
            q[2] = {x0, y1, 0.0f, 1.0f, colour, u0, v1};
            q[3] = {x1, y1, 0.0f, 1.0f, colour, u1, v1};
            // The batch is full and must be drawn before more quads are written. 300 visible
            // glyphs go out as 256 here and 44 after the loop. Clearing the pointer makes the next
            // visible glyph lock again.
            if (++quads == BATCH_QUADS)
            {
                m_pVertices->Unlock();
                vertices = nullptr;
                Flush(quads);
                quads = 0;
            }
        }
        pen += glyph->advance;
    }
    // A non-null pointer means an open batch with at least one quad; after exactly 256 glyphs
    // nothing is left to draw.
    if (vertices)
    {
        m_pVertices->Unlock();
        Flush(quads);
    }
    return pen - x;
}
