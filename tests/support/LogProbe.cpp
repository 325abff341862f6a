// A host with no logging configuration beside it: loading the library must still work.
#include "BertAcquisitionManagerLib.h"

#include <cstdio>

int main() {
    const ztbertmgr_api_version* version = ztbertmgr_APIVersion();
    std::printf("version %d.%d.%d\n", version->major, version->minor, version->patch);
    return 0;
}
