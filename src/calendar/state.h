// State of the calendar subsystem, owned by the engine instance.
#pragma once

namespace tavo::calendar {

struct State {};

}  // namespace tavo::calendar
