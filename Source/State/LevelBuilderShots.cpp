// Level shots: the small picture of a level with the camera it was taken
// from, the camera the unattended run chooses, and that run over every
// level of the level list.
#include "State/LevelBuilderState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMSpace.h"
#include "Particle/ParticleSystemManager.h"
#include "Platform/System/FileSystem.h"
#include "Render/RenderManager.h"
#include "Root/LevelList.h"
#include "State/CameraManager.h"

namespace
{

// The picture the level list shows and the one beside the level file, both
// of the same frame.
constexpr char kShotFolder[] = "levels";
constexpr int kShotSize = 128;
constexpr int kShotFormatBmp = 1;
constexpr int kShotFormatJpeg = ARenderManager::JpegScreenshot;
// Each level of the unattended run shows this long before its shot.
constexpr float kAutoShotDelay = 1.0f;
// The chosen camera: margin around the level, least height above its centre.
constexpr float kShotMargin = 10.0f;
constexpr float kShotLeastHeight = 60.0f;

// The run's place in the level list and its clock (shared by every builder;
// a new run starts them again).
int s_AutoShotIndex = -1;
float s_AutoShotClock = -1.0f;

void StopParticles()
{
    if (!g_pParticleSystemManager)
        return;
    for (const char* name : {"meshexploder", "powerup"})
    {
        const int type = g_pParticleSystemManager->FindType(name);
        if (type != AParticleSystemManager::NO_TYPE)
            g_pParticleSystemManager->StopType(type);
    }
}

// Replaces the entry with the vector as text; true when the text changed.
bool StoreVector(RMUserData& data, const char* name, const D3DXVECTOR3& value)
{
    char text[100];
    std::snprintf(text, sizeof(text), "%f %f %f", double(value.x), double(value.y), double(value.z));
    const bool changed = std::strcmp(data.GetStringOrEmpty(name), text) != 0;
    data.SetString(name, text);
    return changed;
}

} // namespace

bool ALevelBuilderGameState::HasLevelPicture() const
{
    char path[kNameSize + 16];
    std::snprintf(path, sizeof(path), "%s/map_%s.jpg", kShotFolder, m_LevelName);
    return Platform::PathExists(path);
}

void ALevelBuilderGameState::TakeLevelShot()
{
    if (!m_bUnnamed && m_pShots)
    {
        char baseName[kNameSize + 16];
        std::snprintf(baseName, sizeof(baseName), "%s\\map_%s", kShotFolder, m_LevelName);
        m_pShots->SetOverlaysEnabled(false);
        m_pShots->RenderFrame();
        m_pShots->SaveShot(baseName, kShotFormatBmp, kShotSize, kShotSize);
        m_pShots->SaveShot(baseName, kShotFormatJpeg, kShotSize, kShotSize);
        m_pShots->SetOverlaysEnabled(true);
        m_pShots->RenderFrame();
    }
    if (!m_pLevel || !g_pCameraManager)
        return;
    const ACamera* camera = g_pCameraManager->GetActiveCamera();
    D3DXVECTOR3 position, forward;
    camera->GetPosition(&position);
    camera->GetForward(&forward);
    const bool movedPosition = StoreVector(m_pLevel->GetUserData(), "LevelShotPos", position);
    const bool movedDirection = StoreVector(m_pLevel->GetUserData(), "LevelShotDir", forward);
    if (movedPosition || movedDirection)
        MarkChanged();
}

void ALevelBuilderGameState::ChooseLevelShotView(const RMLevel& level, D3DXVECTOR3* position, D3DXVECTOR3* target)
{
    AABox box;
    if (RMSpace* root = level.GetRoot())
        for (RMSpace* child = root->GetFirstChild(); child; child = root->GetNextChild(child))
            box.Merge(child->GetBounds());
    const D3DXVECTOR3 margin(kShotMargin, kShotMargin, kShotMargin);
    box.Min -= margin;
    box.Max += margin;
    box.GetCentre(target);
    *position = D3DXVECTOR3(box.Min.x, box.Min.y,
                            std::max((2.0f * box.Max.z + box.Min.z) / 3.0f, target->z + kShotLeastHeight));
}

void ALevelBuilderGameState::ChooseLevelShotCamera()
{
    if (!m_pLevel || !m_pLevel->GetRoot() || !g_pCameraManager)
        return;
    D3DXVECTOR3 position, centre;
    ChooseLevelShotView(*m_pLevel, &position, &centre);
    g_pCameraManager->GetActiveCamera()->LookAt(position, centre);
}

bool ALevelBuilderGameState::UpdateAutoShots(float dt)
{
    if (!m_bAutoShotsRunning)
    {
        LogInfo("AutoShots starting\n");
        m_bAutoShotsRunning = true;
        s_AutoShotIndex = -1;
        s_AutoShotClock = -1.0f;
    }
    bool newLevel = false;
    if (s_AutoShotClock < 0.0f)
    {
        ++s_AutoShotIndex;
        s_AutoShotClock = 0.0f;
        newLevel = true;
    }
    if (s_AutoShotIndex >= (g_pLevelListManager ? g_pLevelListManager->GetLevelCount() : 0))
    {
        LogInfo("AutoShots finished\n");
        m_bAutoShotsRunning = false;
        return false;
    }
    if (newLevel)
    {
        // A file without a readable header is skipped.
        const RMLevelHeader* header = g_pLevelListManager->GetLevelInfo(s_AutoShotIndex);
        if (header && OpenLevel(header->Name.c_str()) && CountSections() > 0)
        {
            bool automatic = false;
            if (!m_pLevel->GetUserData().GetBool(&automatic, "AutoLevelShot", false))
                automatic = false;
            if (automatic || !ApplyLevelShotCamera())
            {
                LogInfo(" -- choosing new camera shot\n");
                ChooseLevelShotCamera();
                m_pLevel->GetUserData().SetString("AutoLevelShot", "1");
                MarkChanged();
            }
            RebuildWorld();
            m_bRebuildPending = false;
            return true;
        }
        LogInfo(" -- skipping\n");
        s_AutoShotClock = -1.0f;
        return true;
    }
    StopParticles();
    s_AutoShotClock += dt;
    if (s_AutoShotClock <= kAutoShotDelay)
        return true;
    TakeLevelShot();
    // Base levels are shot but not saved, and a failed write is only logged:
    // no box waits for a click.
    if (m_bChanged && !m_bReadOnly && m_pLevel)
    {
        LogInfo(" -- saving level\n");
        WriteLevelFile();
    }
    CloseLevel();
    s_AutoShotClock = -1.0f;
    return true;
}
