/*
 * Maps command-line option words to service actions, Windows state codes to display names, a
 * Windows version to an accept or reject decision, and a service control code to the state changes
 * it asks for. Option matching compares a hash of the lowercased argument with hashes fixed at
 * compile time, so the words themselves are not kept at run time.
 */
#include "service/ServiceOptions.h"

#include <string>

#include "common/Fnv1a.h"
#include "common/Text.h"

namespace {

struct tOptionRow {
  uint32_t Hash;
  tServiceAction Action;
};

// Two option words per action; the program keeps only their hashes.
constexpr tOptionRow kOptions[] = {
    {Fnv1a("-install"), tServiceAction::InstallAndStart},
    {Fnv1a("/install"), tServiceAction::InstallAndStart},
    {Fnv1a("-debug"), tServiceAction::ConsoleDiagnostics},
    {Fnv1a("/debug"), tServiceAction::ConsoleDiagnostics},
    {Fnv1a("-uninstall"), tServiceAction::StopAndRemove},
    {Fnv1a("/uninstall"), tServiceAction::StopAndRemove},
};
// Each assert pins two rows' compile-time hashes to fixed constants, so a changed option word or
// hash function stops the build instead of silently breaking matching.
static_assert(kOptions[0].Hash == 0x18E098EBu && kOptions[1].Hash == 0xD487C1C5u, "install hashes");
static_assert(kOptions[2].Hash == 0x8C4B376Fu && kOptions[3].Hash == 0xDE73A6C9u, "debug hashes");
static_assert(kOptions[4].Hash == 0xE67386FAu && kOptions[5].Hash == 0xCC3853B8u, "remove hashes");

// Indexed by the state code given to StatusName; entry 0 is also the fallback for any code past
// the end.
constexpr const char* kStatusNames[] = {
    "not installed",         "SERVICE_STOPPED",          "SERVICE_START_PENDING",
    "SERVICE_STOP_PENDING",  "SERVICE_RUNNING",          "SERVICE_CONTINUE_PENDING",
    "SERVICE_PAUSE_PENDING", "SERVICE_PAUSED",
};

}  // namespace

uint32_t OptionHash(const char* text) { return Fnv1a(text); }

tServiceAction ActionForOption(const char* argument) {
  // Lowercasing first makes "/INSTALL" and "/install" give one hash; the first row with an equal
  // hash wins, and no match gives None.
  const uint32_t hash = OptionHash(LowerText(argument).c_str());
  for (const tOptionRow& row : kOptions) {
    if (row.Hash == hash) return row.Action;
  }
  return tServiceAction::None;
}

const char* StatusName(uint32_t state) {
  // Example: state 4 gives "SERVICE_RUNNING"; 8 or any larger value gives "not installed".
  if (state >= sizeof kStatusNames / sizeof kStatusNames[0]) return kStatusNames[0];
  return kStatusNames[state];
}

bool WindowsVersionAccepted(bool isNt, uint32_t major, uint32_t minor, bool servicePackKnown,
                            uint32_t servicePackMajor) {
  if (!isNt) return false;
  // Version 5 is accepted only as 5.1 with a known service pack of at least 2; 5.0, 5.2 and 5.1
  // without a known pack are rejected, as is anything below 5.
  if (major == 5) return minor == 1 && servicePackKnown && servicePackMajor >= 2;
  return major >= 6;
}

tControlOutcome OutcomeOfControl(uint32_t control) {
  tControlOutcome outcome;
  // Each case sets only its own flags and leaves the rest of tControlOutcome as constructed;
  // interrogate asks only for a report, and unknown codes return the outcome untouched.
  switch (control) {
    case 1:  // stop
      outcome.SetStop = true;
      outcome.Report = true;
      outcome.NewState = kStateStopPending;
      break;
    case 2:  // pause: reported at once, without a pause-pending phase
      outcome.SetPause = true;
      outcome.Report = true;
      outcome.NewState = kStatePaused;
      break;
    case 3:  // continue
      outcome.ClearPause = true;
      outcome.Report = true;
      outcome.NewState = kStateRunning;
      break;
    case 4:  // interrogate
      outcome.Report = true;
      break;
    case 5:  // shutdown: handled although not announced
      outcome.SetStop = true;
      break;
    default:
      break;
  }
  return outcome;
}
