/*
 * Holds the bodies of the stop, start and error-rate operations on a channel's error insertion.
 * Each one reports the failure status first, checks the channel, then writes the pending copy and
 * sends a ConfigBlock. The active copy is updated only once the send succeeds. The error-rate body
 * picks a setting and passes it to the object's SetErrorInsertion, which in turn stops the running
 * insertion through the object's StopErrorInsertion before programming the new one.
 */
#include "models/operations/ErrorInsertion.h"

#include "core/FWOptions.h"
#include "link/ConfigBlock.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/operations/ChannelRefusals.h"
#include "models/operations/ErrorRatePlan.h"
#include "models/operations/PatternInsertionTable.h"

namespace ZT {
namespace BertAcquisitionManager {

bool StopErrorInsertionBody(const ModelView& m, int channel) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    // Pending is cleared before the send, so a refused send leaves pending off while active still
    // says on.
    m.self->pendingConfig.errorInsertionOn[channel] = false;
    ConfigBlock block(m.connection);
    // In the index-and-mode layout the limit register also carries the on flag, so writing 0
    // clears both the flag and the limit.
    if (!block.AddWriteWord(Reg::kErrorInsertionLimit, 0, channel) || !block.Send()) {
        return false;
    }
    m.self->activeConfig.errorInsertionOn[channel] = false;
    return true;
}

bool SetErrorInsertionBody(const ModelView& m, int channel, const ErrorStruct& setting, bool apply) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    // The modes on offer depend on the signalling the host has asked for.
    const int word = m.self->pendingConfig.eyeMode == NRZ ? FWOPT_ERROR_INSERTION_NRZ : FWOPT_ERROR_INSERTION_PAM4;
    // The refusal status is chosen per model, so a refused mode can report a different status on
    // different models.
    if (!RequireOption(m, word, setting.mode, RefusalStatus(m.traits.id, Refusal::InsertionMode))) {
        return false;
    }
    const PatternInsertionRow& row = *m.traits.patternInsertion;
    // For example, with a maximum of 10, an index or limit of 11 sets the out-of-range status and
    // nothing is sent.
    if (row.insertionLimitTest && (setting.index > m.self->maxErrorInsertionIndex || setting.limit > m.self->maxErrorInsertionIndex)) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    // The running insertion stops in an exchange of its own before the new one is programmed.
    const bool stopped = m.self->StopErrorInsertion(channel, apply);
    m.self->pendingConfig.errorInsertionMode[channel] = setting.mode;
    m.self->pendingConfig.errorInsertionIndex[channel] = setting.index;
    m.self->pendingConfig.errorInsertionLimit[channel] = setting.limit;
    // The new setting stays in the pending copy even when the stop failed.
    if (!stopped) {
        return false;
    }
    // Passing true as the start argument sets the on flag in the run word of the index-and-mode
    // layout.
    const InsertionWords words = EncodeInsertion(row.insertion, {setting.mode, setting.index, setting.limit}, true);
    ConfigBlock block(m.connection);
    if (!block.AddWriteWord(Reg::kErrorInsertionMode, words.control, channel) ||
        !block.AddWriteWord(Reg::kErrorInsertionLimit, words.run, channel) || !block.Send()) {
        return false;
    }
    m.self->activeConfig.errorInsertionMode[channel] = m.self->pendingConfig.errorInsertionMode[channel];
    m.self->activeConfig.errorInsertionIndex[channel] = m.self->pendingConfig.errorInsertionIndex[channel];
    m.self->activeConfig.errorInsertionLimit[channel] = m.self->pendingConfig.errorInsertionLimit[channel];
    // Only the active flag: the pending one keeps the false of the stop.
    m.self->activeConfig.errorInsertionOn[channel] = true;
    return true;
}

bool SetErrorRateBody(const ModelView& m, int channel, double rate, double& obtained, bool apply) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const PatternInsertionRow& row = *m.traits.patternInsertion;
    // The sentinel value selects the object's own maximum insertion index in place of a fixed
    // bound from the row.
    const int32_t bound = row.rateIndexBound == kIndexLimitBound ? m.self->maxErrorInsertionIndex : row.rateIndexBound;
    const std::optional<ErrorRateChoice> choice =
        PlanErrorRate(row.errorRate, m.self->activeConfig.lineRate, m.self->activeConfig.eyeMode, rate, bound);
    if (!choice) {
        return false;
    }
    ErrorStruct setting;
    setting.mode = choice->mode;
    setting.index = static_cast<uint8_t>(choice->index);
    // Only the low byte of the bound is kept: a bound of 300 gives a limit of 44.
    setting.limit = static_cast<uint8_t>(bound & 0xFF);
    if (!m.self->SetErrorInsertion(channel, setting, apply)) {
        return false;
    }
    obtained = choice->obtained;
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
