// The text format of the schedule files: records of 14 fields (kind and
// flags, the date and time, three values, a name and a text) separated by
// blanks, optional commas and "//" comments, not tied to lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "calendar/state.h"

namespace tavo::calendar {

// Reads the records of a CPD text of `size` bytes (the text also ends at a
// zero byte) and appends each complete one to the calendar, with `flags`
// OR-ed into its first word. A field that is not a number or is out of range
// drops the record and the rest of its line. Answers the records appended.
int CpdParse(PlanCal& cal, const uint8_t* data, size_t size, uint32_t flags);

}  // namespace tavo::calendar
