// The program's entry point: everything happens in run().
#include "run.h"

int main() { return corvanel::run(); }
