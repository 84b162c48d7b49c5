// The network manager (placeholder: the calls the core makes do nothing).
#pragma once

#include "Root/Manager.h"

class ANetworkManager : public ACommonManager
{
    GIMBREL_CLASS(ANetworkManager)
public:
    ANetworkManager();
    ~ANetworkManager() override;

    int GetTaskCount() override;
    ATask* GetTask(int index) override;
    void RunFirst(float dt);
    void RunSecond(float dt);

    void StopRecording();
    void StopPlayback();
    void Disconnect();
    void StopServer();

private:
    ATaskFunction<ANetworkManager> m_FirstTask;
    ATaskFunction<ANetworkManager> m_SecondTask;
};

// Demo files (placeholder).
class ANetworkRecorder
{
public:
    // Renames demo "from" to "to"; false when it cannot.
    static bool RenameDemo(const char* from, const char* to);
};

extern ANetworkManager* g_pNetworkManager;
