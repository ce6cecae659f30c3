// How closely two level histories move together, by rank: the score that
// find-my-track gives each Live track against this instance's own level.
// Plain C++, any thread.
#pragma once

#include <vector>

namespace RankCorrelation
{
/// The rank of each level, from 0, ascending. Equal levels share the mean of
/// the ranks they span, so a run of equal readings carries no order of its
/// own (ranking ties in sample order would make a near-silent track rank like
/// time itself).
std::vector<double> ranks (const std::vector<float>& levels);

/// Pearson correlation of the first m entries of two rank lists, m the
/// shorter length: -1..1; 0 when m is below 4 or either list has no variance.
double correlate (const std::vector<double>& a, const std::vector<double>& b);

/// The score of a candidate's levels against the own levels' ranks. A
/// candidate whose level never changes scores 0.
double score (const std::vector<double>& ownRanks, const std::vector<float>& candidateLevels);
} // namespace RankCorrelation
