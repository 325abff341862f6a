/*
 * Implements the steps shared by every model setter on top of the connection's block types. Guards
 * and option-bit checks set the object's status and return false. Each read or write goes out as
 * one block exchange, and mode-register updates read the word, change its bits and write it back
 * with any trailing strobes in the same request. FinishSetter ends a setter: it waits first, then
 * either commits at once, or re-applies and commits in the order the tail's CommitPoint names.
 * ReApplyNow chooses between the direct re-apply function and the object's virtual form.
 */
#include "models/SetterConvention.h"

#include "core/FWOptions.h"
#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "link/ConfigBlock.h"
#include "link/ConfigCommonBlock.h"
#include "models/ReadinessWait.h"
#include "models/operations/ReApplyWriter.h"

namespace ZT {
namespace BertAcquisitionManager {

// Sets the object's status field directly rather than through Report.
bool GuardChannel(const ModelView& m, int channel) {
    if (channel < 0 || channel >= kMaxChannels) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    return true;
}

bool ClockFailed(const ModelView& m) {
    m.self->errorStatus = kStatusClockFailed;
    return false;
}

bool FetchOptionWords(const ModelView& m, FWOptionWords& words) {
    return FetchOptionWords(m, words, m.traits.rules.options);
}

// The cached source copies the object's words without any traffic; otherwise the status is saved
// before ReadFWOptions and restored afterwards only under the Reports policy.
bool FetchOptionWords(const ModelView& m, FWOptionWords& words, OptionSource source) {
    if (source == OptionSource::Cached) {
        words = m.self->fwOptionWords;
        return true;
    }
    unsigned long copy[kFWOptionWordCount] = {};
    const int32_t status = m.self->errorStatus;
    const bool read = m.self->ReadFWOptions(copy, false);
    if (m.traits.rules.status == StatusPolicy::Reports) {
        m.self->errorStatus = status;
    }
    if (!read) {
        m.Report(kStatusNotSupported);
        return false;
    }
    for (int i = 0; i < kFWOptionWordCount; ++i) {
        words[i] = copy[i];
    }
    return true;
}

bool RequireOption(const ModelView& m, int word, int64_t bit) {
    return RequireOption(m, word, bit, m.traits.capabilityRefusal);
}

bool RequireOption(const ModelView& m, int word, int64_t bit, int32_t refusal) {
    FWOptionWords words{};
    // A word index out of range is refused before any fetch, so no traffic happens for it.
    if (word < 0 || word >= kFWOptionWordCount || !FetchOptionWords(m, words)) {
        m.Report(kStatusNotSupported);
        return false;
    }
    // Folds any bit number into 0 to 63, negatives included: bit -1 gives ((-1 % 64) + 64) % 64 =
    // 63, and bit 70 gives 6.
    const int64_t shift = ((bit % 64) + 64) % 64;
    if (((words[word] >> shift) & 1u) == 0) {
        // With kLeaveStatus, a clear bit returns false without touching the status.
        if (refusal != kLeaveStatus) {
            m.Report(refusal);
        }
        return false;
    }
    return true;
}

bool ReadCommonWord(const ModelView& m, int address, uint16_t& value, int length) {
    // The two-byte buffer below bounds the length, so this check comes before any traffic.
    if (length != 1 && length != 2) {
        return false; // the reply must fit the word
    }
    unsigned char reply[2] = {};
    if (!ReadCommonBytes(m, address, reply, length)) {
        return false;
    }
    // A one-byte read is the byte itself; a two-byte read is big-endian, so 0x12, 0x34 gives
    // 0x1234.
    value = length == 1 ? reply[0] : ReadU16BE(reply);
    return true;
}

bool ReadCommonBytes(const ModelView& m, int address, unsigned char* bytes, int length) {
    CommonBlock block(m.connection);
    int received = 0;
    // Succeeds only when the read is queued and a response arrives; the received count is not
    // checked.
    return block.AddReadBlock(address, length, 0) && block.GetResponse(bytes, received);
}

bool WritePlainWord(const ModelView& m, int address, unsigned short value) {
    CommonBlock block(m.connection);
    return block.AddWriteWord(address, value, 0) && block.Send();
}

bool WriteChannelWord(const ModelView& m, int registerNumber, int channel, unsigned short value) {
    ConfigBlock block(m.connection);
    return block.AddWriteWord(registerNumber, value, channel) && block.Send();
}

bool WriteCommonWords(const ModelView& m, const std::vector<WordWrite>& words) {
    ConfigCommonBlock block(m.connection);
    for (const WordWrite& w : words) {
        // The first word that cannot be queued aborts before Send, so none of the words go out.
        if (!block.AddWriteWord(w.address, w.value, 0)) {
            return false;
        }
    }
    return block.Send();
}

bool ReadModifyWrite(const ModelView& m, int address, const std::function<uint16_t(uint16_t)>& change,
                     const std::vector<WordWrite>& after) {
    uint16_t word = 0;
    if (!ReadCommonWord(m, address, word)) {
        return false;
    }
    // The changed word goes first and the trailing writes follow it, all in one request.
    std::vector<WordWrite> writes{{address, change(word)}};
    writes.insert(writes.end(), after.begin(), after.end());
    return WriteCommonWords(m, writes);
}

namespace {

std::vector<WordWrite> Trailing(bool applyStrobe, const std::vector<WordWrite>& after) {
    std::vector<WordWrite> writes;
    if (applyStrobe) {
        // The strobe comes before the caller's trailing writes.
        writes.push_back(kApplyStrobe);
    }
    writes.insert(writes.end(), after.begin(), after.end());
    return writes;
}

} // namespace

bool UpdateModeRegister(const ModelView& m, uint16_t clearBits, uint16_t setBits, bool applyStrobe,
                        const std::vector<WordWrite>& after) {
    return ChangeModeRegister(m, clearBits, setBits, applyStrobe, after) == ModeWrite::Sent;
}

ModeWrite ChangeModeRegister(const ModelView& m, uint16_t clearBits, uint16_t setBits, bool applyStrobe,
                             const std::vector<WordWrite>& after) {
    uint16_t word = 0;
    if (!ReadCommonWord(m, Reg::kModeRegister, word)) {
        return ModeWrite::Unread;
    }
    // Clear is applied before set, so a bit in both ends up set: word 0x0003, clear 0x0002 and set
    // 0x0020 give 0x0021, before ModeWord adds the family bits.
    const auto changed = static_cast<uint16_t>((word & ~clearBits) | setBits);
    return WriteModeRegister(m, changed, applyStrobe, after) ? ModeWrite::Sent : ModeWrite::Refused;
}

uint16_t ModeWord(const ModelView& m, uint16_t word) {
    return static_cast<uint16_t>(word | m.traits.rules.modeAlwaysSet);
}

bool WriteModeRegister(const ModelView& m, uint16_t word, bool applyStrobe, const std::vector<WordWrite>& after) {
    std::vector<WordWrite> writes{{Reg::kModeRegister, ModeWord(m, word)}};
    const std::vector<WordWrite> trailing = Trailing(applyStrobe, after);
    writes.insert(writes.end(), trailing.begin(), trailing.end());
    return WriteCommonWords(m, writes);
}

bool ReApplyNow(const ModelView& m, int32_t mask, int32_t settle) {
    // A non-negative mask is used as-is, truncated to 16 bits. A negative mask gives 0xFFFF, or
    // 0xFFFE when the VirtualLoopback route meets an active shallow loopback.
    uint16_t routeMask = 0xFFFF;
    if (mask >= 0) {
        routeMask = static_cast<uint16_t>(mask);
    } else if (m.traits.reApply == ReApplyRoute::VirtualLoopback && m.self->activeConfig.shallowLoopback) {
        routeMask = 0xFFFE;
    }
    // Only the direct route receives `settle`; the virtual form takes the mask alone.
    if (m.traits.reApply == ReApplyRoute::Direct) {
        return ReApplyActiveConfiguration(m, routeMask, settle);
    }
    return m.self->ReApplyConfiguration(routeMask);
}

bool FinishSetter(const ModelView& m, bool sent, bool apply, const SetterTail& tail,
                  const std::function<void()>& commit, int32_t mask, int32_t settle) {
    // The instrument gets its time whether or not the request went through.
    if (tail.wait != TailWait::None) {
        // The wait runs before `sent` is checked, and its answer is ignored.
        WaitForReadiness(*m.self, tail.wait == TailWait::Short ? m.traits.shortWait : LongWait(tail.longWaitBeforeMs));
    }
    if (!sent) {
        return false;
    }
    if (!tail.ReApplies(apply)) {
        commit();
        return true;
    }
    // The value is committed even when the following re-application fails; the re-application's
    // result is what gets returned.
    if (tail.commit == CommitPoint::BeforeReApply) {
        commit();
        return ReApplyNow(m, mask, settle);
    }
    // For AfterReApply, a failed re-application returns false with nothing committed.
    if (!ReApplyNow(m, mask, settle)) {
        return false;
    }
    commit();
    return true;
}

bool ChangeModeBits(const ModelView& m, uint16_t clearBits, uint16_t setBits, bool apply, const SetterTail& tail,
                    const std::function<void()>& commit, int32_t mask) {
    const ModeWrite written = ChangeModeRegister(m, clearBits, setBits, tail.Strobes(apply));
    // An unreadable word returns at once and skips the wait. A refused write reaches FinishSetter
    // with sent false, so the wait still runs there.
    if (written == ModeWrite::Unread) {
        return false;
    }
    return FinishSetter(m, written == ModeWrite::Sent, apply, tail, commit, mask);
}

bool FinishSetter(const ModelView& m, bool sent, bool apply, CommitPoint when, const std::function<void()>& commit,
                  int32_t mask, int32_t settle) {
    // FamilyOneTail sets strobe and re-application to WithApply with no wait, so `when` is the
    // only part left to choose.
    return FinishSetter(m, sent, apply, FamilyOneTail(when), commit, mask, settle);
}

} // namespace BertAcquisitionManager
} // namespace ZT
