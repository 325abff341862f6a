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
    m.pending.errorInsertionOn[channel] = false;
    ConfigBlock block(m.connection);
    if (!block.AddWriteWord(Reg::kErrorInsertionLimit, 0, channel) || !block.Send()) {
        return false;
    }
    m.active.errorInsertionOn[channel] = false;
    return true;
}

bool SetErrorInsertionBody(const ModelView& m, int channel, const ErrorStruct& setting, bool apply) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    // The modes on offer depend on the signalling the host has asked for.
    const int word = m.pending.eyeMode == NRZ ? FWOPT_ERROR_INSERTION_NRZ : FWOPT_ERROR_INSERTION_PAM4;
    if (!RequireOption(m, word, setting.mode, RefusalStatus(m.traits.id, Refusal::InsertionMode))) {
        return false;
    }
    const PatternInsertionRow& row = PatternInsertion(m.traits.id);
    if (row.insertionLimitTest && (setting.index > m.errorInsertionLimit || setting.limit > m.errorInsertionLimit)) {
        m.errorStatus = kStatusOutOfRange;
        return false;
    }
    // The running insertion stops in an exchange of its own before the new one is programmed.
    const bool stopped = m.self.StopErrorInsertion(channel, apply);
    m.pending.errorInsertionMode[channel] = setting.mode;
    m.pending.errorInsertionIndex[channel] = setting.index;
    m.pending.errorInsertionLimit[channel] = setting.limit;
    if (!stopped) {
        return false;
    }
    const InsertionWords words = EncodeInsertion(row.insertion, {setting.mode, setting.index, setting.limit}, true);
    ConfigBlock block(m.connection);
    if (!block.AddWriteWord(Reg::kErrorInsertionMode, words.control, channel) ||
        !block.AddWriteWord(Reg::kErrorInsertionLimit, words.run, channel) || !block.Send()) {
        return false;
    }
    m.active.errorInsertionMode[channel] = m.pending.errorInsertionMode[channel];
    m.active.errorInsertionIndex[channel] = m.pending.errorInsertionIndex[channel];
    m.active.errorInsertionLimit[channel] = m.pending.errorInsertionLimit[channel];
    // Only the active flag: the pending one keeps the false of the stop.
    m.active.errorInsertionOn[channel] = true;
    return true;
}

bool SetErrorRateBody(const ModelView& m, int channel, double rate, double& obtained, bool apply) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const PatternInsertionRow& row = PatternInsertion(m.traits.id);
    const int32_t bound = row.rateIndexBound == kIndexLimitBound ? m.errorInsertionLimit : row.rateIndexBound;
    const std::optional<ErrorRateChoice> choice =
        PlanErrorRate(row.errorRate, m.active.lineRate, m.active.eyeMode, rate, bound);
    if (!choice) {
        return false;
    }
    ErrorStruct setting;
    setting.mode = choice->mode;
    setting.index = static_cast<uint8_t>(choice->index);
    setting.limit = static_cast<uint8_t>(bound & 0xFF);
    if (!m.self.SetErrorInsertion(channel, setting, apply)) {
        return false;
    }
    obtained = choice->obtained;
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
