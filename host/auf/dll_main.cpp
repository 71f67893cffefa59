// The module's context is released when the host frees the library, so that
// loading and unloading it again loses no memory. At process exit the system
// takes everything back anyway.
#include <windows.h>

#include "host/auf/func_proc.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) varnel::auf::release_module_context();
    return TRUE;
}
