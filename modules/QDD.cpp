#include "modules/QDD.h"

#include "modules/CmisModule.h"

namespace ZT {
namespace BertAcquisitionManager {

QDD::QDD(ztconnection* connection) : ITransceiver(connection) {
    SetAddress(FORMFACTOR_MAILBOX_BASE, COMMON_ADDR_MAILBOX);
    SetAddress(FORMFACTOR_PIN_BASE, kQsfpDdFormFactor.pinBase);
}

CmisModule QDD::Cmis() {
    // Every QSFP-DD operation starts from status 1.
    errorStatus = ModuleStatus::kFailed;
    return CmisModule(*this, kQsfpDdFormFactor);
}

bool QDD::TransceiverSequentialRead(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                                    uint16_t* words) {
    return Cmis().SequentialRead(bank, page, address, length, words);
}

bool QDD::TransceiverSequentialWrite(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                                     uint16_t* words) {
    return Cmis().SequentialWrite(bank, page, address, length, words);
}

bool QDD::SetTXOutputDisable(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kTxOutputDisable, lane, on);
}

bool QDD::SetTXDataPathDeInit(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kDataPathDeInit, lane, on);
}

bool QDD::SetTXForceSquelch(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kTxForceSquelch, lane, on);
}

bool QDD::SetTXSquelchDisable(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kTxSquelchDisable, lane, on);
}

bool QDD::SetTXPolarityFlip(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kTxPolarityFlip, lane, on);
}

bool QDD::SetRXPolarityFlip(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kRxPolarityFlip, lane, on);
}

bool QDD::SetRXSquelchDisable(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kRxSquelchDisable, lane, on);
}

bool QDD::SetRXOutputDisable(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kRxOutputDisable, lane, on);
}

bool QDD::SetTXInputEqualization(int32_t lane, int32_t code) {
    return Cmis().SetLaneCode(LaneControl::kTxInputEqualization, lane, code);
}

bool QDD::SetRXPreCursor(int32_t lane, int32_t code) {
    return Cmis().SetLaneCode(LaneControl::kRxPreCursor, lane, code);
}

bool QDD::SetRXPostCursor(int32_t lane, int32_t code) {
    return Cmis().SetLaneCode(LaneControl::kRxPostCursor, lane, code);
}

bool QDD::SetRXAmplitude(int32_t lane, RXAMPLITUDE code) {
    return Cmis().SetLaneCode(LaneControl::kRxAmplitude, lane, code);
}

bool QDD::GetActiveConfiguration(TransceiverConfigurationSettings& settings) {
    return Cmis().GetActiveConfiguration(settings);
}

bool QDD::GetMSAValues(TRANSCEIVERPAGE* pages, uint16_t* values, uint8_t count) {
    return Cmis().GetMSAValues(pages, values, count);
}

bool QDD::SetControlPin(HWSIGNALCNTRL pin, bool on) { return Cmis().SetControlPin(pin, on); }

bool QDD::SetExternalAdapterMode(bool on) { return Cmis().SetExternalAdapterMode(on); }

} // namespace BertAcquisitionManager
} // namespace ZT
