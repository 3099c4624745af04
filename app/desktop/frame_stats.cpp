/*
 * Keeps frame times in a short sliding window and a long list, and takes percentiles from copies.
 */
#include "app/desktop/frame_stats.h"

#include <algorithm>
#include <cmath>

namespace app {

void FrameStats::add(double ms) {
    recent_.push_back(ms);
    while (recent_.size() > recentSize_) recent_.pop_front();
    // Dropping half at once makes the costly shift rare.
    if (all_.size() >= 1'000'000) all_.erase(all_.begin(), all_.begin() + 500'000);
    all_.push_back(ms);
}

double FrameStats::percentileOf(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    // With 5 values and p 0.5, lround(0.5 * 4) gives index 2, the median.
    const size_t k =
        static_cast<size_t>(std::lround(std::clamp(p, 0.0, 1.0) * static_cast<double>(v.size() - 1)));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

double FrameStats::recentPercentile(double p) const {
    return percentileOf({recent_.begin(), recent_.end()}, p);
}

double FrameStats::percentile(double p) const { return percentileOf(all_, p); }

}  // namespace app
