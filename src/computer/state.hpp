#pragma once
// ComputerState: the application-wide state of Computer use. Each field has its own lock (or is
// an atomic); no code path holds two of these locks at once.
#include <atomic>
#include <optional>
#include <set>
#include <string>

#include "computer/last_shot.hpp"
#include "computer/last_snapshot.hpp"
#include "computer/locked.hpp"

namespace velto::computer {

// Lower-case approval keys.
using ApprovalSet = std::set<std::string>;

struct ComputerState {
  Locked<ApprovalSet> temporary_approvals;  // "Allow for now"; memory only
  Locked<ApprovalSet> approvals;            // "Always allow"; mirrored in the approvals file
  Locked<Snapshot> snapshot;
  Locked<std::optional<LastShot>> last_shot;
  std::atomic<bool> paused{false};
};

}  // namespace velto::computer
