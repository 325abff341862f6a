// Pluggable modules: adapter and daughter-card detection, the current module's lane controls and
// active configuration, and the module list's memory, pages and control pins.
#include "BertAcquisitionManagerLib.h"

#include "api/CallFrame.h"
#include "modules/TransceiverTypes.h"

#include <algorithm>
#include <vector>

using namespace ZT::BertAcquisitionManager;
using ZT::api::ApiLock;
using ZT::api::Barrier;
using ZT::api::CallModule;
using ZT::api::Frame;
using ZT::api::LogInfo;
using ZT::api::Text;

namespace {

// The public enumerations carry the module layer's values unchanged.
template <typename Public, typename Internal>
constexpr bool SameValue(Public outside, Internal inside) {
    // Both sides are cast to int32_t, so enumerators of unrelated enum types compare by value.
    return static_cast<int32_t>(outside) == static_cast<int32_t>(inside);
}

// The static_casts between public and module enums in the exports below depend on these checks. A
// mismatched value stops the build rather than passing the wrong code to a module.
static_assert(SameValue(ADAPTER_TYPE_OSFP, ADAPTERTYPE_OSFP) && SameValue(ADAPTER_TYPE_QSFP_DD, ADAPTERTYPE_QSFP_DD) &&
              SameValue(ADAPTER_TYPE_QSFP, ADAPTERTYPE_QSFP) && SameValue(ADAPTER_TYPE_SFP_DD, ADAPTERTYPE_SFP_DD));
static_assert(SameValue(DAUGHTERCARD_TYPE_UNKNOWN, DAUGHTERCARDTYPE_UNKNOWN) &&
              SameValue(DAUGHTERCARD_TYPE_OSFP, DAUGHTERCARDTYPE_OSFP) &&
              SameValue(DAUGHTERCARD_TYPE_QSFP_DD, DAUGHTERCARDTYPE_QSFP_DD));
static_assert(SameValue(TXVR_MSA_PAGE_00_LOWER, TRANSCEIVERPAGE_LOWER) &&
              SameValue(TXVR_MSA_PAGE_00, TRANSCEIVERPAGE_UPPER_00) &&
              SameValue(TXVR_MSA_PAGE_01, TRANSCEIVERPAGE_UPPER_01) &&
              SameValue(TXVR_MSA_PAGE_02, TRANSCEIVERPAGE_UPPER_02) &&
              SameValue(TXVR_MSA_PAGE_03, TRANSCEIVERPAGE_UPPER_03) &&
              SameValue(TXVR_MSA_PAGE_10, TRANSCEIVERPAGE_UPPER_10) &&
              SameValue(TXVR_MSA_PAGE_11, TRANSCEIVERPAGE_UPPER_11));
static_assert(SameValue(ADAPTER_HWSIGNAL_QSFP_DD_0, HWSIGNALCNTRL_QSFP_DD_0) &&
              SameValue(ADAPTER_HWSIGNAL_QSFP_DD_1, HWSIGNALCNTRL_QSFP_DD_1) &&
              SameValue(ADAPTER_HWSIGNAL_QSFP_DD_2, HWSIGNALCNTRL_QSFP_DD_2) &&
              SameValue(ADAPTER_HWSIGNAL_QSFP_DD_3, HWSIGNALCNTRL_QSFP_DD_3) &&
              SameValue(ADAPTER_HWSIGNAL_QSFP_DD_4, HWSIGNALCNTRL_QSFP_DD_4) &&
              SameValue(ADAPTER_HWSIGNAL_OSFP_10, HWSIGNALCNTRL_OSFP_10) &&
              SameValue(ADAPTER_HWSIGNAL_OSFP_11, HWSIGNALCNTRL_OSFP_11) &&
              SameValue(ADAPTER_HWSIGNAL_OSFP_12, HWSIGNALCNTRL_OSFP_12) &&
              SameValue(ADAPTER_HWSIGNAL_OSFP_13, HWSIGNALCNTRL_OSFP_13));
static_assert(SameValue(TXVR_RX_AMPLITUDE_0, RXAMPLITUDE_CODE_0) &&
              SameValue(TXVR_RX_AMPLITUDE_1, RXAMPLITUDE_CODE_1) &&
              SameValue(TXVR_RX_AMPLITUDE_2, RXAMPLITUDE_CODE_2) &&
              SameValue(TXVR_RX_AMPLITUDE_3, RXAMPLITUDE_CODE_3) &&
              SameValue(TXVR_RX_AMPLITUDE_MAX, RXAMPLITUDE_CODE_MAX));
// Only the sizes are compared. CopySettings still copies field by field, with each element
// converted.
static_assert(sizeof(TXVR_ConfigurationSettings) == sizeof(TransceiverConfigurationSettings),
              "the host's module record has the module layer's fields");

// One per-lane field of the two records, element by element.
template <typename From, typename To, size_t N>
void CopyLanes(const From (&from)[N], To (&to)[N]) {
    // Both arrays must deduce the same N, so lanes of differing counts fail to compile rather than
    // being truncated.
    std::transform(from, from + N, to, [](From value) { return static_cast<To>(value); });
}

// The module layer's record and the host's carry the same fields in the same order.
template <typename From, typename To>
void CopySettings(const From& from, To& to) {
    // The field list is spelled out, so a field added to both records is not copied until it is
    // named here.
    CopyLanes(from.dataPathDeInit, to.dataPathDeInit);
    CopyLanes(from.txOutputDisable, to.txOutputDisable);
    CopyLanes(from.txPolarityFlip, to.txPolarityFlip);
    CopyLanes(from.txSquelchDisable, to.txSquelchDisable);
    CopyLanes(from.txForceSquelch, to.txForceSquelch);
    CopyLanes(from.txInputEqualization, to.txInputEqualization);
    CopyLanes(from.rxOutputDisable, to.rxOutputDisable);
    CopyLanes(from.rxPolarityFlip, to.rxPolarityFlip);
    CopyLanes(from.rxSquelchDisable, to.rxSquelchDisable);
    CopyLanes(from.rxAmplitude, to.rxAmplitude);
    CopyLanes(from.rxPreCursor, to.rxPreCursor);
    CopyLanes(from.rxPostCursor, to.rxPostCursor);
}

// The module at `index` of the record's list; null outside the list or for an empty entry.
// Called with the API mutex held: closing empties the list under it.
ITransceiver* IndexedModule(ztbertmgr& instance, int index) {
    // A negative index or one past the end gives null. An entry inside the list may itself be
    // null.
    if (index < 0 || static_cast<size_t>(index) >= instance.transceivers.size()) {
        return nullptr;
    }
    return instance.transceivers[static_cast<size_t>(index)];
}

// The members that act on one module of the list. Their first record comes before the checks,
// the module call gets a pair of its own under the inner name, and the last record is written
// after the mutex is released. The current module is required whatever the index; an index
// without a module is refused with 8 before any module call.
template <typename Op>
BERTMGR_STATUS CallIndexedModule(ztbertmgr* instance, const Frame& frame, const char* operation, int index,
                                 Op&& op) noexcept {
    // Under this frame the outer started record comes first, even for a null instance, and the
    // matching Finished record is written only when the call reaches the end.
    return Barrier(frame.site, frame.name, BERTMGR_FAILED, [&]() -> BERTMGR_STATUS {
        LogInfo(frame.site, frame.name, " started");
        // These checks read the atomic pointers without the lock, so a closed or unconnected
        // record is refused without waiting for the API mutex.
        if (instance == nullptr) {
            return BERTMGR_NULL_INSTANCE;
        }
        if (instance->device == nullptr) {
            return BERTMGR_NOT_CONNECTED;
        }
        if (instance->transceiver == nullptr) {
            return BERTMGR_NOT_SUPPORTED;
        }
        bool result = false;
        BERTMGR_STATUS status = BERTMGR_SUCCESS;
        {
            // Closing clears the device and empties the list under this mutex, so both checks are
            // repeated once it is held.
            ApiLock lock(*instance);
            if (instance->device == nullptr) {
                return BERTMGR_NOT_CONNECTED; // closed while this call waited
            }
            ITransceiver* module = IndexedModule(*instance, index);
            if (instance->transceiver == nullptr || module == nullptr) {
                return BERTMGR_NOT_SUPPORTED;
            }
            LogInfo(frame.site, operation, " started");
            result = op(*module);
            LogInfo(frame.site, operation, " Finished : ", result);
            // A false result becomes the module's own error status, cast straight into a
            // BERTMGR_STATUS. A true result stays BERTMGR_SUCCESS.
            if (!result) {
                status = static_cast<BERTMGR_STATUS>(module->GetErrorStatus());
            }
        }
        LogInfo(frame.site, frame.name, " Finished : ", result);
        return status;
    });
}

} // namespace

extern "C" {

// ---- Detection -------------------------------------------------------------------------------

BERTMGR_STATUS ztbertmgr_detectAdapter(ztbertmgr* instance, ADAPTER_TYPE* type) {
    // The lambda ignores the instrument object and detects through the record's connection.
    return ZT::api::CallPlain<IBert>(instance, ZT_FRAME(), [&](IBert&) {
        ADAPTERTYPE detected{};
        // A null host pointer passes null to the detection instead of the local value.
        if (!ITransceiver::DetectAdapterType(instance->connection, type != nullptr ? &detected : nullptr)) {
            return false; // the host's value stays
        }
        *type = static_cast<ADAPTER_TYPE>(detected);
        return true;
    });
}

BERTMGR_STATUS ztbertmgr_DetectDaughterCard(ztbertmgr* instance, DAUGHTERCARD_TYPE* type) {
    // The detected type is written back to the host whether or not the detection reports a known
    // card.
    return ZT::api::CallDevice(instance, ZT_FRAME(), [&](IBert&) {
        if (type == nullptr) {
            return ITransceiver::DetectDaughterCardType(instance->connection, nullptr);
        }
        // Seeded with the host's value: a failed read stores nothing, an unknown card stores -1.
        DAUGHTERCARDTYPE detected = static_cast<DAUGHTERCARDTYPE>(*type);
        const bool known = ITransceiver::DetectDaughterCardType(instance->connection, &detected);
        *type = static_cast<DAUGHTERCARD_TYPE>(detected);
        return known;
    });
}

// ---- The current module ----------------------------------------------------------------------

BERTMGR_STATUS ztbertmgr_setExternalAdapterMode(ztbertmgr* instance, bool on) {
    // Each setter below forwards the lane and value to the current module unchanged. Lane and code
    // ranges are left to the module.
    return CallModule(instance, ZT_FRAME(), [&](ITransceiver& module) { return module.SetExternalAdapterMode(on); });
}

BERTMGR_STATUS zttxvr_setTxOutputDisable(ztbertmgr* instance, int lane, bool on) {
    return CallModule(instance, ZT_FRAME(), [&](ITransceiver& module) { return module.SetTXOutputDisable(lane, on); });
}

BERTMGR_STATUS zttxvr_setTxDataPathDeInit(ztbertmgr* instance, int lane, bool on) {
    return CallModule(instance, ZT_FRAME(), [&](ITransceiver& module) { return module.SetTXDataPathDeInit(lane, on); });
}

BERTMGR_STATUS zttxvr_setTxForceSquelch(ztbertmgr* instance, int lane, bool on) {
    return CallModule(instance, ZT_FRAME(), [&](ITransceiver& module) { return module.SetTXForceSquelch(lane, on); });
}

BERTMGR_STATUS zttxvr_setTxSquelchDisable(ztbertmgr* instance, int lane, bool on) {
    return CallModule(instance, ZT_FRAME(), [&](ITransceiver& module) { return module.SetTXSquelchDisable(lane, on); });
}

BERTMGR_STATUS zttxvr_setTxPolarityFlip(ztbertmgr* instance, int lane, bool on) {
    return CallModule(instance, ZT_FRAME(), [&](ITransceiver& module) { return module.SetTXPolarityFlip(lane, on); });
}

BERTMGR_STATUS zttxvr_setTxInputEqualization(ztbertmgr* instance, int lane, int code) {
    // The equalization code is passed as a plain int without conversion.
    return CallModule(instance, ZT_FRAME(),
                      [&](ITransceiver& module) { return module.SetTXInputEqualization(lane, code); });
}

BERTMGR_STATUS zttxvr_setRxPolarityFlip(ztbertmgr* instance, int lane, bool on) {
    return CallModule(instance, ZT_FRAME(), [&](ITransceiver& module) { return module.SetRXPolarityFlip(lane, on); });
}

BERTMGR_STATUS zttxvr_setRxSquelchDisable(ztbertmgr* instance, int lane, bool on) {
    return CallModule(instance, ZT_FRAME(), [&](ITransceiver& module) { return module.SetRXSquelchDisable(lane, on); });
}

BERTMGR_STATUS zttxvr_setRxOutputDisable(ztbertmgr* instance, int lane, bool on) {
    return CallModule(instance, ZT_FRAME(), [&](ITransceiver& module) { return module.SetRXOutputDisable(lane, on); });
}

BERTMGR_STATUS zttxvr_setRxPreCursor(ztbertmgr* instance, int lane, int code) {
    return CallModule(instance, ZT_FRAME(), [&](ITransceiver& module) { return module.SetRXPreCursor(lane, code); });
}

BERTMGR_STATUS zttxvr_setRxPostCursor(ztbertmgr* instance, int lane, int code) {
    return CallModule(instance, ZT_FRAME(), [&](ITransceiver& module) { return module.SetRXPostCursor(lane, code); });
}

BERTMGR_STATUS zttxvr_setRxAmplitude(ztbertmgr* instance, int lane, TXVR_RX_AMPLITUDE code) {
    return CallModule(instance, ZT_FRAME(), [&](ITransceiver& module) {
        // This cast depends on the amplitude static_assert above, which keeps public and module
        // codes equal.
        return module.SetRXAmplitude(lane, static_cast<RXAMPLITUDE>(code));
    });
}

// Follows CallIndexedModule's pattern on the current module. Here the inner record pair uses the
// same name as the outer one, so each name appears twice in the log.
BERTMGR_STATUS zttxvr_getActiveConfig(ztbertmgr* instance, TXVR_ConfigurationSettings* settings) {
    const Frame frame = ZT_FRAME();
    return Barrier(frame.site, frame.name, BERTMGR_FAILED, [&]() -> BERTMGR_STATUS {
        LogInfo(frame.site, frame.name, " started");
        if (instance == nullptr) {
            return BERTMGR_NULL_INSTANCE;
        }
        if (instance->device == nullptr) {
            return BERTMGR_NOT_CONNECTED;
        }
        if (instance->transceiver == nullptr) {
            return BERTMGR_NOT_SUPPORTED;
        }
        // Seeded with the host's record, so a failed read and the lanes the module does not
        // have leave the host's values as they were.
        TransceiverConfigurationSettings local{};
        if (settings != nullptr) {
            // A null record leaves `local` zeroed. It is never delivered, because a null record is
            // refused below.
            CopySettings(*settings, local);
        }
        bool result = false;
        BERTMGR_STATUS status = BERTMGR_SUCCESS;
        {
            ApiLock lock(*instance);
            // Read under the lock, where closing can no longer clear it between the check and the
            // call.
            ITransceiver* module = instance->transceiver.get();
            if (instance->device == nullptr) {
                return BERTMGR_NOT_CONNECTED; // closed while this call waited
            }
            if (module == nullptr) {
                return BERTMGR_NOT_SUPPORTED;
            }
            LogInfo(frame.site, frame.name, " started");
            // Without a record there is nowhere to deliver the lanes: refused like a failed read.
            result = settings != nullptr && module->GetActiveConfiguration(local);
            LogInfo(frame.site, frame.name, " Finished : ", result);
            if (!result) {
                // With a null record the module's error status is not consulted; the call fails
                // with BERTMGR_FAILED.
                status = settings != nullptr ? static_cast<BERTMGR_STATUS>(module->GetErrorStatus()) : BERTMGR_FAILED;
            }
        }
        if (settings != nullptr) {
            // Copied back after the lock is released, on success and on failure alike. After a
            // failed read the host receives `local`, which started as its own values.
            CopySettings(local, *settings);
        }
        LogInfo(frame.site, frame.name, " Finished : ", result);
        return status;
    });
}

// ---- A module of the list, by index ----------------------------------------------------------

BERTMGR_STATUS zttxvr_sequentialRead(ztbertmgr* instance, ushort page, ushort address, ushort length, ushort* buffer,
                                     int index, ushort bank) {
    // The public signature takes the bank last, while the module takes it first. Page, address,
    // length and buffer are passed through unchanged.
    return CallIndexedModule(instance, ZT_FRAME(), "TransceiverSequentialRead", index, [&](ITransceiver& module) {
        return module.TransceiverSequentialRead(bank, page, address, length, buffer);
    });
}

BERTMGR_STATUS zttxvr_sequentialWrite(ztbertmgr* instance, ushort page, ushort address, ushort length, ushort* buffer,
                                      int index, ushort bank) {
    // Same argument order as the read: the bank moves to the front and the host's buffer is passed
    // through as given.
    return CallIndexedModule(instance, ZT_FRAME(), "TransceiverSequentialWrite", index, [&](ITransceiver& module) {
        return module.TransceiverSequentialWrite(bank, page, address, length, buffer);
    });
}

BERTMGR_STATUS ztbertmgr_setControlPin(ztbertmgr* instance, ADAPTER_HWSIGNAL_CNTRL pin, bool on, int index) {
    return CallIndexedModule(instance, ZT_FRAME(), "SetControlPin", index, [&](ITransceiver& module) {
        // This cast depends on the control-pin static_assert above.
        return module.SetControlPin(static_cast<HWSIGNALCNTRL>(pin), on);
    });
}

// Page codes are converted one by one into a local vector of `count` entries. Because count is a
// byte, that is at most 255. The values buffer is passed through unchanged.
BERTMGR_STATUS zttxvr_getMSAValues(ztbertmgr* instance, TXVR_MSA_PAGE* pages, ushort* values, byte count, int index) {
    return CallIndexedModule(instance, ZT_FRAME(), "GetMSAValues", index, [&](ITransceiver& module) {
        std::vector<TRANSCEIVERPAGE> codes;
        if (pages != nullptr) {
            codes.reserve(count);
            for (int i = 0; i < count; ++i) {
                codes.push_back(static_cast<TRANSCEIVERPAGE>(pages[i]));
            }
        }
        // When pages is null the module receives null with the count, rather than an empty
        // vector's data.
        return module.GetMSAValues(pages != nullptr ? codes.data() : nullptr, values, count);
    });
}

} // extern "C"
