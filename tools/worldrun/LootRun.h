// worldrun --loot: loot drops of a crate on the loaded level.
#pragma once

namespace WorldRun
{

constexpr int kDefaultLootDrops = 10;

// Makes the item managers and a "crate" on the first spawn point, drops
// loot of the level `drops` times and prints each drop as read back from
// the "item" units made: three "loot K item NAME WxH" lines and one
// "loot K cash AMOUNT". 0 on success.
int RunLootDrops(int level, int drops);

} // namespace WorldRun
