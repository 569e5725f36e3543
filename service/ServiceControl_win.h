// The service program's own installation and control through the service
// control manager, and its service role (ServiceMain and the control handler).
// Every failing call passes silently; callers show the resulting state.
#pragma once
#include <cstdint>

// The service's current state (1 to 7), or 0 when it is not installed or
// cannot be queried.
uint32_t QueryServiceState(const char* name);
// Creates the auto-start LocalSystem service with its binary path in double
// quotes, then starts it.
void InstallService(const char* name, const char* displayName, const char* path);
// Sets the description of "MorvaithSvc", where the platform offers it.
void SetServiceDescription(const char* text);
// Sends stop and waits while the service reports progress; true when it ended stopped.
bool StopServiceAndWait(const char* name);
// Sends stop (ignoring the result) and marks the service for deletion.
void RemoveService(const char* name);
// True when the service exists but is marked for deletion: it goes once the
// last program that holds a handle on it (the Services console, a
// monitoring tool) lets go, and until then no service of its name can be
// created.
bool IsMarkedForDeletion(const char* name);
// Waits until no service of that name exists, at most timeoutMs; true when
// it has gone.
bool WaitUntilRemoved(const char* name, uint32_t timeoutMs);
// Runs the service control dispatcher; returns when the service has stopped.
void RunServiceDispatcher();
