#pragma once

class TDataModuleMain;

namespace orv::data {

// The current business day: with the option "Use Business Day" exactly 1,
// the date option "Current Business Day" as stored (time of day included);
// otherwise, or when that option reads as 0, the date part of the server's
// clock in the workstation's local time. Raises what the option reads raise.
double LoadCurrentBusinessDay(TDataModuleMain& dataModule);

} // namespace orv::data
