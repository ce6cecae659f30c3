/*
 * Computes tie-aware ranks and a Pearson correlation over them, and combines the two into a score
 * that gives a flat candidate no match.
 */
#include "RankCorrelation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace RankCorrelation
{
std::vector<double> ranks (const std::vector<float>& levels)
{
    std::vector<size_t> order (levels.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    // Sorting by level puts each group of equal levels next to each other in `order`.
    std::stable_sort (order.begin(), order.end(), [&levels] (size_t a, size_t b) { return levels[a] < levels[b]; });

    std::vector<double> rank (levels.size());
    for (size_t first = 0; first < order.size();)
    {
        size_t end = first + 1;
        while (end < order.size() && ! (levels[order[first]] < levels[order[end]]))
            ++end;
        // Each group of ties shares the mean of its positions. For levels {3, 1, 1, 5}, the sorted
        // order is 1, 1, 3, 5: the two 1s span positions 0 and 1 and both get 0.5, 3 gets 2, and 5
        // gets 3.
        const double shared = 0.5 * (double) (first + end - 1);
        for (size_t position = first; position < end; ++position)
            rank[order[position]] = shared;
        first = end;
    }
    return rank;
}

double correlate (const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t m = std::min (a.size(), b.size());
    if (m < 4)
        return 0.0;

    double meanA = 0, meanB = 0;
    for (size_t i = 0; i < m; ++i)
    {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= (double) m;
    meanB /= (double) m;

    double saa = 0, sbb = 0, sab = 0;
    for (size_t i = 0; i < m; ++i)
    {
        const double da = a[i] - meanA, db = b[i] - meanB;
        saa += da * da;
        sbb += db * db;
        sab += da * db;
    }

    // The 1e-9 floor keeps a near-constant list from dividing by almost zero; such a pair scores
    // 0.
    if (saa > 1e-9 && sbb > 1e-9)
        return sab / std::sqrt (saa * sbb);
    return 0.0;
}

double score (const std::vector<double>& ownRanks, const std::vector<float>& candidateLevels)
{
    const auto [lowest, highest] = std::minmax_element (candidateLevels.begin(), candidateLevels.end());
    if (lowest == candidateLevels.end() || ! (*lowest < *highest))
        return 0.0;
    return correlate (ownRanks, ranks (candidateLevels));
}
} // namespace RankCorrelation
