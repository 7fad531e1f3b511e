#pragma once

namespace orv::discovery {

// How long a search cycle waits for the first reply, and how long after the
// last reply it waits for more.
constexpr int kSearchIntervalMs = 10000;
constexpr int kAfterReplyIntervalMs = 750;

struct DiscoveryIntervals
{
    int searchMs = kSearchIntervalMs;
    int afterReplyMs = kAfterReplyIntervalMs;
};

// The intervals in force: the constants above unless a test shortened them.
DiscoveryIntervals discoveryIntervals();
// For tests only; DiscoveryIntervals{} restores the product's values.
void setDiscoveryIntervals(const DiscoveryIntervals& intervals);

} // namespace orv::discovery
