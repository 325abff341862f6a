#ifndef ZT_MODELS_OPERATIONS_JITTERENABLE_H
#define ZT_MODELS_OPERATIONS_JITTERENABLE_H

// Switching PM or FM jitter injection (sinusoidal or random) on and off: one body for every model,
// and one row per enable saying what differs (the clock-mode words, the jitter-on word, where the
// value goes, the registers only some boards have, the synthesizer that follows the injection).
// The model sheet names the list of a model's enables. A model without a row for an enable answers
// it as the generic instrument does (the random-jitter enables: as a plain register setter).

#include "models/ModelView.h"

#include <cstdint>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

enum class JitterSource { Pm, Fm, PmRj, FmRj };

// The form of an enable: the instrument interface's (enable, value, apply), or a model's own
// (enable, apply) outside it.
enum class EnableForm { Virtual, TwoArgument };

// What the clock-mode register receives before the jitter writes. Its first request's answer is
// not used: the word goes again at the head of the jitter request.
enum class ClockWordRule {
    None,                 // no clock-mode write
    CleanClockOnRevision, // CleanCLK while a source is on on the clean-clock boards, else the active mode
    CleanClockAlways,     // CleanCLK while a source is on, whatever the board
    ReferenceClock,       // REFCLK while a source is on, whatever the board
};

// What the jitter-on register receives.
enum class JitterOnRule {
    ThisOrOther,    // 1 when this source is switched on (enable exactly 1), else the other sinusoidal
                    // source's pending enable
    ThisOrAnyOther, // the same with any of the other three pending jitter enables: no enable drops
                    // a source that stays on
};

// What the PM enable register receives, where the source has it.
enum class PmEnableWord {
    ThisFlag,   // this source's pending enable
    EitherFlag, // PM sinusoidal or random jitter pending
};

// What the source's value register receives.
enum class ValueWord {
    Argument,   // the value argument
    EnableFlag, // this source's pending enable
};

// A synthesizer that follows the injection: its table output while the injection goes off, ten
// times that once it comes on.
enum class JitterSynthesizer {
    None,
    TableOutput, // the output for the pending line rate before the writes when switching off
                 // (enable 0), ten times it after them when switching on (enable 1)
    LineRateOutput, // the line rate's own synthesizer program: before the writes when the last
                    // source goes off, ten times after them when the first comes on; its answer
                    // decides nothing
};

struct JitterEnableRow {
    JitterSource source;
    EnableForm form;
    ClockWordRule clock;
    JitterOnRule jitterOn;
    ValueWord value;
    bool mirrorsToClockSource; // the clock-source register receives the jitter-on word as well
    JitterSynthesizer synthesizer;
    PmEnableWord pmEnable;
    // A CleanCLK word (while this source or PM is on) goes alone ahead of the clock word.
    bool leadingCleanClock;
};

// The enables a model has: at most one row per source and form.
struct JitterEnables {
    std::vector<JitterEnableRow> rows;
};
extern const JitterEnables kNoJitterEnables;
// PM and FM in the instrument interface's form; CleanCLK on the clean-clock boards.
extern const JitterEnables kSinusoidalJitterEnables;
// The same PM enable; FM only in the model's own form, CleanCLK on every board, mirrored to the
// clock-source register.
extern const JitterEnables kMirroredFmJitterEnables;
// PM and FM in the instrument interface's form, no clock word, followed by the jitter synthesizer.
extern const JitterEnables kRetunedJitterEnables;
// All four sources in the instrument interface's form, each kept on by any other.
extern const JitterEnables kFourSourceJitterEnables;
// REFCLK while on, the line rate's synthesizer following; the sinusoidal enables only in the
// model's own form.
extern const JitterEnables kReferenceClockJitterEnables;

// The row of `source`'s enable in `form`; null where the list has none.
const JitterEnableRow* JitterEnableRowFor(const JitterEnables& enables, JitterSource source, EnableForm form);

// The enable by `row`: pending enable := enable != 0; the clock-mode request; the jitter request
// with the synthesizer programs around it; true once both went through, and then the active
// enable follows. A synthesizer program that did not go through answers false with status 9; a
// source switched off is still off (and so recorded) once its jitter request went through. A
// source cannot be switched on (enable 1) where a synthesizer follows it and the pending line rate
// gives it no output: status 4, nothing changed or sent.
bool EnableJitterBody(const ModelView& m, const JitterEnableRow& row, int enable, uint16_t value);

// A model's own (enable, apply) form of `source`'s enable, by its row; false, with nothing changed,
// where the model has none.
bool EnableOwnFormJitterBody(const ModelView& m, JitterSource source, int enable);

// Every jitter source off (the pending enables first), by the model's own enables (its own-form
// one where it has one); their requests' answers are not used. False when a synthesizer program
// they made did not go through; true, with nothing changed, for a model without enables.
bool SwitchJitterOff(const ModelView& m);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
