/*
 * Queues formatted text lines and draws them over the main pass. Print and PrintTimed both fill a
 * record through Queue, Render draws the records and marks them, and Update ages them and removes
 * those that are finished. The fonts exist between OnRenderStart and OnRenderStop, while the queue
 * is independent of them.
 */
#include "Render/FontShader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "Platform/Font/Font.h"
#include "Render/RenderDimensions.h"
#include "Render/RenderMemory.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/TextFont.h"

AFontShader* g_pFontShader = nullptr;

GIMBREL_REGISTER_CLASS_EX(AFontShader, AShader, GIMBREL_FACTORY(AFontShader), 1, 0, nullptr, nullptr)

namespace
{
const uint32_t kWhite = 0xFFFFFFFF;
} // namespace

AFontShader::AFontShader()
    : m_pDeviceFont(nullptr), m_pFont(nullptr),
      m_Queue(Gimbrel::TStdAllocator<TextRecord>(Gimbrel::GetAllocator(kRenderMemoryGroup)))
{
    m_Queue.reserve(2);
    g_pFontShader = this;
}

AFontShader::~AFontShader()
{
    delete m_pDeviceFont;
    delete m_pFont;
    if (g_pFontShader == this)
        g_pFontShader = nullptr;
}

void AFontShader::Queue(int x, int y, uint32_t colour, float lifetime, const char* format, va_list args)
{
    TextRecord record;
    // A null format leaves an empty line instead of uninitialised text.
    record.m_Text[0] = '\0';
    if (format)
        std::vsnprintf(record.m_Text, sizeof(record.m_Text), format, args);
    record.m_X = x;
    record.m_Y = y;
    record.m_Lifetime = lifetime;
    record.m_Colour = colour;
    record.m_bDrawn = 0;
    m_Queue.push_back(record);
}

void AFontShader::Print(int x, int y, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Queue(x, y, kWhite, 0.0f, format, args);
    va_end(args);
}

void AFontShader::PrintTimed(int x, int y, uint32_t colour, float lifetime, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Queue(x, y, colour, lifetime, format, args);
    va_end(args);
}

void AFontShader::Clear()
{
    m_Queue.clear();
}

void AFontShader::Update(float dt)
{
    for (TextRecord& record : m_Queue)
        record.m_Lifetime -= dt;
    // A record needs both an expired lifetime and a draw to go. A Print line with lifetime 0
    // survives updates until Render has shown it once, and the next Update then removes it.
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [](const TextRecord& r) { return r.m_Lifetime <= 0.0f && r.m_bDrawn; }),
                  m_Queue.end());
}

void AFontShader::OnRenderStart(ARenderStartEvent*)
{
    // Each font is made if missing, so a later start retries whichever step failed before.
    if (!m_pFont)
    {
        m_pFont = Platform::Font::OpenDefault(Platform::PointsToPixels(FONT_POINTS));
        if (!m_pFont)
        {
            LogWarning("Font shader: no font (%s)\n", Platform::GetFontError());
            return;
        }
    }
    if (!m_pDeviceFont)
    {
        ATextFont* font = new ATextFont();
        if (font && font->Create(*m_pFont))
            m_pDeviceFont = font;
        else
        {
            LogWarning("Font shader: the font texture could not be made\n");
            delete font;
        }
    }
}

void AFontShader::OnRenderStop(ARenderStopEvent*)
{
    delete m_pDeviceFont;
    m_pDeviceFont = nullptr;
    delete m_pFont;
    m_pFont = nullptr;
}

void AFontShader::Render(ARenderSceneEvent* event)
{
    if (!event || !event->HasPassFlag(RENDER_PASS_MAIN))
        return;
    RenderState::SetFog(false);
    // Goes from newest to oldest, so the oldest record is drawn last. The test comes before the
    // decrement, which lets the unsigned index stop at 0.
    for (size_t i = m_Queue.size(); i-- > 0;)
    {
        TextRecord& record = m_Queue[i];
        if (m_pDeviceFont)
        {
            // Converted in local copies; the record keeps its client-area position for the next
            // frame.
            int x = record.m_X, y = record.m_Y;
            if (g_pRenderDimensions)
                g_pRenderDimensions->ClientToBackBufferRounded(&x, &y);
            m_pDeviceFont->DrawText(x, y, record.m_Text, record.m_Colour);
        }
        // Marked even without a font, or expired records would pile up in the queue.
        record.m_bDrawn = 1;
    }
}
