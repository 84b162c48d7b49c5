#include "Network/NetworkManager.h"

ANetworkManager* g_pNetworkManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ANetworkManager, ACommonManager, GIMBREL_FACTORY(ANetworkManager), 1, 0,
                          &g_pNetworkManager, nullptr)

ANetworkManager::ANetworkManager()
    : m_FirstTask(2500, false, this, &ANetworkManager::RunFirst),
      m_SecondTask(4500, false, this, &ANetworkManager::RunSecond)
{
    g_pNetworkManager = this;
}

ANetworkManager::~ANetworkManager()
{
    g_pNetworkManager = nullptr;
}

int ANetworkManager::GetTaskCount()
{
    return 2;
}

ATask* ANetworkManager::GetTask(int index)
{
    return index == 0 ? static_cast<ATask*>(&m_FirstTask) : &m_SecondTask;
}

void ANetworkManager::RunFirst(float) {}
void ANetworkManager::RunSecond(float) {}
void ANetworkManager::StopRecording() {}
void ANetworkManager::StopPlayback() {}
void ANetworkManager::Disconnect() {}
void ANetworkManager::StopServer() {}

bool ANetworkRecorder::RenameDemo(const char*, const char*)
{
    return false;
}
