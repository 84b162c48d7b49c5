// What one player achieved in a finished game, as the front end receives
// it: filled from the local player's race info, applied to a campaign level.
#pragma once

struct AGameResult
{
    bool m_bValid = false;
    // The rules state's 14 flag bits.
    int m_RuleFlags = 0;
    // 0 none, 1 bronze, 2 silver, 3 gold.
    int m_Medal = 0;
    // The rules state's limit while its flag 4 is set; else left as it was.
    float m_Limit = 0.0f;
    float m_Time = 0.0f;
    // The race info's lives.
    int m_Count = 0;
};
