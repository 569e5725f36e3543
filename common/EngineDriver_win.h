#pragma once
// The sampling engine's driver back end, chosen once: "WinRing0.dll" when it
// loads and starts its driver (exactly as without PawnIO); otherwise PawnIO
// when its device opens and this processor's module file beside the program
// loads; otherwise none, and the engine stays idle. The choice and its log
// line are decided in PawnIoProtocol; this file only touches the system.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/DriverApi.h"
#include "common/Handle_win.h"
#include "common/PawnIoAccess.h"
#include "common/PawnIoProtocol.h"
#include "common/PawnIo_win.h"
#include "common/RegisterAccess.h"

// The user-mode instructions the PawnIO back end runs itself, on a given
// logical processor. The programs use the processor's own; a test of the
// back end may give the answers of a simulated processor.
struct tInstructionSource {
  bool (*Cpuid)(int32_t processor, uint32_t leaf, uint32_t regs[4]);
  bool (*ReadTsc)(int32_t processor, uint64_t* value);
};

class tEngineDriver {
 public:
  // libraryPath: full path or bare name of "WinRing0.dll"; null or empty when
  // the library was not found. instructions: null for the processor's own.
  explicit tEngineDriver(const char* libraryPath, const tInstructionSource* instructions = nullptr);
  ~tEngineDriver();
  tEngineDriver(const tEngineDriver&) = delete;
  tEngineDriver& operator=(const tEngineDriver&) = delete;

  tDriverBackEnd GetBackEnd() const { return BackEnd; }
  bool IsReady() const { return BackEnd != tDriverBackEnd::None; }
  // "Driver: PawnIO 2.2.0, module IntelMSR", or why no back end runs.
  const std::string& GetLogLine() const { return LogLine; }
  // The register table of the chosen back end; valid while this object lives.
  const tRegisterAccess& GetAccess() const { return Access; }
  // Receives one line per register call the driver refuses (PawnIO), on the
  // thread that reads the registers; may be null.
  void SetNotice(void (*notice)(const char* line)) { PawnIo.Notice = notice; }

 private:
  friend class tEngineProbe;
  bool BindWinRing0(const char* libraryPath, tWinRing0State& state);
  void UsePawnIo(const tInstructionSource& instructions, tPawnIoModule module);
  static uint32_t ExecutePinned(void* context, int32_t processor, const char* function,
                                const uint64_t* args, size_t argCount, uint64_t* results,
                                size_t resultCount);

  tDriverBackEnd BackEnd = tDriverBackEnd::None;
  std::string LogLine;
  tRegisterAccess Access{};

  // WinRing0
  tUniqueModule Library;
  tDriverApi Api{};
  bool LibraryOpened = false;  // InitializeOls was called: DeinitializeOls is due
  tDriverAccess LibraryAccess;

  // PawnIO
  tPawnIoDevice Device;
  std::vector<uint8_t> ModuleBytes;
  tInstructionSource Instructions{};
  tPawnIoAccess PawnIo;
};
