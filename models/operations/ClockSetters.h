#ifndef ZT_MODELS_OPERATIONS_CLOCKSETTERS_H
#define ZT_MODELS_OPERATIONS_CLOCKSETTERS_H

// The clocking setters besides the line rate: reference clock source and clock mode (the Si5346
// models), the monitor-clock divider (every model), CDR channel source and CDR divider (the
// models with a CDR clock).

#include "core/ConfigurationSettings.h"
#include "models/ModelView.h"
#include "models/SetterConvention.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// Capability bits of the clock modes by IBERT_CLOCKMODE value, up to CleanCLK; a mode without
// any (EXTERNAL always) is never accepted.
using ClockModeMasks = std::array<uint64_t, 7>;

// The clock modes a model takes and what follows their write.
struct ClockModeVariant {
    ClockModeMasks masks;
    int32_t pauseMs; // after the clock-mode write, whatever it gave
};

// The variants a model's row names.
extern const ClockModeVariant kSharedClockModes; // the modes without a CDR or clean clock
extern const ClockModeVariant kCdrClockModes;    // the same and the CDR clock
extern const ClockModeVariant kCleanClockModes;  // the clean clock instead of the CDR one; a pause after

// One step of a clock-source request. The steps work on one configuration block that is never
// emptied, so every send repeats what was queued before it.
enum class SourceStep : uint8_t {
    End,
    QueueSource,     // 1 - source at the script's clock-source register
    QueueStrobe,     // the apply strobe, when the script's tail strobes
    Send,            // the block as it stands; the last send decides
    StrobeOrResend,  // with apply: the strobe queued and sent; without: the block once more, if the
                     // last send went through
    ShortWait,       // the model's short readiness wait
    Pause,           // the script's pause
    ReadinessQuery,  // one readiness query, its answer unused
    ExternalEnds,    // an external source takes the model's input frequency; nothing else follows
    QueueApplyFlag,  // the apply flag to the model-flag word and into the active model flag; the
                     // flag stands whatever the sends give
};

// A model's clock-source request.
struct ClockSourceScript {
    int address;      // the clock-source register
    int32_t pauseMs;
    SetterTail tail;  // whether QueueStrobe strobes, and the re-application after the steps
    std::array<SourceStep, 10> steps;
};

// The variants a model's row names.
extern const ClockSourceScript kWrittenWithApplyClockSource;   // strobed and re-applied with the apply flag
extern const ClockSourceScript kStrobedAtLmxClockSource;       // the LMX source register, strobed, a short wait
extern const ClockSourceScript kStrobedClockSource;            // the same at the plain source register
extern const ClockSourceScript kStrobedTwiceClockSource;       // a second strobe after a pause
extern const ClockSourceScript kResentClockSource;             // sent again after a pause, then strobed or resent
extern const ClockSourceScript kResentAndStrobedClockSource;   // sent again with a second strobe
extern const ClockSourceScript kStrobedWithApplyClockSource;   // the LMX register, strobed and re-applied with apply
extern const ClockSourceScript kFlaggedThenStrobedWithApplyClockSource; // the same after the apply flag alone
extern const ClockSourceScript kUnwrittenClockSource;          // nothing written

constexpr int32_t kAnyRevision = -1;

// How the monitor-clock divider is written on one board revision.
struct DividerRevisionRow {
    int32_t revision;        // the board revision the row serves, or kAnyRevision
    bool tested;             // the divider words must hold the divider's bit
    int address;             // the divider register
    bool scaledByActiveRate; // the register takes the divider scaled by the active rate's band
    int32_t pauseMs;         // after the divider write
    bool secondSynthesizer;  // the clean-clock synthesizer follows the divider on its boards
    SetterTail tail;         // a strobe in a request of its own, the wait, the re-application
};

// A model's divider: its rows, searched in order for the board's revision; the last serves any.
// The board information is read only where a row depends on it.
struct DividerVariant {
    std::vector<DividerRevisionRow> rows;
};

// The variants a model's row names.
extern const DividerVariant kPlainDivider;                 // tested, the divider register, nothing after
extern const DividerVariant kPausedCleanClockDivider;      // untested, the clean-clock divider register, a pause
extern const DividerVariant kCleanClockSynthesizerDivider; // the same, then the clean-clock synthesizer
// Tested, scaled by the active rate, strobed with the apply flag, the long wait, re-applied.
extern const DividerVariant kScaledStrobedDivider;
extern const DividerVariant kStrobedDivider;               // tested, a strobe, the long wait, re-applied
// A pause, then as kStrobedDivider; on board revision 0x0301 untested at the clean-clock divider
// register with nothing after it.
extern const DividerVariant kCleanOnRevision301Divider;
// The same, and on revision 0x0302 untested at the clean-clock divider register but strobed.
extern const DividerVariant kCleanOnRevisions301And302Divider;

// Pure: whether `source` is one of the two clock sources, EXTERNAL or INTERNAL.
bool IsClockSource(IBERT_CLOCKSOURCE source);
// Pure: the clock-source register's word: 1 for EXTERNAL, 0 for INTERNAL. Callers refuse every
// other value before this; one that got into a configuration copy anyway goes out as INTERNAL,
// the board's own reference, never as an external one it may not have.
uint16_t ClockSourceWord(IBERT_CLOCKSOURCE source);
// Pure: the clock source a clock-source register holds: 1 EXTERNAL, 0 INTERNAL; any other word
// reads as one that is not set, INTERNAL, so that a read-back record can be applied again.
IBERT_CLOCKSOURCE ClockSourceOfWord(uint16_t word);
// The whole-configuration apply's check of a record's clock source, before any traffic: a value
// outside the two is refused with 4, EXTERNAL without its capability bit as the clock-source
// setter refuses it.
bool ClockSourceApplicable(const ModelView& m, IBERT_CLOCKSOURCE source);

// Pure: the capability bits of a clock mode in the clock-mode word on the model; 0 for a mode
// the model never accepts (EXTERNAL, and every value outside its table).
uint64_t ClockModeMask(ModelId model, IBERT_CLOCKMODE mode);
// Pure: the bit number a divider tests in the divider words.
int DividerBit(int divider);
// Pure: the divider word for a pending line rate; a rate that does not compare counts as above
// the threshold.
int DividerWordFor(double pendingRate, double rateThreshold);

// Runs the model's clock-source steps: the register, strobes, waits and resends, an external
// source's input frequency of `frequency` MHz, and the re-application.
bool SetClockSourceBody(const ModelView& m, IBERT_CLOCKSOURCE source, bool apply, double frequency);
bool SetClockModeBody(const ModelView& m, IBERT_CLOCKMODE mode);
// Writes the divider by the model's divider variant: its register by board revision, the
// capability test, the scaling, the pause, the clean-clock synthesizer and the tail.
bool SetDividerBody(const ModelView& m, int divider, bool apply);
// Writes the number unchanged (low 16 bits) and records nothing.
bool SetCdrChannelSourceBody(const ModelView& m, int channel);
bool SetCdrDividerBody(const ModelView& m, int divider);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
