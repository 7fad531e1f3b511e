/*
 * Supplies the discovery timer intervals. One process-wide test setting holds them,
 * discoveryIntervals reads it, and searchDeadlineMs derives the overall bound from it. An
 * environment variable can install an override for the rest of the process.
 */
#include "discovery/DiscoveryTiming.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orv::discovery {

platform::TestSetting<DiscoveryIntervals>& discoveryIntervalsForTests()
{
    static platform::TestSetting<DiscoveryIntervals> intervals;
    return intervals;
}

DiscoveryIntervals discoveryIntervals()
{
    return discoveryIntervalsForTests().value();
}

int searchDeadlineMs()
{
    const DiscoveryIntervals intervals = discoveryIntervals();
    // With the default constants, kSearchCycles is 100 / 10 + 1 = 11, so the deadline is (11 + 1)
    // × 10000 = 120000 ms.
    return (kSearchCycles + 1) * intervals.searchMs;
}

void setDiscoveryIntervalsFromEnvironment()
{
    const QStringList parts = qEnvironmentVariable("ORV_DISCOVERY_INTERVALS").split(QLatin1Char(','));
    if (parts.size() != 2)
        return;
    bool searchOk = false;
    bool afterOk = false;
    const int search = parts[0].toInt(&searchOk);
    const int after = parts[1].toInt(&afterOk);
    if (searchOk && afterOk && search >= 1 && search <= 60000 && after >= 1 && after <= 60000) {
        // The static keeps the override alive after return; reset ends any earlier override first.
        static std::optional<platform::TestOverride<DiscoveryIntervals>> fromEnvironment;
        fromEnvironment.reset();
        fromEnvironment.emplace(discoveryIntervalsForTests(), DiscoveryIntervals{search, after});
    }
}

} // namespace orv::discovery
