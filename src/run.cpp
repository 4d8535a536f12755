#include "run.h"

namespace corvanel {

int run() { return 0; }

}  // namespace corvanel
