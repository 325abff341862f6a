#include "models/classes/AlderXEN.h"

#include "models/operations/LineRatePlan.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderXEN::AlderXEN(ztconnection* connection) : TableModel(connection, ModelId::AlderXEN) {}
AlderXEN::AlderXEN() : TableModel(ModelId::AlderXEN) {}
AlderXEN::~AlderXEN() = default;

bool AlderXEN::SetTI(bool timesTen) { return SetTIBody(View(), timesTen); }

bool AlderXEN::EnablePM(int enable, bool) { return EnableJitter(JitterSource::Pm, enable, 0, EnableForm::TwoArgument); }

bool AlderXEN::EnableFM(int enable, bool) { return EnableJitter(JitterSource::Fm, enable, 0, EnableForm::TwoArgument); }

} // namespace BertAcquisitionManager
} // namespace ZT
