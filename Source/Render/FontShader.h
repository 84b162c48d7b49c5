// Short lines of plain text over the frame: the frame-rate lines and the
// loading-screen text. Callers queue records with a position (client-area
// pixels), a colour and a lifetime; the main pass draws every record and
// the update drops records that have run out and were drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Render/Shader.h"

namespace Platform
{
class Font;
}
class ATextFont;

class AFontShader : public AShader
{
    GIMBREL_CLASS(AFontShader)
public:
    enum
    {
        TEXT_SIZE = 200, // characters including the terminating zero
        FONT_POINTS = 20,
    };

    struct TextRecord
    {
        char m_Text[TEXT_SIZE];
        int32_t m_X;
        int32_t m_Y;
        float m_Lifetime;
        uint32_t m_Colour;
        uint8_t m_bDrawn;
    };

    AFontShader();
    ~AFontShader() override;

    // Opaque white, lifetime 0; the formatted text is cut to 199 characters.
    void Print(int x, int y, const char* format, ...) GIMBREL_PRINTF(4, 5);
    void PrintTimed(int x, int y, uint32_t colour, float lifetime, const char* format, ...) GIMBREL_PRINTF(6, 7);
    void Clear();

    void Update(float dt) override;
    void OnRenderStart(ARenderStartEvent* event) override;
    void OnRenderStop(ARenderStopEvent* event) override;
    void Render(ARenderSceneEvent* event) override;

    int GetRecordCount() const { return int(m_Queue.size()); }
    const TextRecord& GetRecord(int index) const { return m_Queue[size_t(index)]; }
    // The drawing font exists (between render start and stop).
    bool HasDeviceFont() const { return m_pDeviceFont != nullptr; }
    ATextFont* GetDeviceFont() const { return m_pDeviceFont; }

private:
    void Queue(int x, int y, uint32_t colour, float lifetime, const char* format, va_list args);

    ATextFont* m_pDeviceFont;
    Platform::Font* m_pFont;
    std::vector<TextRecord, Gimbrel::TStdAllocator<TextRecord>> m_Queue;
};

extern AFontShader* g_pFontShader;
