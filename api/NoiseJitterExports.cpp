// Noise generator, PM and FM jitter, rate deviation and transmitter-tap optimisation: each
// export forwards one host call to one instrument operation.
#include "BertAcquisitionManagerLib.h"

#include "api/CallFrame.h"

using ZT::api::CallDevice;
using ZT::api::CallGuarded;
using ZT::api::CallNested;
using ZT::api::Require;
using ZT::api::IBert;
namespace bam = ZT::BertAcquisitionManager;

namespace {

// The 16-bit frequency codes reach operations that take an unsigned long: widened, never
// sign-extended.
unsigned long Widen(ushort value) {
    // A 16-bit code keeps its value on the way: 40000 arrives as 40000UL, and 0xFFFF as 65535.
    return static_cast<unsigned long>(value);
}

} // namespace

extern "C" {

// ---- Noise generator and shallow loopback ------------------------------------------------------

BERTMGR_STATUS ztbertmgr_setNoiseLinerate(ztbertmgr* instance, double* rate, bool apply) {
    // The host's pointer itself reaches SetNoiseLinerate, so whatever the operation reads or
    // writes through it is the host's own double. Unlike the other noise exports, this one goes
    // through CallGuarded with Require(rate) as an extra argument.
    return CallGuarded(instance, ZT_FRAME(), Require(rate), [&](IBert& d) { return d.SetNoiseLinerate(rate, apply); });
}

BERTMGR_STATUS ztbertmgr_enableNoise(ztbertmgr* instance, int channel, bool on, bool apply) {
    // The channel, the switch and the apply flag pass through unchanged. The export adds no range
    // check of its own.
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.EnableNoise(channel, on, apply); });
}

BERTMGR_STATUS ztbertmgr_setNoiseLevel(ztbertmgr* instance, int channel, int level, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetNoiseLevel(channel, level, apply); });
}

BERTMGR_STATUS ztbertmgr_setNoiseTxPattern(ztbertmgr* instance, int channel, PatternConfig pattern, bool apply) {
    // Unlike the plain forwards, this one runs through CallNested and gives it an operation name,
    // because the host structure must first be turned into the internal one.
    return CallNested(instance, ZT_FRAME(), "SetNoiseTxPattern", [&](IBert& d) {
        bam::PatternConfig config;
        // Only patternType and invert are carried over. The cast keeps the number, so host type 3
        // becomes internal type 3 without any lookup.
        config.patternType = static_cast<bam::IBERT_PATTERNTYPE>(pattern.patternType);
        config.invert = pattern.invert;
        return d.SetNoiseTxPattern(channel, config, apply);
    });
}

BERTMGR_STATUS ztbertmgr_setShallowLoopback(ztbertmgr* instance, bool on, bool apply) {
    // The loopback switch goes through CallGuarded rather than CallDevice, with no extra argument.
    return CallGuarded(instance, ZT_FRAME(), [&](IBert& d) { return d.SetShallowLoopback(on, apply); });
}

BERTMGR_STATUS ztbertmgr_setNoiseStatus(ztbertmgr* instance, bool on, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetNoiseStatus(on, apply); });
}

BERTMGR_STATUS ztbertmgr_setNoiseBurstRate(ztbertmgr* instance, int channel, double rate, double* obtained,
                                           bool apply) {
    return CallNested(instance, ZT_FRAME(), "SetNoiseBurstRate", [&](IBert& d) {
        // The operation writes into this local, never into the host's pointer, so a null
        // `obtained` is never handed to the instrument.
        double reached = 0.0;
        const bool result = d.SetNoiseBurstRate(channel, rate, reached, apply);
        // Still under the API mutex; a failed call leaves the host's variable as it was.
        if (result && obtained != nullptr) {
            *obtained = reached;
        }
        return result;
    });
}

BERTMGR_STATUS ztbertmgr_setNoiseAmplitude_mV(ztbertmgr* instance, int channel, int millivolts, bool apply) {
    return CallDevice(instance, ZT_FRAME(),
                      [&](IBert& d) { return d.SetNoiseAmplitude_mV(channel, millivolts, apply); });
}

// ---- Phase-modulation jitter ---------------------------------------------------------------------

BERTMGR_STATUS ztbertmgr_EnablePM(ztbertmgr* instance, bool on, ushort value, bool apply) {
    // The bool becomes 1 or 0, and `value` passes unchanged: EnablePM(true, 5) calls EnablePM(1,
    // 5, apply).
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.EnablePM(on ? 1 : 0, value, apply); });
}

BERTMGR_STATUS ztbertmgr_enablePMSJ(ztbertmgr* instance, bool on, bool apply) {
    // The same operation as EnablePM with the value fixed at 1, so enablePMSJ(true, a) matches
    // EnablePM(true, 1, a).
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.EnablePM(on ? 1 : 0, 1, apply); });
}

BERTMGR_STATUS ztbertmgr_setPMAmplitude(ztbertmgr* instance, ushort amplitude, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetPMamplitude(amplitude, apply); });
}

BERTMGR_STATUS ztbertmgr_setPMFrequency(ztbertmgr* instance, ushort frequency, bool apply) {
    // SetPMfrequency takes an unsigned long, so the host's 16-bit code is widened first.
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetPMfrequency(Widen(frequency), apply); });
}

BERTMGR_STATUS ztbertmgr_enablePMRJ(ztbertmgr* instance, bool on, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.EnablePMRJ(on ? 1 : 0, apply); });
}

BERTMGR_STATUS ztbertmgr_setPMRJAmplitude(ztbertmgr* instance, ushort amplitude, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetPMRJamplitude(amplitude, apply); });
}

BERTMGR_STATUS ztbertmgr_setPMPhaseShift(ztbertmgr* instance, ushort shift, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetPMPhaseShift(shift, apply); });
}

BERTMGR_STATUS ztbertmgr_setPMBUJAmplitude(ztbertmgr* instance, ushort amplitude, bool apply) {
    // The export's name says BUJ, but the call goes to SetPMPRBBSamplitude.
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetPMPRBBSamplitude(amplitude, apply); });
}

BERTMGR_STATUS ztbertmgr_setPMDataSwing(ztbertmgr* instance, ushort swing, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetPMdataSwing(swing, apply); });
}

BERTMGR_STATUS ztbertmgr_setPMDataPattern(ztbertmgr* instance, ushort pattern, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetPMdataPattern(pattern, apply); });
}

BERTMGR_STATUS ztbertmgr_SetPMAmplitudeUI(ztbertmgr* instance, int value, double frequency, double amplitudeUI,
                                          bool apply) {
    // Same arguments and same operation as setPMAmplitudeUI below. The two exports differ only in
    // the case of their first letter.
    return CallDevice(instance, ZT_FRAME(),
                      [&](IBert& d) { return d.SetPMAmplitudeUI(value, frequency, amplitudeUI, apply); });
}

BERTMGR_STATUS ztbertmgr_setPMAmplitudeUI(ztbertmgr* instance, int value, double frequency, double amplitudeUI,
                                          bool apply) {
    return CallDevice(instance, ZT_FRAME(),
                      [&](IBert& d) { return d.SetPMAmplitudeUI(value, frequency, amplitudeUI, apply); });
}

BERTMGR_STATUS ztbertmgr_setPMSJAmplitude_ps(ztbertmgr* instance, int picoseconds, bool apply) {
    // The picosecond amount goes to SetPMAmplitude_ps as an int, with no conversion to UI or to a
    // 16-bit code.
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetPMAmplitude_ps(picoseconds, apply); });
}

// ---- Frequency-modulation jitter -----------------------------------------------------------------

BERTMGR_STATUS ztbertmgr_EnableFM(ztbertmgr* instance, int on, ushort value, bool apply) {
    // Here `on` is already an int and is passed as it is, so a host value of 2 reaches EnableFM as
    // 2, unlike EnablePM, which only ever sees 0 or 1.
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.EnableFM(on, value, apply); });
}

// Deliberately the reverse of enablePMSJ: the on argument is 0 and the host's flag travels as the
// 16-bit value.
BERTMGR_STATUS ztbertmgr_enableFMSJ(ztbertmgr* instance, bool on, bool apply) {
    // enableFMSJ(true, a) calls EnableFM(0, 1, a), while enablePMSJ(true, a) calls EnablePM(1, 1,
    // a).
    return CallDevice(instance, ZT_FRAME(),
                      [&](IBert& d) { return d.EnableFM(0, static_cast<unsigned short>(on ? 1 : 0), apply); });
}

BERTMGR_STATUS ztbertmgr_setFMAmplitude(ztbertmgr* instance, ushort amplitude, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetFMamplitude(amplitude, apply); });
}

BERTMGR_STATUS ztbertmgr_setFMFrequency(ztbertmgr* instance, ushort frequency, bool apply) {
    // As with PM, the 16-bit frequency code is widened for SetFMfrequency.
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetFMfrequency(Widen(frequency), apply); });
}

BERTMGR_STATUS ztbertmgr_enableFMRJ(ztbertmgr* instance, bool on, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.EnableFMRJ(on ? 1 : 0, apply); });
}

BERTMGR_STATUS ztbertmgr_setFMRJAmplitude(ztbertmgr* instance, ushort amplitude, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetFMRJamplitude(amplitude, apply); });
}

BERTMGR_STATUS ztbertmgr_setFMPhaseShift(ztbertmgr* instance, ushort shift, bool apply) {
    // The FM phase shift goes to SetFMShift, whose name does not follow the PM counterpart
    // SetPMPhaseShift.
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetFMShift(shift, apply); });
}

BERTMGR_STATUS ztbertmgr_setFMSJAmplitude_ps(ztbertmgr* instance, int picoseconds, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetFMAmplitude_ps(picoseconds, apply); });
}

// ---- Rate deviation and transmitter optimisation -------------------------------------------------

BERTMGR_STATUS ztbertmgr_SetRateDeviation(ztbertmgr* instance, int first, int second, bool apply) {
    // This and setRateDeviation below are identical forwards. Both spellings are exported for
    // hosts that call either one.
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetRateDeviation(first, second, apply); });
}

BERTMGR_STATUS ztbertmgr_setRateDeviation(ztbertmgr* instance, int first, int second, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetRateDeviation(first, second, apply); });
}

BERTMGR_STATUS ztbertmgr_SetTXOptimization(ztbertmgr* instance, short int* taps) {
    // Without an array nothing could be optimised: that is no success to report.
    if (taps == nullptr) {
        // This check runs before CallDevice, so with a null array the instrument is never touched.
        // The status then depends only on the instance: a null instance gives
        // BERTMGR_NULL_INSTANCE, a missing device gives BERTMGR_NOT_CONNECTED, and otherwise the
        // result is BERTMGR_FAILED.
        if (instance == nullptr) {
            return BERTMGR_NULL_INSTANCE;
        }
        return instance->device == nullptr ? BERTMGR_NOT_CONNECTED : BERTMGR_FAILED;
    }
    // The host's array itself is handed over, so any taps the operation rewrites are rewritten in
    // the host's memory.
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) {
        // The operation answers false even when it rewrote the taps: its answer carries nothing.
        d.SetTXOptimization(taps);
        return true;
    });
}

} // extern "C"
