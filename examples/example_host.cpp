// A minimal host: connects to an instrument, reads its board identifier and a block of its
// memory, and disconnects.
//   example_host <instrument IPv4 address>
#include "BertAcquisitionManagerLib.h"
#include "ConfigurationStep.h"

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
    status |= RunConfigurationStep(address);
    return status;
}
