/*
 * Runs the CPU sampler on Windows. The constructor takes a register back end, identifies the
 * processor, reads its start-up registers and starts a thread that calls RunPass about once a
 * second. The destructor stops that thread before it releases the driver and the wake event that
 * the loop uses.
 */
#include "common/CPUUnit_win.h"

#include "common/DecimalSeparator_win.h"

namespace {

// The performance counter, read with the thread pinned to processor 0.
bool ReadCounterOnFirstProcessor(int64_t* counter) {
  // Mask 1 is processor 0. A zero return means the mask was not set, so no counter is read.
  const DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), 1);
  if (previous == 0) return false;
  LARGE_INTEGER value;
  const bool ok = QueryPerformanceCounter(&value) != 0;
  SetThreadAffinityMask(GetCurrentThread(), previous);
  if (ok) *counter = value.QuadPart;
  return ok;
}

}  // namespace

int32_t GetProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<int32_t>(info.dwNumberOfProcessors);
}

tCPUThread::tCPUThread(const char* libraryPath, tDebugCallback callback)
    : tCPUThread(std::make_unique<tEngineDriver>(libraryPath), callback) {}

tCPUThread::tCPUThread(std::unique_ptr<tEngineDriver> driver, tDebugCallback callback,
                       tDebugCallback notice)
    : tCpuSampler(GetProcessorCount(), callback), Driver(std::move(driver)) {
  DecimalSeparator = UserDecimalSeparator();
  WakeEvent.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  if (!Driver) Driver = std::make_unique<tEngineDriver>(nullptr);
  Driver->SetNotice(notice);
  if (!Driver->IsReady() || !WakeEvent) return;

  // Identify sets Generation, and ReadStartupRegisters chooses its reads by it, so this order is
  // needed.
  Identify(Driver->GetAccess());
  ReadStartupRegisters(Driver->GetAccess());
  LARGE_INTEGER frequency;
  if (QueryPerformanceFrequency(&frequency)) PerformanceFrequency = frequency.QuadPart;

  // Created suspended, so the loop starts only after its handle has been checked.
  Thread.reset(new tThread(CREATE_SUSPENDED, tThreadMethod{this, &tCPUThread::SamplingLoop}));
  if (!Thread->Handle()) {
    Thread.reset();
    return;
  }
  Thread->Resume();
}

tCPUThread::~tCPUThread() {
  if (Thread) {
    // Also stops an owner that forgot Terminate, instead of waiting forever.
    Thread->Terminate();
    // Wakes the one-second wait so the loop sees Terminated at once. Driver is freed only after
    // the thread ends, because each pass reads through it.
    SetEvent(WakeEvent.get());
    Thread->WaitFor(INFINITE);
    Thread.reset();
  }
  Driver.reset();
  WakeEvent.reset();
}

void tCPUThread::Terminate() {
  if (Thread) Thread->Terminate();
}

void tCPUThread::SamplingLoop(void* object, tThread& thread) {
  tCPUThread& self = *static_cast<tCPUThread*>(object);
  while (!thread.Terminated) {
    self.RunPass(self.Driver->GetAccess(), &ReadCounterOnFirstProcessor);
    WaitForSingleObject(self.WakeEvent.get(), 1000);
  }
}
