/*
 * Implements the transceiver base class. Each operation refuses by default, setting the status to
 * kNotSupported and returning false, and a module type overrides only what it supports. Derived
 * classes register base addresses in `addressMap`, and LookUpAddress reads them back. Static
 * detection helpers read one instrument word each to find the adapter, the daughter card and the
 * number of module ports.
 */
#include "modules/ITransceiver.h"

#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "link/RegisterMap.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// One exchange reading the 16-bit word at `address`; the response is fetched even when the
// block could not be queued, and `value` is set only when both steps worked.
bool ReadInstrumentWord(ztconnection* connection, int address, uint16_t& value) {
    CommonBlock block(connection);
    const bool added = block.AddReadBlock(address, 2, 0);
    unsigned char reply[BlockBuilder::kReplySize] = {};
    int length = 0;
    const bool fetched = block.GetResponse(reply, length);
    // Clears the queued block before returning, even when a step failed.
    block.ClearBlocks();
    if (!added || !fetched) {
        return false;
    }
    value = ReadU16BE(reply);
    return true;
}

} // namespace

ITransceiver::ITransceiver(ztconnection* connection) : connection(connection) {}

ITransceiver::~ITransceiver() = default;

// Sets the status before returning false, so a caller can tell an unsupported operation from a
// failed transfer through GetErrorStatus.
bool ITransceiver::Refuse() {
    errorStatus = ModuleStatus::kNotSupported;
    return false;
}

// Unnamed parameters: the defaults ignore their arguments entirely.
bool ITransceiver::TransceiverSequentialRead(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t*) { return Refuse(); }
bool ITransceiver::TransceiverSequentialWrite(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t*) { return Refuse(); }
bool ITransceiver::SetTXOutputDisable(int32_t, bool) { return Refuse(); }
bool ITransceiver::SetTXDataPathDeInit(int32_t, bool) { return Refuse(); }
bool ITransceiver::SetTXForceSquelch(int32_t, bool) { return Refuse(); }
bool ITransceiver::SetTXSquelchDisable(int32_t, bool) { return Refuse(); }
bool ITransceiver::SetTXPolarityFlip(int32_t, bool) { return Refuse(); }
bool ITransceiver::SetTXInputEqualization(int32_t, int32_t) { return Refuse(); }
bool ITransceiver::GetActiveConfiguration(TransceiverConfigurationSettings&) { return Refuse(); }
bool ITransceiver::SetRXPolarityFlip(int32_t, bool) { return Refuse(); }
bool ITransceiver::SetRXSquelchDisable(int32_t, bool) { return Refuse(); }
bool ITransceiver::SetRXOutputDisable(int32_t, bool) { return Refuse(); }
bool ITransceiver::SetRXPreCursor(int32_t, int32_t) { return Refuse(); }
bool ITransceiver::SetRXPostCursor(int32_t, int32_t) { return Refuse(); }
bool ITransceiver::SetRXAmplitude(int32_t, RXAMPLITUDE) { return Refuse(); }
bool ITransceiver::SetControlPin(HWSIGNALCNTRL, bool) { return Refuse(); }
bool ITransceiver::GetMSAValues(TRANSCEIVERPAGE*, uint16_t*, uint8_t) { return Refuse(); }
bool ITransceiver::SetExternalAdapterMode(bool) { return Refuse(); }

int32_t ITransceiver::GetErrorStatus() {
    return errorStatus;
}

bool ITransceiver::LookUpAddress(FORMFACTOROPERATION key, int& address) const {
    const auto it = addressMap.find(key);
    // An unregistered key returns false and leaves `address` unchanged.
    if (it == addressMap.end()) {
        return false;
    }
    address = it->second;
    return true;
}

bool ITransceiver::DetectAdapterType(ztconnection* connection, ADAPTERTYPE* type) {
    if (type == nullptr) {
        return false;
    }
    uint16_t value = 0;
    if (!ReadInstrumentWord(connection, Reg::kAdapterType, value)) {
        return false;
    }
    *type = static_cast<ADAPTERTYPE>(value);
    return true;
}

bool ITransceiver::DetectDaughterCardType(ztconnection* connection, DAUGHTERCARDTYPE* type) {
    if (type == nullptr) {
        return false;
    }
    uint16_t value = 0;
    if (!ReadInstrumentWord(connection, Reg::kDaughterCardType, value)) {
        return false;
    }
    // Only OSFP and QSFP-DD are accepted; any other value gives UNKNOWN and false, although the
    // register was read.
    if (value == DAUGHTERCARDTYPE_OSFP || value == DAUGHTERCARDTYPE_QSFP_DD) {
        *type = static_cast<DAUGHTERCARDTYPE>(value);
        return true;
    }
    *type = DAUGHTERCARDTYPE_UNKNOWN;
    return false;
}

bool ITransceiver::DetectTransceiverType(ztconnection* connection, std::vector<DAUGHTERCARDTYPE>& types,
                                         DAUGHTERCARDTYPE cardType) {
    uint16_t ports = 0;
    if (!ReadInstrumentWord(connection, Reg::kModulePortCount, ports)) {
        return false;
    }
    // Rejects more ports than the address table covers, leaving `types` unchanged.
    if (ports > ModuleAddress::kMaxModulePorts) {
        return false;
    }
    // Resizes to the port count and gives every port the card type. For example, 2 ports with
    // QSFP_DD give {QSFP_DD, QSFP_DD}.
    types.resize(ports, DAUGHTERCARDTYPE_OSFP);
    for (auto& type : types) {
        type = cardType;
    }
    // The list is filled even for UNKNOWN, but the result is then false.
    return cardType != DAUGHTERCARDTYPE_UNKNOWN;
}

} // namespace BertAcquisitionManager
} // namespace ZT
