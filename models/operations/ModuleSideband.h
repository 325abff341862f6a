#ifndef ZT_MODELS_OPERATIONS_MODULESIDEBAND_H
#define ZT_MODELS_OPERATIONS_MODULESIDEBAND_H

// The board's own view of its pluggable module and cards: the module's control pins read from
// the sideband registers, the CMIS mode, the receiver VGA gain, the ALB power spots, the EPPS
// monitor, the CNA loopback, the current and insertion-counter readings, and the daughter-card
// type. None keeps a value in either configuration; none writes the error status beyond refusing
// a channel outside the records (4). An output whose read was not made or failed keeps what the
// caller passed in.

#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

// The module's pins, each true when the low byte of its register is not 0. One request reads the
// first pin; each further pin joins the same request, read again as a whole, only after the one
// before succeeded. A pin not read successfully is false; the answer is the last read's.
bool ReadOsfpPins(const ModelView& m, bool& lpMode, bool& resetL);
bool ReadQsfpDdPins(const ModelView& m, bool& lpMode, bool& resetL, bool& modSelL);

// The low 16 bits of `mode` to both CMIS mode registers in one request.
bool WriteCmisMode(const ModelView& m, int mode);

// One word each, delivered unsigned.
bool ReadInsertionCounter(const ModelView& m, int& counter);
bool ReadCurrentWord(const ModelView& m, int& current);

// Switches the receivers' gain read-out on (when the control word can be read), gives it 100 ms
// and reads channel `channel`'s gain, whatever the switch gave. Channels outside the records are
// refused without traffic or status.
bool ReadVgaGain(const ModelView& m, int channel, int& gain);

// With `keepMode` 0 the VGA mode bit follows `enable` (strobed, then the long readiness wait, the
// re-application and a 5 s settling pause); with `enable` not 0 the channel's gain is written.
// Tests any of the VGA channel capability bits, not the channel's own. False when any step that
// ran failed.
bool WriteVgaGain(const ModelView& m, int channel, int enable, int gain, int keepMode);

// ALB power spots 1 to 3; any other spot is refused without traffic.
bool WriteAlbSpot(const ModelView& m, int spot, int value);
bool ReadAlbSpot(const ModelView& m, int spot, int& value);

// The EPPS block: a word, a signed 32-bit value and two words. The outputs change only together,
// on a successful read.
bool ReadEppsBlock(const ModelView& m, int& first, int& second, int& third, int& fourth);
// Sets the monitor's bits in the sideband control word and gives it 100 ms, also after a failed
// exchange; the answer is the exchange's.
bool SwitchEppsMonitorOn(const ModelView& m);

// The low 16 bits of `on` to the CNA loopback register.
bool WriteCnaLoopback(const ModelView& m, int on);

// The low 16 bits of `type` to the daughter-card type register.
bool WriteDaughterCardType(const ModelView& m, int type);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
