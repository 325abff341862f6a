#ifndef ZT_API_CAPTURE_H
#define ZT_API_CAPTURE_H

#include "api/Instance.h"

namespace ZT {
namespace api {

// Joins the record's capture thread if one was started and not yet joined. Safe against a
// concurrent start or join from another host thread.
void JoinCaptureThread(ztbertmgr& instance);

} // namespace api
} // namespace ZT

#endif
