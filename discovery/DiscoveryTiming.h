#pragma once

#include "platform/TestSetting.h"

namespace orv::discovery {

// How long a search cycle waits for the first reply, and how long after the
// last reply it waits for more.
constexpr int kSearchIntervalMs = 10000;
constexpr int kAfterReplyIntervalMs = 750;

// The retry meter: each search cycle that ends without a reply adds a step;
// once a step would pass the maximum, the search gives up. That makes
// kMeterMaximum / kMeterStep + 1 cycles in all.
constexpr int kMeterStep = 10;
constexpr int kMeterMaximum = 100;
constexpr int kSearchCycles = kMeterMaximum / kMeterStep + 1;

struct DiscoveryIntervals
{
    int searchMs = kSearchIntervalMs;
    int afterReplyMs = kAfterReplyIntervalMs;
};

// The intervals in force: the constants above unless a test shortened them.
DiscoveryIntervals discoveryIntervals();
// The fixed deadline of a whole search without a window: every cycle ends
// by the search interval after its broadcast, so the search ends within
// its cycles' time; this bounds it whatever happens between them.
int searchDeadlineMs();
// For tests: the intervals discoveryIntervals() gives.
platform::TestSetting<DiscoveryIntervals>& discoveryIntervalsForTests();
// The same for tests that run the program itself: ORV_DISCOVERY_INTERVALS
// "SEARCH_MS,AFTER_REPLY_MS" (two whole numbers from 1 to 60000) sets them
// for the rest of the process; anything else leaves them as they are.
void setDiscoveryIntervalsFromEnvironment();

} // namespace orv::discovery
