#include "modules/OSFP.h"

#include "modules/CmisModule.h"

namespace ZT {
namespace BertAcquisitionManager {

OSFP::OSFP(ztconnection* connection) : ITransceiver(connection) {
    SetAddress(FORMFACTOR_MAILBOX_BASE, COMMON_ADDR_MAILBOX);
    SetAddress(FORMFACTOR_PIN_BASE, kOsfpFormFactor.pinBase);
}

CmisModule OSFP::Cmis() {
    return CmisModule(*this, kOsfpFormFactor);
}

bool OSFP::TransceiverSequentialRead(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                                     uint16_t* words) {
    return Cmis().SequentialRead(bank, page, address, length, words);
}

bool OSFP::TransceiverSequentialWrite(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                                      uint16_t* words) {
    return Cmis().SequentialWrite(bank, page, address, length, words);
}

bool OSFP::SetTXOutputDisable(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kTxOutputDisable, lane, on);
}

bool OSFP::SetTXDataPathDeInit(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kDataPathDeInit, lane, on);
}

bool OSFP::SetTXForceSquelch(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kTxForceSquelch, lane, on);
}

bool OSFP::SetTXSquelchDisable(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kTxSquelchDisable, lane, on);
}

bool OSFP::SetTXPolarityFlip(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kTxPolarityFlip, lane, on);
}

bool OSFP::SetRXPolarityFlip(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kRxPolarityFlip, lane, on);
}

bool OSFP::SetRXSquelchDisable(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kRxSquelchDisable, lane, on);
}

bool OSFP::SetRXOutputDisable(int32_t lane, bool on) {
    return Cmis().SetLaneBit(LaneControl::kRxOutputDisable, lane, on);
}

bool OSFP::SetTXInputEqualization(int32_t lane, int32_t code) {
    return Cmis().SetLaneCode(LaneControl::kTxInputEqualization, lane, code);
}

bool OSFP::SetRXPreCursor(int32_t lane, int32_t code) {
    return Cmis().SetLaneCode(LaneControl::kRxPreCursor, lane, code);
}

bool OSFP::SetRXPostCursor(int32_t lane, int32_t code) {
    return Cmis().SetLaneCode(LaneControl::kRxPostCursor, lane, code);
}

bool OSFP::SetRXAmplitude(int32_t lane, RXAMPLITUDE code) {
    return Cmis().SetLaneCode(LaneControl::kRxAmplitude, lane, code);
}

bool OSFP::GetActiveConfiguration(TransceiverConfigurationSettings& settings) {
    return Cmis().GetActiveConfiguration(settings);
}

bool OSFP::GetMSAValues(TRANSCEIVERPAGE* pages, uint16_t* values, uint8_t count) {
    return Cmis().GetMSAValues(pages, values, count);
}

bool OSFP::SetControlPin(HWSIGNALCNTRL pin, bool on) { return Cmis().SetControlPin(pin, on); }

bool OSFP::SetExternalAdapterMode(bool on) { return Cmis().SetExternalAdapterMode(on); }

} // namespace BertAcquisitionManager
} // namespace ZT
