#include "core/IBert.h"

// Operations the generic instrument will implement for every model; until they are built they
// refuse like any unsupported operation.

namespace ZT {
namespace BertAcquisitionManager {

int32_t IBert::GetQueueSize() { return 0; }
PacketContent IBert::GetBERPacket() {
    Refuse();
    return PacketContent{};
}
bool IBert::ConfigureBERChannels(unsigned short) { return Refuse(); }
bool IBert::StartBERCapture() { return Refuse(); }
bool IBert::CaptureBERData(std::vector<MeasurementsData>&) { return Refuse(); }
bool IBert::StopBER() { return Refuse(); }
int32_t IBert::QueueAcquisitionData(std::vector<MeasurementsData>) { return 0; }
std::vector<MeasurementsData> IBert::PopAcquisitionData(int) { return {}; }
bool IBert::GetTapsFromLossAtNyquist(int*, double) { return Refuse(); }
bool IBert::GetTapsFromSParams(int*, char*) { return Refuse(); }

} // namespace BertAcquisitionManager
} // namespace ZT
