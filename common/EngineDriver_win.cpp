/*
 * Picks the register back end once, at construction: the processor's own CPUID names the PawnIO
 * module this processor needs, ChooseDriverBackEnd runs the WinRing0 and PawnIO attempts through
 * tEngineProbe, and the winner's register table is filled. WinRing0 gets pinned library CPUID and
 * PCI locking hooks; PawnIO gets hooks that pin the thread for each call and run CPUID and RDTSC
 * in user mode. Both share one named system mutex for PCI configuration accesses.
 */
#include "common/EngineDriver_win.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <cstring>

#include "common/CpuIdent.h"
#include "common/ProcAddress_win.h"
#include "common/ProgramFiles_win.h"

namespace {

// Fills the table from the library. Every entry point a pass may call must be
// there; a library without one of them is not used at all.
bool BindDriver(HMODULE library, tDriverApi& api) {
  // Each lookup runs even after an earlier one failed (ok comes last in every &&), so every entry
  // point present gets resolved.
  bool ok = ResolveProc(library, "InitializeOls", api.InitializeOls);
  ok = ResolveProc(library, "IsCpuid", api.IsCpuid) && ok;
  ok = ResolveProc(library, "Cpuid", api.Cpuid) && ok;
  ok = ResolveProc(library, "RdmsrEx", api.RdmsrEx) && ok;
  ok = ResolveProc(library, "WrmsrEx", api.WrmsrEx) && ok;
  ok = ResolveProc(library, "RdtscEx", api.RdtscEx) && ok;
  ok = ResolveProc(library, "FindPciDeviceById", api.FindPciDeviceById) && ok;
  ok = ResolveProc(library, "ReadPciConfigDword", api.ReadPciConfigDword) && ok;
  ok = ResolveProc(library, "WritePciConfigDword", api.WritePciConfigDword) && ok;
  ResolveProc(library, "DeinitializeOls", api.DeinitializeOls);  // optional: skipped when missing
  return ok;
}

// CPUID on one logical processor: the library's Cpuid runs where the calling
// thread runs, so the thread is pinned around it.
bool PinnedLibraryCpuid(const tDriverApi& api, int32_t processor, uint32_t leaf, uint32_t regs[4]) {
  // The pin holds until return; an unpinned thread gives false rather than an answer from another
  // processor.
  tProcessorPin pin(processor);
  return pin.Pinned() && api.Cpuid(leaf, &regs[0], &regs[1], &regs[2], &regs[3]) != 0;
}

// The processor's own instructions, on the processor asked for.
bool OwnCpuid(int32_t processor, uint32_t leaf, uint32_t regs[4]) {
  tProcessorPin pin(processor);
  if (!pin.Pinned()) return false;
  unsigned int a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, 0, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
  return true;
}

bool OwnTsc(int32_t processor, uint64_t* value) {
  tProcessorPin pin(processor);
  if (!pin.Pinned()) return false;
  *value = __rdtsc();
  return true;
}

const tInstructionSource kOwnInstructions = {&OwnCpuid, &OwnTsc};

// The mutex other monitoring programs take around PCI configuration
// accesses, waited for at most this long; a pass that does not get it reads
// nothing there. Opened once, when first needed, for the process's lifetime.
constexpr char kPciMutexName[] = "Global\\Access_PCI";
constexpr DWORD kPciMutexWaitMs = 100;

HANDLE PciMutex() {
  // A function-local static is created on the first call only, with thread-safe initialization; a
  // failed creation stays null, and LockPci then fails on every call.
  static const tUniqueHandle mutex(CreateMutexA(nullptr, FALSE, kPciMutexName));
  return mutex.get();
}

bool LockPci() {
  if (PciMutex() == nullptr) return false;
  const DWORD result = WaitForSingleObject(PciMutex(), kPciMutexWaitMs);
  // WAIT_ABANDONED still grants ownership, so a program that ended while holding the mutex does
  // not lock passes out; a timeout gives false.
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void UnlockPci() { ReleaseMutex(PciMutex()); }
bool LockPciOf(void*) { return LockPci(); }
void UnlockPciOf(void*) { UnlockPci(); }

// The module this processor needs, from the CPUID instruction (no driver).
tPawnIoModule ModuleOfThisProcessor(const tInstructionSource& instructions) {
  uint32_t leaf0[4] = {}, leaf1[4] = {};
  if (!instructions.Cpuid(0, 0, leaf0) || !instructions.Cpuid(0, 1, leaf1))
    return tPawnIoModule::None;
  char vendor[12];
  std::memcpy(vendor, &leaf0[1], 4);
  std::memcpy(vendor + 4, &leaf0[3], 4);
  std::memcpy(vendor + 8, &leaf0[2], 4);
  return SelectPawnIoModule(vendor, DecodeCpu(vendor, leaf1[0], 1).Family);
}

}  // namespace

// The steps of the choice, against the system.
class tEngineProbe : public tBackEndProbe {
 public:
  tEngineProbe(tEngineDriver& driver, const char* libraryPath)
      : Driver(driver), LibraryPath(libraryPath) {}

  tWinRing0State ProbeWinRing0() override {
    tWinRing0State state = tWinRing0State::NotFound;
    Driver.BindWinRing0(LibraryPath, state);
    return state;
  }

  tPawnIoOpen OpenPawnIo(uint32_t& windowsError, uint32_t& version) override {
    return Driver.Device.Open(windowsError, version);
  }

  tModuleFile ReadModuleFile(tPawnIoModule module) override {
    return ReadPawnIoModuleFile(ProgramFolder() + PawnIoModuleFileName(module),
                                Driver.ModuleBytes);
  }

  uint32_t LoadModule(tPawnIoModule) override {
    // The bytes are cleared after the load, so the module image is not held once it is loaded.
    const uint32_t status = Driver.Device.LoadModule(Driver.ModuleBytes);
    Driver.ModuleBytes.clear();
    return status;
  }

 private:
  tEngineDriver& Driver;
  const char* LibraryPath;
};

bool tEngineDriver::BindWinRing0(const char* libraryPath, tWinRing0State& state) {
  // The state only moves forward: NotLoaded once a file exists, NotReady once every entry point is
  // bound, Ready once the driver starts.
  state = tWinRing0State::NotFound;
  if (libraryPath == nullptr || *libraryPath == 0) return false;
  Library.reset(LoadLibraryA(libraryPath));
  if (!Library) {
    // ERROR_MOD_NOT_FOUND means no such file and leaves NotFound; any other load error means a
    // file is there but could not be loaded.
    if (GetLastError() != ERROR_MOD_NOT_FOUND) state = tWinRing0State::NotLoaded;
    return false;
  }
  state = tWinRing0State::NotLoaded;
  if (!BindDriver(Library.get(), Api)) return false;
  state = tWinRing0State::NotReady;
  // Set before the initialization result is checked: once InitializeOls has been called, the
  // destructor owes DeinitializeOls even when it failed.
  LibraryOpened = true;
  if (Api.InitializeOls() == 0 || Api.IsCpuid() == 0) return false;
  state = tWinRing0State::Ready;
  return true;
}

uint32_t tEngineDriver::ExecutePinned(void* context, int32_t processor, const char* function,
                                      const uint64_t* args, size_t argCount, uint64_t* results,
                                      size_t resultCount) {
  const tEngineDriver& self = *static_cast<const tEngineDriver*>(context);
  tProcessorPin pin(processor);
  // An unpinned thread would run the module function on another processor, so the call is refused
  // with a status Call reports like any driver refusal.
  if (!pin.Pinned()) return kNtInvalidParameter;
  return self.Device.Execute(function, args, argCount, results, resultCount);
}

void tEngineDriver::UsePawnIo(const tInstructionSource& instructions, tPawnIoModule module) {
  // Kept in the object because the lambda hooks have no captures, so they can be plain function
  // pointers, and reach it only through the context.
  Instructions = instructions;
  PawnIo.Module = module;
  PawnIo.Hooks.Context = this;
  PawnIo.Hooks.Execute = &ExecutePinned;
  PawnIo.Hooks.Cpuid = [](void* context, int32_t processor, uint32_t leaf, uint32_t regs[4]) {
    return static_cast<tEngineDriver*>(context)->Instructions.Cpuid(processor, leaf, regs);
  };
  PawnIo.Hooks.ReadTsc = [](void* context, int32_t processor, uint64_t* value) {
    return static_cast<tEngineDriver*>(context)->Instructions.ReadTsc(processor, value);
  };
  PawnIo.Hooks.LockPci = &LockPciOf;
  PawnIo.Hooks.UnlockPci = &UnlockPciOf;
  // Access points into PawnIo, so this object must stay where it is; copying is deleted.
  Access = MakePawnIoAccess(PawnIo);
}

tEngineDriver::tEngineDriver(const char* libraryPath, const tInstructionSource* instructions) {
  const tInstructionSource& own = instructions != nullptr ? *instructions : kOwnInstructions;
  const tPawnIoModule module = ModuleOfThisProcessor(own);
  tEngineProbe probe(*this, libraryPath);
  const tBackEndChoice choice = ChooseDriverBackEnd(probe, module);
  BackEnd = choice.BackEnd;
  LogLine = choice.LogLine;
  // The probe may have opened the device even when WinRing0 won or nothing did; only the chosen
  // back end keeps it.
  if (BackEnd != tDriverBackEnd::PawnIo) Device.Close();
  if (BackEnd == tDriverBackEnd::None) return;

  if (BackEnd == tDriverBackEnd::WinRing0) {
    LibraryAccess.Api = &Api;
    LibraryAccess.Hooks.PinnedCpuid = &PinnedLibraryCpuid;
    LibraryAccess.Hooks.LockPci = &LockPci;
    LibraryAccess.Hooks.UnlockPci = &UnlockPci;
    Access = MakeDriverAccess(LibraryAccess);
  } else {
    UsePawnIo(own, module);
  }
}

tEngineDriver::~tEngineDriver() {
  Device.Close();
  if (LibraryOpened && Api.DeinitializeOls != nullptr) Api.DeinitializeOls();
  // The library is released last, after its DeinitializeOls has run.
  Library.reset();
}
