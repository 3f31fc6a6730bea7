// Reads any bytes as a schedule file, the way PlanLoadCpd does, and checks
// what every appended record promises the matching rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/sjis.h"
#include "calendar/cpd.h"
#include "calendar/dates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo::calendar;
  PlanCal cal;
  int added = CpdParse(cal, data, size, PlanFromMain);
  if (added < 0 || static_cast<size_t>(added) != cal.Recs.size()) std::abort();
  for (const PlanRec& r : cal.Recs) {
    if (!(r.Kind & PlanFromMain)) std::abort();
    if (r.Date.Year < 1 || r.Date.Year > 9999 || r.Date.Month < 1 || r.Date.Month > 12) std::abort();
    if (r.Date.Day < 1 || r.Date.Day > DateDaysInMonth(r.Date) || r.Date.DayOfWeek > 7) std::abort();
    size_t n = strnlen(r.Name, kPlanNameSize);
    if (n >= static_cast<size_t>(kPlanNameSize)) std::abort();
    // The name never ends inside a double-byte character.
    for (size_t i = 0; i < n; i += tavo::sjis::IsLead(r.Name[i]) ? 2 : 1)
      if (tavo::sjis::IsLead(r.Name[i]) && i + 1 >= n) std::abort();
    if (r.HasText == (r.Name[0] == 0 && r.Text.empty())) std::abort();
    if (r.Text.size() > size) std::abort();
  }
  return 0;
}
