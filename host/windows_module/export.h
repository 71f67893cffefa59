// The entry points a module hands its host by name. In a Windows module they
// are exported; a native build, which links an adapter into its tests and
// host stand-ins, gives them default visibility.
#pragma once

#ifdef _WIN32
#define VARNEL_EXPORT __declspec(dllexport)
#else
#define VARNEL_EXPORT __attribute__((visibility("default")))
#endif
