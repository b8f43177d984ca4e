#include "FS.h"
#include "util/VariablesSesion.h"

// The session's reader front end lives in the reader layer. Created on first use and never
// destroyed: threads may still be running when the program ends, and the program closes
// the reader itself (FreeSensor) on its way out.
FS& VariablesSesion::getFS() {
    static FS* fs = new FS;
    return *fs;
}
