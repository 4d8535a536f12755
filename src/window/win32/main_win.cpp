// The Windows entry point: a windowed program with no command line of its
// own, so everything happens in run().
#include <windows.h>

#include "run.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return corvanel::run(); }
