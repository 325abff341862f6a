/*
 * Defines the paired operation tables declared in the header: each entry is a captureless lambda
 * or helper with the shared (ModelView, arguments) shape. An entry forwards either to a model body
 * from the operations headers or, through a qualified call, to IBert's own implementation. A model
 * class builds a ModelView, takes the table its model sheet names and calls the entry, which needs
 * no branching on the model. Most own entries drop the trailing apply or flag argument, while
 * generic entries pass every argument through. The jitter and side-table entries also mix the two
 * kinds, choosing per call between enable rows, a calibration list, a single register or a
 * refusal.
 */
#include "models/OperationGroups.h"

#include "core/ConfigurationFileReader.h"
#include "models/operations/CalibrationStore.h"
#include "models/operations/ClockSetters.h"
#include "models/operations/DefaultConfiguration.h"
#include "models/operations/JitterEnable.h"
#include "models/operations/LineRatePlan.h"
#include "models/operations/LineInterface.h"
#include "models/operations/ModelQueries.h"
#include "models/operations/ModuleSideband.h"
#include "models/operations/PatternCodes.h"
#include "models/operations/NoiseGenerator.h"
#include "models/operations/PhysicalAmplitudes.h"
#include "models/operations/SignallingModes.h"

namespace ZT {
namespace BertAcquisitionManager {

// The generic tables call the instrument's own bodies, bypassing the model's overrides.

const PatternCodeOperations kCorePatternCodes{
    [](const ModelView& m, IBERT_PATTERNTYPE pattern, bool generator) {
        // The qualified name turns off virtual dispatch, so this reaches IBert's body even when
        // the object's dynamic type overrides GetPatternData.
        return m.self->IBert::GetPatternData(pattern, generator);
    },
    [](const ModelView& m, unsigned short code, bool generator) {
        return m.self->IBert::GetPatternType(code, generator);
    },
};
// The view is unused, so these codes depend only on the pattern or code and on whether the
// generator or the checker register is meant.
const PatternCodeOperations kFamilyOneDPatternCodes{
    [](const ModelView&, IBERT_PATTERNTYPE pattern, bool generator) {
        return FamilyOneDPatternCode(pattern, generator);
    },
    [](const ModelView&, unsigned short code, bool generator) { return FamilyOneDPatternType(code, generator); },
};

// Both readiness answers take no flag; the own one reads through the view, the generic one asks
// the instrument core.
const ReadinessOperations kOwnReadiness{[](const ModelView& m) { return ReadReadiness(m); }};
const ReadinessOperations kGenericReadiness{[](const ModelView& m) { return m.self->IBert::GetNimbusState(); }};

// The own body gets only the channel, so a call writes the same way whether apply is true or
// false.
const MonitorClockOperations kOwnMonitorClock{
    [](const ModelView& m, int channel, bool) { return WriteMonitorClockChannel(m, channel); }};
const MonitorClockOperations kGenericMonitorClock{
    [](const ModelView& m, int channel, bool apply) { return m.self->IBert::SetMonitorClockChannel(channel, apply); }};

namespace {
// The band query has no synthesizer flag, so this named wrapper answers it with the instrument
// query, pinning the flag to false.
bool GenericClockOutOfBands(const ModelView& m, double& frequency) {
    return m.self->IBert::GetClockOut(frequency, false);
}
// Passes the synthesizer flag straight through; shared by all three clock-out tables as the second
// query or its fallback.
bool GenericClockOut(const ModelView& m, double& frequency, bool synthesizer) {
    return m.self->IBert::GetClockOut(frequency, synthesizer);
}
} // namespace

// The own band frequency paired with the generic instrument query.
const ClockOutOperations kBandsClockOut{GetClockOutBody, GenericClockOut};
// The reverse pairing: band query from the instrument with synthesizer false, instrument query
// from the model's own body.
const ClockOutOperations kQueryClockOut{GenericClockOutOfBands, GetClockOutQueryBody};
// Both queries go to IBert, so a model naming this table behaves as the generic instrument for
// clock output.
const ClockOutOperations kGenericClockOut{GenericClockOutOfBands, GenericClockOut};

// The trailing flag is dropped; the channel and the gain reference go to the model's reader.
const VgaGainOperations kOwnVgaGain{
    [](const ModelView& m, int channel, int& gain, bool) { return ReadVgaGain(m, channel, gain); }};
const VgaGainOperations kGenericVgaGain{
    [](const ModelView& m, int channel, int& gain, bool flag) {
        return m.self->IBert::GetVGAgain(channel, gain, flag);
    }};

// The apply flags change nothing; the EPPS monitor is switched on whatever `on` says.
const ModuleSidebandOperations kOwnModuleSideband{
    [](const ModelView& m, int mode, bool) { return WriteCmisMode(m, mode); },
    [](const ModelView& m, bool& lpMode, bool& resetL, bool) { return ReadOsfpPins(m, lpMode, resetL); },
    [](const ModelView& m, bool& lpMode, bool& resetL, bool& modSelL, bool) {
        return ReadQsfpDdPins(m, lpMode, resetL, modSelL);
    },
    [](const ModelView& m, int& counter, bool) { return ReadInsertionCounter(m, counter); },
    [](const ModelView& m, int channel, int enable, int gain, int keepMode, bool) {
        // The own VGA setter keeps enable, gain and keepMode as given and loses only the apply
        // flag.
        return WriteVgaGain(m, channel, enable, gain, keepMode);
    },
    [](const ModelView& m, int spot, int value, bool) { return WriteAlbSpot(m, spot, value); },
    [](const ModelView& m, int spot, int& value, bool) { return ReadAlbSpot(m, spot, value); },
    [](const ModelView& m, int& first, int& second, int& third, int& fourth, bool) {
        return ReadEppsBlock(m, first, second, third, fourth);
    },
    [](const ModelView& m, int, bool) { return SwitchEppsMonitorOn(m); },
    [](const ModelView& m, int on, bool) { return WriteCnaLoopback(m, on); },
    [](const ModelView& m, int& current, bool) { return ReadCurrentWord(m, current); },
};
// Initialisation is positional: each lambda fills the next field in declaration order, so this
// list must follow ModuleSidebandOperations exactly. A captureless lambda converts to the field's
// function pointer only when its parameters match, so a swapped entry of a different shape fails
// to compile, while one of the same shape does not.
const ModuleSidebandOperations kGenericModuleSideband{
    [](const ModelView& m, int mode, bool apply) { return m.self->IBert::SetCMISMode(mode, apply); },
    [](const ModelView& m, bool& lpMode, bool& resetL, bool flag) {
        return m.self->IBert::ReadLPModeandResetL(lpMode, resetL, flag);
    },
    [](const ModelView& m, bool& lpMode, bool& resetL, bool& modSelL, bool flag) {
        return m.self->IBert::ReadLPModeandResetandModSelLQDD(lpMode, resetL, modSelL, flag);
    },
    [](const ModelView& m, int& counter, bool flag) { return m.self->IBert::GetInsertionCounter(counter, flag); },
    [](const ModelView& m, int channel, int enable, int gain, int keepMode, bool apply) {
        return m.self->IBert::SetVGAgain(channel, enable, gain, keepMode, apply);
    },
    [](const ModelView& m, int spot, int value, bool apply) {
        return m.self->IBert::SetALBPowerSpot(spot, value, apply);
    },
    [](const ModelView& m, int spot, int& value, bool flag) {
        return m.self->IBert::ReadALBPowerSpot(spot, value, flag);
    },
    [](const ModelView& m, int& first, int& second, int& third, int& fourth, bool flag) {
        return m.self->IBert::ReadEPPS(first, second, third, fourth, flag);
    },
    [](const ModelView& m, int on, bool flag) { return m.self->IBert::EnableEPPSMonitor(on, flag); },
    [](const ModelView& m, int on, bool flag) { return m.self->IBert::EnableCNAloopback(on, flag); },
    [](const ModelView& m, int& current, bool flag) { return m.self->IBert::ReadCurrent(current, flag); },
};

// The card type alone reaches the model's writer; the apply flag is dropped.
const DaughterCardOperations kOwnDaughterCard{
    [](const ModelView& m, IBERT_DAUGHTERCARD_TYPE type, bool) { return WriteDaughterCardType(m, type); }};
const DaughterCardOperations kGenericDaughterCard{[](const ModelView& m, IBERT_DAUGHTERCARD_TYPE type, bool apply) {
    return m.self->IBert::SetDaughterCardType(type, apply);
}};

// The three switch entries share SetLineSwitch and differ only in the LineSwitch selector, so a
// new switch needs a selector value rather than a new body.
const LineInterfaceOperations kOwnLineInterface{
    [](const ModelView& m, int channel, bool on, bool) {
        return SetLineSwitch(m, LineSwitch::RxPrecoder, channel, on);
    },
    [](const ModelView& m, int channel, bool on, bool) {
        return SetLineSwitch(m, LineSwitch::RxExtendedReach, channel, on);
    },
    [](const ModelView& m, int channel, bool on, bool) {
        return SetLineSwitch(m, LineSwitch::TxPrecoder, channel, on);
    },
    [](const ModelView& m, int channel, int* results, LINK_TRAINING_STATUS& status, bool) {
        // The results pointer and the status reference pass through unchanged; only the apply flag
        // is lost.
        return RunLinkTraining(m, channel, results, status);
    },
    [](const ModelView& m, int mode, bool) { return WriteLineMode(m, mode); },
};
const LineInterfaceOperations kGenericLineInterface{
    [](const ModelView& m, int channel, bool on, bool apply) { return m.self->IBert::RXPreCoder(channel, on, apply); },
    [](const ModelView& m, int channel, bool on, bool apply) {
        return m.self->IBert::RXExtendedReach(channel, on, apply);
    },
    [](const ModelView& m, int channel, bool on, bool apply) { return m.self->IBert::TXPreCoder(channel, on, apply); },
    [](const ModelView& m, int channel, int* results, LINK_TRAINING_STATUS& status, bool apply) {
        return m.self->IBert::SetLinkTraining(channel, results, status, apply);
    },
    [](const ModelView& m, int mode, bool apply) { return m.self->IBert::SetLineMode(mode, apply); },
};

// Neither CDR table carries an apply flag, so both entries forward the channel or divider alone.
const CdrClockOperations kOwnCdrClock{
    [](const ModelView& m, int channel) { return SetCdrChannelSourceBody(m, channel); },
    [](const ModelView& m, int divider) { return SetCdrDividerBody(m, divider); },
};
const CdrClockOperations kGenericCdrClock{
    [](const ModelView& m, int channel) { return m.self->IBert::SetCDRChannelSource(channel); },
    [](const ModelView& m, int divider) { return m.self->IBert::SetCDRdivider(divider); },
};

// The own CTLE body takes channel and value only.
const CtleOperations kOwnCtle{[](const ModelView& m, int channel, int value, bool) {
    return SetCTLEBody(m, channel, value);
}};
const CtleOperations kGenericCtle{[](const ModelView& m, int channel, int value, bool apply) {
    return m.self->IBert::SetCTLE(channel, value, apply);
}};

// Unlike most own entries, the own loopback body receives the apply flag.
const ShallowLoopbackOperations kOwnShallowLoopback{
    [](const ModelView& m, bool enable, bool apply) { return SetShallowLoopbackBody(m, enable, apply); }};
const ShallowLoopbackOperations kGenericShallowLoopback{
    [](const ModelView& m, bool enable, bool apply) { return m.self->IBert::SetShallowLoopback(enable, apply); }};

// The apply flags change nothing on the wire.
const NoiseOperations kOwnNoise{
    [](const ModelView& m, double* rate, bool) { return SetNoiseLinerateBody(m, rate); },
    [](const ModelView& m, int channel, bool enable, bool) { return EnableNoiseBody(m, channel, enable); },
    [](const ModelView& m, int channel, int level, bool) { return SetNoiseLevelBody(m, channel, level); },
    [](const ModelView& m, int channel, PatternConfig pattern, bool) {
        return SetNoiseTxPatternBody(m, channel, pattern);
    },
    [](const ModelView& m, IBERT_EYEMODE_POPLAR mode, bool) { return SetNoiseEyeModeBody(m, mode); },
    [](const ModelView& m, bool enable, bool) { return SetNoiseStatusBody(m, enable); },
    [](const ModelView& m, int channel, double rate, double& obtained, bool) {
        // The body gets the requested rate and the reference through which it can report the rate
        // actually obtained.
        return SetNoiseBurstRateBody(m, channel, rate, obtained);
    },
};
const NoiseOperations kGenericNoise{
    [](const ModelView& m, double* rate, bool apply) { return m.self->IBert::SetNoiseLinerate(rate, apply); },
    [](const ModelView& m, int channel, bool enable, bool apply) {
        return m.self->IBert::EnableNoise(channel, enable, apply);
    },
    [](const ModelView& m, int channel, int level, bool apply) {
        return m.self->IBert::SetNoiseLevel(channel, level, apply);
    },
    [](const ModelView& m, int channel, PatternConfig pattern, bool apply) {
        return m.self->IBert::SetNoiseTxPattern(channel, pattern, apply);
    },
    [](const ModelView& m, IBERT_EYEMODE_POPLAR mode, bool apply) {
        return m.self->IBert::SetNoiseEyeMode(mode, apply);
    },
    [](const ModelView& m, bool enable, bool apply) { return m.self->IBert::SetNoiseStatus(enable, apply); },
    [](const ModelView& m, int channel, double rate, double& obtained, bool apply) {
        return m.self->IBert::SetNoiseBurstRate(channel, rate, obtained, apply);
    },
};

// The own reset keeps its apply flag, as the generic one does.
const DefaultConfigurationOperations kOwnDefaultConfiguration{
    [](const ModelView& m, bool apply) { return ResetConfigToDefaultBody(m, apply); }};
const DefaultConfigurationOperations kGenericDefaultConfiguration{
    [](const ModelView& m, bool apply) { return m.self->IBert::ResetConfigToDefault(apply); }};

const ConfigurationFileOperations kOwnConfigurationFile{
    [](const ModelView& m, const char* path, ConfigurationSettings& config, bool) {
        // The loader takes the object itself and its errorStatus rather than the view, so any
        // status it leaves there bypasses Report's policy check.
        return LoadConfigurationFile(*m.self, path, config, m.self->errorStatus);
    }};
const ConfigurationFileOperations kGenericConfigurationFile{
    [](const ModelView& m, const char* path, ConfigurationSettings& config, bool apply) {
        return m.self->IBert::LoadConfigurationFromFile(path, config, apply);
    }};

// Autodetect, per-channel selection and the setup-finished read drop their flags; the ready read
// and the enabled-channel mask have no flag in either table.
const BerHandshakeOperations kOwnBerHandshake{
    [](const ModelView& m, int channel, bool) { return StartRxAutodetect(m, channel); },
    [](const ModelView& m, bool) { return SelectBerPerChannel(m); },
    [](const ModelView& m, bool* ready) { return ReadBerReady(m, ready); },
    [](const ModelView& m, unsigned short& channels) { return ReadEnabledChannels(m, channels); },
    [](const ModelView& m, bool) { return ReadBerSetupFinished(m); },
};
const BerHandshakeOperations kGenericBerHandshake{
    [](const ModelView& m, int channel, bool apply) { return m.self->IBert::RXautodetect(channel, apply); },
    [](const ModelView& m, bool apply) { return m.self->IBert::ReadBERPerChannel(apply); },
    [](const ModelView& m, bool* ready) { return m.self->IBert::ReadyStartBer(ready); },
    [](const ModelView& m, unsigned short& channels) { return m.self->IBert::GetEnabledChannels(channels); },
    [](const ModelView& m, bool apply) { return m.self->IBert::GetBerFwChannelsFinish(apply); },
};

namespace {

// The model's enable of `source` in the instrument interface's form; null where it has none.
const JitterEnableRow* InterfaceEnable(const ModelView& m, JitterSource source) {
    // Searches the model's enable rows for `source` in the Virtual form only; a row in another
    // form for the same source counts as absent here.
    return JitterEnableRowFor(*m.traits.jitterEnables, source, EnableForm::Virtual);
}

// A random-jitter enable without a row of its own is its single register.
bool EnableRandomJitter(const ModelView& m, JitterSource source, JitterSetting setting, int enable) {
    const JitterEnableRow* row = InterfaceEnable(m, source);
    // With a row, the enable goes through unchanged with value 0; without one, the register gets
    // enable != 0, so an enable of 5 writes on and 0 writes off.
    return row != nullptr ? EnableJitterBody(m, *row, enable, 0) : SetJitterBody(m, setting, enable != 0);
}

// A frequency the model does not pick from its calibration list is its single register.
bool SetJitterFrequency(const ModelView& m, JitterSource source, JitterSetting setting, unsigned long frequency,
                        bool apply) {
    // A listed source goes to the calibration-list body with apply; otherwise the raw frequency is
    // written as the register value and apply is ignored.
    if (ListsJitterFrequency(*m.traits.listedFrequencies, source)) {
        return SetListedJitterFrequencyBody(m, source, frequency, apply);
    }
    return SetJitterBody(m, setting, frequency);
}

// What a model that injects no jitter answers to a setting: refused as an absent operation is,
// status 8.
bool RefuseJitter(const ModelView& m) {
    // Assigned directly rather than through Report, so the refusal is recorded under every status
    // policy, including a family that otherwise leaves the status alone.
    m.self->errorStatus = kStatusNotSupported;
    return false;
}

} // namespace

// The single-register setter passes the setting and the value through as given.
const JitterOperations kOwnJitter{
    [](const ModelView& m, JitterSetting setting, uint64_t value) { return SetJitterBody(m, setting, value); },
    [](const ModelView& m, int, double frequency, double amplitudeUi, bool) {
        // Channel and apply are dropped; only frequency and amplitude in UI reach the body.
        return SetPMAmplitudeUIBody(m, frequency, amplitudeUi);
    },
    [](const ModelView& m, int enable, unsigned short value, bool apply) {
        // With a Virtual-form PM row, EnableJitterBody gets enable and value and apply is lost;
        // without one, the call falls back to IBert's EnablePM with apply, the generic answer.
        const JitterEnableRow* row = InterfaceEnable(m, JitterSource::Pm);
        return row != nullptr ? EnableJitterBody(m, *row, enable, value)
                              : m.self->IBert::EnablePM(enable, value, apply);
    },
    [](const ModelView& m, int enable, unsigned short value, bool apply) {
        // Same choice as PM, made against the FM row.
        const JitterEnableRow* row = InterfaceEnable(m, JitterSource::Fm);
        return row != nullptr ? EnableJitterBody(m, *row, enable, value)
                              : m.self->IBert::EnableFM(enable, value, apply);
    },
    [](const ModelView& m, int enable) {
        // The random-jitter enables carry no apply flag in either table.
        return EnableRandomJitter(m, JitterSource::PmRj, JitterSetting::PmRjEnable, enable);
    },
    [](const ModelView& m, int enable) {
        return EnableRandomJitter(m, JitterSource::FmRj, JitterSetting::FmRjEnable, enable);
    },
    [](const ModelView& m, unsigned long frequency, bool apply) {
        // PM and FM frequencies share SetJitterFrequency, differing in source and register
        // setting; apply matters only on the listed path.
        return SetJitterFrequency(m, JitterSource::Pm, JitterSetting::PmFrequency, frequency, apply);
    },
    [](const ModelView& m, unsigned long frequency, bool apply) {
        return SetJitterFrequency(m, JitterSource::Fm, JitterSetting::FmFrequency, frequency, apply);
    },
};
// The sheet gives a model without jitter injection no enable rows and no listed frequencies.
const JitterOperations kGenericJitter{
    [](const ModelView& m, JitterSetting, uint64_t) { return RefuseJitter(m); },
    [](const ModelView& m, int channel, double frequency, double amplitudeUi, bool apply) {
        // Only the amplitude and the two sinusoidal enables reach IBert; the single-register,
        // random-jitter and frequency entries in this table are refused.
        return m.self->IBert::SetPMAmplitudeUI(channel, frequency, amplitudeUi, apply);
    },
    [](const ModelView& m, int enable, unsigned short value, bool apply) {
        return m.self->IBert::EnablePM(enable, value, apply);
    },
    [](const ModelView& m, int enable, unsigned short value, bool apply) {
        return m.self->IBert::EnableFM(enable, value, apply);
    },
    [](const ModelView& m, int) { return RefuseJitter(m); },
    [](const ModelView& m, int) { return RefuseJitter(m); },
    [](const ModelView& m, unsigned long, bool) { return RefuseJitter(m); },
    [](const ModelView& m, unsigned long, bool) { return RefuseJitter(m); },
};

// Unlike the jitter table, these own entries keep their apply or forceRead flags.
const PhysicalUnitOperations kOwnPhysicalUnits{
    [](const ModelView& m, int channel, int millivolts, bool apply) {
        return SetNoiseAmplitudeMvBody(m, channel, millivolts, apply);
    },
    [](const ModelView& m, int picoseconds, bool apply) {
        // PM and FM picoseconds share one body, told apart by the JitterSource argument.
        return SetJitterAmplitudePsBody(m, JitterSource::Pm, picoseconds, apply);
    },
    [](const ModelView& m, int picoseconds, bool apply) {
        return SetJitterAmplitudePsBody(m, JitterSource::Fm, picoseconds, apply);
    },
    [](const ModelView& m, bool forceRead) { return InitializeNoiseCalibrationsBody(m, forceRead); },
    [](const ModelView& m, bool forceRead) { return InitializeJitterCalibrationsBody(m, forceRead); },
    [](const ModelView& m, std::vector<unsigned short>& frequencies, bool) {
        // The flag is dropped; the body fills the caller's vector.
        return LoadFrequencyListBody(m, frequencies);
    },
};
const PhysicalUnitOperations kGenericPhysicalUnits{
    [](const ModelView& m, int channel, int millivolts, bool apply) {
        return m.self->IBert::SetNoiseAmplitude_mV(channel, millivolts, apply);
    },
    [](const ModelView& m, int picoseconds, bool apply) {
        return m.self->IBert::SetPMAmplitude_ps(picoseconds, apply);
    },
    [](const ModelView& m, int picoseconds, bool apply) {
        return m.self->IBert::SetFMAmplitude_ps(picoseconds, apply);
    },
    [](const ModelView& m, bool forceRead) { return m.self->IBert::InitializeNoiseCalibrations(forceRead); },
    [](const ModelView& m, bool forceRead) { return m.self->IBert::InitializeJitterCalibrations(forceRead); },
    [](const ModelView& m, std::vector<unsigned short>& frequencies, bool flag) {
        // IBert::LoadFrequenciesofCalibration is overloaded: this one takes no channel, while the
        // side tables use the one with a channel.
        return m.self->IBert::LoadFrequenciesofCalibration(frequencies, flag);
    },
};

namespace {

// Named rather than inline so that both own side tables can point at the same function.
bool OwnSJValues(const ModelView& m, int channel, std::vector<double>& values, bool secondTable, bool forceRead) {
    return LoadSJCalibrationValuesBody(m, channel, values, secondTable, forceRead);
}
bool OwnNoiseValues(const ModelView& m, int channel, std::vector<double>& values, bool forceRead) {
    return LoadNoiseCalibrationValuesBody(m, channel, values, forceRead);
}
// Shared by the table without a list and the generic table, so per-channel frequencies come from
// IBert in both.
bool GenericFrequencies(const ModelView& m, int channel, std::vector<unsigned short>& frequencies, bool flag) {
    return m.self->IBert::LoadFrequenciesofCalibration(channel, frequencies, flag);
}
// The trailing flag is dropped; frequency, line rate and code select the value the body writes
// through `value`.
bool OwnCalibratedValue(const ModelView& m, int frequency, double lineRate, int code, double* value, bool) {
    return GetCalibratedValueBody(m, frequency, lineRate, code, value);
}

} // namespace

// Every side table is answered by the model, including the per-channel frequency list.
const SideTableOperations kOwnSideTables{
    OwnSJValues, OwnNoiseValues,
    [](const ModelView& m, int channel, std::vector<unsigned short>& frequencies, bool) {
        return LoadFrequenciesOfCalibrationBody(m, channel, frequencies);
    },
    OwnCalibratedValue,
};
// Own SJ, noise and calibrated-value bodies, but the per-channel frequency list as the generic
// instrument gives it.
const SideTableOperations kOwnSideTablesWithoutList{OwnSJValues, OwnNoiseValues, GenericFrequencies,
                                                    OwnCalibratedValue};
// The generic instrument has no calibrated-value lookup: false without traffic.
const SideTableOperations kGenericSideTables{
    [](const ModelView& m, int channel, std::vector<double>& values, bool secondTable, bool forceRead) {
        // Generic SJ and noise loads pass the table choice and forceRead through to IBert.
        return m.self->IBert::LoadSJCalibrationValues(channel, values, secondTable, forceRead);
    },
    [](const ModelView& m, int channel, std::vector<double>& values, bool forceRead) {
        return m.self->IBert::LoadNoiseCalibrationValues(channel, values, forceRead);
    },
    GenericFrequencies,
    [](const ModelView&, int, double, int, double*, bool) { return false; },
};

} // namespace BertAcquisitionManager
} // namespace ZT
