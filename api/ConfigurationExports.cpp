// Exports that move whole configurations between the host and the instrument object: reading and
// applying the active configuration, loading one from an XML file, apply-to-all-channel settings,
// applying and resetting, and the user-defined pattern setters.
#include "api/CallFrame.h"
#include "api/ConfigurationRecords.h"
#include "core/DoublePatternModel.h"

using namespace ZT::api;
using ZT::BertAcquisitionManager::DoublePatternModel;
using ZT::BertAcquisitionManager::NRZ;

namespace {

// The two reads of the active configuration. The record handed to the instrument starts as the
// active configuration, so nothing undefined reaches the host; the host's record is written only
// when the read succeeds.
BERTMGR_STATUS ReadActiveConfig(ztbertmgr* instance, const Frame& frame, bool refresh, Conversion conversion,
                                ConfigurationSettings* host) {
    // The caller receives the status the lambda returns; BERTMGR_FAILED is the value handed to
    // Barrier as its fallback.
    return Barrier(frame.site, frame.name, BERTMGR_FAILED, [&]() -> BERTMGR_STATUS {
        LogInfo(frame.site, frame.name, " started");
        if (instance == nullptr) {
            return BERTMGR_NULL_INSTANCE;
        }
        // An early answer without the lock. The device is checked again under the lock because
        // another host thread may disconnect in between.
        if (instance->device == nullptr) {
            return BERTMGR_NOT_CONNECTED;
        }
        bam::ConfigurationSettings local;
        bool read = false;
        bool calibrationValid = false;
        BERTMGR_STATUS status = BERTMGR_FAILED;
        {
            ApiLock lock(*instance);
            IBert* device = instance->device;
            if (device == nullptr) {
                return BERTMGR_NOT_CONNECTED;
            }
            // With a null host record, no call reaches the instrument: read stays false, nothing
            // is converted and the caller gets BERTMGR_FAILED.
            if (host != nullptr) {
                // Seeding from the active configuration means any field GetActiveConfig leaves
                // untouched still holds a defined value.
                local = device->ActiveConfiguration();
                // The refresh flag also picks the log ending. ztbertmgr_GetActiveConfig passes
                // true, so Finish::Upper; ztbertmgr_getActiveConfig passes false, so
                // Finish::Lower.
                read = LoggedStep(frame.site, "GetActiveConfig", refresh ? Finish::Upper : Finish::Lower,
                                  [&] { return device->GetActiveConfig(local, refresh); });
                LogInfo(frame.site, "SetNRZMode started");
                // Runs whether or not the read succeeded, using the eye mode that local holds at
                // this point.
                device->SetNRZMode(local.eyeMode == NRZ);
                LogInfo(frame.site, "SetNRZMode Finished");
                LogInfo(frame.site, "get_calIsValid started");
                calibrationValid = device->get_calIsValid();
                LogInfo(frame.site, "get_calIsValid Finished : ", calibrationValid);
                // The error status is read while the lock is still held, so it comes from this
                // call's failed read and not from another thread's later operation.
                status = read ? BERTMGR_SUCCESS : static_cast<BERTMGR_STATUS>(device->GetErrorStatus());
            }
        }
        // Conversion happens after the lock is released, so other API calls are not held up by it.
        // The host record is written only when read is true.
        if (read) {
            ToPublic(local, calibrationValid, conversion, *host);
        }
        LogInfo(frame.site, frame.name, frame.FinishedText(), read);
        return status;
    });
}

} // namespace

extern "C" {

BERTMGR_STATUS ztbertmgr_getActiveConfig(ztbertmgr* instance, ConfigurationSettings* config) {
    // Lower-case name: no refresh, and ActiveRead conversion.
    return ReadActiveConfig(instance, ZT_FRAME(Finish::Lower), false, Conversion::ActiveRead, config);
}

BERTMGR_STATUS ztbertmgr_GetActiveConfig(ztbertmgr* instance, ConfigurationSettings* config) {
    // Capitalised name: asks the instrument to refresh, and uses FullRead conversion.
    return ReadActiveConfig(instance, ZT_FRAME(Finish::Lower), true, Conversion::FullRead, config);
}

// The record the instrument receives starts as its active configuration, so the fields the host
// does not set (FEC link mask, input frequency, double patterns, ...) keep their active values.
BERTMGR_STATUS ztbertmgr_setActiveConfig(ztbertmgr* instance, ConfigurationSettings config, bool) {
    return CallOperation(instance, ZT_FRAME(), {"SetActiveConfig", true}, [&](IBert& d) {
        // The trailing bool parameter has no name and is ignored; SetActiveConfig is always given
        // false here.
        return d.SetActiveConfig(ToInstrument(config, d.ActiveConfiguration()), false);
    });
}

BERTMGR_STATUS ztbertmgr_LoadConfigurationFromFile(ztbertmgr* instance, const char* path,
                                                   ConfigurationSettings* config, bool apply) {
    const Frame frame = ZT_FRAME();
    return Barrier(frame.site, frame.name, BERTMGR_FAILED, [&]() -> BERTMGR_STATUS {
        LogInfo(frame.site, frame.name, " started");
        // Every exit after the "started" line goes through leave, so each call logs exactly one
        // finished line along with its result.
        const auto leave = [&](bool result, BERTMGR_STATUS status) {
            LogInfo(frame.site, frame.name, frame.FinishedText(), result);
            return status;
        };
        if (instance == nullptr) {
            return leave(false, BERTMGR_NULL_INSTANCE);
        }
        if (instance->device == nullptr) {
            return leave(false, BERTMGR_NOT_CONNECTED);
        }
        // A null output record is rejected before the lock is taken or the instrument is touched.
        if (config == nullptr) {
            return leave(false, BERTMGR_FAILED);
        }
        // The file names some fields; the others keep the instrument's active values.
        bam::ConfigurationSettings local;
        bool loaded = false;
        bool calibrationValid = false;
        BERTMGR_STATUS status = BERTMGR_FAILED;
        {
            ApiLock lock(*instance);
            IBert* device = instance->device;
            if (device == nullptr) {
                return leave(false, BERTMGR_NOT_CONNECTED);
            }
            local = device->ActiveConfiguration();
            loaded = LoggedStep(frame.site, "LoadConfigurationFromFile", Finish::Upper,
                                [&] { return device->LoadConfigurationFromFile(path, local, apply); });
            // Calibration validity is read even when the load fails; it is only used if loaded is
            // true.
            calibrationValid = device->get_calIsValid();
            // As in ReadActiveConfig, the error status is taken under the lock so that it belongs
            // to this load.
            status = loaded ? BERTMGR_SUCCESS : static_cast<BERTMGR_STATUS>(device->GetErrorStatus());
        }
        if (loaded) {
            // FileRead conversion runs outside the lock, and only on success, so a failed load
            // leaves the host's record unchanged.
            ToPublic(local, calibrationValid, Conversion::FileRead, *config);
        }
        return leave(loaded, status);
    });
}

BERTMGR_STATUS ztbertmgr_ApplyToAllRxChannels(ztbertmgr* instance, ConfigurationSettingForAllRX* settings, bool apply) {
    // The non-null state of settings is passed to CallOperation along with the step name; the body
    // then dereferences settings.
    return CallOperation(instance, ZT_FRAME(), {"ApplyToAllRxChannels", false, settings != nullptr}, [&](IBert& d) {
        bam::ConfigurationSettingForAllRXIbert record = ToInstrument(*settings);
        return d.ApplyToAllRxChannels(record, apply);
    });
}

// The host's record has no double pattern: the one in use on channel 0 goes with it.
BERTMGR_STATUS ztbertmgr_ApplyToAllTxChannels(ztbertmgr* instance, ConfigurationSettingForAllTX* settings, bool apply) {
    return CallOperation(instance, ZT_FRAME(), {"ApplyToAllTxChannels", false, settings != nullptr}, [&](IBert& d) {
        bam::ConfigurationSettingForAllTXIbert record =
                ToInstrument(*settings, d.ActiveConfiguration().userDoublePattern[0]);
        return d.ApplyToAllTxChannels(record, apply);
    });
}

BERTMGR_STATUS ztbertmgr_applyConfiguration(ztbertmgr* instance) {
    return CallDevice(instance, ZT_FRAME(Finish::Lower), [](IBert& d) { return d.ApplyConfiguration(); });
}

// Commits the same way as ztbertmgr_applyConfiguration.
BERTMGR_STATUS ztbertmgr_commitConfig(ztbertmgr* instance) {
    // Runs the same device call as ztbertmgr_applyConfiguration.
    return CallDevice(instance, ZT_FRAME(Finish::Lower), [](IBert& d) { return d.ApplyConfiguration(); });
}

BERTMGR_STATUS ztbertmgr_ResetConfigToDefault(ztbertmgr* instance, bool apply) {
    // apply is passed straight through; whether the defaults reach the hardware now is left to the
    // device.
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.ResetConfigToDefault(apply); });
}

BERTMGR_STATUS ztbertmgr_setUserDefinedPattern(ztbertmgr* instance, int channel, UserDefinedPatternDefinition pattern,
                                               bool apply) {
    return CallOperation(instance, ZT_FRAME(), {"SetUserDefinedPattern"},
                         [&](IBert& d) { return d.SetUserDefinedPattern(channel, pattern, apply); });
}

// Only a model with double-length patterns takes it; any other answers 8 and logs nothing.
BERTMGR_STATUS ztbertmgr_SetUserDefinedDoublePattern(ztbertmgr* instance, int channel,
                                                     UserDefinedDoublePatternDefinition pattern, bool apply) {
    const Frame frame = ZT_FRAME();
    return Barrier(frame.site, frame.name, BERTMGR_FAILED, [&]() -> BERTMGR_STATUS {
        if (instance == nullptr) {
            return BERTMGR_NULL_INSTANCE;
        }
        if (instance->device == nullptr) {
            return BERTMGR_NOT_CONNECTED;
        }
        // Here the lock covers the whole body, including the error-status read on failure.
        ApiLock lock(*instance);
        IBert* device = instance->device;
        if (device == nullptr) {
            return BERTMGR_NOT_CONNECTED;
        }
        // Support is decided at run time by the device's concrete type, not by a flag.
        auto* model = dynamic_cast<DoublePatternModel*>(device);
        if (model == nullptr) {
            return BERTMGR_NOT_SUPPORTED;
        }
        // Logging starts only after support is confirmed, so the unsupported path writes no log
        // lines.
        LogInfo(frame.site, frame.name, " started");
        // The call goes through DoublePatternModel's SetUserDefinedPattern, which takes the
        // double-length definition, not IBert's single-pattern setter.
        const bool result = model->SetUserDefinedPattern(channel, pattern, apply);
        LogInfo(frame.site, frame.name, frame.FinishedText(), result);
        return result ? BERTMGR_SUCCESS : static_cast<BERTMGR_STATUS>(device->GetErrorStatus());
    });
}

} // extern "C"
