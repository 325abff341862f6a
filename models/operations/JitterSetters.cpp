/*
 * Writes single PM and FM jitter registers through one table, and splits a unit-interval amplitude
 * into frequency and amplitude setter calls. WriteJitterRegister looks up the setting's row,
 * stores the value into the pending configuration through the Store visitor, which also yields the
 * register's words, sends one write request and copies the field into the active configuration
 * only after it went through. SetJitterBody reports the failed status first and then does the
 * same. SetPMAmplitudeUIBody checks its inputs, converts unit intervals to picoseconds at the
 * active line rate and picks the FM or PM pair by frequency.
 */
#include "models/operations/JitterSetters.h"

#include "link/ConfigCommonBlock.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"

#include <cmath>
#include <variant>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

using FlagField = bool ConfigurationSettings::*;
using WordField = uint16_t ConfigurationSettings::*;
// A frequency: the register pair holds 1000 times the field, high word first.
using FrequencyField = uint64_t ConfigurationSettings::*;
using JitterField = std::variant<FlagField, WordField, FrequencyField>;

// One row per setting: the register address, and a member pointer whose alternative decides how
// the value becomes words.
struct JitterRegisterRow {
    JitterSetting setting;
    int address;
    JitterField field;
};

const JitterRegisterRow kJitterRegisters[] = {
    {JitterSetting::PmAmplitude, Reg::kPmAmplitude, &ConfigurationSettings::pmAmplitude},
    {JitterSetting::PmFrequency, Reg::kPmFrequency, &ConfigurationSettings::pmFrequency},
    {JitterSetting::PmRjEnable, Reg::kPmRjEnable, &ConfigurationSettings::pmRjEnable},
    {JitterSetting::PmRjAmplitude, Reg::kPmRjAmplitude, &ConfigurationSettings::pmRjAmplitude},
    {JitterSetting::PmPhaseShift, Reg::kPmPhaseShift, &ConfigurationSettings::pmPhaseShift},
    {JitterSetting::PmPrbsAmplitude, Reg::kPmPrbsAmplitude, &ConfigurationSettings::pmPrbsAmplitude},
    {JitterSetting::PmDataSwing, Reg::kPmDataSwing, &ConfigurationSettings::pmDataSwing},
    {JitterSetting::PmDataPattern, Reg::kPmDataPattern, &ConfigurationSettings::pmDataPattern},
    {JitterSetting::FmAmplitude, Reg::kFmAmplitude, &ConfigurationSettings::fmAmplitude},
    {JitterSetting::FmFrequency, Reg::kFmFrequency, &ConfigurationSettings::fmFrequency},
    {JitterSetting::FmRjEnable, Reg::kFmRjEnable, &ConfigurationSettings::fmRjEnable},
    {JitterSetting::FmRjAmplitude, Reg::kFmRjAmplitude, &ConfigurationSettings::fmRjAmplitude},
    {JitterSetting::FmShift, Reg::kFmShift, &ConfigurationSettings::fmShift},
};

// A linear scan over the thirteen rows; a setting missing from the table would fall back to the
// first row's register and field.
const JitterRegisterRow& RowOf(JitterSetting setting) {
    for (const JitterRegisterRow& row : kJitterRegisters) {
        if (row.setting == setting) {
            return row;
        }
    }
    return kJitterRegisters[0]; // unreachable: every setting has its row
}

// Stores `value` into the pending field and gives the words its register receives.
struct Store {
    ConfigurationSettings& pending;
    uint64_t value;

    std::vector<unsigned short> operator()(FlagField field) const {
        // Any nonzero value is stored as true and sent as the single word 1, so 5 goes out as 1.
        pending.*field = value != 0;
        return {static_cast<unsigned short>(pending.*field ? 1 : 0)};
    }
    std::vector<unsigned short> operator()(WordField field) const {
        // Only the low 16 bits are kept and sent: 70000 becomes 4464.
        pending.*field = static_cast<uint16_t>(value);
        return {pending.*field};
    }
    std::vector<unsigned short> operator()(FrequencyField field) const {
        pending.*field = value;
        // With 1234, the product 1234000 is 0x12D450, sent as 0x0012 then 0xD450; the range check
        // in WriteJitterRegister keeps the product within 32 bits.
        const uint64_t scaled = pending.*field * 1000u;
        return {static_cast<unsigned short>(scaled >> 16), static_cast<unsigned short>(scaled & 0xFFFF)};
    }
};

constexpr double kFmBelow = 4000.0;                  // below this frequency the FM pair takes the amplitude
constexpr double kInt32Limit = 2147483648.0;         // 2^31: the amplitude's integer
constexpr double kUint64Limit = 18446744073709551616.0; // 2^64: the frequency's integer

} // namespace

bool SetJitterBody(const ModelView& m, JitterSetting setting, uint64_t value) {
    m.Report(kStatusFailed);
    return WriteJitterRegister(m, setting, value);
}

bool WriteJitterRegister(const ModelView& m, JitterSetting setting, uint64_t value) {
    const JitterRegisterRow& row = RowOf(setting);
    // The product must fit the register pair: a frequency whose upper bits would be dropped is not
    // the one the host asked for.
    if (std::holds_alternative<FrequencyField>(row.field) && value > kLargestJitterFrequency) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    // The pending field is stored before the request, so a failed send leaves it holding the new
    // value while the active field keeps the old one.
    std::vector<unsigned short> words = std::visit(Store{m.self->pendingConfig, value}, row.field);
    ConfigCommonBlock block(m.connection);
    if (!block.AddWriteBlock(row.address, words.data(), static_cast<int>(words.size()), 0) || !block.Send()) {
        return false;
    }
    // The generic lambda copies only this setting's field, whichever of the three member-pointer
    // types it is.
    std::visit([&](auto field) { m.self->activeConfig.*field = m.self->pendingConfig.*field; }, row.field);
    return true;
}

bool SetPMAmplitudeUIBody(const ModelView& m, double frequency, double amplitudeUi) {
    m.Report(kStatusFailed);
    const double rate = m.self->activeConfig.lineRate;
    const bool usable = std::isfinite(frequency) && std::isfinite(amplitudeUi) && std::isfinite(rate) &&
                        frequency >= 0.0 && amplitudeUi >= 0.0 && rate > 0.0;
    // Picoseconds of one unit interval at the line rate, times the unit intervals, in this order.
    const double picoseconds = usable ? ((1.0 / rate) * 1000.0) * amplitudeUi : 0.0;
    if (!usable || !(picoseconds < kInt32Limit) || !(frequency < kUint64Limit)) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    // The value is truncated for the setter, but the branch below compares the unrounded
    // frequency: 3999.9 is sent as 3999 on the FM pair.
    const auto whole = static_cast<unsigned long>(frequency);
    // The picoseconds are truncated to an integer and then cut to 16 bits; at a rate of 10 one
    // unit interval is 100, so 0.5 gives 50.
    const auto amplitude = static_cast<unsigned short>(static_cast<int32_t>(picoseconds) & 0xFFFF);
    if (frequency < kFmBelow) {
        // The frequency setter runs first and the amplitude setter second, both with apply off.
        return BothCalls(
            m, [&] { return m.self->SetFMfrequency(whole, false); }, [&] { return m.self->SetFMamplitude(amplitude, false); });
    }
    return BothCalls(
        m, [&] { return m.self->SetPMfrequency(whole, false); }, [&] { return m.self->SetPMamplitude(amplitude, false); });
}

} // namespace BertAcquisitionManager
} // namespace ZT
