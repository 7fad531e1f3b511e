/*
 * Reads the business day from the stored option when that is switched on and set, and otherwise
 * falls back to today's date from the server clock.
 */
#include "data/BusinessDay.h"

#include "data/dmORVMain.h"

#include <cmath>

namespace orv::data {

double LoadCurrentBusinessDay(TDataModuleMain& dataModule)
{
    if (dataModule.GetIntegerOption(QStringLiteral("Use Business Day")) == 1) {
        const double stored = dataModule.GetDateOption(QStringLiteral("Current Business Day"));
        if (stored != 0)
            return stored;
    }
    return std::trunc(dataModule.GetServerDateTime());
}

} // namespace orv::data
