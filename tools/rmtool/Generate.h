// The commands of rmtool that make levels from layouts:
//   generate LAYOUT SEED OUT     writes the level the layout builds with the
//                                seed to the file OUT
//   bake LIST FOLDER             generates the levels of the bake list (one
//                                line per level: stem, layout, seed, game
//                                types, default game type, level-shot
//                                position and direction, tab-separated) into
//                                FOLDER as <stem>.rlvl
//   datacheck [SEEDS]            checks the definitions of "levels", every
//                                layout (growing ones with seeds 1 to SEEDS,
//                                default 20) and every level file there
// All run in the game folder with the RM manager made and nothing read yet.
#pragma once

bool IsGenerateCommand(const char* command);
// argc and argv hold the arguments after the command; the exit code.
int RunGenerateCommand(const char* command, int argc, char** argv);
