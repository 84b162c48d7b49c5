// The character manager: the loaded characters and their files
// "characters/<file name>.chr" (each exactly a record with campaign
// progress), the active character named by g_ActiveCharacter, and the
// character unit info types it reads when it is made. The two reads are
// virtual so that tests can stand a character in.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Player/Campaign.h"
#include "Root/Manager.h"

class ACharacterInfo;
class ACharacterUnitInfoType;

class ACharacterManager : public ACommonManager
{
    GIMBREL_CLASS(ACharacterManager)
public:
    static constexpr const char* kFolder = "characters";
    // The first buffer a save tries; a larger record gets a larger one.
    static constexpr std::int32_t kSaveBufferSize = 5000;
    static constexpr std::int32_t kMaxSaveBufferSize = 1 << 24;

    ACharacterManager();
    ~ACharacterManager() override;

    // Every "characters/*.chr" (loose and packaged); a file that does not
    // read is logged (once while it stays the same) and skipped. Each
    // character takes the name of its file.
    void LoadAllCharacters();
    // Loads the character named by g_ActiveCharacter; its index, or -1.
    virtual int LoadActiveCharacter();
    // A new character read from the bytes; its index, or -1.
    int LoadCharacterFromMemory(const void* data, std::int32_t size);
    void UnloadCharacters();
    virtual ACharacterInfo* GetCharacter(int index);
    int GetCharacterCount() const { return int(m_Characters.size()); }

    // Writes the character's file (atomically, making the folder); nothing
    // for an empty or refused file name. A record that does not fit or a
    // file that cannot be written is fatal, the old file kept.
    void SaveCharacter(const ACharacterInfo* character);
    void DeleteCharacterFile(const ACharacterInfo* character);
    bool CharacterFileExists(const ACharacterInfo* character) const;
    // g_ActiveCharacter becomes its file name; "settings.xml" is saved.
    void SetActiveCharacter(const ACharacterInfo* character);

    // The bytes of a character file; false when the record would pass the
    // largest buffer.
    static bool WriteCharacterFile(const ACharacterInfo& character, std::vector<std::uint8_t>& bytes);
    // "characters/<file name>.chr"; empty (logged) for an invalid name.
    static std::string GetCharacterPath(const char* fileName);

    // The types of "game/characterunitinfotypes.xml"; none without the file
    // or without an equip-type manager. A type that fails is fatal.
    void ReadUnitInfoTypes();
    // Exact name match; null when none.
    ACharacterUnitInfoType* FindUnitInfoType(const char* name) const;
    // Null outside the list.
    ACharacterUnitInfoType* GetUnitInfoType(int index) const;
    int GetUnitInfoTypeCount() const { return int(m_UnitInfoTypes.size()); }

private:
    // Loads the bytes and names the character after its file (logging a
    // differing name in the record); the index or -1.
    int LoadNamedCharacter(const void* data, std::int32_t size, const char* fileName);
    // True the first time a file of that name and size is found bad.
    bool FirstTimeBad(const std::string& name, std::int32_t size);

    // The bad files logged so far: name and size.
    std::map<std::string, std::int32_t> m_LoggedBadFiles;

    TCharacterVector<ACharacterInfo*> m_Characters = MakeCharacterVector<ACharacterInfo*>();
    std::vector<std::unique_ptr<ACharacterUnitInfoType>> m_UnitInfoTypes;
};

extern ACharacterManager* g_pCharacterManager;
