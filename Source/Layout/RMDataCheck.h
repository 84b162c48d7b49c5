// Checks of the shipped level data: the definitions keep the rules the
// world-map generator and the attract mode rely on, and the levels made from
// them are consistent. Every problem is logged as an error and counted.
#pragma once

class RMLevel;

// The room types: a model content whose "Model" is the type's name, portals
// inside the obstruction with one portal type shared by pieces that may
// join, meld types with two portals; the attract-mode set with its portal
// counts; the entity and volume types the world needs; palette pieces and
// fixed-race sections that resolve. Returns the number of problems.
int RMCheckDefinitions();
// Joins recorded on both rooms with equal portal types, connected counts
// that agree, a model entity in every room; with closed, every portal of
// every room joined. Returns the number of problems.
int RMCheckLevel(RMLevel* level, const char* name, bool closed);
// The join rules alone, for every room of any level (at any depth, models
// not required). Returns the number of problems.
int RMCheckLevelJoins(RMLevel* level, const char* name);
// Generates every registered layout (fixed ones once, growing ones with
// seeds 1 to seeds) and checks each level; fixed races for race game types
// must close. Returns the number of problems.
int RMCheckLayouts(int seeds);
