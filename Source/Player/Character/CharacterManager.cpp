/*
 * Owns the loaded characters and moves them between memory and their files. Loading takes file
 * bytes through LoadCharacterFromMemory, which parses one record and appends it, and then
 * LoadNamedCharacter, which lets the name of the file win over the one in the record. Saving runs
 * the other way: a path from a checked name, the record built in memory, then one atomic write.
 * LoadAllCharacters and LoadActiveCharacter both empty the list first, so earlier indices and
 * character pointers end there. The unit info types form a second list, filled during
 * construction.
 */
#include "Player/Character/CharacterManager.h"

#include <cerrno>
#include <cstring>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/FileUtil.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Inventory/InventoryEquipType.h"
#include "Platform/System/FileSystem.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterUnitInfoType.h"
#include "Player/PlayerConVars.h"
#include "Root/ConsoleManager.h"
#include "Root/ConVar.h"
#include "Root/FileManager.h"
#include "Root/XmlFileReader.h"

ACharacterManager* g_pCharacterManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ACharacterManager, ACommonManager, GIMBREL_FACTORY(ACharacterManager), 1,
                          -10, &g_pCharacterManager, nullptr)

ACharacterManager::ACharacterManager()
{
    g_pCharacterManager = this;
    // The equip type manager has to exist by now, or the unit info types stay empty.
    ReadUnitInfoTypes();
}

ACharacterManager::~ACharacterManager()
{
    // The list holds raw pointers, so the characters need deleting by hand; the unit info types go
    // with their unique_ptr.
    UnloadCharacters();
    g_pCharacterManager = nullptr;
}

namespace
{

constexpr const char* kExtension = ".chr";
// Must stay the length of kExtension without its ending zero, because the stem is cut by it.
constexpr std::size_t kExtensionLength = 4;

// The name without ".chr" (any case); empty when it has no such ending.
std::string StemOfCharacterFile(const char* name)
{
    const std::size_t length = std::strlen(name);
    // The length test comes first so that the compare never starts before the text. "Bob.CHR" has
    // 7 characters, is compared from offset 3 and gives "Bob"; ".chr" alone gives the empty
    // string.
    if (length <= kExtensionLength || Gimbrel::CompareNoCase(name + length - kExtensionLength, kExtension) != 0)
        return std::string();
    return std::string(name, length - kExtensionLength);
}

// The text for a log line: well-formed UTF-8 whatever it held.
std::string Printable(const char* text)
{
    std::string out;
    Gimbrel::CopyValidUtf8(out, text);
    return out;
}

} // namespace

std::string ACharacterManager::GetCharacterPath(const char* fileName)
{
    // A valid name has only ASCII letters, digits and "_", so no slash or dot can lead out of
    // kFolder. "Bob_1" gives "characters/Bob_1.chr".
    if (!ACharacterInfo::IsValidFileName(fileName))
    {
        LogError("Refused character file name '%s'\n", Printable(fileName ? fileName : "").c_str());
        return std::string();
    }
    return std::string(kFolder) + "/" + fileName + kExtension;
}

void ACharacterManager::UnloadCharacters()
{
    for (ACharacterInfo* character : m_Characters)
        delete character;
    m_Characters.clear();
}

ACharacterInfo* ACharacterManager::GetCharacter(int index)
{
    return index >= 0 && index < GetCharacterCount() ? m_Characters[std::size_t(index)] : nullptr;
}

int ACharacterManager::LoadCharacterFromMemory(const void* data, std::int32_t size)
{
    if (!data)
    {
        LogError("Failed to allocate memory for file\n");
        return -1;
    }
    // The stream reads in place; nothing is written through it.
    Gimbrel::TBitStream stream;
    stream.SetBuffer(const_cast<void*>(data), size, 0);
    // The character joins the list only after its whole record has read, so a failure leaves the
    // list and its indices as they were.
    ACharacterInfo* character = new ACharacterInfo;
    if (!character->Read(stream))
    {
        delete character;
        return -1;
    }
    m_Characters.push_back(character);
    return GetCharacterCount() - 1;
}

int ACharacterManager::LoadNamedCharacter(const void* data, std::int32_t size, const char* fileName)
{
    const int index = LoadCharacterFromMemory(data, size);
    if (index < 0)
        return -1;
    ACharacterInfo* character = m_Characters[std::size_t(index)];
    // Saving and deleting build their path from the character's file name. If "Bob.chr" is copied
    // to "Bob2.chr", the copy still says "Bob" inside, and without this a save of it would
    // overwrite the first file.
    if (std::strcmp(character->GetFileName(), fileName) != 0)
    {
        LogWarning("Character file '%s' names the file '%s': it keeps the name of its file\n", fileName,
                   Printable(character->GetFileName()).c_str());
        character->SetFileName(fileName);
    }
    // Comes after the rename, so that neither the read nor the new name counts as a change.
    character->ClearDirty();
    return index;
}

void ACharacterManager::LoadAllCharacters()
{
    UnloadCharacters();
    if (!g_pFileManager)
        return;
    // The list is the file manager's own; reading may reuse it.
    const std::vector<AFileListEntry> files = g_pFileManager->ListFiles(kFolder, "*.chr", true);
    for (const AFileListEntry& file : files)
    {
        const std::string stem = StemOfCharacterFile(file.m_Name);
        char* buffer = nullptr;
        // A file refused for its name is not read, so FirstTimeBad remembers it with size -1.
        std::int32_t size = -1;
        if (!ACharacterInfo::IsValidFileName(stem.c_str()))
        {
            if (FirstTimeBad(file.m_Name, size))
                LogError("Character file '%s' has no valid character name\n", Printable(file.m_Name).c_str());
            continue;
        }
        // The stream reads the buffer in place, so it is released only after LoadNamedCharacter
        // has returned.
        if (g_pFileManager->ReadListedFile(kFolder, file, &buffer, &size, true) &&
            LoadNamedCharacter(buffer, size, stem.c_str()) >= 0)
        {
            g_pFileManager->ReleaseBuffer(buffer);
            // Forgetting the file means that it is logged again if it turns bad later, even at the
            // same size.
            m_LoggedBadFiles.erase(file.m_Name);
            continue;
        }
        if (buffer)
            g_pFileManager->ReleaseBuffer(buffer);
        if (FirstTimeBad(file.m_Name, size))
            LogError("Failed to load character file '%s'\n", Printable(file.m_Name).c_str());
    }
}

bool ACharacterManager::FirstTimeBad(const std::string& name, std::int32_t size)
{
    // A file bad at 120 bytes is logged once and then stays quiet on each reload; at 130 bytes it
    // is logged again, and 130 replaces 120. A change that keeps the size is not noticed.
    const auto found = m_LoggedBadFiles.find(name);
    if (found != m_LoggedBadFiles.end() && found->second == size)
        return false;
    m_LoggedBadFiles[name] = size;
    return true;
}

int ACharacterManager::LoadActiveCharacter()
{
    // Runs before the checks, so a result of -1 leaves no character loaded and a success has index
    // 0.
    UnloadCharacters();
    const char* active = g_ActiveCharacter.GetString();
    if (!*active)
        return -1;
    if (!ACharacterInfo::IsValidFileName(active))
    {
        LogError("Refused active character name '%s'\n", Printable(active).c_str());
        return -1;
    }
    if (!g_pFileManager)
        return -1;
    // The lookup uses the lower-case name; the spelling on disk is recovered below, so that later
    // saves go to the same file.
    std::string lower = active;
    Gimbrel::StringToLower(lower.data());
    const std::string file = lower + kExtension;
    char* buffer = nullptr;
    std::int32_t size = 0;
    if (!g_pFileManager->ReadFile(kFolder, file.c_str(), &buffer, &size, true))
        return -1;
    // The spelling on disk, when the file is a loose one.
    std::string name = lower;
    const std::string resolved = Platform::ResolvePath((std::string(kFolder) + "/" + file).c_str());
    if (Platform::PathExists(resolved.c_str()))
    {
        // In "characters/Bob.chr" the slash is at 10, so the name starts at 11 and the stem is
        // "Bob". A stem that is not valid leaves the lower-case name in use.
        const std::size_t slash = resolved.find_last_of('/');
        const std::string stem = StemOfCharacterFile(resolved.c_str() + (slash == std::string::npos ? 0 : slash + 1));
        if (ACharacterInfo::IsValidFileName(stem.c_str()))
            name = stem;
    }
    const int index = LoadNamedCharacter(buffer, size, name.c_str());
    g_pFileManager->ReleaseBuffer(buffer);
    if (index < 0)
        LogError("Failed to load character file '%s'\n", file.c_str());
    return index;
}

bool ACharacterManager::WriteCharacterFile(const ACharacterInfo& character, std::vector<std::uint8_t>& bytes)
{
    // Each try writes the whole record again into a zeroed buffer. Sizes double from 5000 to
    // 10240000; the next, 20480000, is above the limit of 16777216, so a record needing more than
    // 10240000 bytes fails.
    for (std::int32_t size = kSaveBufferSize; size <= kMaxSaveBufferSize; size *= 2)
    {
        bytes.assign(std::size_t(size), 0);
        Gimbrel::TBitStream stream;
        stream.SetBuffer(bytes.data(), size, 1);
        if (character.WriteAll(stream, true))
        {
            // Drops the unused tail, so the file holds just the record.
            bytes.resize(std::size_t(stream.GetWriteBytePosition()));
            return true;
        }
    }
    bytes.clear();
    return false;
}

void ACharacterManager::SaveCharacter(const ACharacterInfo* character)
{
    if (!character || character->IsEmpty())
        return;
    const std::string path = GetCharacterPath(character->GetFileName());
    if (path.empty())
        return;
    std::vector<std::uint8_t> bytes;
    if (!WriteCharacterFile(*character, bytes))
    {
        LogError("Failed to save character\n");
        // The bytes are empty here, so this must not return: going on would replace the old file
        // with an empty one.
        GIMBREL_CRITICAL_ERROR("Failed to save character");
    }
    Platform::MakeFolders(kFolder);
    if (!Gimbrel::WriteFileAtomically(path.c_str(), bytes.data(), bytes.size()))
    {
        LogError("Failed to open file '%s' for character\n", path.c_str());
        GIMBREL_CRITICAL_ERROR("Failed to save character");
    }
}

void ACharacterManager::DeleteCharacterFile(const ACharacterInfo* character)
{
    if (!character || character->IsEmpty())
        return;
    const std::string path = GetCharacterPath(character->GetFileName());
    if (path.empty())
        return;
    if (!Platform::RemoveFile(path.c_str()))
    {
        // errno is taken before the log call can change it; -1 stands in when it is 0.
        const int code = errno ? errno : -1;
        LogWarning("Failed to delete character file '%s', code %i\n", path.c_str(), code);
    }
}

bool ACharacterManager::CharacterFileExists(const ACharacterInfo* character) const
{
    if (!character || character->IsEmpty())
        return false;
    const std::string path = GetCharacterPath(character->GetFileName());
    if (path.empty())
        return false;
    // A file that exists but cannot be opened for reading counts as missing.
    std::FILE* file = Platform::OpenFile(path.c_str(), "rb");
    if (!file)
        return false;
    Platform::CloseFile(file);
    return true;
}

void ACharacterManager::SetActiveCharacter(const ACharacterInfo* character)
{
    // Null stores an empty name, which makes LoadActiveCharacter return -1.
    g_ActiveCharacter.SetFromString(character ? character->GetFileName() : "");
    if (g_pConsoleManager)
        g_pConsoleManager->SaveSettings();
}

void ACharacterManager::ReadUnitInfoTypes()
{
    // A type with an "Equip" child cannot be read without this manager and would be fatal below,
    // so nothing is read at all.
    if (!g_pInventoryEquipTypeManager)
    {
        LogWarning("No equip type manager: no character unit info types read\n");
        return;
    }
    AXmlFileReader reader;
    if (!reader.Open("game", "characterunitinfotypes", "xml"))
    {
        if (g_pFileManager)
            LogWarning("Character unit info types: 'game/characterunitinfotypes.xml' could not be read; none\n");
        return;
    }
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("CharacterUnitInfoType"))
            continue;
        auto type = std::make_unique<ACharacterUnitInfoType>();
        if (!type->ReadXml(reader))
        {
            GIMBREL_CRITICAL_ERROR("Failed to create character unit info type in '%s'", reader.GetFileName());
        }
        // Appends without clearing, so this is meant to run once. Indices follow the order in the
        // XML, and pointers handed out stay good while the vector grows.
        m_UnitInfoTypes.push_back(std::move(type));
    }
    if (m_UnitInfoTypes.empty())
        LogWarning("Character unit info types: '%s' holds none\n", reader.GetFileName());
}

ACharacterUnitInfoType* ACharacterManager::FindUnitInfoType(const char* name) const
{
    for (const auto& type : m_UnitInfoTypes)
    {
        // A null name matches nothing; of two types with the same name, the first read is found.
        if (name && std::strcmp(type->GetName(), name) == 0)
            return type.get();
    }
    return nullptr;
}

ACharacterUnitInfoType* ACharacterManager::GetUnitInfoType(int index) const
{
    return index >= 0 && index < GetUnitInfoTypeCount() ? m_UnitInfoTypes[std::size_t(index)].get() : nullptr;
}
