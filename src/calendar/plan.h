// The plan engine: the calendar's schedule records (read from the four
// schedule files), today and the view, and the repeat and holiday rules that
// match records to days.
#pragma once

#include <cstdint>

#include "calendar/state.h"

namespace tavo {
struct Engine;
}

namespace tavo::calendar {

// The schedule files in the order they load, with the flag each one gives
// its records.
struct PlanFile {
  const char* Name;
  uint32_t Flag;
};
extern const PlanFile PlanFiles[4];

// Starts the calendar: one view day, the records of the four schedule files
// from PlanSubDir, today (the given date normalised, else the local time)
// and the view start (the given date normalised, else 15 days before the
// Sunday on or before today), then PlanBuild. Answers 1.
int PlanInit(Engine& e, const SystemTime* viewStart, const SystemTime* today);
// Moves the view start by `shift` days and matches the view days and today
// again, with their rokuyo. Answers 1 (0 for a calendar without view days).
int PlanBuild(Engine& e, int32_t shift);
// Frees the view, today's list and every record. Answers 1.
int PlanFree(Engine& e);
// Reads one schedule file (PlanSubDir + '\' + name, else with the extension
// "FBX", else "CPD") and appends its records with `flags`. 1 when a file
// was read, 0 when none exists.
int PlanLoadCpd(Engine& e, const char* name, uint32_t flags);

// Fills a day's list (record indexes by time of day), count, category bits
// and marked flag from its date; prev and next (either may be null) are the
// neighbouring days the holiday rules look at. Answers 1.
int PlanMatchDay(PlanDay& day, const PlanCal& cal, const PlanDay* prev, const PlanDay* next);
// Empties a day's list and clears its count, category bits and flags.
void PlanDayFree(PlanDay& day);
// Appends a record; one without text but with a name takes the name as its
// text. The new index goes to outIndex when given.
void PlanAddRec(int32_t* outIndex, PlanCal& cal, PlanRec rec);

}  // namespace tavo::calendar
