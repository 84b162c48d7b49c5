// The game clock, advanced once per fixed step.
#pragma once

#include "Gimbrel/Object.h"

class AGameTime : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGameTime)
public:
    AGameTime();
    ~AGameTime() override;

    // Advances the clock by dt; returns the step clamped to at most 1.0.
    float Update(float dt);

    float GetTotalTime() const { return m_TotalTime; }
    int GetStepCount() const { return m_StepCount; }
    float GetStep() const { return m_Step; }
    float GetSmoothedStep() const { return m_SmoothedStep; }
    float GetLargestStep() const { return m_LargestStep; }
    float GetStatisticsCountdown() const { return m_StatisticsCountdown; }


private:
    float m_TotalTime;
    int m_StepCount;
    float m_Step;
    float m_SmoothedStep;
    float m_LargestStep;
    float m_StatisticsCountdown;
};

extern AGameTime* g_pGameTime;
