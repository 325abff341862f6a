/*
 * Connects the transceiver interface to the shared CMIS logic. Each override builds a fresh
 * CmisModule from this transceiver and its form factor, then forwards the call with the matching
 * lane-control byte. The constructor registers the two base addresses that CmisModule looks up,
 * and an optional status reset runs before every operation.
 */
#include "modules/CmisTransceiver.h"

#include "modules/CmisModule.h"

namespace ZT {
namespace BertAcquisitionManager {

CmisTransceiver::CmisTransceiver(ztconnection* connection, const FormFactor& formFactor, bool resetStatus)
    : ITransceiver(connection), formFactor_(formFactor), resetStatus_(resetStatus) {
    // CmisModule::LookUpAddress fails without these entries, so every mailbox or pin operation
    // would return false.
    SetAddress(FORMFACTOR_MAILBOX_BASE, COMMON_ADDR_MAILBOX);
    SetAddress(FORMFACTOR_PIN_BASE, formFactor.pinBase);
}

CmisModule CmisTransceiver::Cmis() {
    // When enabled, the status is set to kFailed before each operation, whatever the outcome.
    if (resetStatus_) {
        errorStatus = ModuleStatus::kFailed;
    }
    // The module holds references to this transceiver and to `formFactor_`, so it lives only for
    // the one call.
    return CmisModule(*this, formFactor_);
}

bool CmisTransceiver::TransceiverSequentialRead(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                                     uint16_t* words) {
    return Cmis().SequentialRead(bank, page, address, length, words);
}

bool CmisTransceiver::TransceiverSequentialWrite(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                                      uint16_t* words) {
    return Cmis().SequentialWrite(bank, page, address, length, words);
}

bool CmisTransceiver::SetTXOutputDisable(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kTxOutputDisable, lane, on);
}

bool CmisTransceiver::SetTXDataPathDeInit(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kDataPathDeInit, lane, on);
}

bool CmisTransceiver::SetTXForceSquelch(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kTxForceSquelch, lane, on);
}

bool CmisTransceiver::SetTXSquelchDisable(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kTxSquelchDisable, lane, on);
}

bool CmisTransceiver::SetTXPolarityFlip(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kTxPolarityFlip, lane, on);
}

bool CmisTransceiver::SetRXPolarityFlip(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kRxPolarityFlip, lane, on);
}

bool CmisTransceiver::SetRXSquelchDisable(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kRxSquelchDisable, lane, on);
}

bool CmisTransceiver::SetRXOutputDisable(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kRxOutputDisable, lane, on);
}

bool CmisTransceiver::SetTXInputEqualization(int32_t lane, int32_t code) {
    return Cmis().SetLaneCode(LaneControl::kTxInputEqualization, lane, code);
}

bool CmisTransceiver::SetRXPreCursor(int32_t lane, int32_t code) {
    return Cmis().SetLaneCode(LaneControl::kRxPreCursor, lane, code);
}

bool CmisTransceiver::SetRXPostCursor(int32_t lane, int32_t code) {
    return Cmis().SetLaneCode(LaneControl::kRxPostCursor, lane, code);
}

bool CmisTransceiver::SetRXAmplitude(int32_t lane, RXAMPLITUDE code) {
    // The amplitude enumerator is passed as the nibble code; only its low four bits are written.
    return Cmis().SetLaneCode(LaneControl::kRxAmplitude, lane, code);
}

bool CmisTransceiver::GetActiveConfiguration(TransceiverConfigurationSettings& settings) {
    return Cmis().GetActiveConfiguration(settings);
}

bool CmisTransceiver::GetMSAValues(TRANSCEIVERPAGE* pages, uint16_t* values, uint8_t count) {
    return Cmis().GetMSAValues(pages, values, count);
}

bool CmisTransceiver::SetControlPin(HWSIGNALCNTRL pin, bool on) { return Cmis().SetControlPin(pin, on); }

bool CmisTransceiver::SetExternalAdapterMode(bool on) { return Cmis().SetExternalAdapterMode(on); }

} // namespace BertAcquisitionManager
} // namespace ZT
