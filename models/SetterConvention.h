#ifndef ZT_MODELS_SETTERCONVENTION_H
#define ZT_MODELS_SETTERCONVENTION_H

// The steps every model setter shares: the channel guard, the capability-word test, the
// read-modify-write of a common register (the mode register above all), and the end of a setter
// with its apply strobe, re-application and copy into the active configuration.

#include "models/ModelView.h"
#include "models/ReadinessWait.h"
#include "link/RegisterMap.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// A channel outside the 16 entries of the configuration records: status 4, false.
bool GuardChannel(const ModelView& m, int channel);

// A clock synthesizer program that did not go through: status 9 on every model, also where a
// family leaves its other failures' status alone, since the clock the operation was to set is not
// running. Returns false for the caller to answer.
bool ClockFailed(const ModelView& m);

// The capability words by the model's source: read from the instrument on first use and cached
// by the object (false with status 8 when they cannot be read: a capability that cannot be
// confirmed is absent), or the cached words as they are.
bool FetchOptionWords(const ModelView& m, FWOptionWords& words);
// The same from a source the operation names. Reading them sets the status to 1: a family that
// reports its own outcome puts back what was there, one that leaves the status alone keeps it.
bool FetchOptionWords(const ModelView& m, FWOptionWords& words, OptionSource source);
// Bit `bit` (taken modulo 64, never negative) of capability word `word`. False with status 8
// when the word is outside the 65 or cannot be read; a clear bit reports the model's refusal
// status.
bool RequireOption(const ModelView& m, int word, int64_t bit);
// The same with the status a clear bit leaves named by the operation; kLeaveStatus leaves it.
constexpr int32_t kLeaveStatus = -1;
bool RequireOption(const ModelView& m, int word, int64_t bit, int32_t refusal);

// One word written to a common configuration register.
struct WordWrite {
    int address;
    unsigned short value;
};
constexpr WordWrite kApplyStrobe{Reg::kApplyStrobe, 1};
constexpr WordWrite kNoiseApplyStrobe{Reg::kNoiseApplyStrobe, 1};

// Reads `length` bytes (1 or 2; any other length is refused without traffic) at a common
// address as one exchange; a two-byte read is a big-endian word.
bool ReadCommonWord(const ModelView& m, int address, uint16_t& value, int length = 2);
// Reads `length` bytes at a common address as one exchange into `bytes` (room for `length`).
bool ReadCommonBytes(const ModelView& m, int address, unsigned char* bytes, int length);
// One word to a plain common address, or to register N of a channel, as a request of its own.
bool WritePlainWord(const ModelView& m, int address, unsigned short value);
bool WriteChannelWord(const ModelView& m, int registerNumber, int channel, unsigned short value);

// Writes `words` to common configuration registers as one request, in order.
bool WriteCommonWords(const ModelView& m, const std::vector<WordWrite>& words);

// Read-modify-write of a common register: reads the word, hands it to `change`, and writes the
// result followed by `after` (strobes) in one request. A failed read sends nothing.
bool ReadModifyWrite(const ModelView& m, int address, const std::function<uint16_t(uint16_t)>& change,
                     const std::vector<WordWrite>& after = {});

// The mode register's own update: clears `clearBits`, sets `setBits` and the bits the model's family
// sets in every write; the apply strobe follows in the same request when `applyStrobe`, then
// `after`.
bool UpdateModeRegister(const ModelView& m, uint16_t clearBits, uint16_t setBits, bool applyStrobe,
                        const std::vector<WordWrite>& after = {});
// How far a read-modify-write of the mode register got.
enum class ModeWrite {
    Unread,  // the word could not be read: nothing was written
    Refused, // the write did not go through
    Sent,
};
// The same update, telling a failed read from a failed write.
ModeWrite ChangeModeRegister(const ModelView& m, uint16_t clearBits, uint16_t setBits, bool applyStrobe,
                             const std::vector<WordWrite>& after = {});
// Writes an already computed mode word (the family's always-set bits added) with the same
// trailing writes.
bool WriteModeRegister(const ModelView& m, uint16_t word, bool applyStrobe, const std::vector<WordWrite>& after = {});
// The family's always-set bits added to a mode word.
uint16_t ModeWord(const ModelView& m, uint16_t word);

// Re-applies every channel from the active configuration by the model's route: the virtual
// ReApplyConfiguration (with bit 0 of the mask cleared while an AlderEN's shallow loopback is
// on) or the model's own non-virtual form. `mask` < 0 lets the route choose; `settle` is the
// second argument of the non-virtual form.
constexpr int32_t kRouteMask = -1;
bool ReApplyNow(const ModelView& m, int32_t mask = kRouteMask, int32_t settle = 4000);

// When a setter copies its value into the active configuration once its request was sent.
enum class CommitPoint {
    AfterSend,     // at once; no re-application follows, whatever the apply flag
    AfterReApply,  // with a re-application: only when it succeeded
    BeforeReApply, // with a re-application: before it (the re-application then writes the new
                   // value), and kept whatever the re-application gives
};

// Whether a step of a setter's tail runs.
enum class When {
    Never,
    WithApply, // only when the caller's apply flag is set
    Always,    // whatever the apply flag says
};

constexpr bool Runs(When when, bool apply) { return when == When::Always || (when == When::WithApply && apply); }

// The wait of a setter's tail, after its request and whether or not it was sent.
enum class TailWait {
    None,
    Short, // the model's short readiness wait
    Long,  // a pause, then the long readiness wait
};

// What follows a setter's request: whether the apply strobe goes with it, the wait, whether the
// channels are re-applied and when the value becomes active.
struct SetterTail {
    When strobe;
    When reApply;
    TailWait wait;
    CommitPoint commit;
    int32_t longWaitBeforeMs = kLongWaitBeforeMs;

    constexpr bool Strobes(bool apply) const { return Runs(strobe, apply); }
    constexpr bool ReApplies(bool apply) const { return commit != CommitPoint::AfterSend && Runs(reApply, apply); }
};

// Family one's tail: strobe and re-application with the apply flag, no wait.
constexpr SetterTail FamilyOneTail(CommitPoint commit = CommitPoint::AfterReApply) {
    return SetterTail{When::WithApply, When::WithApply, TailWait::None, commit};
}

// The end of a setter whose request has been sent (the apply strobe went with it when the tail
// strobes): the tail's wait, then, when the tail re-applies, the re-application by the model's
// route with the copy at the tail's commit point; otherwise the copy. `sent` false ends it after
// the wait with false and nothing copied.
bool FinishSetter(const ModelView& m, bool sent, bool apply, const SetterTail& tail,
                  const std::function<void()>& commit, int32_t mask = kRouteMask, int32_t settle = 4000);
// A setter that changes mode-register bits: the change with the apply strobe when the tail
// strobes, then the tail. A word that cannot be read ends it at once, before any wait.
bool ChangeModeBits(const ModelView& m, uint16_t clearBits, uint16_t setBits, bool apply, const SetterTail& tail,
                    const std::function<void()>& commit, int32_t mask = kRouteMask);
// The same with family one's tail for `when`.
bool FinishSetter(const ModelView& m, bool sent, bool apply, CommitPoint when, const std::function<void()>& commit,
                  int32_t mask = kRouteMask, int32_t settle = 4000);

// Two calls that are both made whatever the first answers; true when both succeeded. A failure
// reads back as the status of the first call that failed, not as what the second wrote over it.
template <typename First, typename Second>
bool BothCalls(const ModelView& m, First&& first, Second&& second) {
    const bool firstDone = first();
    const int32_t firstStatus = m.self->errorStatus;
    const bool secondDone = second();
    if (!firstDone) {
        m.self->errorStatus = firstStatus;
    }
    return firstDone && secondDone;
}

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
