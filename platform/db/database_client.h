// The database library. On Windows it is a DLL beside the program that the program does not
// import: its imports (CRYPT32.dll and Secur32.dll, for Schannel) are not known DLLs, and an
// import would be searched for in the program's folder at process start. Its functions are
// delay-loaded; this loads the DLL first, from the program's own folder by its full path, with
// its own imports from System32 alone. Natively the library is linked as usual.
#pragma once

// Loads the library once for the process; fails with EDatabaseError when it cannot.
void LoadDatabaseClient();
