// The level builder's palette (track groups of pieces in the panel's grid),
// the selected section's placement in the spin boxes, and the user data of
// the section and its entities in the panel's groups.
#include "State/LevelBuilderState.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "Gui/GuiLevelBuilderUserData.h"
#include "Layout/RMEditorHelper.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Locale/LocaleManager.h"
#include "Render/ModelManager.h"

namespace
{

// Moves data between the level and the builder's panel. BuildTrackGroups turns editor helper types
// into groups of placeable pieces, and RefreshPieceGrid shows the current group, with
// IsPieceAllowed deciding which pieces fit the selection. SyncPanelFromSelection writes the
// selected section's placement and user data to the panel; ApplyPlacementInput and
// ApplyUserDataPanel bring edits back and mark the level changed. Filling and applying share one
// group order: the section first, then its entities.
constexpr float kRadiansPerDegree = 0.017453293f;
constexpr float kDegreesPerRadian = 57.29577951f;
// FillUserDataPanel offers these keys with empty text when the section lacks them, so they can be
// filled in. Those left empty are not stored by SetFlaggedEntries.
const char* const kSectionKeys[] = {"BlockSpawn", "CheckPoint", "CheckPointOrder", "Tutorial"};

void AddUserDataEntries(AGuiLevelBuilderUserData* group, const RMUserData& data)
{
    for (int i = 0; i < data.GetEntryCount(); ++i)
        group->SetValue(data.GetEntryName(i), data.GetEntryValue(i), true);
}

// Entries are added or replaced, not removed, so ApplyUserDataPanel clears the section's data
// first; otherwise a value emptied in the panel would survive.
void SetFlaggedEntries(RMUserData& data, const AGuiLevelBuilderUserData& group)
{
    for (int i = 0; i < group.GetEntryCount(); ++i)
    {
        const AGuiLevelBuilderUserData::Entry& entry = group.GetEntry(i);
        if (entry.userData && !entry.value.empty())
            data.SetString(entry.key.c_str(), entry.value.c_str());
    }
}

} // namespace

void ALevelBuilderGameState::BuildTrackGroups()
{
    if (g_pRMManager)
        for (const auto& [name, type] : g_pRMManager->GetSpaceTypes())
        {
            if (!type || !type->IsKindOf(RMEditorHelper::StaticClassInfo()))
                continue;
            const auto* helper = static_cast<const RMEditorHelper*>(type);
            auto* group = new ALevelBuilderTrackGroup();
            const char* typeName = helper->GetName();
            // The group name is the type name up to its last underscore: "a_b_c" gives "a_b", and
            // a name without one is used whole. Longer names are cut to fit the buffer.
            const char* cut = std::strrchr(typeName, '_');
            const int length = cut ? int(cut - typeName) : int(std::strlen(typeName));
            std::snprintf(group->name, sizeof(group->name), "%.*s", length, typeName);
            // Counts the pieces whose room type was found, so a missing type leaves no hole in the
            // grid. With 4 columns, cell 5 would land in column 1, row 1.
            int cell = 0;
            for (int i = 0; i < helper->GetPieceCount(); ++i)
            {
                const RMEditorPiece& entry = helper->GetPiece(i);
                auto* roomType = static_cast<RMRoomType*>(
                    g_pRMManager->FindSpaceType(entry.Type.c_str(), RMRoomType::StaticClassInfo(), false));
                if (!roomType)
                    continue;
                ALevelBuilderPiece piece;
                piece.type = roomType;
                // A pointer, not a copy: RefreshPieceGrid reads the image and text through it, so
                // the helper's piece must outlive the group.
                piece.entry = &entry;
                piece.column = cell % kLevelBuilderGridColumns;
                piece.row = cell / kLevelBuilderGridColumns;
                group->pieces.push_back(piece);
                ++cell;
            }
            if (group->pieces.empty())
                delete group;
            else
                m_TrackGroups.push_back(group);
        }
    m_CurrentTrackGroup = 0;
    for (int i = 0; i < GetTrackGroupCount(); ++i)
        if (std::strcmp(m_TrackGroups[std::size_t(i)]->name, "basick") == 0)
        {
            m_CurrentTrackGroup = i;
            break;
        }
    RefreshPieceGrid();
}

void ALevelBuilderGameState::RefreshPieceGrid()
{
    if (!m_pPanel)
        return;
    if (m_CurrentTrackGroup < 0 || m_CurrentTrackGroup >= GetTrackGroupCount())
    {
        m_pPanel->SetTrackGroupName("");
        m_pPanel->ClearPieceGrid();
        return;
    }
    ALevelBuilderTrackGroup* group = m_TrackGroups[std::size_t(m_CurrentTrackGroup)];
    // The selected cell is copied before the grid is cleared and selected again at the end. It is
    // remembered by position, not by piece.
    const ALevelBuilderPiece* selected = m_pPanel->GetSelectedPiece();
    const int column = selected ? selected->column : -1;
    const int row = selected ? selected->row : -1;
    m_pPanel->SetTrackGroupName(GetLocalisedText(group->name));
    m_pPanel->ClearPieceGrid();
    for (ALevelBuilderPiece& piece : group->pieces)
        m_pPanel->SetPieceCell(piece.column, piece.row, piece.entry->Image.c_str(),
                               GetLocalisedText(piece.entry->Text.c_str()), piece.type->GetName(), &piece,
                               IsPieceAllowed(piece.type));
    if (selected)
        m_pPanel->SelectPieceCell(column, row);
}

// Three cases decide. With a single section selected, its selected portal must be free and the
// type must have a portal of the same type. With sections present but no single selection, any
// type passes. In an empty level the type's user data must have CheckPoint set to 1.
bool ALevelBuilderGameState::IsPieceAllowed(RMRoomType* type) const
{
    if (!type)
        return false;
    const int single = GetSingleSelection();
    if (single != -1)
    {
        const RMRoom* room = GetSection(single);
        if (!room || m_SelectedPortal < 0 || m_SelectedPortal >= room->GetPortalCount())
            return false;
        return room->GetPortalLink(m_SelectedPortal).IsFree() &&
               type->HasPortalType(room->GetPortalType(m_SelectedPortal));
    }
    if (CountSections() > 0)
        return true;
    int checkPoint = 0;
    return type->GetUserData().GetInt(&checkPoint, "CheckPoint", false) && checkPoint == 1;
}

// The first match wins; without one, both outputs stay as they were.
bool ALevelBuilderGameState::FindPiece(RMRoomType* type, int& group, ALevelBuilderPiece*& piece) const
{
    for (int i = 0; i < GetTrackGroupCount(); ++i)
        for (ALevelBuilderPiece& candidate : m_TrackGroups[std::size_t(i)]->pieces)
            if (candidate.type == type)
            {
                group = i;
                piece = &candidate;
                return true;
            }
    return false;
}

// Moves one group whatever the size of the step, and stops at either end instead of wrapping.
void ALevelBuilderGameState::StepTrackGroup(int step)
{
    if (step < 0 && m_CurrentTrackGroup > 0)
        --m_CurrentTrackGroup;
    else if (step > 0 && m_CurrentTrackGroup < GetTrackGroupCount() - 1)
        ++m_CurrentTrackGroup;
    // Must come before the refresh, which would otherwise select the same cell in the new group.
    if (m_pPanel)
        m_pPanel->SelectPieceCell(-1, -1);
    RefreshPieceGrid();
}

bool ALevelBuilderGameState::SyncPanelFromSelection()
{
    const RMRoom* room = GetSection(GetSingleSelection());
    const D3DXVECTOR3 offsets = room ? room->GetOffsetPos() : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 degrees = room ? room->GetOffsetAngles() * kDegreesPerRadian : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    m_pPanel->SetOffsets(offsets);
    m_pPanel->SetRotations(degrees);
    // The flag works once: it spares the panel's user data from one refill, then resets.
    if (m_bKeepUserData)
        m_bKeepUserData = false;
    else
        FillUserDataPanel();
    return true;
}

bool ALevelBuilderGameState::ApplyOffsetInput(const D3DXVECTOR3& offset, bool apply)
{
    return ApplyPlacementInput(offset, false, apply);
}

bool ALevelBuilderGameState::ApplyRotationInput(const D3DXVECTOR3& degrees, bool apply)
{
    return ApplyPlacementInput(degrees * kRadiansPerDegree, true, apply);
}

bool ALevelBuilderGameState::ApplyPlacementInput(const D3DXVECTOR3& value, bool angles, bool apply)
{
    RMRoom* room = GetSection(GetSingleSelection());
    if (!room)
        return false;
    const D3DXVECTOR3 d = value - (angles ? room->GetOffsetAngles() : room->GetOffsetPos());
    // The tolerance absorbs rounding from the conversion between degrees and radians. The result
    // reports a difference even when apply is false and nothing is stored.
    const bool differs = D3DXVec3Length(&d) > 0.00001f;
    if (differs && apply)
    {
        if (angles)
            room->SetOffsetAngles(value);
        else
            room->SetOffsetPos(value);
        MarkChanged();
    }
    return differs;
}

void ALevelBuilderGameState::FillUserDataPanel()
{
    // Read before the clear and restored at the end, so a refill keeps the selected entry. Without
    // a section the selection stays at -1, -1.
    const int group = m_pPanel->GetSelectedUserDataGroup();
    const int entry = m_pPanel->GetSelectedUserDataEntry();
    m_pPanel->ClearUserData();
    m_pPanel->SelectUserDataEntry(-1, -1);
    const RMRoom* room = GetSection(GetSingleSelection());
    if (!room)
        return;
    AGuiLevelBuilderUserData* section =
        m_pPanel->AddUserData(room->GetSpaceType() ? room->GetSpaceType()->GetName() : room->GetMissingTypeName());
    AddUserDataEntries(section, room->GetUserData());
    for (const char* key : kSectionKeys)
        if (!section->FindValue(key, nullptr))
            section->SetValue(key, "", true);
    for (RMSpace* child = room->GetFirstChild(); child; child = room->GetNextChild(child))
    {
        if (!child->IsKindOf(RMEntity::StaticClassInfo()))
            continue;
        const auto* entity = static_cast<const RMEntity*>(child);
        const RMSpaceType* type = entity->GetSpaceType();
        AGuiLevelBuilderUserData* data =
            m_pPanel->AddUserData(type ? type->GetName() : entity->GetMissingTypeName());
        // Placement entries pass false where user data passes true; ApplyUserDataPanel reads them
        // back as floats for the entity's placement.
        data->SetVector3("Pos", entity->GetLocalPos(), false);
        data->SetVector4("Rot", entity->GetLocalR(), false);
        data->SetVector3("Ext", entity->GetLocalExt(), false);
        AddUserDataEntries(data, entity->GetUserData());
        if (type && type->IsKindOf(RMEntityType::StaticClassInfo()))
        {
            const auto* entityType = static_cast<const RMEntityType*>(type);
            for (int i = 0; i < entityType->GetUserDataInfoCount(); ++i)
            {
                const char* name = entityType->GetUserDataInfo(i)->Name.c_str();
                if (!data->FindValue(name, nullptr))
                    data->SetValue(name, "", true);
            }
        }
    }
    m_pPanel->SelectUserDataEntry(group, entry);
}

// Rebuilds the section's user data and children from the panel instead of patching them. The old
// children are destroyed first, so pointers to them are invalid afterwards, and a group that fails
// a check below yields no entity.
bool ALevelBuilderGameState::ApplyUserDataPanel()
{
    RMRoom* room = GetSection(GetSingleSelection());
    if (!room || m_pPanel->GetUserDataCount() == 0)
        return false;
    room->GetUserData().Clear();
    room->DestroyChildren();
    SetFlaggedEntries(room->GetUserData(), *m_pPanel->GetUserData(0));
    // Group 0 is the section itself, so entities start at 1.
    for (int g = 1; g < m_pPanel->GetUserDataCount(); ++g)
    {
        AGuiLevelBuilderUserData& group = *m_pPanel->GetUserData(g);
        RMSpaceType* found = g_pRMManager ? g_pRMManager->FindSpaceType(group.GetName(), nullptr, false) : nullptr;
        if (!found || !found->IsKindOf(RMEntityType::StaticClassInfo()))
            continue;
        auto* type = static_cast<RMEntityType*>(found);
        if (type->FindUserDataInfo("Model"))
        {
            int index = -1;
            const char* value = group.FindValue("Model", &index);
            if (!value)
                continue;
            std::string name = value;
            // The cast is needed because tolower is undefined for negative char values other than
            // EOF.
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            AModel* model = g_pModelManager ? g_pModelManager->GetModel(name.c_str(), 0) : nullptr;
            if (!model || (!model->IsLoaded() && !model->Load()))
                continue;
            // The lower-case name goes back into the group, so SetFlaggedEntries later stores that
            // spelling in the entity.
            group.GetEntry(index).value = name;
        }
        RMSpace* space = m_pLevel->CreateSpace(type->GetSpaceClass(), type, room);
        if (!space)
            continue;
        if (!space->Initialise())
        {
            m_pLevel->DestroySpace(space);
            continue;
        }
        float pos[3] = {0.0f, 0.0f, 0.0f};
        float ext[3] = {0.0f, 0.0f, 0.0f};
        float rot[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        group.GetFloats("Pos", pos, 3);
        group.GetFloats("Ext", ext, 3);
        group.GetFloats("Rot", rot, 4);
        D3DXQUATERNION rotation(rot[0], rot[1], rot[2], rot[3]);
        // A quaternion shorter than 0.1 gives no usable direction to normalise, so it becomes the
        // identity: "0 0 0 0" does, while "0 0 0 2" is scaled to 0 0 0 1.
        if (D3DXQuaternionLengthSq(&rotation) < 0.01f)
            rotation = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
        D3DXQuaternionNormalize(&rotation, &rotation);
        space->SetLocalPlacement(room, D3DXVECTOR3(pos[0], pos[1], pos[2]), rotation,
                                 D3DXVECTOR3(ext[0], ext[1], ext[2]));
        SetFlaggedEntries(space->GetUserData(), group);
        space->UpdateIfStale();
    }
    MarkChanged();
    return true;
}
