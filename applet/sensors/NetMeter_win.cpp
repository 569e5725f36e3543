/*
 * Implements the memory and network meters on the platform's calls. The memory load comes from
 * GlobalMemoryStatusEx, and the interface list from two GetIfTable calls. Rates come from one
 * file-scope TNetRateMeter fed by the system clock and by per-interface octet counters from
 * GetIfEntry. Because that meter is shared state, ResetNetworkCounters changes what the next
 * GetNetworkRates returns.
 */
#include "applet/sensors/NetMeter_win.h"

#include "applet/sensors/NetRates.h"
#include "common/CPUUnit_win.h"

#include <cstring>
#include <memory>

// The build fails if the platform's row layout differs from the size the row copies assume.
static_assert(sizeof(MIB_IFROW) == 860, "interface rows are 860 bytes");

namespace {

TNetRateMeter g_meter;

bool ReadIfCounters(uint32_t ifIndex, TIfCounters& counters) {
  MIB_IFROW row;
  std::memset(&row, 0, sizeof(row));
  row.dwIndex = ifIndex;
  // On failure the counters are left untouched and the meter is told the read failed.
  if (GetIfEntry(&row) != NO_ERROR) return false;
  counters.inOctets = row.dwInOctets;
  counters.outOctets = row.dwOutOctets;
  return true;
}

}  // namespace

uint32_t GetMemoryLoad() {
  MEMORYSTATUSEX status;
  std::memset(&status, 0, sizeof(status));
  status.dwLength = sizeof(status);
  GlobalMemoryStatusEx(&status);
  return status.dwMemoryLoad;
}

void GetInterfaceTable(TMIBIfArray& table) {
  table.clear();
  ULONG size = 0;
  // The first call only asks for the size. Requiring at least a DWORD keeps the subtraction below
  // from wrapping around.
  if (GetIfTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER || size < sizeof(DWORD)) return;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]());
  auto* ifTable = reinterpret_cast<MIB_IFTABLE*>(buffer.get());
  if (GetIfTable(ifTable, &size, FALSE) != NO_ERROR) return;
  // Never read past the buffer, whatever count the table claims.
  const size_t fits = (size - offsetof(MIB_IFTABLE, table)) / sizeof(MIB_IFROW);
  const size_t count = ifTable->dwNumEntries < fits ? ifTable->dwNumEntries : fits;
  table.assign(ifTable->table, ifTable->table + count);
}

void GetNetworkRates(uint32_t ifIndex, double& down, double& up) {
  const TNetSources sources{&QuerySystemClock, &ReadIfCounters};
  g_meter.Measure(sources, ifIndex, down, up);
}

void ResetNetworkCounters() { g_meter.ResetCounters(); }
