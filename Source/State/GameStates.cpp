/*
 * Registers the server's game state as creatable, with a default constructor and destructor.
 */
#include "State/GameStates.h"

GIMBREL_REGISTER_CREATABLE(AServerGameState, AGameState)

AServerGameState::AServerGameState() = default;
AServerGameState::~AServerGameState() = default;
