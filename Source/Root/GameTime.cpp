/*
 * Accumulates total time, a step count and step statistics from the raw dt, then returns a capped
 * step for the caller to simulate with.
 */
#include "Root/GameTime.h"

AGameTime* g_pGameTime = nullptr;

GIMBREL_REGISTER_CLASS_EX(AGameTime, Gimbrel::TObject, GIMBREL_FACTORY(AGameTime), 1, 0, &g_pGameTime,
                          nullptr)

AGameTime::AGameTime()
    : m_TotalTime(0.0f), m_StepCount(0), m_Step(0.0f), m_SmoothedStep(0.0f), m_LargestStep(0.0f),
      m_StatisticsCountdown(1.0f)
{
    g_pGameTime = this;
}

AGameTime::~AGameTime()
{
    if (g_pGameTime == this)
        g_pGameTime = nullptr;
}

float AGameTime::Update(float dt)
{
    m_TotalTime += dt;
    ++m_StepCount;

    m_SmoothedStep = dt * (1.0f - 0.9f) + 0.9f * m_SmoothedStep;
    if (dt > m_LargestStep)
        m_LargestStep = dt;

    m_StatisticsCountdown -= dt;
    if (m_StatisticsCountdown < 0.0f)
    {
        // Restarting both statistics from the current step lets an old spike drop out; the first
        // window is 1.0 long, later ones 5.0.
        m_SmoothedStep = dt;
        m_LargestStep = dt;
        m_StatisticsCountdown = 5.0f;
    }

    m_Step = dt > 1.0f ? 1.0f : dt;
    return m_Step;
}
