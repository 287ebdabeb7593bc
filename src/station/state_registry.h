// The program's state in one place: every part of VORDA53 keeps its state
// in plain structs, one per module, each with reset(); this table lists them
// all with the folder that owns them, and reset_program_state() puts every
// one back to its start-up value. Start-up and every test fixture call it,
// so no state leaks from one run or test into the next.
//
// A new module with state: declare its struct (with reset()) and the one
// global in the module's header, then add a row to kProgramState in
// state_registry.cpp, under its folder. A struct missing from the table is
// not reset between tests.
#pragma once
#include <span>

namespace vorda {

struct StatePart {
  const char* owner;  // the folder under src/ whose code owns the struct
  const char* name;   // the global that holds it
  void (*reset)();
};

// Every row, lowest layer first.
std::span<const StatePart> program_state_parts();

// Every struct of the table back to its start-up value.
void reset_program_state();

}  // namespace vorda
