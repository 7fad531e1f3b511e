#include "ExportProcedure.h"

#include "QueryExportRows.h"
#include "db/Query.h"

namespace orv::exporting {

ExportProcedure::ExportProcedure(db::Query& query, ExportRunHost& host, DateOptionGetter getDateOption,
                                 DateOptionSetter setDateOption)
    : m_query(query), m_host(host), m_getDateOption(std::move(getDateOption)), m_setDateOption(std::move(setDateOption))
{
}

ExportProcedure::Outcome ExportProcedure::run(const ExportRunDates& dates)
{
    m_counts = ExportCounts();
    if (const auto refusal = RangeRefusal(dates)) {
        m_host.rangeRefused(*refusal);
        return Outcome::RangeRefused;
    }

    // Compared with the date stored now, not with one read earlier.
    const double lastExportDate = ReadLastExportDate(m_getDateOption);
    const bool overlapRefused =
        OverlapsLastExport(dates.startDate, lastExportDate) && !m_host.confirmOverlap(lastExportDate);

    // The open orders are counted even when the overlap was refused.
    if (CountOpenOrders(m_query, dates.startDate, dates.endDate) > 0 && !overlapRefused) {
        m_host.openOrdersFound(m_query);
        return Outcome::OpenOrders;
    }
    if (overlapRefused)
        return Outcome::OverlapRefused;

    if (!m_host.prepareDestination())
        return Outcome::Cancelled;

    OpenExportQuery(m_query, dates.startDate, dates.endDate);
    QueryExportRows rows(m_query);
    m_counts = m_host.writeExport(rows);

    if (m_setDateOption)
        m_setDateOption(kLastExportDateOption, dates.endDate);

    m_host.completed(m_counts);
    return Outcome::Completed;
}

} // namespace orv::exporting
