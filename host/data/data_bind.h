// The data folder's classes for scripts. This folder sits below the script runtime, so it
// cannot add a registrar of its own: the folder that owns the instance (host/logic, through
// Premier) calls these from its registrar.
#pragma once

struct lua_State;

namespace lt {

// TimerManager, its timers (Timer) and their events (TimerEvent).
void BindTimerManager(lua_State* L);
// CSVReader, DataTable, DataRow and StringConverter.
void BindCsvTables(lua_State* L);

}  // namespace lt
