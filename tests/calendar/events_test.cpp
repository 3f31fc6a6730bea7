/*
 * Runs the EvtCtrl script command through its argument strings and checks the effect on the
 * engine's event tables, its saved queues and the script registers. The first argument of each
 * call is a sub-code that selects the operation. Tests usually define icons or events first,
 * because queue slots hold event indexes, then fill queues, advance or search them and read
 * results back from registers. Queue contents, remaining times and per-icon counts must move
 * together, so several tests check all three. The later tests cover the date, random-state and map
 * sub-codes.
 */
#include "calendar/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/dates.h"
#include "calendar/event_commands.h"
#include "engine.h"
#include "script/command_table.h"
#include "script/registers.h"
#include "support/engine_fixture.h"

namespace tavo::calendar {
namespace {

// Each test works on the fixture's engine. Evt hands the argument string straight to the command
// handler, so no script has to be loaded; Q reaches the saved part of the event state directly,
// both for checking and for planting odd values.
class EvtTest : public test::EngineTest {
 protected:
  void Evt(const std::string& args) { CmdEvtCtrl(e(), args.c_str()); }
  int32_t Reg(int32_t n) { return script::RegGet(e(), n); }
  void SetReg(int32_t n, int32_t v) { script::RegSet(e(), n, v); }
  EvtSaved& Q() { return e().calendar.Evt.Saved; }
  // Copies the used slots alone. Slots beyond the length hold event 0 and are checked separately
  // where that matters.
  std::vector<int32_t> Slots(int q) {
    return std::vector<int32_t>(Q().QueueEvent[q], Q().QueueEvent[q] + Q().QueueLen[q]);
  }
  // Event `id` (index = order of definition): enabled by register 100 + id
  // when `enabled`, joining queue q, icon `icon`, with the given duration and chance.
  void DefEvent(int id, int q, int icon, int duration, int chance = 100, int priority = 0, int maxPerIcon = -1,
                int w0 = 1, int w1 = 1, int w2 = 1) {
    // The constants filling the remaining arguments are place 7, auxiliary value 9 and map limit
    // 10; the get test later expects the 7 and the 9 back.
    Evt("4, \"ev" + std::to_string(id) + "\", " + std::to_string(id) + ", " + std::to_string(100 + id) + ", " +
        std::to_string(q) + ", " + std::to_string(priority) + ", 7, " + std::to_string(icon) + ", " +
        std::to_string(maxPerIcon) + ", " + std::to_string(duration) + ", 9, " + std::to_string(chance) + ", 10, " +
        std::to_string(w0) + ", " + std::to_string(w1) + ", " + std::to_string(w2));
  }
  // The reserved event 0 and events 1..n with ids 1..n.
  void DefEvents(int n, int q = 2, int icon = 3, int duration = 0) {
    DefEvent(0, 9, -1, 0, 0);
    for (int i = 1; i <= n; ++i) DefEvent(i, q, icon, duration);
  }
};

TEST_F(EvtTest, RegisteredBeforeTheCommandsWithoutEffect) {
  // Looking up the neighbour at i + 1 pins the position in the command table as well as the
  // presence of the command.
  const uint32_t i = script::FindCommand(e(), "EvtCtrl 0");
  ASSERT_NE(i, script::kNoCommand);
  EXPECT_STREQ(script::CommandAt(e(), i + 1)->Name, "DebugS");
}

TEST_F(EvtTest, DefinitionsFindByIdOrAppendUntilTheTableIsFull) {
  Evt("1, 5, \"first\"");
  Evt("1, 6, \"second\"");
  Evt("1, 5, \"renamed\"");
  // The third call reuses id 5, so it renames entry 0 instead of adding one: three calls leave two
  // icons.
  EXPECT_EQ(e().calendar.Evt.IconNum, 2);
  EXPECT_STREQ(e().calendar.Evt.Icons[0].Name, "renamed");
  // After the icon id and row, the numbers come in pairs that start with a cell. Here the pairs
  // are 10, 4 and -1, 0, so the second frame's cell is -1.
  Evt("2, 6, 1, 10, 4, -1, 0");
  EXPECT_EQ(e().calendar.Evt.Icons[1].Anim[1][0].Cell, 10);
  EXPECT_EQ(e().calendar.Evt.Icons[1].Anim[1][1].Cell, -1);
  Evt("2, 6, 2, 99, 99");  // no row 2
  EXPECT_EQ(e().calendar.Evt.IconNum, 2);
  // Twenty new ids on top of the two defined are more than the table takes; the surplus is dropped
  // and the count stops at the limit.
  for (int id = 100; id < 120; ++id) Evt("1, " + std::to_string(id) + ", \"x\"");
  EXPECT_EQ(e().calendar.Evt.IconNum, kEvtIconMax);

  Evt("3, 42, \"place\", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
  const EvtPlace& pl = e().calendar.Evt.Places[0];
  EXPECT_EQ(pl.X, 1);
  EXPECT_EQ(pl.Unused, 6);
  EXPECT_EQ(pl.KeyB, 12);

  Evt("4, \"a name that is certainly longer than thirty-one bytes\", 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13");
  const EvtEvent& ev = e().calendar.Evt.Events[0];
  // A long name is cut to 31 bytes, and the arguments after it still land in their own fields.
  EXPECT_EQ(std::string(ev.Name), std::string("a name that is certainly longer than").substr(0, 31));
  EXPECT_EQ(ev.FlagReg, 1);
  EXPECT_EQ(ev.Duration, 7);
  EXPECT_EQ(ev.MapLimit, 10);
  EXPECT_EQ(ev.Weight[2], 13);
  // None of these ids matches the event with id 8, so every call tries to append, and the count
  // must stop at the table's size.
  for (int id = 0; id < 300; ++id) Evt("4, \"e\", " + std::to_string(1000 + id));
  EXPECT_EQ(e().calendar.Evt.EventNum, kEvtEventMax);
}

TEST_F(EvtTest, AddInsertRemoveKeepOrderTimesAndIconCounts) {
  DefEvents(5);
  // Event 4 can be queued like any other, but its icon is not tallied. That is why five queued
  // events give an icon count of 4.
  e().calendar.Evt.Events[4].IconId = 70;  // outside the counted ids
  e().calendar.Evt.Events[2].Duration = 22;
  Evt("0x18, 2, 1");
  Evt("0x18, 2, 2");
  Evt("0x19, 2, 3");
  Evt("0x1C, 2, 0, 4");   // at the front
  Evt("0x1D, 2, 15, 5");  // past the length: appends
  // The first three calls build 1, 2, 3; the insert puts 4 in front and the last call lands at the
  // end. Event 2 now sits in slot 2, and its duration of 22 must have moved with it.
  EXPECT_EQ(Slots(2), (std::vector<int32_t>{4, 1, 2, 3, 5}));
  EXPECT_EQ(Q().QueueTime[2][2], 22);
  EXPECT_EQ(Q().IconCount[2][3], 4);

  // Removing slot 1 takes out event 1. Later slots move up with their times, the icon count drops
  // by one, and the freed slot at the end goes back to 0.
  Evt("0x11, 2, 1");
  EXPECT_EQ(Slots(2), (std::vector<int32_t>{4, 2, 3, 5}));
  EXPECT_EQ(Q().QueueTime[2][1], 22);
  EXPECT_EQ(Q().IconCount[2][3], 3);
  EXPECT_EQ(Q().QueueEvent[2][4], 0);

  Evt("0x33, 2");  // pops event 4, which is not counted
  EXPECT_EQ(Q().IconCount[2][3], 3);
  Evt("0x33, 2");  // pops event 2 of icon 3
  EXPECT_EQ(Q().IconCount[2][3], 2);
  EXPECT_EQ(Slots(2), (std::vector<int32_t>{3, 5}));

  // After the two pops the queue is 3, 5. Sub-code 0x32 reads the front event without removing it
  // and gives -1 for an empty queue; 0x15 reads the slot that is named.
  Evt("0x32, 50, 2");
  Evt("0x32, 51, 4");
  Evt("0x15, 52, 2, 1");
  EXPECT_EQ(Reg(50), 3);
  EXPECT_EQ(Reg(51), -1);
  EXPECT_EQ(Reg(52), 5);

  Evt("0x10, 2");
  EXPECT_EQ(Q().QueueLen[2], 0);
  EXPECT_EQ(Q().IconCount[2][3], 0);
  Evt("0x33, 2");  // an empty queue stays empty
  EXPECT_EQ(Q().QueueLen[2], 0);
}

TEST_F(EvtTest, OutOfRangeQueuesSlotsAndIndexesDoNothing) {
  DefEvents(3);
  // The 77 is a marker: a rejected read must leave its target register alone rather than write -1
  // or 0.
  SetReg(60, 77);
  const char* const calls[] = {
      "0x18, 5, 1",  "0x18, -1, 1", "0x18, 2, 0",   "0x18, 2, 256", "0x18, 2, 100000", "0x19, 2, 99",
      "0x19, 2, -1", "0x1C, 2, 16, 1", "0x1C, 2, -1, 1", "0x1D, 7, 0, 1", "0x15, 60, 5, 0", "0x15, 60, 2, 16",
      "0x15, 60, -1, 0", "0x32, 60, 5", "0x15, 4050, 0, 0", "0x33, 9", "0x11, 2, 16", "0x10, 5",
      "0x77, 1, 2, 3",
  };
  for (const char* c : calls) Evt(c);
  for (int q = 0; q < kEvtQueueCount; ++q) EXPECT_EQ(Q().QueueLen[q], 0) << q;
  EXPECT_EQ(Reg(60), 77);

  // A full queue takes no sixteenth event, by any route.
  for (int i = 0; i < 20; ++i) Evt("0x18, 1, 1");
  Evt("0x1C, 1, 0, 2");
  EXPECT_EQ(Q().QueueLen[1], kEvtQueueCapacity);
  EXPECT_EQ(Q().QueueEvent[1][15], 0);
  EXPECT_EQ(Q().IconCount[1][3], kEvtQueueCapacity);

  // Slots from a loaded save block may name any event.
  Q().QueueLen[3] = 99;
  Q().QueueEvent[3][0] = 100000;
  Q().QueueEvent[3][1] = -5;
  // Sorting, removing by id and advancing all have to get through the planted indexes 100000 and
  // -5. The final length shows that the planted 99 was treated as the capacity, less the one slot
  // removed at the end.
  Evt("0x31");
  Evt("0x13, 1");
  Evt("0x30, -1, 1");
  Evt("0x11, 3, 0");
  EXPECT_EQ(Q().QueueLen[3], kEvtQueueCapacity - 1);
}

TEST_F(EvtTest, RemoveByIndexOrIdRetestsTheSlotThatMovesUp) {
  DefEvents(3);
  e().calendar.Evt.Events[3].Id = 1;  // two events share id 1
  for (const char* c : {"0x18, 0, 1", "0x18, 0, 1", "0x18, 0, 2", "0x18, 1, 1", "0x18, 1, 3", "0x18, 1, 2"}) Evt(c);
  // Removal by index 1 turns queue 0 from 1, 1, 2 into 2. The second 1 moves into the slot just
  // emptied, so a loop that went straight on to the next slot would miss it. Event 3 stays in
  // queue 1, since it shares the id but not the index.
  Evt("0x12, 1");
  EXPECT_EQ(Slots(0), (std::vector<int32_t>{2}));
  EXPECT_EQ(Slots(1), (std::vector<int32_t>{3, 2}));
  Evt("0x13, 1");  // event 3 has id 1
  EXPECT_EQ(Slots(1), (std::vector<int32_t>{2}));
  Evt("0x12, 0");  // index 0 is never removed by index
  Evt("0x13, 0");
  // Both calls with 0 must leave the two remaining events in place, one in each queue.
  EXPECT_EQ(Slots(0).size() + Slots(1).size(), 2u);
}

TEST_F(EvtTest, FindVisitsEveryMatchInTurnThenAnswersMinusOne) {
  DefEvents(3);
  for (const char* c : {"0x18, 0, 2", "0x18, 0, 1", "0x18, 0, 2", "0x18, 3, 2"}) Evt(c);
  // The two registers are the search position, queue and slot, and each call continues behind it.
  // Slot -1 therefore starts at the beginning of queue 0, and the registers are not reset between
  // calls.
  SetReg(10, 0);
  SetReg(11, -1);
  std::vector<std::pair<int, int>> hits;
  for (int i = 0; i < 4; ++i) {
    Evt("0x16, 10, 11, 2");
    hits.emplace_back(Reg(10), Reg(11));
  }
  // Queue 0 holds 2, 1, 2 and queue 3 holds 2, which gives three hits. The fourth call sets both
  // registers to -1, which tells a script to stop.
  EXPECT_EQ(hits, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {3, 0}, {-1, -1}}));

  SetReg(10, 0);
  SetReg(11, -1);
  Evt("0x17, 10, 11, 1");  // by id
  EXPECT_EQ(Reg(10), 0);
  EXPECT_EQ(Reg(11), 1);
  // Empty slots hold event 0; an id search never finds them.
  e().calendar.Evt.Events[0].Id = 5;
  SetReg(10, 0);
  SetReg(11, -1);
  Evt("0x17, 10, 11, 5");
  EXPECT_EQ(Reg(10), -1);
  // The largest start position has nothing behind it, and stepping to the next slot must not
  // overflow into a valid one.
  SetReg(10, 0x7FFFFFFF);
  SetReg(11, 0x7FFFFFFF);
  Evt("0x16, 10, 11, 2");
  EXPECT_EQ(Reg(10), -1);
  EXPECT_EQ(Reg(11), -1);
}

TEST_F(EvtTest, AdvanceCountsDownAndQueuesByChance) {
  DefEvents(0);
  DefEvent(1, 2, 3, 1, 100);  // duration 1, always drawn
  DefEvent(2, 2, 3, 0, 0);    // never drawn
  DefEvent(3, 4, 3, 3, 100);  // disabled below
  SetReg(101, 1);
  SetReg(102, 1);
  SetReg(103, 0x100);  // low byte 0: disabled
  // The second argument names the register that holds the random state, and the third is the
  // number of ticks to take off the queued times. With 0 ticks no event runs out, so this call
  // does nothing but draw.
  Evt("0x30, 200, 0");
  EXPECT_EQ(Slots(2), (std::vector<int32_t>{1}));
  EXPECT_EQ(Q().IconCount[2][3], 1);
  Evt("0x30, 200, 0");  // already queued
  EXPECT_EQ(Slots(2), (std::vector<int32_t>{1}));
  EXPECT_TRUE(Slots(4).empty());

  // tick 1: event 1 runs out (its icon count falls back), then is queued again.
  Evt("0x10, 2");
  Evt("0x18, 2, 1");
  // Disabling event 1 before the tick keeps it from being drawn again in the same call, so the
  // emptied queue shows that its time of 1 ran out.
  SetReg(101, 0);
  Evt("0x30, 200, 1");
  EXPECT_TRUE(Slots(2).empty());
  EXPECT_EQ(Q().IconCount[2][3], 0);
  // The enabling byte has to be positive when read as signed: 0xFF fails and 0x7F passes.
  SetReg(101, 0xFF);  // -1 as a signed byte: disabled
  Evt("0x30, 200, 1");
  EXPECT_TRUE(Slots(2).empty());
  SetReg(101, 0x7F);
  Evt("0x30, 200, 1");
  EXPECT_EQ(Slots(2), (std::vector<int32_t>{1}));

  // A time of 0 or less never runs out.
  Q().QueueTime[2][0] = 0;
  for (int i = 0; i < 3; ++i) Evt("0x30, 200, 1");
  EXPECT_EQ(Slots(2), (std::vector<int32_t>{1}));
}

TEST_F(EvtTest, AdvanceHonoursTheIconBudgetAndTheQueueCapacity) {
  DefEvents(0);
  // Events 1 to 4 share icon 3 with a limit of two, while the others use icon 5 with no limit,
  // given as -1.
  for (int i = 1; i <= 20; ++i) {
    DefEvent(i, 1, i <= 4 ? 3 : 5, 0, 100, 0, i <= 4 ? 2 : -1);
    SetReg(100 + i, 1);
  }
  Evt("0x30, -1, 0");
  EXPECT_EQ(Q().IconCount[1][3], 2);
  EXPECT_EQ(Q().QueueLen[1], kEvtQueueCapacity);
  EXPECT_EQ(Slots(1)[0], 1);
  // Events 1 and 2 use up the budget of icon 3, 3 and 4 are refused, and event 5 takes slot 2.
  // Icon 5 then fills the queue until the capacity stops it.
  EXPECT_EQ(Slots(1)[2], 5);
}

TEST_F(EvtTest, DrawsOnARegisterHeldStateAreReproducible) {
  DefEvents(0);
  // The ten events are spread over all five queues with an even chance, so a different random
  // sequence would very likely give different queues.
  for (int i = 1; i <= 10; ++i) {
    DefEvent(i, i % 5, 63, 0, 50);
    SetReg(100 + i, 1);
  }
  e().script.RandomState = 1234;
  SetReg(200, 99);
  Evt("0x30, 200, 0");
  const int32_t after = Reg(200);
  std::vector<std::vector<int32_t>> first;
  for (int q = 0; q < 5; ++q) first.push_back(Slots(q));
  // The register's state must advance while the common state stays at 1234, so scripts can keep a
  // private sequence.
  EXPECT_NE(after, 99);
  EXPECT_EQ(e().script.RandomState, 1234u);

  // Queue -1 clears all queues. Without this the events would still be queued from the first pass
  // and could not be drawn again.
  Evt("0x10, -1");
  SetReg(200, 99);
  Evt("0x30, 200, 0");
  EXPECT_EQ(Reg(200), after);
  for (int q = 0; q < 5; ++q) EXPECT_EQ(Slots(q), first[q]);

  // Without a register every draw of the call sees the same common state.
  Evt("0x10, -1");
  Evt("0x30, -1, 0");
  int queued = 0;
  for (int q = 0; q < 5; ++q) queued += Q().QueueLen[q];
  // All ten events have the same chance and see the same number, so they pass or fail together.
  EXPECT_TRUE(queued == 0 || queued == 10);
  EXPECT_EQ(e().script.RandomState, 1234u);
}

TEST_F(EvtTest, SortPutsHigherPriorityFirstThenLowerIndex) {
  DefEvents(0);
  const int prio[] = {0, 1, 5, 1, 9, 5};
  for (int i = 1; i <= 5; ++i) DefEvent(i, 0, 3, 10 * i, 0, prio[i]);
  // Added in mixed order on purpose. Priority 9 puts event 4 first, 5 gives events 2 and 5, and 1
  // gives events 1 and 3; equal priorities fall back to the lower index.
  for (const char* c : {"0x18, 0, 3", "0x18, 0, 1", "0x18, 0, 5", "0x18, 0, 2", "0x18, 0, 4"}) Evt(c);
  Evt("0x31");
  EXPECT_EQ(Slots(0), (std::vector<int32_t>{4, 2, 5, 1, 3}));
  // Durations were set to ten times the index, so the times show whether they travelled with their
  // events.
  EXPECT_EQ(Q().QueueTime[0][0], 40);
  EXPECT_EQ(Q().QueueTime[0][4], 30);
}

TEST_F(EvtTest, EventGetReadsFieldsAndDrawsAnOutcome) {
  DefEvents(0);
  // The last three numbers are the outcome weights. With 0, 0, 5 each draw must give outcome 2,
  // while event 2 has no weight at all and gives -1.
  DefEvent(1, 2, 3, 0, 0, 4, -1, 0, 0, 5);
  DefEvent(2, 2, 3, 0, 0, 4, -1, 0, 0, 0);
  // rName rId rFlag rQueue rPrio rPlace rIcon rAux rW0 rW1 rW2 rOutcome rIndex rRand
  const std::string get = "0x21, 300, 310, 311, 312, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322";
  // Register 321 is the event index to read, and 322 holds the random state. The state must change
  // on each call even though the outcome is certain here.
  SetReg(321, 1);
  SetReg(322, 7);
  std::vector<int32_t> states;
  for (int i = 0; i < 3; ++i) {
    Evt(get);
    EXPECT_EQ(Reg(320), 2);
    states.push_back(Reg(322));
  }
  EXPECT_EQ(script::RegStrGet(e(), 300), "ev1");
  EXPECT_EQ(Reg(310), 1);
  EXPECT_EQ(Reg(311), 101);
  EXPECT_EQ(Reg(313), 4);
  EXPECT_EQ(Reg(314), 7);
  EXPECT_EQ(Reg(316), 9);
  EXPECT_EQ(Reg(319), 5);
  EXPECT_EQ(Reg(321), 1);
  EXPECT_NE(states[0], states[1]);
  EXPECT_NE(states[1], states[2]);

  SetReg(321, 2);
  Evt(get);
  EXPECT_EQ(Reg(320), -1);

  // A saved state repeats the outcomes.
  DefEvent(3, 2, 3, 0, 0, 0, -1, 3, 3, 3);
  std::vector<int32_t> a, b;
  for (auto* out : {&a, &b}) {
    SetReg(322, 4242);
    for (int i = 0; i < 12; ++i) {
      SetReg(321, 3);
      Evt(get);
      out->push_back(Reg(320));
    }
  }
  EXPECT_EQ(a, b);

  SetReg(321, 4);
  Evt(get);
  // Indexes 0 to 3 are defined. An index past them answers -1 in the index register, while a
  // negative one is raised to 0.
  EXPECT_EQ(Reg(321), -1);
  SetReg(321, -9);  // a negative index reads event 0
  Evt(get);
  EXPECT_EQ(Reg(321), 0);
}

TEST_F(EvtTest, EventSetWritesTheGivenFieldsOnly) {
  DefEvents(1);
  script::RegStrPut(e(), 400, 8, "renamed", 7);
  for (int k = 1; k <= 10; ++k) SetReg(410 + k, 1000 + k);
  // Each argument names the register a field is taken from, and -1 leaves the field as it is.
  // Duration has no place in this list, so it stays 0.
  Evt("0x22, 1, 400, 411, -1, 413, 414, 415, 416, 417, 418, 419, 420");
  const EvtEvent& ev = e().calendar.Evt.Events[1];
  EXPECT_STREQ(ev.Name, "renamed");
  EXPECT_EQ(ev.Id, 1001);
  EXPECT_EQ(ev.FlagReg, 101);  // kept
  EXPECT_EQ(ev.Aux, 1007);     // from the 8th register
  EXPECT_EQ(ev.Weight[2], 1010);
  EXPECT_EQ(ev.Duration, 0);
  Evt("0x22, 2, 400, 411");  // past the defined events
  Evt("0x22, -1, 400, 411");
  EXPECT_EQ(e().calendar.Evt.EventNum, 2);
  EXPECT_EQ(e().calendar.Evt.Events[0].Id, 0);
}

TEST_F(EvtTest, FindPackAndUnpack) {
  DefEvents(2);
  // The -1 marks the side to be filled in: first an index found from id 2, then the id of index 1.
  // An index with no event, 77, leaves the id at -1.
  SetReg(10, -1);
  SetReg(11, 2);
  Evt("0x27, 10, 11");
  EXPECT_EQ(Reg(10), 2);
  SetReg(10, 1);
  SetReg(11, -1);
  Evt("0x27, 10, 11");
  EXPECT_EQ(Reg(11), 1);
  SetReg(10, 77);
  SetReg(11, -1);
  Evt("0x27, 10, 11");
  EXPECT_EQ(Reg(11), -1);

  // The four arguments after the target replace its bytes from the lowest up, using the low byte
  // of each source register. So 0x1AA gives 0xAA, 0x0B goes into the third byte, and the two -1
  // arguments keep 0x33 and 0x11.
  SetReg(20, 0x11223344);
  SetReg(21, 0x1AA);
  SetReg(22, 0x0B);
  Evt("0x23, 20, 21, -1, 22, -1");
  EXPECT_EQ(static_cast<uint32_t>(Reg(20)), 0x110B33AAu);
  Evt("0x24, 20, 30, 31, 32, 33");
  EXPECT_EQ(Reg(30), -86);  // 0xAA sign-extended
  EXPECT_EQ(Reg(31), 0x33);
  EXPECT_EQ(Reg(32), 0x0B);
  EXPECT_EQ(Reg(33), 0x11);

  SetReg(102, 0x7F000000);
  SetReg(23, 1);
  // Sub-codes 0x25 and 0x26 do the same on an event's flag register, found through the event
  // index: event 2 uses register 102. Its top byte survives the write and is read back as 0x7F.
  Evt("0x25, 2, 23, -1, -1, -1");
  EXPECT_EQ(Reg(102), 0x7F000001);
  Evt("0x26, 2, -1, -1, -1, 34");
  EXPECT_EQ(Reg(34), 0x7F);
}

TEST_F(EvtTest, RankOrdersLargestFirstWithTiesToTheLowerPosition) {
  const int32_t v[] = {5, 9, 9, 1};
  for (int i = 0; i < 4; ++i) SetReg(500 + i, v[i]);
  Evt("0xF8, 510, 500, 4, 0");
  // The output lists source positions, not values: the two 9s at positions 1 and 2, then the 5 at
  // 0 and the 1 at 3.
  EXPECT_EQ((std::vector<int32_t>{Reg(510), Reg(511), Reg(512), Reg(513)}), (std::vector<int32_t>{1, 2, 0, 3}));

  // An excluded position and values of -999999 or less are never ranked.
  SetReg(503, -999999);
  Evt("0xF8, 520, 500, 4, 0x20");  // bit of position 1
  // Ranks with no value left to fill them are written as -1.
  EXPECT_EQ((std::vector<int32_t>{Reg(520), Reg(521), Reg(522), Reg(523)}), (std::vector<int32_t>{2, 0, -1, -1}));

  SetReg(530, 55);
  Evt("0xF8, 530, 500, 0, 0");
  EXPECT_EQ(Reg(530), 55);
  for (int i = 0; i < 12; ++i) SetReg(540 + i, 77);
  Evt("0xF8, 540, 500, 12, 0");  // n is cut to 8
  EXPECT_EQ(Reg(548), 77);
  Evt("0xF8, 4048, 4046, 8, 0");  // the bank's end bounds both ranges
  // The results start at 4048 and the bank ends at 4049, so two ranks are stored and the rest are
  // dropped.
  EXPECT_EQ(Reg(4049), 1);
}

TEST_F(EvtTest, DatesNeedTheCalendarAndReadTodayByMask) {
  SetReg(10, 123);
  // The calendar has not been started yet, so the register keeps its 123. Sub-code 0 starts it and
  // 0x1F ends it again further down.
  Evt("0x42, 10, 0x7");
  EXPECT_EQ(Reg(10), 123);
  Evt("0");
  // Each set mask bit writes its field to the next free register, from the lowest bit up. Bits 0
  // to 2 are year, month and day, and bit 10 is the weekday name.
  Evt("0x42, 10, 0x407");
  EXPECT_EQ(Reg(10), 2005);
  EXPECT_EQ(Reg(11), 3);
  EXPECT_EQ(Reg(12), 15);
  EXPECT_EQ(script::RegStrGet(e(), 13), WeekdayNames[2]);  // a Tuesday
  EXPECT_EQ(Reg(14), 0);

  Evt("0x42, 20, 0x2B08");  // day of week, rokuyo index, category, rokuyo name, day difference
  EXPECT_EQ(Reg(20), 2);
  ASSERT_GE(Reg(21), 0);
  ASSERT_LT(Reg(21), 6);
  EXPECT_EQ(script::RegStrGet(e(), 23), RokuyoNames[Reg(21)]);
  // A name takes two registers, here 23 and 24, so the day difference lands in 25. It is today
  // minus the viewed day, 15 - 31 = -16; bit 31 of the next mask reads that viewed date.
  EXPECT_EQ(Reg(25), -16);
  Evt("0x42, 30, 0x80000007");
  EXPECT_EQ((std::vector<int32_t>{Reg(30), Reg(31), Reg(32)}), (std::vector<int32_t>{2005, 3, 31}));

  Evt("0x1F");
  SetReg(40, 9);
  Evt("0x42, 40, 0x1");
  EXPECT_EQ(Reg(40), 9);
}

TEST_F(EvtTest, DateSetRecomputesTheDayOfWeek) {
  Evt("0");
  SetReg(10, 2005);
  SetReg(11, 4);
  SetReg(12, 1);
  Evt("0x41, 10, 0x0F");  // the day of week register is not consumed, only read back
  EXPECT_EQ(Reg(13), 5);  // 2005-04-01 is a Friday
  EXPECT_EQ(e().calendar.Cal.Today.Date.DayOfWeek, 5);
  SetReg(10, 2005);
  SetReg(11, 2);
  SetReg(12, 30);  // carries into March
  Evt("0x41, 10, 0x0F");
  // February 30 is two days past the 28 days of February 2005, so the registers come back as March
  // 2, a Wednesday.
  EXPECT_EQ((std::vector<int32_t>{Reg(10), Reg(11), Reg(12), Reg(13)}), (std::vector<int32_t>{2005, 3, 2, 3}));
  // Packed writing skips bit 3: hour from the 4th register.
  SetReg(20, 2006);
  SetReg(21, 13);
  Evt("0x41, 20, 0x11");
  EXPECT_EQ(Reg(20), 2006);
  EXPECT_EQ(Reg(21), 13);
  EXPECT_EQ(e().calendar.Cal.Today.Date.Hour, 13);
  Evt("0x41, -1, 0x1");  // needs a register
  EXPECT_EQ(e().calendar.Cal.Today.Date.Year, 2006);
}

TEST_F(EvtTest, DateMoveShiftsViewAndTodayWithCarries) {
  Evt("0");
  // Written packed (year, month, day, hour, minute), read back with the day of week.
  const int32_t start[5] = {2005, 3, 15, 0, 0};
  for (int k = 0; k < 5; ++k) SetReg(10 + k, start[k]);
  // The last three numbers move the view by days, today by days and today by minutes. Ninety
  // minutes past midnight on the 16th gives 01:30.
  Evt("0x40, 10, 0x3F, 1, 1, 90");  // today 2005-03-16 01:30 (Wednesday)
  EXPECT_EQ((std::vector<int32_t>{Reg(10), Reg(11), Reg(12), Reg(13), Reg(14), Reg(15)}),
            (std::vector<int32_t>{2005, 3, 16, 3, 1, 30}));
  Evt("0x42, 20, 0x80000004");
  EXPECT_EQ(Reg(20), 1);  // the view moved to April 1st
  // Two hours back from 01:30 crosses midnight, so the day drops to the 15th.
  Evt("0x40, -1, 0, 0, 0, -120");
  EXPECT_EQ(e().calendar.Cal.Today.Date.Day, 15);
  EXPECT_EQ(e().calendar.Cal.Today.Date.Hour, 23);
  // Sums past a 16-bit field carry on instead of wrapping.
  Evt("0x40, -1, 0, 0, 0, 50000");  // 34 days, 17 hours, 20 minutes
  // The reference stays bound to the engine's date, so the checks after the later moves see the
  // new values.
  const SystemTime& t = e().calendar.Cal.Today.Date;
  EXPECT_EQ((std::vector<int>{t.Year, t.Month, t.Day, t.Hour, t.Minute}), (std::vector<int>{2005, 4, 19, 16, 50}));
  Evt("0x40, -1, 0, 40000, 0, 0");
  // 40000 days are about 109.5 years, which takes the view from April 2005 into 2114.
  EXPECT_EQ(e().calendar.Cal.View[0].Date.Year, 2114);
  Evt("0x40, -1, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF");
  EXPECT_EQ(t.Year, 9999);
  EXPECT_EQ(t.Month, 12);
  EXPECT_EQ(t.Day, 31);
  // The last registers of the bank: fields past its end are dropped.
  Evt("0x42, 4048, 0x7");
  EXPECT_EQ(Reg(4048), 9999);
  EXPECT_EQ(Reg(4049), 12);
}

TEST_F(EvtTest, RandStateReadsAndReseeds) {
  e().script.RandomState = 0xABCD;
  Evt("0x20, 10, 0");
  EXPECT_EQ(Reg(10), 0xABCD);
  Evt("0x20, -1, 1");
  // The read after reseeding must match the engine's own state, whatever the new seed is.
  Evt("0x20, 11, 0");
  EXPECT_EQ(static_cast<uint32_t>(Reg(11)), e().script.RandomState);
}

TEST_F(EvtTest, ReplayReadsOnlyTheSubCode) {
  DefEvents(1);
  UseScript("x");
  // Setting this bit while the replay context equals the current one makes the command do nothing.
  // Clearing the bit alone is enough for the same call to work again.
  e().core.SysState |= 0x800;
  e().saves.ReplayContext = e().script.CurContext;
  Evt("0x18, 2, 1");
  EXPECT_EQ(Q().QueueLen[2], 0);
  e().core.SysState &= ~0x800u;
  Evt("0x18, 2, 1");
  EXPECT_EQ(Q().QueueLen[2], 1);
}

TEST_F(EvtTest, WithoutAMapScreenTheMapSubCodesFindNothing) {
  SetReg(10, 0x100);
  for (int k = 11; k < 16; ++k) SetReg(k, 5);
  Evt("0xF0");
  Evt("0xF2, 10, 11, 12, 13, 14, 15");
  // Register 10 keeps its value, and the five result registers are set to -1 instead of holding
  // their old 5s.
  EXPECT_EQ((std::vector<int32_t>{Reg(10), Reg(11), Reg(12), Reg(13), Reg(14), Reg(15)}),
            (std::vector<int32_t>{0x100, -1, -1, -1, -1, -1}));
  SetReg(20, 0x1000059);  // phase 0x100, counter 89
  Evt("0xF1, 20, 0, 0, 0, -1");
  // The low half counts calls and the high half is the phase. Counter 89 completes the phase, so
  // 0x100 moves on to 0x101 and the counter restarts at 0.
  EXPECT_EQ(Reg(20), 0x1010000);
  Evt("0xF1, 20, 0, 0, 0, -1");  // odd phases stay
  EXPECT_EQ(Reg(20), 0x1010000);
}

}  // namespace
}  // namespace tavo::calendar
