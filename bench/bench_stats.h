#pragma once
// Figures of a series of measurements, shared by the bench programs.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// The value at fraction p (0 = least, 0.5 = median, 1 = greatest) of the
// sorted series, to the nearest rank; the series must not be empty.
inline double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace bench
