// The instrument's signal settings: line rate, eye mode, clocks, patterns, coding, FEC and taps
// mode, amplitudes and taps, enables, error insertion, receiver DSP and CDR, calibration loads,
// emulation taps and raw writes. Each export forwards one host call to one instrument operation.
#include "BertAcquisitionManagerLib.h"

#include "api/CallFrame.h"
#include "api/ValueLoads.h"
#include "link/RegisterMap.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zb = ZT::BertAcquisitionManager;
using ZT::api::CallDevice;
using ZT::api::CallGuarded;
using ZT::api::Finish;
using ZT::api::LogInfo;
using ZT::api::Require;
using ZT::api::Text;

namespace {

// The public value records have the instrument's layouts; they still cross field by field.
static_assert(sizeof(PatternConfig) == sizeof(zb::PatternConfig), "pattern record layout");
// Only the record sizes and the offsets of the later fields are pinned. The converters below still
// copy member by member, so a layout change that passes these checks cannot reinterpret a field's
// bytes.
static_assert(offsetof(PatternConfig, invert) == offsetof(zb::PatternConfig, invert), "pattern record layout");
static_assert(offsetof(PatternConfig, carried) == offsetof(zb::PatternConfig, carried), "pattern record layout");
static_assert(sizeof(AdvancedAmplitude) == sizeof(zb::AdvancedAmplitude), "taps record layout");
static_assert(offsetof(AdvancedAmplitude, taps) == offsetof(zb::AdvancedAmplitude, taps), "taps record layout");
static_assert(sizeof(ErrorStruct) == sizeof(zb::ErrorStruct), "error record layout");
static_assert(offsetof(ErrorStruct, limit) == offsetof(zb::ErrorStruct, limit), "error record layout");

// The pattern type crosses as an enum-to-enum cast, so both enums must keep the same numeric
// values for every pattern. The two flags are copied as they are.
zb::PatternConfig ToInstrument(const PatternConfig& from) {
    zb::PatternConfig to;
    to.patternType = static_cast<zb::IBERT_PATTERNTYPE>(from.patternType);
    to.invert = from.invert;
    to.carried = from.carried;
    return to;
}

// The scalar levels are copied one by one. The tap array is copied over the host array's full
// length into the start of the instrument's array.
zb::AdvancedAmplitude ToInstrument(const AdvancedAmplitude& from) {
    zb::AdvancedAmplitude to;
    to.mainTap = from.mainTap;
    to.postEmphasis = from.postEmphasis;
    to.preEmphasis = from.preEmphasis;
    to.innerLevel = from.innerLevel;
    to.outterLevel = from.outterLevel;
    to.scalingLevel = from.scalingLevel;
    std::copy(std::begin(from.taps), std::end(from.taps), std::begin(to.taps));
    return to;
}

// The mode, index and limit are copied unchanged, with no range check here. The instrument call
// decides what it accepts.
zb::ErrorStruct ToInstrument(const ErrorStruct& from) {
    zb::ErrorStruct to;
    to.mode = from.mode;
    to.index = from.index;
    to.limit = from.limit;
    return to;
}

// Two single-word writes; the second is made whatever the first gave.
bool WriteWordPair(zb::IBert& device, int firstAddress, int secondAddress, unsigned short* words) {
    // Each word goes to its own address as a one-word write, so the words array must hold at least
    // two entries.
    const bool first = device.WriteAddress(firstAddress, &words[0], 1);
    const bool second = device.WriteAddress(secondAddress, &words[1], 1);
    // Both results are kept until now, so a failed first write still reports failure after the
    // second write has been made.
    return first && second;
}

} // namespace

extern "C" {

// ---- Line rate, clocks, patterns, eye mode, coding, FEC and taps mode ---------------------------

BERTMGR_STATUS ztbertmgr_setLinerate(ztbertmgr* instance, double* rate, bool apply) {
    // The pointer itself, not the value, is passed on, so the rate is read and may be written
    // through the host's variable by the instrument call.
    return CallGuarded(instance, ZT_FRAME(Finish::Lower), Require(rate),
                       [&](zb::IBert& d) { return d.SetLinerate(rate, apply); });
}

BERTMGR_STATUS ztbertmgr_setEyeMode(ztbertmgr* instance, BERTMGR_SIGMODULATION mode, bool apply) {
    // The frame is kept in a local because both the operation and the follow-up log with its site.
    const ZT::api::Frame frame = ZT_FRAME(Finish::Lower);
    return ZT::api::CallGuardedThen(
            instance, frame,
            [&](zb::IBert& d) { return d.SetEyeMode(static_cast<zb::IBERT_EYEMODE_POPLAR>(mode), apply); },
            // The NRZ flag follows the request even when an acquisition kept the mode unchanged.
            [&](zb::IBert& d, bool result) {
                // The follow-up receives SetEyeMode's result and only logs it. SetNRZMode's own
                // return value is not reported.
                LogInfo(frame.site, "SetNRZMode started");
                // Any modulation other than BERTMGR_SIGMODULATION_NRZ clears the flag.
                d.SetNRZMode(mode == BERTMGR_SIGMODULATION_NRZ);
                LogInfo(frame.site, "SetNRZMode finished : ", result);
            });
}

BERTMGR_STATUS ztbertmgr_setClockSource(ztbertmgr* instance, BERTMGR_CLOCKSOURCE source, bool apply, double frequency) {
    return CallGuarded(instance, ZT_FRAME(Finish::Lower), [&](zb::IBert& d) {
        // The frequency is forwarded along with the source whatever the source is. Whether the
        // instrument uses it is up to SetClockSource.
        return d.SetClockSource(static_cast<zb::IBERT_CLOCKSOURCE>(source), apply, frequency);
    });
}

BERTMGR_STATUS ztbertmgr_setClockMode(ztbertmgr* instance, BERTMGR_CLOCKMODE mode, bool apply) {
    return CallDevice(instance, ZT_FRAME(Finish::Lower),
                      [&](zb::IBert& d) { return d.SetClockMode(static_cast<zb::IBERT_CLOCKMODE>(mode), apply); });
}

BERTMGR_STATUS ztbertmgr_setMonitorDivider(ztbertmgr* instance, BERTMGR_MONITORDIVIDER divider, bool apply) {
    // The enum's integer value goes to the same SetDivider that setDivider calls with a raw int.
    // The two exports differ only in the frame they finish with.
    return CallDevice(instance, ZT_FRAME(Finish::Lower),
                      [&](zb::IBert& d) { return d.SetDivider(static_cast<int>(divider), apply); });
}

BERTMGR_STATUS ztbertmgr_setDivider(ztbertmgr* instance, int divider, bool apply) {
    // The divider is not range-checked here, so any int reaches the instrument.
    return CallDevice(instance, ZT_FRAME(), [&](zb::IBert& d) { return d.SetDivider(divider, apply); });
}

BERTMGR_STATUS ztbertmgr_getClockOut(ztbertmgr* instance, double* frequency) {
    // The instrument writes the frequency straight into the host's variable through the
    // dereferenced pointer. Require(frequency) is part of the call.
    return CallDevice(instance, ZT_FRAME(Finish::Lower), Require(frequency),
                      [&](zb::IBert& d) { return d.GetClockOut(*frequency, true); });
}

BERTMGR_STATUS ztbertmgr_setTxPattern(ztbertmgr* instance, int channel, PatternConfig pattern, bool apply) {
    // The host record is taken by value and converted on every call, so no host memory is held
    // after the export returns.
    return CallDevice(instance, ZT_FRAME(Finish::Lower),
                      [&](zb::IBert& d) { return d.SetTxPattern(channel, ToInstrument(pattern), apply); });
}

BERTMGR_STATUS ztbertmgr_setRxPattern(ztbertmgr* instance, int channel, PatternConfig pattern, bool apply) {
    // The receive pattern uses the same conversion as the transmit pattern, so both depend on the
    // pattern-type enums matching.
    return CallDevice(instance, ZT_FRAME(Finish::Lower),
                      [&](zb::IBert& d) { return d.SetRxPattern(channel, ToInstrument(pattern), apply); });
}

BERTMGR_STATUS ztbertmgr_setGrayCoding(ztbertmgr* instance, bool enable, bool apply) {
    // The setter goes through CallGuarded while the getter below goes through CallDevice.
    return CallGuarded(instance, ZT_FRAME(), [&](zb::IBert& d) { return d.SetGrayCoding(enable, apply); });
}

BERTMGR_STATUS ztbertmgr_getGrayCoding(ztbertmgr* instance, bool* enabled) {
    // The host's pointer is handed to the instrument, which writes the flag through it.
    return CallDevice(instance, ZT_FRAME(), Require(enabled), [&](zb::IBert& d) { return d.GetGrayCoding(enabled); });
}

BERTMGR_STATUS ztbertmgr_setFECMode(ztbertmgr* instance, BERTMGR_FECMODE mode, BERTMGR_FECPATTERN pattern, bool apply) {
    return CallGuarded(instance, ZT_FRAME(), [&](zb::IBert& d) {
        // The mode and the pattern are cast independently, so each host enum must match its
        // instrument counterpart value for value.
        return d.SetFECMode(static_cast<zb::IBERT_FECMODE>(mode), static_cast<zb::IBERT_FECPATTERN>(pattern), apply);
    });
}

BERTMGR_STATUS ztbertmgr_setTapsMode(ztbertmgr* instance, BERTMGR_TAPSMODE mode, bool apply) {
    // Like the FEC and coding setters, this goes through CallGuarded rather than CallDevice.
    return CallGuarded(instance, ZT_FRAME(),
                       [&](zb::IBert& d) { return d.SetTapsMode(static_cast<zb::IBERT_TAPSMODE>(mode), apply); });
}

// ---- Amplitude, FFE taps, eye levels and CTLE --------------------------------------------------

BERTMGR_STATUS ztbertmgr_setAmplitude(ztbertmgr* instance, int channel, int amplitude, bool apply) {
    // The amplitude is passed as the host gave it, and the channel is not range-checked here.
    return CallDevice(instance, ZT_FRAME(Finish::Lower),
                      [&](zb::IBert& d) { return d.SetAmplitude(channel, amplitude, apply); });
}

BERTMGR_STATUS ztbertmgr_setMainTap(ztbertmgr* instance, int channel, int value, bool apply) {
    // Each single-tap setter forwards one channel and one value, with no check here on how it
    // relates to the other taps.
    return CallDevice(instance, ZT_FRAME(Finish::Lower),
                      [&](zb::IBert& d) { return d.SetMainTap(channel, value, apply); });
}

BERTMGR_STATUS ztbertmgr_setPostEmphasis(ztbertmgr* instance, int channel, int value, bool apply) {
    return CallDevice(instance, ZT_FRAME(Finish::Lower),
                      [&](zb::IBert& d) { return d.SetPostEmphasis(channel, value, apply); });
}

BERTMGR_STATUS ztbertmgr_setPreEmphasis(ztbertmgr* instance, int channel, int value, bool apply) {
    return CallDevice(instance, ZT_FRAME(Finish::Lower),
                      [&](zb::IBert& d) { return d.SetPreEmphasis(channel, value, apply); });
}

BERTMGR_STATUS ztbertmgr_setInnerEyeLevel(ztbertmgr* instance, int channel, int value, bool apply) {
    return CallDevice(instance, ZT_FRAME(Finish::Lower),
                      [&](zb::IBert& d) { return d.SetInnerEyeLevel(channel, value, apply); });
}

BERTMGR_STATUS ztbertmgr_setOuterEyeLevel(ztbertmgr* instance, int channel, int value, bool apply) {
    // The exported "Outer" maps to the instrument's SetOutterEyeLevel.
    return CallDevice(instance, ZT_FRAME(Finish::Lower),
                      [&](zb::IBert& d) { return d.SetOutterEyeLevel(channel, value, apply); });
}

BERTMGR_STATUS ztbertmgr_setScalingLevel(ztbertmgr* instance, int channel, int value, bool apply) {
    return CallDevice(instance, ZT_FRAME(Finish::Lower),
                      [&](zb::IBert& d) { return d.SetScalingLevel(channel, value, apply); });
}

BERTMGR_STATUS ztbertmgr_setAdvancedAmplitude(ztbertmgr* instance, int channel, AdvancedAmplitude taps, int* amplitude,
                                              bool apply) {
    // The frame is kept in a local because LoggedStep needs its site inside the device lambda.
    const ZT::api::Frame frame = ZT_FRAME(Finish::Lower);
    return ZT::api::CallLoggingFirst(instance, frame, Require(amplitude), [&](zb::IBert& d) {
        int computed = 0; // stays 0 on models that compute no amplitude for the taps
        // LoggedStep wraps the instrument call in a log pair labelled "SetAdvancedAmplitude" and
        // returns the call's result.
        const bool set = ZT::api::LoggedStep(frame.site, "SetAdvancedAmplitude", " finished : ", [&] {
            return d.SetAdvancedAmplitude(channel, ToInstrument(taps), computed, apply);
        });
        // The host's amplitude is written only on success, so on failure it keeps whatever the
        // host put there.
        if (set) {
            *amplitude = computed;
        }
        return set;
    });
}

BERTMGR_STATUS ztbertmgr_setCTLE(ztbertmgr* instance, int channel, int value, bool apply) {
    // The CTLE setter uses the plain frame, unlike the amplitude and tap setters above, which
    // finish with Finish::Lower.
    return CallDevice(instance, ZT_FRAME(), [&](zb::IBert& d) { return d.SetCTLE(channel, value, apply); });
}

// ---- Enables -----------------------------------------------------------------------------------

BERTMGR_STATUS ztbertmgr_RxEnable(ztbertmgr* instance, int channel, bool enable) {
    // The enable flag is forwarded as is, so the same export both enables and disables.
    return CallDevice(instance, ZT_FRAME(), [&](zb::IBert& d) { return d.RxEnable(channel, enable); });
}

BERTMGR_STATUS ztbertmgr_TxEnable(ztbertmgr* instance, int channel, bool enable) {
    return CallDevice(instance, ZT_FRAME(), [&](zb::IBert& d) { return d.TxEnable(channel, enable); });
}

BERTMGR_STATUS ztbertmgr_getRxStatus(ztbertmgr* instance, int channel, bool* enabled) {
    // The status is written through the host's pointer by the instrument call.
    return CallDevice(instance, ZT_FRAME(), Require(enabled),
                      [&](zb::IBert& d) { return d.GetRxStatus(channel, enabled); });
}

BERTMGR_STATUS ztbertmgr_getTxStatus(ztbertmgr* instance, int channel, bool* enabled) {
    return CallDevice(instance, ZT_FRAME(), Require(enabled),
                      [&](zb::IBert& d) { return d.GetTxStatus(channel, enabled); });
}

// ---- Error insertion ---------------------------------------------------------------------------

BERTMGR_STATUS ztbertmgr_setErrorRate(ztbertmgr* instance, int channel, double rate, double* obtained, bool apply) {
    // The rate the instrument set can differ from the requested one. It reaches the host only on
    // success, otherwise the host's variable is left untouched.
    return CallDevice(instance, ZT_FRAME(), Require(obtained), [&](zb::IBert& d) {
        double set = 0.0;
        if (!d.SetErrorRate(channel, rate, set, apply)) {
            return false;
        }
        *obtained = set;
        return true;
    });
}

BERTMGR_STATUS ztbertmgr_setErrorPattern(ztbertmgr* instance, int channel, ErrorStruct error, bool apply) {
    // The error record is converted on each call, so its mode and index reach the instrument as
    // the host's enum values.
    return CallDevice(instance, ZT_FRAME(),
                      [&](zb::IBert& d) { return d.SetErrorInsertion(channel, ToInstrument(error), apply); });
}

BERTMGR_STATUS ztbertmgr_stopErrorInsertion(ztbertmgr* instance, int channel, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](zb::IBert& d) { return d.StopErrorInsertion(channel, apply); });
}

// This does the same as ztbertmgr_stopErrorInsertion. The two exported names differ only in
// capitalisation.
BERTMGR_STATUS ztbertmgr_StopErrorInsertion(ztbertmgr* instance, int channel, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](zb::IBert& d) { return d.StopErrorInsertion(channel, apply); });
}

// ---- Receiver DSP, AFE trim and CDR ------------------------------------------------------------

BERTMGR_STATUS ztbertmgr_setDSPMode(ztbertmgr* instance, int channel, BERTMGR_DSPMODE mode, bool apply) {
    return CallGuarded(instance, ZT_FRAME(), [&](zb::IBert& d) {
        return d.SetDSPmode(channel, static_cast<zb::IBERT_DSPMODE>(mode), apply);
    });
}

// Identical to ztbertmgr_setDSPMode. Only the capitalisation of the exported name differs.
BERTMGR_STATUS ztbertmgr_setDSPmode(ztbertmgr* instance, int channel, BERTMGR_DSPMODE mode, bool apply) {
    return CallGuarded(instance, ZT_FRAME(), [&](zb::IBert& d) {
        return d.SetDSPmode(channel, static_cast<zb::IBERT_DSPMODE>(mode), apply);
    });
}

BERTMGR_STATUS ztbertmgr_setAFETrim(ztbertmgr* instance, BERTMGR_AFETRIM_OPT option, bool apply) {
    // The trim option is cast enum to enum, so the host and instrument enums must share their
    // values.
    return CallDevice(instance, ZT_FRAME(),
                      [&](zb::IBert& d) { return d.SetAFETrim(static_cast<zb::IBERT_AFETRIM_OPT>(option), apply); });
}

BERTMGR_STATUS ztbertmgr_setCDRChannelSource(ztbertmgr* instance, int channel, bool /*apply*/) {
    // The apply argument is accepted and ignored, and only the channel reaches the instrument.
    return CallDevice(instance, ZT_FRAME(), [&](zb::IBert& d) { return d.SetCDRChannelSource(channel); });
}

BERTMGR_STATUS ztbertmgr_setCDRDivider(ztbertmgr* instance, BERTMGR_CDRDIVIDER divider, bool /*apply*/) {
    // The divider enum crosses as its integer value, and apply is ignored as in the channel-source
    // export.
    return CallDevice(instance, ZT_FRAME(), [&](zb::IBert& d) { return d.SetCDRdivider(static_cast<int>(divider)); });
}

// ---- Calibration loads, emulation taps and raw writes ------------------------------------------

BERTMGR_STATUS ztbertmgr_LoadFrequenciesofCalibration(ztbertmgr* instance, int channel, ushort* frequencies, int* count,
                                                      bool forceRead) {
    // The frame is built with an explicit name instead of ZT_FRAME. At most
    // kCalibrationFrequencies (10) values are copied, so if the instrument lists 12, the host gets
    // the first 10 and count = 10.
    return ZT::api::CallLoad(instance, ZT::api::Frame{ZT_SITE(), "LoadFrequenciesofCalibration"}, frequencies, count,
                             ZT::api::kCalibrationFrequencies, [&](zb::IBert& d, std::vector<unsigned short>& list) {
                                 return d.LoadFrequenciesofCalibration(channel, list, forceRead);
                             });
}

BERTMGR_STATUS ztbertmgr_loadCalibrationValues(ztbertmgr* instance, int channel, int calibrationMode, double* values,
                                               int* count, bool forceRead) {
    // The cap is kCalibrationValues (9). A model that delivers 6 values sets count to 6 and leaves
    // the rest of the host's array unwritten.
    return ZT::api::CallLoad(instance, ZT_FRAME(), values, count, ZT::api::kCalibrationValues,
                             [&](zb::IBert& d, std::vector<double>& list) {
                                 return d.LoadCalibrationValues(channel, calibrationMode, list, forceRead);
                             });
}

BERTMGR_STATUS ztbertmgr_loadOptimalSettings(ztbertmgr* instance, int channel, int calibrationMode, int* values,
                                             int* count, bool forceRead) {
    // At most kOptimalSettings (6) integers are copied, and count tells the host how many arrived.
    return ZT::api::CallLoad(instance, ZT_FRAME(), values, count, ZT::api::kOptimalSettings,
                             [&](zb::IBert& d, std::vector<int>& list) {
                                 return d.LoadOptimalSettings(channel, calibrationMode, list, forceRead);
                             });
}

BERTMGR_STATUS ztbertmgr_getTxEmulationTapsFromLossAtNyquist(ztbertmgr* instance, int* taps, double loss) {
    // The instrument fills the host's taps array directly, and its length is not checked here.
    return CallDevice(instance, ZT_FRAME(), Require(taps),
                      [&](zb::IBert& d) { return d.GetTapsFromLossAtNyquist(taps, loss); });
}

BERTMGR_STATUS ztbertmgr_getTxEmulationTapsFromSParams(ztbertmgr* instance, int* taps, char* path) {
    // Both the output array and the S-parameter path are required, and the path is passed on as
    // the host's string.
    return CallDevice(instance, ZT_FRAME(), Require(taps, path),
                      [&](zb::IBert& d) { return d.GetTapsFromSParams(taps, path); });
}

BERTMGR_STATUS ztbertmgr_writeAddress(ztbertmgr* instance, int address, ushort* words, int count) {
    // The count is checked together with the array and then passed on as the number of words to
    // write at the address.
    return CallDevice(instance, ZT_FRAME(), ZT::api::RequireArray(words, count),
                      [&](zb::IBert& d) { return d.WriteAddress(address, words, count); });
}

BERTMGR_STATUS ztbertmgr_setTXKP1(ztbertmgr* instance, ushort* words) {
    // The first word goes to kTxKp1Word0 and the second to kTxKp1Word1, as two separate writes.
    return CallDevice(instance, ZT_FRAME(), Require(words),
                      [&](zb::IBert& d) { return WriteWordPair(d, zb::Reg::kTxKp1Word0, zb::Reg::kTxKp1Word1, words); });
}

BERTMGR_STATUS ztbertmgr_setRXKP1(ztbertmgr* instance, ushort* words) {
    // This is the receive-side counterpart, with the same two-word layout and the same result
    // rule.
    return CallDevice(instance, ZT_FRAME(), Require(words),
                      [&](zb::IBert& d) { return WriteWordPair(d, zb::Reg::kRxKp1Word0, zb::Reg::kRxKp1Word1, words); });
}

} // extern "C"
