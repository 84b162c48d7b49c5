// The level builder's whole levels: closing, starting a new one, opening one
// by name, and the camera a level shows first.
#include "State/LevelBuilderState.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Gimbrel/Log.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Layout/RMRaceLayout.h"
#include "Layout/RMRoom.h"
#include "Particle/ParticleSystemManager.h"
#include "Render/SkyShader.h"
#include "Root/LevelName.h"
#include "Root/RootConVars.h"
#include "State/CameraManager.h"

namespace
{

// "AMEMORY_GROUP_RANDMAP_USE": the levels the builder edits.
constexpr int kLevelMemoryGroup = 13;
const char kLevelFolder[] = "levels";
const char kUnnamedLevel[] = "_unnamed_";

// A missing particle manager or an unknown type name is passed over quietly, so CloseLevel can
// call this at any time.
void StopParticleType(const char* name)
{
    if (!g_pParticleSystemManager)
        return;
    const int type = g_pParticleSystemManager->FindType(name);
    if (type != AParticleSystemManager::NO_TYPE)
        g_pParticleSystemManager->StopType(type);
}

// Goes through the manager when there is one, and straight to the library only without it.
void DestroyLevel(RMLevel* level)
{
    if (g_pRMManager)
        g_pRMManager->DestroyLevel(level);
    else
        DestroyRMLevel(level);
}

// Every room of the level still has its type (a file may name types that
// the definitions no longer hold; the library logs each).
bool RoomsHaveTypes(RMLevel* level)
{
    RMSpace* root = level->GetRoot();
    bool typed = true;
    // Looks at the direct children of the root only. It does not stop at the first room without a
    // type, so each of them gets logged. A level without a root passes.
    for (RMSpace* child = root ? root->GetFirstChild() : nullptr; child; child = root->GetNextChild(child))
        if (child->IsKindOf(RMRoom::StaticClassInfo()) && !RMSpaceHasType(child))
            typed = false;
    return typed;
}

} // namespace

// Lowers the name into out and refuses it if it is too long or fails CheckLevelName. Out is filled
// and terminated even on refusal, so callers have to go by the result.
bool ALevelBuilderGameState::CleanLevelName(const char* name, char* out, int size)
{
    int length = 0;
    for (; name[length] && length < size - 1; ++length)
        out[length] = char(std::tolower(static_cast<unsigned char>(name[length])));
    out[length] = '\0';
    // A character left at name[length] means the loop stopped for lack of room and the copy is cut
    // short.
    if (name[length] || length > kSettingsNameLength)
    {
        LogWarning("Level name '%.40s' is longer than %i characters, refused\n", name, kSettingsNameLength);
        return false;
    }
    return CheckLevelName(out);
}

// Also works with no level open, which happens when OpenLevel has closed the level and then falls
// back to NewLevel. The name and m_bChanged are left alone; the two opening methods set them.
void ALevelBuilderGameState::CloseLevel()
{
    if (m_pLevel)
    {
        DestroyLevel(m_pLevel);
        m_pLevel = nullptr;
    }
    ClearSelection();
    m_SelectedPortal = -1;
    m_bUnnamed = false;
    m_bReadOnly = false;
    m_BackupClock = 0.0f;
    if (m_pPanel)
        m_pPanel->SetTitle("", false, false);
    StopParticleType("meshexploder");
    StopParticleType("powerup");
}

void ALevelBuilderGameState::NewLevel()
{
    CloseLevel();
    // Set after CloseLevel, which clears it. While it is set, SaveLevel, BackupLevel and RunLevel
    // all refuse, so the placeholder name never becomes a file through them.
    m_bUnnamed = true;
    m_bChanged = false;
    std::snprintf(m_LevelName, sizeof(m_LevelName), "%s", kUnnamedLevel);
    m_pLevel = CreateRMLevel(Gimbrel::GetAllocator(kLevelMemoryGroup));
    if (m_pPanel)
        m_pPanel->SetTitle(m_LevelName, false, false);
    SetDefaultCamera();
    RebuildWorld();
}

// Closes the current level before it looks at the name. An empty name, or one starting with a
// space, then leaves no level open at all, while each later failure leaves a new unnamed level.
bool ALevelBuilderGameState::OpenLevel(const char* name)
{
    CloseLevel();
    if (!name || !name[0] || name[0] == ' ')
        return false;
    // Ignores case because the name is lowered only afterwards: "MAP_Canyon" opens "canyon".
    const bool prefixed = strncasecmp(name, "map_", 4) == 0;
    char levelName[kNameSize];
    if (!CleanLevelName(prefixed ? name + 4 : name, levelName, sizeof(levelName)))
    {
        NewLevel();
        return false;
    }
    char fileName[kNameSize + 16];
    std::snprintf(fileName, sizeof(fileName), "map_%s.rlvl", levelName);
    Gimbrel::TAllocator* allocator = Gimbrel::GetAllocator(kLevelMemoryGroup);
    RMLevel* level = LoadRMLevel(kLevelFolder, fileName, allocator);
    // A file that loads but holds untyped rooms is given up for good; the generated race below is
    // tried only when no file could be loaded.
    if (level && !RoomsHaveTypes(level))
    {
        LogWarning("Level '%s' names room types that no longer exist\n", levelName);
        DestroyLevel(level);
        level = nullptr;
    }
    else if (!level && g_pRMManager)
    {
        // A fixed race of that name is generated as the game would.
        RMLayout* layout = g_pRMManager->FindLayout(levelName);
        if (layout && layout->IsKindOf(RMFixedRaceLayout::StaticClassInfo()))
        {
            RMLayoutInfo info(allocator);
            // A constant seed, so the generator starts from the same seed each time the race is
            // opened.
            info.SetSeed(1);
            if (info.AddLayout(levelName, nullptr))
                level = g_pRMManager->GenerateLevel(info, allocator);
        }
    }
    if (!level)
    {
        NewLevel();
        return false;
    }
    m_pLevel = level;
    std::snprintf(m_LevelName, sizeof(m_LevelName), "%s", levelName);
    m_bRebuildPending = true;
    m_bChanged = false;
    if (g_pSkyShader)
        g_pSkyShader->ChooseSkyForLevel(m_LevelName);
    // Reads the view from m_pLevel, so the level has to be assigned first.
    if (!ApplyLevelShotCamera())
        SetDefaultCamera();
    m_bReadOnly = !g_AllowBaseEdit.GetBool() && std::strncmp(m_LevelName, "base", 4) == 0;
    if (m_pPanel)
        m_pPanel->SetTitle(m_LevelName, m_bReadOnly, false);
    return true;
}

bool ALevelBuilderGameState::ReadLevelShotView(const RMLevel& level, D3DXVECTOR3* position, D3DXVECTOR3* direction)
{
    if (!level.GetUserData().GetVector(position, "LevelShotPos", false) ||
        !level.GetUserData().GetVector(direction, "LevelShotDir", false))
        return false;
    // Refuses views close to straight up or down. For a unit vector, a horizontal part of 0.3
    // gives 0.09 and is refused, while 0.4 gives 0.16 and passes. A zero vector fails here too, so
    // the normalising below has a length to divide by.
    if (direction->x * direction->x + direction->y * direction->y <= 0.1f)
        return false;
    D3DXVec3Normalize(direction, direction);
    return true;
}

// The result tells whether the level holds a usable view, and stays true when there is no camera
// manager to move.
bool ALevelBuilderGameState::ApplyLevelShotCamera()
{
    D3DXVECTOR3 position, direction;
    if (!m_pLevel || !ReadLevelShotView(*m_pLevel, &position, &direction))
        return false;
    if (g_pCameraManager)
        g_pCameraManager->GetActiveCamera()->SetLookDirection(position, direction);
    return true;
}

void ALevelBuilderGameState::SetDefaultCamera()
{
    // Back along the view from the origin, where the first piece stands,
    // by more than a 40-unit piece: the whole piece is in view.
    const D3DXVECTOR3 position(0.0f, -70.0f, 35.0f);
    // Falls half a unit for each unit forward, so 70 units ahead it has dropped 35 and meets the
    // origin exactly.
    D3DXVECTOR3 direction(0.0f, 1.0f, -0.5f);
    D3DXVec3Normalize(&direction, &direction);
    if (g_pCameraManager)
        g_pCameraManager->GetActiveCamera()->SetLookDirection(position, direction);
}
