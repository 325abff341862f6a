// A host built against an installed copy of the library: prints the version the library reports.
#include <BertAcquisitionManagerLib.h>

#include <cstdio>

int main() {
    const ztbertmgr_api_version* version = ztbertmgr_APIVersion();
    if (version == nullptr) {
        std::puts("no version record");
        return 1;
    }
    std::printf("%d.%d.%d\n", version->major, version->minor, version->patch);
    return 0;
}
