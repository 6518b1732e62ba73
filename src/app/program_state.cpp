/*
 * Finds a size code's row in size_tiers by exact, case-sensitive comparison, and copies a row's
 * dimensions into the program state.
 */
#include "program_state.h"

const SizeTier *find_size_tier(const QString &code)
{
    for (const SizeTier &tier : size_tiers) {
        if (code == QLatin1String(tier.code))
            return &tier;
    }
    return nullptr;
}

void ProgramState::set_hand_dimensions(const SizeTier &tier)
{
    sec_s = tier.sec_s;
    min_s = tier.min_s;
    hour_s = tier.hour_s;
    bh = tier.bh;
    mh = tier.mh;
    cel = tier.cel;
}
