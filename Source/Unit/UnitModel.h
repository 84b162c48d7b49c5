// Model units and melds: the solid pieces of a level. The server unit owns
// a physics object built from a collision model and sends its ghosts; a meld
// is a model bent between two placements.
#pragma once

#include <cstdint>

#include "Gimbrel/Deform.h"
#include "Unit/Unit.h"

// The model to build a unit from, and the tag masks of its collision model:
// bit i-1 of mask A names the tag "pa<i>", of mask B "pt<i>".
class AUnitCreateData_Model : public AUnitCreateData
{
    GIMBREL_CLASS(AUnitCreateData_Model)
public:
    static constexpr int kModelNameSize = 30;

    AUnitCreateData_Model();

    // Cut to fit.
    void SetModelName(const char* name);

    char m_ModelName[kModelNameSize];
    std::uint32_t m_TagMaskA = 0;
    std::uint32_t m_TagMaskB = 0;
};

class AUnitCreateData_Meld : public AUnitCreateData_Model
{
    GIMBREL_CLASS(AUnitCreateData_Meld)
public:
    ADeformer m_Deformer;
};

class ASVUnitModel : public ASVUnit
{
    GIMBREL_CLASS(ASVUnitModel)
};

class ASVUnitMeld : public ASVUnitModel
{
    GIMBREL_CLASS(ASVUnitMeld)
};

// A server unit of the named type, when the type's class is a model
// (respectively meld) class; null with a warning otherwise.
ASVUnitModel* CreateModelUnit(const char* typeName, AUnitCreateData_Model* data);
ASVUnitMeld* CreateMeldUnit(const char* typeName, AUnitCreateData_Meld* data);
