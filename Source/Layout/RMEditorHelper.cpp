/*
 * Turns a palette group's definition element into a list of pieces. The element walk of the base
 * type hands each element to a callback, which keeps the usable pieces in document order. Since no
 * space class is given, the type only holds data.
 */
#include "Layout/RMEditorHelper.h"

#include "Gimbrel/Xml.h"
#include "Layout/RMAlloc.h"

RM_REGISTER_CREATABLE(RMEditorHelper, RMSpaceType)

RMEditorPiece::RMEditorPiece(Gimbrel::TAllocator* allocator)
    : Type(RMStdAllocator<char>(allocator)), Image(RMStdAllocator<char>(allocator)),
      Text(RMStdAllocator<char>(allocator))
{
}

RMEditorHelper::RMEditorHelper(Gimbrel::TAllocator* allocator)
    : RMSpaceType(allocator), m_Pieces(RMStdAllocator<RMEditorPiece>(allocator))
{
}

Gimbrel::TClassInfo* RMEditorHelper::GetSpaceClass() const { return nullptr; }

bool RMEditorHelper::ReadXml(Gimbrel::TXmlReader* reader)
{
    return ReadXmlElements(reader, [this](Gimbrel::TXmlReader* reader) {
        if (!reader->IsElementNamed("Piece"))
            return;
        // A piece without a type is dropped without a message, while a missing image or text just
        // stays empty.
        const char* type = reader->GetAttribute("Type");
        if (!type)
            return;
        // The strings use the list's own allocator, so they come from the same memory as the list.
        RMEditorPiece piece(m_Pieces.get_allocator().GetAllocator());
        piece.Type.assign(type);
        if (const char* image = reader->GetAttribute("Image"))
            piece.Image.assign(image);
        if (const char* text = reader->GetAttribute("Text"))
            piece.Text.assign(text);
        m_Pieces.push_back(std::move(piece));
    });
}
