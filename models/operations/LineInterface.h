#ifndef ZT_MODELS_OPERATIONS_LINEINTERFACE_H
#define ZT_MODELS_OPERATIONS_LINEINTERFACE_H

// The line interface of the boards that have one: the per-channel precoder and extended-reach
// switches, link training and the instrument-wide line mode. None tests a capability or, beyond
// refusing a channel outside the records (4) or a null pointer (1) and failing a link training
// whose status cannot be read (1), touches the error status.

#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

enum class LineSwitch {
    RxPrecoder,
    RxExtendedReach,
    TxPrecoder,
};

// One word, 1 or 0, to the switch's register of the channel; once sent, both configurations
// record it. The precoders then settle, whether or not the request went through.
bool SetLineSwitch(const ModelView& m, LineSwitch which, int channel, bool on);

// Starts training on the channel and polls its status byte back to back until it reports
// finished or the deadline passes (status -1, results untouched, false). Finished, `status`
// takes the reported value (9 for one out of range), the six results are read and the status
// byte cleared. A status read that fails ends the call: false with status 1, `status` as it
// stood and the results untouched.
bool RunLinkTraining(const ModelView& m, int channel, int* results, LINK_TRAINING_STATUS& status);

// The low 16 bits of `mode` to the line-mode register; nothing is recorded.
bool WriteLineMode(const ModelView& m, int mode);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
