// The applet's memory and network meters: memory load, the interface list
// and the rates of the chosen interface. All run on the window's thread.
#pragma once
#include <windows.h>
#include <iphlpapi.h>

#include <cstdint>
#include <vector>

// The platform's interface rows, in the order the platform returns them.
using TMIBIfArray = std::vector<MIB_IFROW>;

// Percentage of physical memory in use, 0..100.
uint32_t GetMemoryLoad();

// Fills table with the current interface rows; empty when they cannot be read.
void GetInterfaceTable(TMIBIfArray& table);

// Down and up rate in bytes per second since the last call of the interface
// ifIndex (dwIndex of its row), timed by QuerySystemClock; both 0.0 until two
// earlier calls have recorded the time and the counters, and while the clock
// cannot be read.
void GetNetworkRates(uint32_t ifIndex, double& down, double& up);

// Forgets the counters when another interface is chosen, so the next reading
// is 0.0 and real rates follow from the one after it.
void ResetNetworkCounters();
