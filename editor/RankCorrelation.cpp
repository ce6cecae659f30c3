/*
 * Scores how closely two level histories move together: levels become ranks, and the ranks are
 * compared with a Pearson correlation. score first rejects a flat candidate, then correlate works
 * over the common prefix of the two rank lists.
 */
#include "RankCorrelation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace RankCorrelation
{
std::vector<int> ranks (const std::vector<float>& levels)
{
    std::vector<int> order (levels.size());
    std::iota (order.begin(), order.end(), 0);
    // Stable sort keeps ties in index order: levels {0.5, 0.2, 0.5} give order {1, 0, 2} and so
    // ranks {1, 0, 2}.
    std::stable_sort (order.begin(), order.end(), [&levels] (int a, int b) { return levels[(size_t) a] < levels[(size_t) b]; });

    std::vector<int> rank (levels.size());
    for (size_t position = 0; position < order.size(); ++position)
        rank[(size_t) order[position]] = (int) position;
    return rank;
}

double correlate (const std::vector<int>& a, const std::vector<int>& b)
{
    const size_t m = std::min (a.size(), b.size());
    // Too few shared samples for a meaningful score count as no correlation.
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

    // Both sums must be above a small bound, so a list with no variance scores 0 instead of
    // dividing by zero.
    if (saa > 1e-9 && sbb > 1e-9)
        return sab / std::sqrt (saa * sbb);
    return 0.0;
}

double score (const std::vector<int>& ownRanks, const std::vector<float>& candidateLevels)
{
    const auto [lowest, highest] = std::minmax_element (candidateLevels.begin(), candidateLevels.end());
    // Empty input finds no minimum; all-equal levels fail lowest < highest. Both score 0.
    if (lowest == candidateLevels.end() || ! (*lowest < *highest))
        return 0.0;
    return correlate (ownRanks, ranks (candidateLevels));
}
} // namespace RankCorrelation
