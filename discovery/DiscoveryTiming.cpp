#include "DiscoveryTiming.h"

#include <QString>
#include <QStringList>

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

void setDiscoveryIntervalsFromEnvironment()
{
    const QStringList parts = qEnvironmentVariable("ORV_DISCOVERY_INTERVALS").split(QLatin1Char(','));
    if (parts.size() != 2)
        return;
    bool searchOk = false;
    bool afterOk = false;
    const int search = parts[0].toInt(&searchOk);
    const int after = parts[1].toInt(&afterOk);
    if (searchOk && afterOk && search >= 1 && search <= 60000 && after >= 1 && after <= 60000)
        setDiscoveryIntervals({search, after});
}

} // namespace orv::discovery
