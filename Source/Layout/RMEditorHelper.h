// A level-builder palette definition: the room pieces offered in one group
// of the palette, each with an image and a label. It creates no spaces.
#pragma once

#include "Layout/RMSpaceType.h"
#include "Layout/RMUserData.h"

#include <vector>

struct RMEditorPiece
{
    explicit RMEditorPiece(Gimbrel::TAllocator* allocator);

    // The room type the piece stands for.
    RMString Type;
    RMString Image;
    RMString Text;
};

class RMEditorHelper : public RMSpaceType
{
public:
    GIMBREL_CLASS(RMEditorHelper)

    explicit RMEditorHelper(Gimbrel::TAllocator* allocator);

    // Null: nothing is ever created from this type.
    Gimbrel::TClassInfo* GetSpaceClass() const override;
    // "UserType", then every "UserData" and "Piece" (one with a "Type")
    // below the element in document order.
    bool ReadXml(Gimbrel::TXmlReader* reader) override;

    int GetPieceCount() const { return static_cast<int>(m_Pieces.size()); }
    const RMEditorPiece& GetPiece(int index) const { return m_Pieces[index]; }

private:
    std::vector<RMEditorPiece, RMStdAllocator<RMEditorPiece>> m_Pieces;
};
