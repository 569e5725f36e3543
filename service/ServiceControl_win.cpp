/*
 * Installs, queries, stops and removes the service through the service control manager, and also
 * plays the service role itself. Each controller function opens the manager and the service with
 * only the rights it needs, holding them in tServiceHandle objects, and returns quietly on any
 * failure. ServiceState is shared. QueryServiceState stores each queried status in it, while
 * ServiceMain and ServiceControlHandler keep the running service's own status there and report it
 * through StatusHandle. RunServiceDispatcher hands ServiceMain to the dispatcher; the handler only
 * sets flags and state, while ServiceWorker does the work.
 */
#include "service/ServiceControl_win.h"

#include <windows.h>

#include <string>

#include "common/ProcAddress_win.h"
#include "service/ServiceMessages.h"
#include "service/ServiceOptions.h"
#include "service/ServiceState_win.h"
#include "service/WinHandle_win.h"

namespace {

// Holds both the last status QueryServiceState read and, in the service process, the status
// ServiceMain reports.
SERVICE_STATUS ServiceState{};
SERVICE_STATUS_HANDLE StatusHandle = nullptr;

// Longest time StopServiceAndWait waits for a service that keeps reporting
// the same progress, so that a hung service cannot hang its controller.
constexpr DWORD kStopWaitLimitMs = 60000;

void ReportStatus() { SetServiceStatus(StatusHandle, &ServiceState); }

void WINAPI ServiceControlHandler(DWORD control) {
  // Applies the outcome field by field; a NewState of 0 leaves the current state as it is, and
  // nothing is reported unless Report is set.
  const tControlOutcome outcome = OutcomeOfControl(control);
  if (outcome.SetStop) StopRequested = true;
  if (outcome.SetPause) PauseRequested = true;
  if (outcome.ClearPause) PauseRequested = false;
  if (outcome.NewState != 0) ServiceState.dwCurrentState = outcome.NewState;
  if (outcome.Report) ReportStatus();
}

void WINAPI ServiceMain(DWORD, LPSTR*) {
  StatusHandle = RegisterServiceCtrlHandlerA(kServiceName, ServiceControlHandler);
  if (StatusHandle == nullptr) return;
  // The record is cleared because a QueryServiceState call in this process may have left another
  // status in it.
  ServiceState = SERVICE_STATUS{};
  ServiceState.dwServiceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
  ServiceState.dwCurrentState = SERVICE_START_PENDING;
  ServiceState.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
  ServiceState.dwWaitHint = 1000;
  ReportStatus();

  // The flags are cleared before RUNNING is reported, so a stop or pause that arrives once running
  // is not lost.
  StopRequested = false;
  PauseRequested = false;
  ServiceState.dwCurrentState = SERVICE_RUNNING;
  ReportStatus();
  try {
    ServiceWorker();
  } catch (...) {
    // Nothing may leave the service entry; the stopped status follows.
  }
  // STOPPED is reported whether ServiceWorker returned or threw, so the manager never sees the
  // service hang in RUNNING.
  ServiceState.dwCurrentState = SERVICE_STOPPED;
  ReportStatus();
}

}  // namespace

uint32_t QueryServiceState(const char* name) {
  tServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return 0;
  tServiceHandle service(OpenServiceA(manager.get(), name, SERVICE_QUERY_STATUS));
  if (!service) return 0;
  // Zero can mean not installed, no manager access or a failed query; all three read as absent.
  if (!QueryServiceStatus(service.get(), &ServiceState)) return 0;
  return ServiceState.dwCurrentState;
}

void InstallService(const char* name, const char* displayName, const char* path) {
  tServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return;
  // Quoted, so that a path with spaces cannot start another program placed
  // on a prefix of it.
  const std::string binaryPath = std::string("\"") + path + "\"";
  // No account is given, so the service runs as LocalSystem; if creation fails, for example
  // because the name exists, nothing is started.
  tServiceHandle service(CreateServiceA(manager.get(), name, displayName, SERVICE_ALL_ACCESS,
                                        SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                        SERVICE_ERROR_IGNORE, binaryPath.c_str(), nullptr,
                                        nullptr, nullptr, nullptr, nullptr));
  if (!service) return;
  StartServiceA(service.get(), 0, nullptr);
}

void SetServiceDescription(const char* text) {
  typedef BOOL(WINAPI * tChangeConfig2)(SC_HANDLE, DWORD, LPVOID);
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  if (advapi == nullptr) return;
  tChangeConfig2 change = nullptr;
  // The function is looked up at run time, so on a system without it the description is simply
  // skipped.
  if (!ResolveProc(advapi, "ChangeServiceConfig2A", change)) return;
  tServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return;
  tServiceHandle service(OpenServiceA(manager.get(), kServiceName, SERVICE_ALL_ACCESS));
  if (!service) return;
  // SERVICE_DESCRIPTIONA takes a writable pointer, hence the copy of text into a local string.
  std::string description(text);
  SERVICE_DESCRIPTIONA info{&description[0]};
  change(service.get(), SERVICE_CONFIG_DESCRIPTION, &info);
}

bool StopServiceAndWait(const char* name) {
  tServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  tServiceHandle service(OpenServiceA(manager.get(), name, SERVICE_STOP | SERVICE_QUERY_STATUS));
  if (!service) return false;
  SERVICE_STATUS status{};
  if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) return false;
  if (!QueryServiceStatus(service.get(), &status)) return false;
  const DWORD start = GetTickCount();
  while (status.dwCurrentState != SERVICE_STOPPED) {
    const DWORD checkPoint = status.dwCheckPoint;
    // A wait hint of 0 would spin; wait at least a tenth of a second.
    Sleep(status.dwWaitHint < 100 ? 100 : status.dwWaitHint);
    if (!QueryServiceStatus(service.get(), &status)) break;
    // The loop also ends when the checkpoint goes backwards, when a query fails, or after 60 s.
    // Unsigned tick subtraction keeps the elapsed time right across a GetTickCount wrap.
    if (status.dwCheckPoint < checkPoint) break;
    if (GetTickCount() - start > kStopWaitLimitMs) break;
  }
  return status.dwCurrentState == SERVICE_STOPPED;
}

void RemoveService(const char* name) {
  tServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return;
  tServiceHandle service(OpenServiceA(manager.get(), name, SERVICE_ALL_ACCESS));
  if (!service) return;
  SERVICE_STATUS status{};
  ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
  // DeleteService only marks the service; it goes once every handle on it is closed.
  DeleteService(service.get());
}

bool IsMarkedForDeletion(const char* name) {
  tServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  // Clearing the error first means the GetLastError checks below see only what these calls set.
  SetLastError(0);
  tServiceHandle service(OpenServiceA(manager.get(), name, SERVICE_CHANGE_CONFIG));
  if (!service) return GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE;
  // A change that changes nothing is refused for a service marked for deletion.
  if (ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
    return false;
  return GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE;
}

bool WaitUntilRemoved(const char* name, uint32_t timeoutMs) {
  constexpr DWORD kPollMs = 250;
  const DWORD start = GetTickCount();
  while (QueryServiceState(name) != 0) {
    // Polls every 250 ms and checks the timeout before each sleep. QueryServiceState also returns
    // 0 when the manager cannot be opened, which counts as gone here.
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(kPollMs);
  }
  return true;
}

void RunServiceDispatcher() {
  char name[sizeof kServiceName];
  // SERVICE_TABLE_ENTRYA takes a writable name, so the constant is copied into a local array.
  memcpy(name, kServiceName, sizeof name);
  SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  StartServiceCtrlDispatcherA(table);
}
