// Named effect slots. No compiled effect exists behind them: loading never
// succeeds and parameters handed over are dropped, so drawing always uses
// the fixed-function states of the render-state cache.
#pragma once

#include "Platform/Math/D3DXMath.h"

class AEffect
{
public:
    explicit AEffect(const char* name = nullptr);

    const char* GetName() const { return m_Name; }
    // True when a compiled effect exists (never); sets the load-attempted
    // flag otherwise.
    bool Load();
    bool IsLoaded() const { return m_pCompiled != nullptr; }
    bool WasLoadAttempted() const { return m_bLoadAttempted; }
    void ResetLoadAttempt() { m_bLoadAttempted = false; }

    // Parameter hand-over (kept so drawing code can call it unconditionally).
    void SetMatrix(const char* name, const D3DXMATRIX& value);
    void SetVector(const char* name, const D3DXVECTOR4& value);
    void SetFloat(const char* name, float value);

    // The effect with an empty name used whenever none is given.
    static AEffect* GetDefault();

private:
    char m_Name[32];
    void* m_pCompiled = nullptr;
    bool m_bLoadAttempted = false;
};
