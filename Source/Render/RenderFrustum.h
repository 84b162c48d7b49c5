// The view frustum (placeholder: only the frozen flag the debug keys use).
#pragma once

class ARenderFrustum
{
public:
    // While set the frustum keeps its last planes.
    bool m_bFrozen = false;
};
