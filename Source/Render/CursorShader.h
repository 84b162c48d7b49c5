// The hardware mouse cursor: the game's pointer pictures, shown while the
// game wants a pointer and the GUI's own cursor is not showing.
#pragma once

#include "Render/Shader.h"

class ATexture;

class ACursorShader : public AShader
{
    GIMBREL_CLASS(ACursorShader)
public:
    enum
    {
        PICTURE_COUNT = 7,
        NO_CURSOR = 7,
        HOT_SPOT = 16,
    };
    static const char* const PICTURES[PICTURE_COUNT];

    ACursorShader();
    ~ACursorShader() override;

    void OnRenderStop(ARenderStopEvent* event) override;
    void Render(ARenderSceneEvent* event) override;

    int GetCursorInUse() const { return m_CursorInUse; }
    bool IsShown() const { return m_bShown; }
    ATexture* GetCursorTexture() const { return m_pTexture; }

private:
    void ChangePicture(int number);

    ATexture* m_pTexture;
    int m_CursorInUse;
    bool m_bShown;
    bool m_bSetUp;
};

extern ACursorShader* g_pCursorShader;
