#include "DiscoveryTiming.h"

namespace orv::discovery {

namespace {
DiscoveryIntervals& current()
{
    static DiscoveryIntervals intervals;
    return intervals;
}
} // namespace

DiscoveryIntervals discoveryIntervals()
{
    return current();
}

void setDiscoveryIntervals(const DiscoveryIntervals& intervals)
{
    current() = intervals;
}

} // namespace orv::discovery
