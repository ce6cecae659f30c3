// How closely two level histories move together, by rank: the score that
// find-my-track gives each Live track against this instance's own level.
// Plain C++, any thread.
#pragma once

#include <vector>

namespace RankCorrelation
{
/// The rank of each level, from 0: positions sorted by level, ascending and
/// stable, so equal levels get consecutive ranks in sample order.
std::vector<int> ranks (const std::vector<float>& levels);

/// Pearson correlation of the first m entries of two rank lists, m the
/// shorter length: -1..1; 0 when m is below 4 or either list has no variance.
double correlate (const std::vector<int>& a, const std::vector<int>& b);

/// The score of a candidate's levels against the own levels' ranks. A
/// candidate whose level never changes scores 0: its ranks would otherwise be
/// 0..n-1, which correlates with any level that happens to rise over time.
double score (const std::vector<int>& ownRanks, const std::vector<float>& candidateLevels);
} // namespace RankCorrelation
