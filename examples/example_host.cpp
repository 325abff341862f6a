// A minimal host: reads an instrument's board identifier and a block of its memory over the
// transport, then connects an instance and runs a short BER acquisition.
//   example_host <instrument IPv4 address>
#include "AcquisitionStep.h"
#include "BertAcquisitionManagerLib.h"
#include "MonitorStep.h"

#include <cstdio>

int main(int argc, char** argv) {
    const char* address = argc > 1 ? argv[1] : "127.0.0.2";

    ztconnection* connection = ztconnection_createInstance(address);
    if (connection == nullptr) {
        std::fprintf(stderr, "no instrument answers at %s\n", address);
        return 1;
    }
    if (!ztconnection_openConnection(connection)) {
        std::fprintf(stderr, "cannot connect to %s\n", address);
        ztconnection_closeConnection(connection);
        ztconnection_destroyInstance(connection);
        return 1;
    }

    int status = 0;
    unsigned short boardId = 0;
    if (ztconnection_readBoardID(connection, &boardId)) {
        std::printf("board identifier: %u\n", boardId);
    } else {
        std::fprintf(stderr, "board identifier read failed\n");
        status = 1;
    }

    // The first 16 bytes of the instrument's address space: identity words.
    ZT::BertAcquisitionManager::Block_Info block{0x0000, 16};
    unsigned char reply[1024] = {};
    int sequence = -1;
    if (ztconnection_streamRead(connection, 0x00, 1, &block, reply, sequence)) {
        std::printf("block 0x0000 (sequence %d):", sequence);
        for (int i = 0; i < block.length; ++i) {
            std::printf(" %02X", reply[i]);
        }
        std::printf("\n");
    } else {
        std::fprintf(stderr, "block read failed\n");
        status = 1;
    }

    ztconnection_closeConnection(connection);
    ztconnection_destroyInstance(connection);
    if (status != 0) {
        return status;
    }

    // The instrument through an instance: connect (the library picks the model), measure, close.
    ztbertmgr* instance = ztbertmgr_createInstance();
    if (ztbertmgr_openConnection(instance, address) != BERTMGR_SUCCESS) {
        std::fprintf(stderr, "cannot connect an instance to %s\n", address);
        ztbertmgr_destroyInstance(instance);
        return 1;
    }
    status = RunMonitorStep(instance);
    status |= RunAcquisition(instance, 0x000F, 10);
    ztbertmgr_closeConnection(instance);
    ztbertmgr_destroyInstance(instance);
    return status;
}
