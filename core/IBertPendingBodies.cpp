#include "core/IBert.h"

// Operations the generic instrument will implement for every model; until they are built they
// refuse like any unsupported operation.

namespace ZT {
namespace BertAcquisitionManager {

BoardInfo IBert::GetBoardInformation() { return boardInformation; }
bool IBert::ApplyConfiguration() { return Refuse(); }
int32_t IBert::GetQueueSize() { return 0; }
int32_t IBert::CalculateAmplitude(AdvancedAmplitude, int, IBERT_CALIBRATION_MODES) { return 0; }
FFETapSet IBert::CalculateFFETaps(int) { return FFETapSet{}; }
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
bool IBert::LoadCalibrationDate() { return Refuse(); }
bool IBert::ReadHistogramData(int, unsigned int*) { return Refuse(); }
bool IBert::CaptureHistogramSnapshot(unsigned short, unsigned short&) { return Refuse(); }
bool IBert::ReadFWOptions(unsigned long*, bool) { return Refuse(); }
bool IBert::ConfigureFECLinks(unsigned short, bool, bool) { return Refuse(); }
AmplitudeRange IBert::GetAmplitudeRange(IBERT_CALIBRATION_MODES, int) { return AmplitudeRange{}; }
bool IBert::SetTXOptimization(short*) { return Refuse(); }
int32_t IBert::GetFECModeLink(int) { return -1; }
unsigned short IBert::GetPatternData(IBERT_PATTERNTYPE, bool) { return 0; }
IBERT_PATTERNTYPE IBert::GetPatternType(unsigned short, bool) { return PRBS7; }

} // namespace BertAcquisitionManager
} // namespace ZT
