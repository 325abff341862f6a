#ifndef ZT_LINK_CONNECTIONAPI_H
#define ZT_LINK_CONNECTIONAPI_H

#include "BertAcquisitionManagerLib.h"
#include "link/Connection.h"

#include <memory>

// The transport handle: one connection object, owned.
struct ztconnection {
    std::unique_ptr<korvex::Connection> connectionObject;
};

#endif
